// CircularAcquisition: acquisition into a circular set of buffers (Python clsCircularAcquisition).
#pragma once

#include "module/BufAqModule/BufferedAcquisition.h"

class CircularAcquisition : public BufferedAcquisition
{
public:
	CircularAcquisition() = default;
	explicit CircularAcquisition(ErrorMode Err) : _Err(Err) {}

protected:
	ErrorMode _Err = ErrorMode::ErStop;
};
