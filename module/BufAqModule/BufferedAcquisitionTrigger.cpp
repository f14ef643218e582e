// Trigger mode and polarity, the software trigger and the exposure waveform of the acquisition
// object.
#include "module/BufAqModule/BufferedAcquisition.h"

#include "module/utils/ExposureCon.h"
#include "module/utils/boardCall.h"

#include "ZTci.h"
#include "ZTciIface.h"

#include <stdexcept>

using namespace ZTpy;

namespace
{

// The polarity bit of the vertical trigger word follows the board's I/O generation: bit 16 on
// families 6 to 9, bit 14 on the first generation (on Orvik bit 14 is part of the trigger
// select).
tCIU32 polarityBit(tCIU32 brdType)
{
	// The result is a mask, 0x10000 or 0x4000, so callers set, clear or test it without shifting.
	return BufferedAcquisition::secondGenerationFamily(brdType) ? 1u << 16 : 1u << 14;
}

// Raises for a failing result of the exposure functions.
void checkExposure(int rc)
{
	// The three named codes blame the requested values and become ValueError in Python; other
	// nonzero codes become RuntimeError.
	switch (rc) {
	case 0:
		return;
	case kZTexpOutOfRange:
		throw std::invalid_argument(
		    "The requested values are out of range of the timing generator");
	case kZTexpLongerThanPeriod:
		throw std::invalid_argument("The requested exposure time is longer than the requested "
		                            "line / frame period.");
	case kZTexpUnknownMode:
		throw std::invalid_argument("The requested triggering mode is not known.");
	default:
		throw std::runtime_error("Unknown Error.");
	}
}

} // namespace

void BufferedAcquisition::SetTriggerMode(int triggerMode, int triggerPolarity)
{
	if (!_board->open)
		throw std::runtime_error(kBoardNotOpen);
	// AcquisitionCommand, ContinuousData and OneShotStartStop all have the value 5, so this one
	// test refuses all three before the board is touched.
	if (triggerMode == 5)
		throw std::runtime_error("Requested trigger mode not supported.");
	// The mode goes first and the configuration is read back after it, so that the polarity bit is
	// merged into the words as the new mode left them.
	check(onOpenBoard(_board, [&](tCIp h) { return CiTrigModeSet(h, tCIU32(triggerMode)); }));
	tCItrigConfig vertical{}, horizontal{};
	tCIU32 mode = 0;
	check(onOpenBoard(_board,
	                  [&](tCIp h) { return CiTrigConfigGet(h, &vertical, &horizontal, &mode); }));
	const tCIU32 bit = polarityBit(_brdType);
	// With mask 0x4000, a word of 0x0001 becomes 0x4001 for polarity 1, and 0x4001 becomes 0x0001
	// for polarity 0. The other bits and the horizontal word go back as they were read.
	if (triggerPolarity == 1)
		vertical.allBits |= bit;
	else if (triggerPolarity == 0)
		vertical.allBits &= ~bit;
	else
		throw std::invalid_argument("Unknown trigger polarity parameter.");
	check(onOpenBoard(_board, [&](tCIp h) { return CiTrigConfigure(h, vertical, horizontal); }));
}

TriggerModes BufferedAcquisition::GetTriggerMode()
{
	tCItrigConfig vertical{}, horizontal{};
	tCIU32 mode = 0;
	check(onOpenBoard(_board,
	                  [&](tCIp h) { return CiTrigConfigGet(h, &vertical, &horizontal, &mode); }));
	// The cast through int32_t lets a mode word of 0xFFFFFFFF come out as -1, which is Unknown.
	return TriggerModes(int32_t(mode));
}

TriggerPolarity BufferedAcquisition::GetTriggerPolarity()
{
	tCItrigConfig vertical{}, horizontal{};
	tCIU32 mode = 0;
	check(onOpenBoard(_board,
	                  [&](tCIp h) { return CiTrigConfigGet(h, &vertical, &horizontal, &mode); }));
	return (vertical.allBits & polarityBit(_brdType)) ? TriggerPolarity::AssertedHigh
	                                          : TriggerPolarity::AssertedLow;
}

void BufferedAcquisition::IssueSoftwareTrigger()
{
	requireBuffers("Buffers not allocated.");
	check(onOpenBoard(_board, [](tCIp h) {
		// A software trigger is a pulse: 1 asserts it, 0 releases it. If the first call fails, its
		// code is returned and the release is not sent.
		const tCIRC rc = CiAqSWtrigEnc(h, 1, 0);
		return rc != kCIEnoErr ? rc : CiAqSWtrigEnc(h, 0, 0);
	}));
}

ExposureControl BufferedAcquisition::GetExposureControl()
{
	double exposure = 0, period = 0;
	tCIU32 mode = 0, outputs = 0;
	bool high = false;
	checkExposure(onOpenBoard(_board, [&](tCIp h) {
		return CiExposureControlGet(h, &exposure, &period, &mode, &high, &outputs);
	}));
	return ExposureControl(exposure, period, NTGTrigModes(mode), high, outputs);
}

void BufferedAcquisition::SetExposureControl(ExposureControl exp)
{
	// ExposureControl stores values unchecked, so a bad combination first shows here, as the
	// result of the set call.
	checkExposure(onOpenBoard(_board, [&](tCIp h) {
		return CiExposureControlSet(h, exp.getExposurePeriod(), exp.getLineFramePeriod(),
		                            tCIU32(exp.getTriggerMode()), exp.getAssertHigh(),
		                            exp.getOutputSignal());
	}));
}
