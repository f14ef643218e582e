// First-generation interrupt enables and signals: the library flags on the CON4 and CON5 enable
// bits, and the seven signals with their enable bits and driver signal numbers.
#include "board/gen1/ZTciLibDMAQ1.h"

namespace
{

constexpr tCIU32 kCON4 = 4, kCON5 = 5, kCON55 = 55;
constexpr tCIU32 kMasterFlag = 0x8000;
constexpr tCIU32 kEnableAll = 0x100;     // CON4 ENINT_ALL
constexpr tCIU32 kEnableEOF = 0x1000000; // CON5 ENINT_EOF
constexpr tCIU32 kSerialReceive = 0x1;   // CON55 NS_EINT_RECEIVE

// The CON4 bit each library flag drives; end of frame also drives ENINT_EOF in CON5.
struct tFlagBit {
	tCIU32 flag;
	tCIU32 con4;
};
constexpr tFlagBit kFlagMap[] = {
    {kCIPEintHW, 1u << 2},     {kCIPEintTRIG, 1u << 3},   {kCIPEintSERIAL, 1u << 4},
    {kCIPEintQUAD, 1u << 5},   {kCIPEintCTAB, 1u << 0},   {kCIPEintEOF, 1u << 6},
    {kCIPEintOVSTEP, 1u << 1}, {kMasterFlag, kEnableAll},
};

struct tDMAQ1Signal {
	const char *name;
	tCIU32 signal;       // as a signal handle asks for it
	tCIU32 driverSignal; // the driver's number
	tCIU32 reg;          // enable register and mask
	tCIU32 mask;
	uint16_t pollBits; // filled when the library is loaded
};

// Ended by a row without a name.
tDMAQ1Signal dmaq1SigTable[] = {
    {"HW", 0, 0, kCON4, 0x00000004, 0},     {"TRIG", 1, 1, kCON4, 0x00000008, 0},
    {"SERIAL", 2, 2, kCON4, 0x00000010, 0}, {"QUAD", 3, 3, kCON4, 0x00000020, 0},
    {"CTAB", 4, 4, kCON4, 0x00000001, 0},   {"EOF", 5, 5, kCON5, 0x01000000, 0},
    {"OVSTEP", 6, 6, kCON4, 0x00000002, 0}, {nullptr, 0, 0, 0, 0, 0},
};

// Each signal is announced by the poll events of the library flag of its own number.
const struct tPollBitsFiller {
	tPollBitsFiller()
	{
		for (tDMAQ1Signal *row = dmaq1SigTable; row->name; ++row)
			row->pollBits = uint16_t(cZTVFG::PollConfigure(1u << row->signal));
	}
} sPollBitsFiller;

} // namespace

tCIRC cZTVFGDMAQ1::InterruptEnable(tCIU32 flags)
{
	return SetInterrupts(flags, true);
}

tCIRC cZTVFGDMAQ1::InterruptDisable(tCIU32 flags)
{
	return SetInterrupts(flags, false);
}

tCIRC cZTVFGDMAQ1::SetInterrupts(tCIU32 flags, bool enable)
{
	if (SetGSD(1) != kCIEnoErr)
		return mLastStatus;
	if ((mLastStatus = InterruptAlso(&flags, enable ? 1 : 0)) != kCIEnoErr)
		return mLastStatus;
	const tCIU32 value = enable ? 0xFFFFFFFF : 0;
	if ((flags & kCIPEintEOF) && (mLastStatus = RegPoke(kCON5, value, kEnableEOF)) != kCIEnoErr)
		return mLastStatus;
	tCIU32 mask = 0;
	for (const tFlagBit &row : kFlagMap)
		if (flags & row.flag)
			mask |= row.con4;
	// A mask of 0 is written all the same.
	Report(enable ? "cZTVFGDMAQ1::InterruptEnable: 0x%08X"
	              : "cZTVFGDMAQ1::InterruptDisable: 0x%08X",
	       mask);
	return mLastStatus = RegPoke(kCON4, value, mask);
}

tCIRC cZTVFGDMAQ1::TrigInterruptEnable()
{
	return InterruptEnable(kCIPEintTRIG | kMasterFlag);
}

// The master enable stays: other sources may still be armed.
tCIRC cZTVFGDMAQ1::TrigInterruptDisable()
{
	return InterruptDisable(kCIPEintTRIG);
}

tCIRC cZTVFGDMAQ1::SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable)
{
	if (!handle)
		return kCIEnullArg;
	if (handle->link != 0)
		return kCIErangeErr;
	const tDMAQ1Signal *row = dmaq1SigTable;
	while (row->name && row->signal != handle->signal)
		++row;
	if (!row->name)
		return kCIEnotSupported;
	if (mOpenFlags & 3) {
		// A write that fails leaves the handle unarmed: the caller must not wait on it.
		tCIRC rc = RegPoke(row->reg, enable ? row->mask : 0, row->mask);
		if (rc == kCIEnoErr && row->signal == 2)
			rc = RegPoke(kCON55, enable ? kSerialReceive : 0, kSerialReceive);
		if (rc == kCIEnoErr && enable)
			rc = RegPoke(kCON4, kEnableAll, kEnableAll);
		if (rc != kCIEnoErr)
			return rc;
	}
	handle->driverSignal = uint8_t(row->driverSignal);
	handle->pollBits = row->pollBits;
	if (!(mOpenFlags & 3))
		Report("cZTVFGDMAQ1::SetSignalEnabled(WARN:): no write permission. int masks "
		       "unmodified.");
	Report("cZTVFGDMAQ1::SetSignalEnabled: set %d on %s/%d %d/%d", enable ? 1 : 0, row->name,
	       int(handle->link), int(handle->driverSignal), int(handle->pollBits));
	return kCIEnoErr;
}
