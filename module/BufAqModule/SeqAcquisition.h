// SeqAcquisition: acquisition of a finite sequence (Python clsSeqAcquisition); always ErStop.
#pragma once

#include "module/BufAqModule/CircularAcquisition.h"

class SeqAcquisition : public CircularAcquisition
{
public:
	SeqAcquisition() { _sequence = true; }

	// Start takes one frame into each buffer and ends by itself.
	void AqControl(AcqCommands cmd, AcqControlOptions Options)
	{
		CircularAcquisition::AqControl(cmd, Options);
	}
	// Returns once a frame has arrived for every buffer; interruptible as WaitForFrame.
	void WaitSequenceDone(int TimeOut);
};
