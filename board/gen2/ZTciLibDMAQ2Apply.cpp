// Second-generation camera-file application: register clears, outputs low, register list or
// device commands, link bring-up, I/O sources and routes, format, sequencers, interrupts.
#include <cstdio>
#include <cstring>
#include <string>

#include "board/gen2/ZTciLibDMAQ2.h"

namespace
{

constexpr tCIU32 kBeforeSetup = 16, kAfterSetup = 32;
constexpr tCIU32 kAllBits = 0xFFFFFFFFu;
// Cleared before anything else, in this order.
constexpr tCIU32 kClearedRegisters[] = {581, 526, 527, 588, 585, 589, 590, 592, 593, 594,
                                        597, 598, 600, 601, 602, 603, 591, 63,  62,  64};
constexpr tCIU32 kRouteSourceBase = 88;
constexpr tCIU32 kDestinations = 36;
constexpr tCIU32 kInterrupts = 0x8020; // end of frame and every interrupt
constexpr char kNoExist[] = "--noExist--";
constexpr char kWho[] = "cZTVFGDMAQ2::DoApplyCamFile";

bool doubleOf(const tCItdpEntry *entry, double &value)
{
	if (!entry || !entry->value || entry->type != kCItdpDouble)
		return false;
	std::memcpy(&value, entry->value, sizeof value);
	return true;
}

// The mode register of an output and the shift of its two bits.
void routeMode(tCIU32 destination, tCIU32 &reg, tCIU32 &shift)
{
	if (destination < 12) {
		reg = 96;
		shift = 2 * destination;
	} else if (destination < 24) {
		reg = 97;
		shift = 2 * (destination - 12);
	} else if (destination < 32) {
		reg = 98;
		shift = 2 * (destination - 24);
	} else {
		reg = 98;
		shift = 16 + 2 * (destination - 32);
	}
}

// Owns a segment array from the base allocator.
struct tSegments {
	tCITSentry *entries = nullptr;
	~tSegments() { cZTVFG::Free(entries); }
};

} // namespace

tCIRC cZTVFGDMAQ2::DoApplyCamFile(tCItypedData *list, tCIU32 initFlags)
{
	if (initFlags > 1) {
		Error("%s(ERR:): unknown init flags %08X", kWho, initFlags);
		return kCIEinvalidArg;
	}
	// The driver's buffers were set up for the window cleared next: a start into them would
	// answer success and capture nothing. They go first, and once the idle state below
	// stopped an acquisition into them; a set-up made afterwards delivers.
	if ((mLastStatus = DropBuffersUnlessAcquiring()) != kCIEnoErr)
		return mLastStatus;
	for (tCIU32 reg : kClearedRegisters)
		mLastStatus = RegPoke(reg, 0, kAllBits);

	auto poke = [&](const char *field, tCIU32 value) {
		return mLastStatus = FieldPoke(tCIU32(FieldNdxFromStr(field)), value);
	};
	for (auto [field, value] : {std::pair<const char *, tCIU32>{"STREAM_SEL", BoardVFG()},
	                            {"USE_SYNTHETIC_FRAME", 0}})
		if (poke(field, value) != kCIEnoErr)
			Error("cZTVFGDMAQ2::FPS(ERR:): cannot get '%s'", field);
	Report("%s: VFGnum %d base init done", kWho, mIndex);

	if ((mLastStatus = DoOutputsLO()) != kCIEnoErr) {
		Error("%s(ERR:): DoOutputsLO failed", kWho);
		return mLastStatus;
	}

	// The register writes of one setup phase: device commands or the register list. The GenTL
	// device of a phase is closed here, so that a close that fails ends the application
	// before the next step.
	auto setupPhase = [&](tCIU32 phase) {
		if (!FindInTDP(list, "DeviceCommandCount"))
			return (mLastStatus = DoApplyZTreg(list)) == kCIEnoErr;
		ZTGTLDev device = nullptr;
		mLastStatus = DoApplyDeviceCommands(list, phase, initFlags, &device);
		if (device) {
			try {
				ZTGTLDev open = device;
				device = nullptr;
				mGTL.DevClose(open);
			} catch (const ZTGTLUtilException &e) {
				Error("%s(ERR:): %s", kWho, e.what());
				mLastStatus = kCIEfailureErr;
			}
		}
		return mLastStatus == kCIEnoErr;
	};
	if (!setupPhase(kBeforeSetup))
		return kCIEfailureErr;

	if ((mLastStatus = AfterCONinit(list)) != kCIEnoErr)
		return mLastStatus;

	if (FindInTDP(list, "trigger_src")) {
		// A source: "--noExist--" leaves it alone, "None" drives it low, else its table
		// position (raised by `above` past `last`); then the select and enable fields.
		struct tSource {
			const char *item, *label, *select, *enable;
			const char *const *table;
			int last, above;
		};
		const tSource sources[] = {
		    {"trigger_src", "Trig", "SEL_TRIG", "EN_TRIG", sTrigSrcStrs, 10, 17},
		    {"encoder_a_src", "EncA", "SEL_ENCA", "EN_ENCA", sEncASrcStrs, 9, 18},
		    {"encoder_b_src", "EncB", "SEL_ENCB", "EN_ENCB", sEncBSrcStrs, 9, 18},
		};
		for (const tSource &s : sources) {
			const char *name = TextInTDP(FindInTDP(list, s.item));
			if (!name) {
				if (s.item == sources[0].item)
					continue;
				Error("%s(ERR:): no %s src", kWho,
				      s.item == sources[1].item ? "ENC_A" : "ENC_B");
				return kCIEfailureErr;
			}
			if (std::strcmp(name, kNoExist) == 0)
				continue;
			int index = -1, code = 0;
			if (StrIcmp(name, "None") == 0) {
				Report("%s: %s src '%s'; using 'Low'", kWho, s.label, name);
			} else {
				index = DoGetStrNdx(s.table, name);
				if (index < 0) {
					char lower[8];
					std::snprintf(lower, sizeof lower, "%s", s.label);
					lower[0] = char(lower[0] - 'A' + 'a');
					Error("%s(ERR:): unknown %s src '%s'", kWho, lower, name);
					return kCIEfailureErr;
				}
				code = index <= s.last ? index : index + s.above;
				Report("%s: %s src '%s' (%d/%d)", kWho, s.label, name, index, code);
			}
			if (poke(s.select, tCIU32(code)) != kCIEnoErr ||
			    poke(s.enable, 1) != kCIEnoErr)
				return mLastStatus;
		}
		for (int i = 1; i <= 4; ++i) {
			const std::string item = "cc" + std::to_string(i) + "_src";
			const char *name = TextInTDP(FindInTDP(list, item.c_str()));
			if (!name) {
				Error("%s(ERR:): no CC%d src", kWho, i);
				return kCIEfailureErr;
			}
			if (std::strcmp(name, kNoExist) == 0)
				continue;
			int code = 0;
			if (StrIcmp(name, "None") == 0) {
				Report("%s: CC%d src '%s'; using 'Low'", kWho, i, name);
			} else if ((code = DoGetStrNdx(sCCnSrcStrs, name)) < 0) {
				Error("%s(ERR:): unknown CC%dsrc '%s'", kWho, i, name);
				return kCIEfailureErr;
			}
			Report("%s: CC%d src '%s' (%d)", kWho, i, name, code);
			const std::string field = "SEL_CC" + std::to_string(i);
			if (poke(field.c_str(), tCIU32(code)) != kCIEnoErr)
				return mLastStatus;
		}

		tCIU32 routes = 0;
		if (!U32InTDP(FindInTDP(list, "mode_tarnel_nEntry"), routes)) {
			Report("%s: NULL ck IOTrn", kWho);
		} else {
			Report("%s: %d tarn specs", kWho, int(routes));
			for (tCIU32 j = 0; j < routes; ++j) {
				const std::string sourceItem =
				    "mode_source_Entry_" + std::to_string(j);
				const std::string destItem =
				    "mode_destination_Entry_" + std::to_string(j);
				const char *source = TextInTDP(FindInTDP(list, sourceItem.c_str()));
				if (!source) {
					Error("%s(ERR:): no Trnsrc %d/%d", kWho, int(j),
					      int(routes));
					return kCIEfailureErr;
				}
				const char *dest = TextInTDP(FindInTDP(list, destItem.c_str()));
				if (!dest) {
					Error("%s(ERR:): no Trndest %d/%d", kWho, int(j),
					      int(routes));
					return kCIEfailureErr;
				}
				Report("%s: Tarn: '%s' -> '%s'", kWho, source, dest);
				const int s = DoGetStrNdx(sTNLSrcStrs, source);
				if (s < 0) {
					Error("%s(ERR:): unknown Trn src '%s'", kWho, source);
					return kCIEfailureErr;
				}
				const int d = DoGetStrNdx(sTNLDest1, dest);
				if (d < 0 || tCIU32(d) >= kDestinations) {
					Error("%s(ERR:): unknown Trn dest '%s'", kWho, dest);
					return kCIEfailureErr;
				}
				tCIU32 reg = 0, shift = 0;
				routeMode(tCIU32(d), reg, shift);
				if (s < 2) {
					mLastStatus = RegPoke(reg, tCIU32(s) << shift, 3u << shift);
					Report("czTVFGDMAQ2::DoApplyCamFile: CON%d/s gets "
					       "0x%08X/0x%08X (%d)",
					       int(reg), tCIU32(s) << shift, 3u << shift, d);
					continue;
				}
				mLastStatus = RegPoke(reg, 2u << shift, 3u << shift);
				Report("czTVFGDMAQ2::DoApplyCamFile: CON%d/d gets 0x%08X/0x%08X "
				       "(%d) (%d)",
				       int(reg), 2u << shift, 3u << shift, d, s);
				const tCIU32 p = tCIU32(d) % 12, b = 8 * (p % 4);
				const tCIU32 sourceReg = kRouteSourceBase + p / 4;
				mLastStatus = RegPoke(sourceReg, tCIU32(s - 2) << b, 0xFFu << b);
				Report("%s: Tnl src/dst %s/%s: CON%d (0x%08X/0x%08X) (%d/%d/%d/%d)",
				       kWho, source, dest, int(sourceReg), tCIU32(s - 2) << b,
				       0xFFu << b, s, d, int(p), int(b));
			}
		}
	}

	if ((mLastStatus = DoApplyCamFmt(list)) != kCIEnoErr)
		return mLastStatus;

	tCIU32 k = 0;
	for (const char *const *ts = sTSstrs; *ts; ++ts, ++k) {
		const std::string stem = *ts;
		tCIU32 count = 0;
		if (!U32InTDP(FindInTDP(list, (stem + "_TS_COUNT").c_str()), count))
			continue;
		tCIU32 trigSel = 0;
		const char *trig = TextInTDP(FindInTDP(list, (stem + "_TS_TRIGSRC").c_str()));
		if (trig && std::strcmp(trig, kNoExist) != 0) {
			const int index = DoGetStrNdx(sTStrigSrc, trig);
			if (index < 0) {
				Error("%s(ERR:): unknown trig src '%s'", kWho, trig);
				return kCIEfailureErr;
			}
			trigSel = tCIU32(index);
		}
		// The count comes from the list, which cannot hold the items of more segments than
		// it has rows: a larger count is refused before anything is allocated for it.
		tSegments segments;
		const uint64_t bytes = uint64_t(count) * sizeof(tCITSentry);
		if (count && (count > kCItdpRows || !(segments.entries = static_cast<tCITSentry *>(
		                                          Malloc(unsigned(bytes)))))) {
			Error("%s(ERR:): cannot alloc %s array of %d", kWho,
			      (stem + "_TS_COUNT").c_str(), int(count));
			return kCIEfailureErr;
		}
		for (tCIU32 i = 0; i < count; ++i) {
			char item[128];
			tCITSentry &e = segments.entries[i];
			std::snprintf(item, sizeof item, "%s_TS_PERIOD_%03u", *ts, i);
			double period = 0;
			if (!doubleOf(FindInTDP(list, item), period)) {
				Error("%s(ERR:): cannot get '%s' of %d", kWho, item, int(count));
				return kCIEfailureErr;
			}
			std::snprintf(item, sizeof item, "%s_TS_C0123_%03u", *ts, i);
			tCIU32 c = 0;
			if (!U32InTDP(FindInTDP(list, item), c)) {
				Error("%s(ERR:): cannot get '%s' of %d", kWho, item, int(count));
				return kCIEfailureErr;
			}
			std::snprintf(item, sizeof item, "%s_TS_TRIG_ATTR_%03u", *ts, i);
			const char *attr = TextInTDP(FindInTDP(list, item));
			if (!attr) {
				Error("%s(ERR:): cannot get '%s' of %d", kWho, item, int(count));
				return kCIEfailureErr;
			}
			const int wait = DoGetStrNdx(sTStrigStrs, attr);
			if (wait < 0) {
				Error("%s(ERR:): unknown trig attr '%s'", kWho, attr);
				return kCIEfailureErr;
			}
			e.period = period;
			e.ct0state = c & 1;
			e.ct1state = (c >> 1) & 1;
			e.ct2state = (c >> 2) & 1;
			e.ct3state = (c >> 3) & 1;
			e.waitForTrig = tCIU32(wait);
		}
		// A sequencer of no segments is handed on as one, for the sequencer to refuse.
		tCITSentry none{};
		mLastStatus = TSsequenceSet(k, tCIU32(bytes), count ? segments.entries : &none, 0,
		                            0, 0, 0, trigSel);
		if (mLastStatus != kCIEnoErr)
			return mLastStatus;
	}

	if ((mLastStatus = SetDriverState(1, 0)) != kCIEnoErr)
		return mLastStatus;
	if ((mLastStatus = DropBuffersUnlessAcquiring()) != kCIEnoErr)
		return mLastStatus;
	if ((mLastStatus = InterruptEnable(kInterrupts)) != kCIEnoErr)
		return mLastStatus;
	if (!setupPhase(kAfterSetup))
		return kCIEfailureErr;

	mCamFileApplied = 1;
	Report("%s: exit w/'%s' on %d", kWho, ErrStr(mLastStatus), mIndex);
	return mLastStatus;
}
