// SeqAcquisition: acquisition of a finite sequence (Python clsSeqAcquisition); always ErStop.
#pragma once

#include "module/BufAqModule/CircularAcquisition.h"

class SeqAcquisition : public CircularAcquisition
{
public:
	SeqAcquisition() = default;
};
