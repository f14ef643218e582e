// The second-generation engine object: construction, instance check, close hook and signals.
#include "board/gen2/ZTciLibDMAQ2.h"

namespace
{

constexpr tCIU32 kBeforeSetupPhase = 16; // device commands of the before-setup phase
constexpr tCIU32 kMasterLink = 255;
constexpr tCIU32 kIntMaskRegister = 548;
constexpr tCIU32 kEnableRegister = 490;
constexpr tCIU32 kEnintAll = 0x100;
// Bounds the count read from the camera data before it is used: 4095 pairs are still sent, while
// 4096 make VFGclose return without sending.
constexpr tCIU32 kMaxListPairs = 4095; // a longer list is stored empty

} // namespace

// The poll bits come from the poll map when the library is loaded.
const tDMAQ2signal cZTVFGDMAQ2::dmaq2SigTable[] = {
    {"Gn2xAcquired", 7, 7, 1u << 1, uint16_t(cZTVFG::PollConfigure(kCIPEintGn2))},
    {"Gn2zAcquired", 8, 8, 1u << 2, uint16_t(cZTVFG::PollConfigure(kCIPEintGn2))},
    {"Gn2bmError", 9, 9, 1u << 26, uint16_t(cZTVFG::PollConfigure(kCIPEintOVSTEP))},
    {"Gn2aeLossOfSync", 10, 10, 1u << 27, uint16_t(cZTVFG::PollConfigure(kCIPEintOVSTEP))},
    {"Gn2pciePktDropped", 11, 11, 1u << 28, uint16_t(cZTVFG::PollConfigure(kCIPEintOVSTEP))},
    {"Gn2encA", 12, 12, 1u << 5, uint16_t(cZTVFG::PollConfigure(kCIPEintCTAB))},
    {"Gn2encB", 13, 13, 1u << 4, uint16_t(cZTVFG::PollConfigure(kCIPEintCTAB))},
    {"Gn2xStart", 14, 14, 1u << 8, uint16_t(cZTVFG::PollConfigure(kCIPEintGn2))},
    {"Gn2yStart", 15, 15, 1u << 7, uint16_t(cZTVFG::PollConfigure(kCIPEintGn2))},
    {"Gn2zStart", 16, 16, 1u << 9, uint16_t(cZTVFG::PollConfigure(kCIPEintGn2))},
    {"EOF", 5, 5, 1u << 0, uint16_t(cZTVFG::PollConfigure(kCIPEintEOF))},
    {"TRIG", 1, 1, 1u << 6, uint16_t(cZTVFG::PollConfigure(kCIPEintTRIG))},
    {nullptr, 0, 0, 0, 0},
};

// Indexed by tField, both for the lookup in FieldIndex and for the messages, so the names must
// stay in the order of the enumerators.
const char *const cZTVFGDMAQ2::kFieldNames[kFields] = {
    "X_SIZE",         "X_SIZE_MSB",
    "X_OFFS",         "X_OFFS_MSB",
    "Y_SIZE",         "Y_SIZE_MSB",
    "Y_OFFS",         "Y_OFFS_MSB",
    "PACK_PIXELS",    "AE_RUN_LEVEL",
    "AE_STATE",       "BM_RUN_LEVEL",
    "BM_STATE",       "V_SIZE",
    "Z_SIZE",         "Z_SIZE_MSB",
    "Y_SYNC",         "Z_SYNC",
    "Y_INT_DEC_MODE", "Y_INT_DEC_COUNT",
    "ENINT_ALL",      "RS232_RX_INT_ENABLE",
};

cZTVFGDMAQ2::cZTVFGDMAQ2(unsigned index, unsigned openFlags) : cZTVFG(index, openFlags)
{
	// Every member starts zeroed through its initialiser.
	Report("cZTVFGDMAQ2::cZTVFGDMAQ2: entry for %d ndx (%p)", int(index),
	       static_cast<void *>(this));
	mGuardA = kGuardA;
	mGuardB = kGuardB;
	mParseMarker = -1;
	mFormatCode = 1;
	// -1 marks a name not yet looked up. Zero would not do, because FieldIndex takes any value
	// from 0 up as a resolved index.
	for (int32_t &field : mFieldIndex)
		field = -1;
	SetIntOption(kZTioDMAgen, 2, mLastKey);
}

cZTVFGDMAQ2::~cZTVFGDMAQ2()
{
	Report("cvZTVFGDMAQ2::~cZTVFGDMAQ2: entry for %d ndx", mIndex);
	mGuardA = mGuardB = 0;
	FreeTDP(mModes);
	mModes = nullptr;
}

tCIRC cZTVFGDMAQ2::VFGclose()
{
	Report("cZTVFGDMAQ2::VFGclose: entry for %d ndx", mIndex);
	// Without an applied camera file there is no closing sequence to send, and the driver is not
	// asked at all.
	if (!mCamFileApplied)
		return kCIEnoErr;
	tCItypedData *cached = nullptr, *copy = nullptr;
	if ((mLastStatus = DriverCameraList(&cached)) != kCIEnoErr ||
	    (mLastStatus = CopyTDP(cached, &copy)) != kCIEnoErr) {
		Error("cZTVFGDMAQ2::VFGclose(ERR:): cannot get driver camera info");
		return mLastStatus;
	}
	// A copy of its own: the camera accesses below may fetch the cached lists again.
	const tListPtr owned(copy);
	tCItypedData *camera = owned.get();
	tCIU32 off = 0;
	// An item that cannot be read is treated like one set to 0: acquisition is left as it is, and
	// closing succeeds.
	mLastStatus = CamFileInquire(camera, kCIcamFile_acqOffWhenClosing, &off, 0);
	if (mLastStatus != kCIEnoErr || off == 0)
		return kCIEnoErr;
	Report("cZTVFGDMAQ2::VFGclose: acq off at close");

	// Device commands take precedence; the CXPregBefore list is used only when the camera data has
	// no DeviceCommandCount. Having neither is not an error.
	if (FindInTDP(camera, "DeviceCommandCount")) {
		mLastStatus = DoApplyDeviceCommands(camera, kBeforeSetupPhase, 0, nullptr);
	} else if (const tCItdpEntry *before = FindInTDP(camera, "CXPregBefore")) {
		// A count, then that many register pairs; anything else is no list at all.
		if (before->type != kCItdpU32listPair || !before->value)
			return kCIEnoErr;
		auto *words = static_cast<tCIU32 *>(before->value);
		if (words[0] > kMaxListPairs)
			return kCIEnoErr;
		// The first word is the count and the pairs follow it: a count of 2 means five words in
		// all, with the pairs starting at the second.
		mLastStatus = CXPwriteRegList(kMasterLink, words[0], words + 1);
	} else {
		return kCIEnoErr;
	}
	if (mLastStatus == kCIEnoErr)
		return kCIEnoErr;
	Error("cZTVFGDMAQ2::VFGclose(ERR:): CXP reg before");
	return mLastStatus;
}

tCIRC cZTVFGDMAQ2::SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable)
{
	if (!handle)
		return kCIEnullArg;
	if (handle->link != 0)
		return kCIErangeErr;
	const tDMAQ2signal *row = dmaq2SigTable;
	// Stops at the row with the null name, so that row must remain last in the table.
	while (row->name && row->signal != handle->signal)
		++row;
	if (!row->name)
		return kCIEnotSupported; // the family asks its other feature
	if (CanWrite()) {
		// A refused write leaves the handle as it was: the signal is not armed.
		tCIRC rc = RegPoke(kIntMaskRegister, enable ? row->mask : 0, row->mask);
		// The mask confines the write above to the signal's own bit: TRIG sets or clears 0x40 and
		// leaves the other signals armed. The common enable is only ever set here, because
		// clearing it for one signal would silence the rest.
		if (rc == kCIEnoErr && enable)
			rc = RegPoke(kEnableRegister, kEnintAll, kEnintAll);
		if (rc != kCIEnoErr)
			return rc;
	} else {
		Report("cZTVFGDMAQ2::SetSignalEnabled(WARN:): no write permission. int masks "
		       "unmodified.");
	}
	// Filled in only after the writes went through, or when there was no permission to write; in
	// the second case the handle gets its poll bits although this object did not arm the signal.
	handle->driverSignal = uint8_t(row->driverSignal);
	handle->pollBits = row->pollBits;
	Report("cZTVFGDMAQ2::SetSignalEnabled: set %d on %s/%d %d/%d", enable ? 1 : 0, row->name,
	       int(handle->link), int(handle->driverSignal), int(handle->pollBits));
	return kCIEnoErr;
}

tCIRC cZTVFGDMAQ2::DriverCameraList(tCItypedData **camera)
{
	// The camera list is the only one asked for; the null arguments leave out the others. VFGclose
	// copies the result before using it, as the list belongs to the cache.
	return VFGinquire2(nullptr, nullptr, nullptr, camera, nullptr, nullptr, nullptr, nullptr,
	                   nullptr, nullptr);
}

int cZTVFGDMAQ2::FieldIndex(tField field)
{
	// A missing name is looked up (and reported) again at every use.
	if (mFieldIndex[field] < 0)
		mFieldIndex[field] = FieldNdxFromStr(kFieldNames[field]);
	return mFieldIndex[field];
}

tCIRC cZTVFGDMAQ2::PokeField(tField field, tCIU32 value)
{
	return FieldPoke(tCIU32(FieldIndex(field)), value);
}

tCIRC cZTVFGDMAQ2::PeekField(tField field, tCIU32 *value)
{
	return FieldPeek(tCIU32(FieldIndex(field)), value);
}

void cZTVFGDMAQ2::FPS(tField field, tCIU32 value)
{
	if (PokeField(field, value) != kCIEnoErr)
		Error("cZTVFGDMAQ2::FPS(ERR:): cannot get '%s'", kFieldNames[field]);
}
