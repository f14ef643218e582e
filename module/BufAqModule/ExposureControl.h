// ExposureControl: an exposure waveform as a plain value (Python ExposureControl).
#pragma once

#include "ZTciTypes.h"

// What starts a cycle of the timing sequencer.
enum NTGTrigModes : int32_t { NTGFreeRun = 0, NTGOneShotTrigger = 1, NTGOneShotEncoder = 2 };

// Where the waveform goes: bits of ExposureControl's OutputSignal.
enum NTGOutputSignal : uint32_t {
	OutputCC1 = 1,
	OutputCC2 = 2,
	OutputCC3 = 4,
	OutputCC4 = 8,
	OutputGP0 = 16,
	OutputGP1 = 32,
	OutputGP2 = 64,
	OutputGP3 = 128,
	OutputGP4 = 256,
	OutputGP5 = 512,
	OutputGP6 = 1024,
	InputTrig = 2048,
	InputEncA = 4096,
	InputEncB = 8192,
};

// Nothing is checked when stored: SetExposureControl validates.
class ExposureControl
{
public:
	ExposureControl(double ExposurePeriod, double LineFramePeriod, NTGTrigModes TriggerMode,
	                bool AssertHigh, tCIU32 OutputSignal)
	    : _ExposurePeriod(ExposurePeriod), _LineFramePeriod(LineFramePeriod),
	      _TriggerMode(TriggerMode), _AssertHigh(AssertHigh), _OutputSignal(OutputSignal)
	{
	}

	double getExposurePeriod() const { return _ExposurePeriod; }
	double getLineFramePeriod() const { return _LineFramePeriod; }
	NTGTrigModes getTriggerMode() const { return _TriggerMode; }
	bool getAssertHigh() const { return _AssertHigh; }
	tCIU32 getOutputSignal() const { return _OutputSignal; }
	void setExposurePeriod(double v) { _ExposurePeriod = v; }
	void setLineFramePeriod(double v) { _LineFramePeriod = v; }
	void setTriggerMode(NTGTrigModes v) { _TriggerMode = v; }
	void setAssertHigh(bool v) { _AssertHigh = v; }
	void setOutputSignal(tCIU32 v) { _OutputSignal = v; }

	// A NaN period is never equal, not even to itself.
	bool operator==(const ExposureControl &o) const
	{
		return _ExposurePeriod == o._ExposurePeriod && _LineFramePeriod == o._LineFramePeriod &&
		       _TriggerMode == o._TriggerMode && _AssertHigh == o._AssertHigh &&
		       _OutputSignal == o._OutputSignal;
	}
	bool operator!=(const ExposureControl &o) const { return !(*this == o); }

private:
	double _ExposurePeriod;
	double _LineFramePeriod;
	NTGTrigModes _TriggerMode;
	bool _AssertHigh;
	tCIU32 _OutputSignal;
};
