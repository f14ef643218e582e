// The exposure functions over the C interface's sequencer and field entries.
#include "module/utils/ExposureCon.h"

#include "ZTci.h"
#include "ZTciIface.h"

#include <cmath>

namespace
{

constexpr double kMinPeriodMs = 0.0003;
constexpr double kMaxPeriodMs = 102300000.0;
constexpr double kStepsPerMs = 10000.0; // the sequencer counts 100 ns steps

// The seven routing fields in the order they are read and written, with their output bit and
// the value that routes the waveform.
struct tRoute {
	const char *field;
	tCIU32 bit;
	tCIU32 value;
};
constexpr tRoute kRoutes[] = {
    {"SEL_CC1", 1, 2},     {"SEL_CC2", 2, 2},     {"SEL_CC3", 4, 2},    {"SEL_CC4", 8, 2},
    {"SEL_TRIG", 2048, 5}, {"SEL_ENCA", 4096, 5}, {"SEL_ENCB", 8192, 5},
};
constexpr int kRouteCount = int(sizeof kRoutes / sizeof kRoutes[0]);

// The field's index and contents; false when the board has no such field or cannot read it.
bool readRoute(tCIp h, const tRoute &r, int &index, tCIU32 &value)
{
	index = CiFieldNdxFromStr(h, const_cast<char *>(r.field));
	return index >= 0 && CiFieldPeek(h, tCIU32(index), &value) == kCIEnoErr;
}

bool inRange(double ms)
{
	// NaN fails every comparison, so it is tested for on its own.
	return std::isfinite(ms) && ms >= kMinPeriodMs && ms <= kMaxPeriodMs;
}

} // namespace

int CiExposureControlSet(tCIp h, double ExposurePeriod, double LineFramePeriod,
                         tCIU32 TriggerMode, bool AssertHigh, tCIU32 OutputSignal)
{
	if (!inRange(ExposurePeriod) || !inRange(LineFramePeriod))
		return kZTexpOutOfRange;
	if (ExposurePeriod > LineFramePeriod)
		return kZTexpLongerThanPeriod;
	if (TriggerMode > 2)
		return kZTexpUnknownMode;

	const tCIU32 level = AssertHigh ? 1 : 0;
	tCITSentry program[2] = {};
	program[0].period = ExposurePeriod;
	program[0].ct0state = level;
	program[0].waitForTrig = TriggerMode == 0 ? kZTTSnoWait : kZTTSrisingEdge;
	program[1].period = LineFramePeriod - ExposurePeriod;
	program[1].ct0state = 1 - level;
	program[1].waitForTrig = kZTTSnoWait;
	const tCIU32 select = TriggerMode == 1   ? tCIU32(kZTTSTtrigSel)
	                      : TriggerMode == 2 ? tCIU32(kZTTSTencASel)
	                                         : tCIU32(kZTTSTunknown);
	if (CiTSsequenceSet(h, kZTTSmain, sizeof program, program, 1 - level, 0, 0, 0, select) !=
	    kCIEnoErr)
		return kZTexpNotAccepted;

	// Every field is read before any is written.
	int index[kRouteCount];
	tCIU32 value[kRouteCount];
	bool readable[kRouteCount];
	for (int i = 0; i < kRouteCount; i++)
		readable[i] = readRoute(h, kRoutes[i], index[i], value[i]);
	for (int i = 0; i < kRouteCount; i++) {
		const tRoute &r = kRoutes[i];
		if (index[i] < 0)
			continue;
		if (OutputSignal & r.bit)
			CiFieldPoke(h, tCIU32(index[i]), r.value);
		else if (readable[i] && value[i] == r.value)
			CiFieldPoke(h, tCIU32(index[i]), 0);
		// Any other contents belong to another user of the field.
	}
	return kCIEnoErr;
}

int CiExposureControlGet(tCIp h, double *ExposurePeriod, double *LineFramePeriod,
                         tCIU32 *TriggerMode, bool *AssertHigh, tCIU32 *OutputSignal)
{
	if (!ExposurePeriod || !LineFramePeriod || !TriggerMode || !AssertHigh || !OutputSignal)
		return kCIEnullArg;
	tCITSentry program[2] = {};
	tCIU32 size = sizeof program;
	tCIU32 ct0 = 0, ct1 = 0, ct2 = 0, ct3 = 0, select = 0;
	const tCIRC rc = CiTSsequenceGet(h, kZTTSmain, &size, program, &ct0, &ct1, &ct2, &ct3,
	                                 &select);
	if (rc != kCIEnoErr)
		return rc;
	*ExposurePeriod = program[0].period;
	*AssertHigh = program[0].ct0state == 1;
	// Both segments are whole 100 ns steps; so is their sum, which a double sum can miss by a
	// hair.
	*LineFramePeriod =
	    std::round((program[0].period + program[1].period) * kStepsPerMs) / kStepsPerMs;
	*TriggerMode = program[0].waitForTrig == 0 ? 0 : select == kZTTSTtrigSel ? 1 : 2;
	tCIU32 outputs = 0;
	for (const tRoute &r : kRoutes) {
		int index = -1;
		tCIU32 value = 0;
		if (readRoute(h, r, index, value) && value == r.value)
			outputs |= r.bit;
	}
	*OutputSignal = outputs;
	return kCIEnoErr;
}
