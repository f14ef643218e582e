// Register lists and device commands of a camera file's mode: board fields, CoaXPress camera
// registers, GenICam features through the GenTL utility library, pauses and log texts.
#include "board/gen2/ZTciLibDMAQ2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

// A command runs only when its DEV_CMD_INVOKE item equals the phase passed in.
constexpr tCIU32 kBeforeSetup = 16, kAfterSetup = 32;
// Codes found in DEV_CMD_INTERFACE items; the switch in DoApplyDeviceCommands passes over any
// other code without a log line.
enum tInterface : tCIU32 { kBoardField = 1, kCXPregister = 2, kCameraGenTL = 3, kControl = 4 };

// A number at the start of a text: hexadecimal after "0x" or "0X", else decimal.
bool numberOf(const char *text, tCIU32 &value)
{
	if (!text)
		return false;
	unsigned v = 0;
	const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
	// Reading stops at the first character that is no digit: "0x1F" gives 31 and "12ab" gives 12.
	// A bare "0x" fails and leaves `value` untouched.
	if (std::sscanf(hex ? text + 2 : text, hex ? "%x" : "%u", &v) != 1)
		return false;
	value = v;
	return true;
}

tCIU32 u32Of(const tCItdpEntry *item)
{
	// A missing item reads as 0. One that is present must hold at least four bytes; memcpy spares
	// it from having to be aligned.
	tCIU32 value = 0;
	if (item && item->value)
		std::memcpy(&value, item->value, sizeof value);
	return value;
}

const char *textOf(const tCItdpEntry *item)
{
	// Absent text becomes "", so the callers can compare and print it without a null check.
	return item && item->value ? static_cast<const char *>(item->value) : "";
}

// A pause of `ms` milliseconds, worked out in 64 bits and held to the ten whole seconds (and
// the fraction) that a delay may last.
unsigned delayUs(tCIU32 ms)
{
	// In 32 bits the product would wrap from 4294968 ms on. Below 11 s the pause is kept whole:
	// 2500 ms gives 2500000. Above, 12345 ms gives 10000000 + 345000 = 10345000.
	const uint64_t us = uint64_t(ms) * 1000u;
	return unsigned(us >= 11000000u ? 10000000u + us % 1000000u : us);
}

} // namespace

// Applies the rows CON_FIELD_0000 onward, numbered in decimal, in list order. The first failure
// ends the run and earlier writes stay in place. A list without a count has nothing to apply and
// succeeds.
tCIRC cZTVFGDMAQ2::DoApplyZTreg(tCItypedData *list)
{
	const tCItdpEntry *countItem = FindInTDP(list, "CON_FIELD_COUNT");
	if (!countItem)
		return kCIEnoErr;
	const tCIU32 n = u32Of(countItem);
	for (tCIU32 i = 0; i < n; ++i) {
		char item[32];
		std::snprintf(item, sizeof item, "CON_FIELD_%04d", int(i));
		const tCItdpEntry *entry = FindInTDP(list, item);
		if (!entry) {
			Error("cZTVFGDMAQ2::DoApplyZTreg(ERR:): cannot get '%s' of %d", item, int(n));
			return kCIEfailureErr;
		}
		const tCIU32 value = u32Of(entry);
		// A row's bytes are a four-byte value followed directly by the name text.
		const char *name = static_cast<const char *>(entry->value) + sizeof(tCIU32);
		// True for a name made up only of '0' and 'x' characters, the empty name included.
		if (std::strspn(name, "0x") == std::strlen(name))
			continue; // an empty row of the list
		if (StrIcmp(name, "delay") == 0) {
			Report("cZTVFGDMAQ2::DoApplyZTreg: will delay %d mSec", int(value));
			DoDelay(delayUs(value));
			continue;
		}
		Report("cZTVFGDMAQ2::DoApplyZTreg: will set '%s' to %d/0x%08X", name, int(value),
		       value);
		// Names that start with a digit 0 to 3 and '_' are looked up with "F_" in front.
		const int field = FieldNdxFromStr(DoFixFieldName(name));
		if (field < 0) {
			Error("cZTVFGDMAQ2::DoApplyZTreg(ERR:): cannot get ndx for '%s'", name);
			return kCIEfailureErr;
		}
		mLastStatus = FieldPoke(tCIU32(field), value);
		if (mLastStatus != kCIEnoErr) {
			Error("cZTVFGDMAQ2::DoApplyZTreg(ERR:): cannot set '%s'", name);
			return mLastStatus;
		}
	}
	return kCIEnoErr;
}

// Runs the commands of one phase in list order. A missing item or an unreadable number ends the
// run with kCIEfailureErr, while a failed write only warns. Bit 0 of `flags` forbids opening a
// GenTL device; `context` may point at a device handle of the caller.
tCIRC cZTVFGDMAQ2::DoApplyDeviceCommands(tCItypedData *list, tCIU32 phase, tCIU32 flags,
                                         void *context)
{
#define ZT_DC "cZTVFGDMAQ2::DoApplyDeviceCommands"
	if (phase == kBeforeSetup)
		Report(ZT_DC ": before");
	else if (phase == kAfterSetup)
		Report(ZT_DC ": after");
	else
		Warn(ZT_DC "(WARN:): unknown INVOKE (%u). will proceed", unsigned(phase));
	// Permission for a single attempt: the first GenTL command uses it up, whether or not the
	// device opens.
	bool mayOpen = (flags & 1) == 0;
	bool lock = mTLParamsLocked != 0;
	ZTGTLDev localDevice = nullptr;
	// A reference, so a device opened here lands in the caller's handle when there is a context
	// and outlives the call; otherwise it is local and closed at the end.
	ZTGTLDev &device = context ? *static_cast<ZTGTLDev *>(context) : localDevice;
	// Shared by both lambdas and the cleanup. It is nulled after each close, so a value left at
	// the end means an exception cut a command short.
	ZTGTLNode node = nullptr;

	// The lock feature around an acquisition start or after a stop.
	auto writeLock = [&](const char *text, const char *feature) {
		if (mGTL.NodeOpen(device, "TLParamsLocked", &node) != 0) {
			Warn(ZT_DC "(WARN:): cannot open ZTGTL node 'TLParamsLocked' for '%s'", feature);
			return;
		}
		if (mGTL.NodeWrite(node, ZTGTLUtil::kNodeValueStr, text, 2) == 0)
			Report(ZT_DC ": ZTGTL node set ('TLParamsLocked'/'%s') for '%s'", text, feature);
		else
			Warn(ZT_DC "(WARN:): ZTGTL node set failed ('TLParamsLocked'/'%s') for '%s'", text,
			     feature);
		mGTL.NodeClose(node);
		node = nullptr;
	};
	auto setFeature = [&](const char *feature, const char *value) {
		Report(ZT_DC ": CamGenTL will set '%s' to '%s'", feature, value);
		if (mayOpen) {
			mayOpen = false;
			if (mGTL.IsGood()) {
				Report(ZT_DC ": loaded ZTGTLUtil");
				if (mGTL.DevOpenEx(VFGindex(), GetCIP(), 0, &device) != 0) {
					device = nullptr;
					Warn(ZT_DC "(WARN:): cannot open ZTGTL device. CamGenTL unavailable.");
					return;
				}
				Report(ZT_DC ": opened ZTGTLUtil Device");
			} else {
				Warn(ZT_DC "(WARN:): cannot load libZTGTLUtil.so");
			}
		}
		// TLParamsLocked has to be 1 before acquisition starts and may drop to 0 only after the
		// stop command was written. Clearing `lock` allows one such change per call.
		if (lock && StrIcmp(feature, "AcquisitionStart") == 0) {
			writeLock("1", feature);
			lock = false;
		}
		if (mGTL.NodeOpen(device, feature, &node) != 0) {
			Warn(ZT_DC "(WARN:): cannot open ZTGTL node '%s'", feature);
			return;
		}
		Report(ZT_DC ": opened ZTGTL node '%s'", feature);
		if (mGTL.NodeWrite(node, ZTGTLUtil::kNodeValueStr, value, std::strlen(value)) == 0)
			Report(ZT_DC ": ZTGTL node set ('%s'/'%s')", feature, value);
		else
			Warn(ZT_DC "(WARN:): ZTGTL node set failed ('%s'/'%s')", feature, value);
		mGTL.NodeClose(node);
		node = nullptr;
		if (lock && StrIcmp(feature, "AcquisitionStop") == 0) {
			writeLock("0", feature);
			lock = false;
		}
	};

	mLastStatus = kCIEnoErr;
	bool stopped = false;
	if (const tCItdpEntry *countItem = FindInTDP(list, "DeviceCommandCount")) {
		const tCIU32 n = u32Of(countItem);
		for (tCIU32 k = 0; k < n && !stopped; ++k) {
			// Command numbers are hexadecimal here, unlike the CON_FIELD rows: the eleventh
			// command is read from "DEV_CMD_INVOKE_000a".
			static const char *const kItems[] = {"DEV_CMD_INVOKE_%04x", "DEV_CMD_INTERFACE_%04x",
			                                     "DEV_CMD_FEATURE_%04x", "DEV_CMD_VALUE_%04x"};
			const tCItdpEntry *items[4] = {};
			char name[4][32];
			for (int i = 0; i < 4; ++i) {
				std::snprintf(name[i], sizeof name[i], kItems[i], unsigned(k));
				items[i] = FindInTDP(list, name[i]);
				// The phase is checked before the other items are looked up, so a command of
				// another phase may lack them. items[3] then stays null, which skips the command
				// below.
				if (i == 0 && items[0] && u32Of(items[0]) != phase)
					break;
				if (!items[i]) {
					Error(ZT_DC "(ERR:): cannot get '%s' of %d", name[i], int(n));
					mLastStatus = kCIEfailureErr;
					stopped = true;
					break;
				}
			}
			if (stopped || !items[3])
				continue;
			const tCIU32 interface = u32Of(items[1]);
			const char *feature = textOf(items[2]), *value = textOf(items[3]);
			tCIU32 featureNumber = 0, valueNumber = 0;
			const bool featureNumeric = numberOf(feature, featureNumber);
			const bool valueNumeric = numberOf(value, valueNumber);
			// Sets a flag instead of returning, so the node and device cleanup below still runs.
			auto stop = [&](const char *format, auto arg) {
				Error(format, arg);
				mLastStatus = kCIEfailureErr;
				stopped = true;
			};
			switch (interface) {
			case kBoardField: {
				Report(ZT_DC ": will set ZTReg '%s' to '%s'", feature, value);
				const int field = FieldNdxFromStr(DoFixFieldName(feature));
				if (field < 0)
					Warn(ZT_DC "(WARN:): cannot get ndx for '%s'", feature);
				else if (!valueNumeric)
					stop(ZT_DC "(ERR:): bad ZTReg value '%s'", value);
				else if (FieldPoke(tCIU32(field), valueNumber) != kCIEnoErr)
					Warn(ZT_DC "(WARN:): cannot set '%s' to %u", feature, valueNumber);
				break;
			}
			case kCXPregister:
				Report(ZT_DC ": will set CxpReg '%s' to '%s'", feature, value);
				// Both texts must be numbers and the address a multiple of four: 0x1002 leaves a
				// remainder of 2 and ends the run.
				if (!featureNumeric)
					stop(ZT_DC "(ERR:): bad CxpReg feature '%s'", feature);
				else if (featureNumber % 4 != 0)
					stop(ZT_DC "(ERR:): bad CxpReg address 0x%08X", featureNumber);
				else if (!valueNumeric)
					stop(ZT_DC "(ERR:): bad CxpReg value '%s'", value);
				else if (CXPwriteReg(kCiCXPuseMasterLink, featureNumber, valueNumber) !=
				         kCIEnoErr)
					Warn(ZT_DC "(WARN:): cannot set CxpReg 0x%08X to 0x%08X",
					     featureNumber, valueNumber);
				break;
			case kCameraGenTL:
				// No device and no attempt left: the command is skipped with a warning and the run
				// goes on.
				if (!mayOpen && !device) {
					Warn(ZT_DC "(WARN:): skipping CamGenTL set '%s' to '%s'", feature,
					     value);
					break;
				}
				// Caught per command, so an exception from the library does not keep later
				// commands from running.
				try {
					setFeature(feature, value);
				} catch (const ZTGTLUtilException &e) {
					Warn(ZT_DC "(WARN:): ZTGTLUtil exception: %s", e.what());
				}
				break;
			case kControl:
				if (StrIcmp(feature, "delay") == 0) {
					if (!valueNumeric) {
						stop(ZT_DC "(ERR:): bad delay value '%s'", value);
						break;
					}
					Report(ZT_DC ": will delay %d mSec", int(valueNumber));
					DoDelay(delayUs(valueNumber));
				} else if (StrIcmp(feature, "debug") == 0) {
					Report(ZT_DC ": ZTML says: %s", value);
				} else {
					Warn(ZT_DC "(WARN:): unknown ZTctrl command '%s'", feature);
				}
				break;
			default:
				break;
			}
		}
	}
	// Failures that only warned do not reach the caller.
	if (!stopped)
		mLastStatus = kCIEnoErr;

	// What an exception left open is closed once; a device of this call's own as well.
	try {
		if (node) {
			// Nulled before the close, so a close that throws is not tried again.
			ZTGTLNode open = node;
			node = nullptr;
			mGTL.NodeClose(open);
		}
	} catch (const ZTGTLUtilException &e) {
		Error(ZT_DC "(ERR:): %s", e.what());
	}
	// A separate try, so a throwing node close cannot keep the device from being closed. The node
	// goes first because it belongs to the device.
	try {
		if (!context && device) {
			ZTGTLDev open = device;
			device = nullptr;
			mGTL.DevClose(open);
		}
	} catch (const ZTGTLUtilException &e) {
		Error(ZT_DC "(ERR:): %s", e.what());
	}
	return mLastStatus;
#undef ZT_DC
}

