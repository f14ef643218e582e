// The first-generation I/O feature cZTVFGIO1: outputs, camera-control lines, inputs and triggers.
#pragma once

#include "board/core/ZTciLibBase.h"

// All its state is in the board's registers: it holds no data and no guard words, and the
// families' instance check does not ask it.
class cZTVFGIO1 : public virtual cZTVFG
{
public:
	cZTVFGIO1(unsigned deviceIndex, unsigned openFlags);

	~cZTVFGIO1() override;                                    // 1, 2
	tCIRC GPOUTCONset(tCIU32 output, tCIU32 source) override; // 12
	tCIRC CCnCONset(tCIU32 line, tCIU32 source) override;     // 13
	// Outputs whose bit is set in `mask` take their bit of `levels`; bits above 6 are ignored.
	tCIRC GPOUTset(tCIU32 mask, tCIU32 levels) override; // 14
	tCIRC GPOUTget(tCIU32 *levels) override;             // 15
	// Bits 0-4 GPIN0-4, 5-7 trigger and 8-10 encoder inputs (differential, TTL, opto),
	// 11 frame enable, 12 SW_TRIG, 13 SW_ENC.
	tCIRC GPINget(tCIU32 *states) override;                                     // 16
	tCIRC TrigConfigure(tCItrigConfig trigger, tCItrigConfig encoder) override; // 38
	tCIRC TrigConfigGet(tCItrigConfig *trigger, tCItrigConfig *encoder,
	                    tCIU32 *mode) override; // 41
	// 0 clears and 1 sets the software trigger or encoder bit; 2 or more leaves it alone.
	tCIRC SWtrigEnc(tCIU32 trigger, tCIU32 encoder) override; // 42
	// Every camera-control line to source 6, every output low and following nothing; the
	// restore takes the settings back from the camera file the driver holds.
	tCIRC DoOutputsLO() override;      // 101
	tCIRC DoRestoreOutputs() override; // 102

private:
	void Error(const char *format, auto... args) const
	{
		Report(kZTlogError, kZTtitleError, format, args...);
	}
};
