// Second-generation loading and inquiry: the board configuration file, the camera file into the
// driver's slots, single camera values (mode over camera) and the cached camera data.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "board/gen2/ZTciLibDMAQ2.h"
#include "board/gen2/ZTciLibDMAQ2Parse.h"

namespace
{

// Slots come in pairs, a path and then its parsed contents: 0 and 1 for the configuration, 2 and 3
// for the camera.
constexpr tCIU32 kSlotConfigPath = 0;
constexpr tCIU32 kSlotConfig = 1;
constexpr tCIU32 kSlotCameraPath = 2;
constexpr tCIU32 kSlotCamera = 3;
constexpr int kShown = 512;
constexpr size_t kNameBytes = 1024;
// Added to an inquiry code, this flag asks whether the value is automatic instead of asking for
// the value. It must be masked off before the code can index kInquiries.
constexpr tCIU32 kIsDefault = tCIU32(kCIcamFile_isDefault);
// The same word stands for an automatic value, an infinite time-out and an absent max_cxp_version,
// so it can only be interpreted together with the inquiry code.
constexpr tCIU32 kAuto = 0xFFFFFFFFu;
constexpr char kNoExist[] = "--noExist--";

// A one-item list naming a file, stored in the driver's slot for it.
bool pathToDriver(cZTVFG &board, const char *key, const char *path, tCIU32 slot)
{
	// The list pointer takes over the record before rc is tested, so whatever AddTDP built is
	// released on failure too.
	tCItypedData *record = nullptr;
	const tCIRC rc = board.AddTDP(&record, kCItdpStrz, 0, key, path);
	cZTVFG::tListPtr list(record);
	return rc == kCIEnoErr && board.TDPtoDriver(list.get(), slot, 0) == kCIEnoErr;
}

// The items behind each inquiry code.
struct tInquiry {
	const char *camera;
	// Null where a mode cannot override the camera's value.
	const char *mode;
	// Concerns the camera item alone: 0 makes its absence an error, 1 lets the inquiry succeed
	// without it.
	tCIU8 optional;
};
// The inquiry code is the index, so the rows must keep the order of the kCIcamFile codes; a row
// inserted in the middle would shift all later inquiries. Code 3, for example, reads "xsize"
// unless "mode_xsize" is present.
constexpr tInquiry kInquiries[] = {
    {"bitdepth", "mode_bitdepth", 0},
    {"packed", "mode_packed", 1},
    {"xoffset", "mode_xoffset", 1},
    {"xsize", "mode_xsize", 0},
    {"yoffset", "mode_yoffset", 1},
    {"ysize", "mode_ysize", 0},
    {"format", "mode_format", 0},
    {"acquisition_timeout", "mode_acquisition_timeout", 0},
    {"aq_off_when_closing", nullptr, 1},
    {"max_cxp_version", nullptr, 1},
    {"bitdepth_option", "mode_bitdepth_option", 1},
    {"requires_tlparamslocked", nullptr, 1},
};
constexpr tCIU32 kInquiryCount = sizeof kInquiries / sizeof kInquiries[0];

const char *more(const char *text)
{
	return ZTMore(text, kShown);
}

// The same kinds for which DoApplyCamFmt ends before the pixel router.
bool isCXPkind(tCIU64 kind)
{
	return kind >= 7 && kind <= 9;
}

} // namespace

// Resolves the configuration file, parses it, stores its path and contents with the driver, and
// then loads the camera file it names. A valid name from the caller decides the file; otherwise
// the name is built from the board's switches.
tCIRC cZTVFGDMAQ2::VFGloadConfig(char *name, tCItypedData **cameraList)
{
	constexpr char kWho[] = "cZTVFGDMAQ2::VFGloadConfig";
	// Cleared before anything can fail, so that no early return leaves an old pointer with the
	// caller.
	if (cameraList)
		*cameraList = nullptr;
	if (tCIRC rc = SetGSD(0); rc != kCIEnoErr)
		return rc;
	const int switches = int(mDynamic.switchSetting);
	Report("%s: %d switches", kWho, switches);

	const tZTboardIdent *master = GetBIPofMaster();
	if (!master)
		return mLastStatus = kCIEfailureErr;
	// The master's entry is the start of an array indexed by the number BoardVFG returns.
	mIdent = master + BoardVFG();

	char foundName[kPathCapacity] = {}, foundPath[kPathCapacity] = {};
	const char *path = nullptr;
	const char *fileName = nullptr;
	if (IsValidFN(name)) {
		Report("%s: user specified '%s'", kWho, name);
		// An absolute path is used as given. In the other cases path stays null, which is what
		// triggers the second search below.
		if (name[0] == '/') {
			path = fileName = name;
		} else if (tCIRC rc = FindFileFromEnvCI(name, foundName, foundPath);
		           rc != kCIEnoErr) {
			return mLastStatus = rc;
		}
	} else if (switches == -1) {
		// The switches matter only without a user-supplied name, so an unreadable setting does not
		// block a load by name.
		Report("%s: invalid sw value!", kWho);
		return mLastStatus = kCIEfailureErr;
	} else {
		char wanted[kPathCapacity];
		// With switches at 3 on VFG 1 the name searched for is the stem followed by ".3.1".
		std::snprintf(wanted, sizeof wanted, "%s.%d.%d", mCfgStem, switches,
		              int(BoardVFG()));
		if (tCIRC rc = FindFileFromEnvCI(wanted, foundName, foundPath); rc != kCIEnoErr)
			return mLastStatus = rc;
	}
	if (!path) {
		// Once more under the name as spelled on disk, for its full path.
		char spelled[kPathCapacity];
		// The search writes into foundName, so its input has to be a separate copy.
		std::memcpy(spelled, foundName, sizeof spelled);
		if (tCIRC rc = FindFileFromEnvCI(spelled, foundName, foundPath); rc != kCIEnoErr) {
			Error("%s(ERR:): cannot find cfg file '%.*s%s'", kWho, kShown, spelled,
			      more(spelled));
			return mLastStatus = rc;
		}
		path = foundPath;
		fileName = foundName;
	}
	Report("%s: config file is '%.*s%s' on %d", kWho, kShown, path, more(path), mIndex);

	// The base parser quotes the name while it runs; the buffer lives only as long as this.
	mCfgFileName = fileName;
	tCItypedData *parsed = nullptr;
	tCIRC rc = DoParseCfgFile(const_cast<char *>(path), &parsed);
	mCfgFileName = "";
	// Ownership is taken before rc is looked at, so a list left by a failed parse is released as
	// well.
	tListPtr config(parsed);
	if (rc != kCIEnoErr)
		return mLastStatus = rc;

	if (!pathToDriver(*this, "ConfigFilePath", path, kSlotConfigPath)) {
		Error("%s(ERR:): failed to manage config path", kWho);
		return mLastStatus = kCIEfailureErr;
	}

	if (rc = ApplyDriverDebug(config.get(), kWho, kWho); rc != kCIEnoErr)
		return rc;

	const char *camera = TextInTDP(FindInTDP(config.get(), "CameraFile"));
	if (!camera) {
		Error("%s(ERR:): impossible! no camera file!", kWho);
		return mLastStatus = kCIEfailureErr;
	}
	// The text belongs to the config list, which is released before the camera loader runs, so the
	// name needs a buffer of its own. At most 1023 characters fit with the terminator.
	char cameraName[kNameBytes];
	if (std::strlen(camera) >= sizeof cameraName) {
		Error("%s(ERR:): camera file name too long", kWho);
		return mLastStatus = kCIEinvalidArg;
	}
	std::strcpy(cameraName, camera);
	// Must come before the camera load: that step does not receive this list but obtains the
	// configuration through VFGinquire2.
	if (TDPtoDriver(config.get(), kSlotConfig, 0) != kCIEnoErr) {
		Error("%s(ERR:): failed to manage config data", kWho);
		return mLastStatus = kCIEfailureErr;
	}
	config.reset();
	return VFGloadCameraFile(cameraName, 0, cameraList);
}

// Checks the stored configuration, locates and parses the camera file, hands path and data to the
// driver, and finally refreshes the cached camera members. Nothing is written to the driver's
// camera slots until the file has been parsed, so a wrong name or a bad file ends before that.
tCIRC cZTVFGDMAQ2::VFGloadCameraFile(char *name, int clearConfig, tCItypedData **cameraList)
{
	constexpr char kWho[] = "cZTVFGDMAQ2::VFGloadCameraFile";
	if (tCIRC rc = CameraLoadStart(kWho, name, clearConfig, cameraList); rc != kCIEnoErr)
		return rc;

	tCItypedData *config = nullptr;
	// While the guard is set, CamFileInquire answers 0 for automatic values instead of asking the
	// camera. It is cleared right after the call, ahead of the error test, so that no return
	// leaves it set.
	mAutoInquiryGuard = 1;
	tCIRC rc = VFGinquire2(nullptr, &config, nullptr, nullptr, nullptr, nullptr, nullptr,
	                       nullptr, nullptr, nullptr);
	mAutoInquiryGuard = 0;
	if (rc != kCIEnoErr) {
		Error("%s(ERR:): cannot get cfg", kWho);
		return mLastStatus = rc;
	}
	// The entry may be missing. If present it has to be a decimal number, but here it is only
	// checked and reported.
	if (const tCItdpEntry *entry = FindInTDP(config, "FrameBuffers")) {
		int buffers = 0;
		if (!DecimalText(TextInTDP(entry), buffers)) {
			Error("%s(ERR:): '%s'/'%s' is invalid", kWho, "FrameBuffers",
			      TextInTDP(entry) ? TextInTDP(entry) : "");
			return mLastStatus = kCIEbadFileFormat;
		}
		Report("%s: will use %d buffers", kWho, buffers);
	}

	char directory[kNameBytes], mode[kNameBytes], file[kNameBytes];
	// An empty directory part means the file must be searched for; otherwise the path is put
	// together from the parts.
	if ((rc = DoStripMode(name, directory, mode, file)) != kCIEnoErr)
		return mLastStatus = rc;
	char path[kNameBytes];
	if (directory[0]) {
		const size_t length = std::strlen(directory);
		// A file in the root directory keeps its one "/".
		const char *joint = directory[length - 1] == '/' ? "" : "/";
		const int written =
		    std::snprintf(path, sizeof path, "%s%s%s", directory, joint, file);
		// snprintf returns the length it wanted to write, so a result as large as the buffer means
		// the path was cut short.
		if (written < 0 || size_t(written) >= sizeof path)
			return mLastStatus = kCIEinvalidArg;
	} else {
		char foundName[kPathCapacity];
		if (FindFileFromEnvCI(file, foundName, path) != kCIEnoErr) {
			Error("%s(ERR:): cannot find '%.*s%s' camera file", kWho, kShown, file,
			      more(file));
			return mLastStatus = kCIEfileError;
		}
	}

	char parseName[kNameBytes];
	// Mode "A" and path "/data/cam" give "A@/data/cam". This combined form is what the parser
	// receives and also what is stored as CameraFilePath.
	const int written = std::snprintf(parseName, sizeof parseName, "%s@%s", mode, path);
	if (written < 0 || size_t(written) >= sizeof parseName)
		return mLastStatus = kCIEinvalidArg;
	tCItypedData *parsed = nullptr;
	if ((rc = DoParseCamFile(parseName, &parsed)) != kCIEnoErr) {
		// Freed by hand, because the owning pointer takes the list over only after a successful
		// parse.
		FreeTDP(parsed);
		Error("%s(ERR:): cannot parse '%.*s%s'", kWho, kShown, parseName, more(parseName));
		return mLastStatus = rc;
	}
	tListPtr camera(parsed);
	Report("%s: we load '%.*s%s'", kWho, kShown, parseName, more(parseName));

	if (!pathToDriver(*this, "CameraFilePath", parseName, kSlotCameraPath)) {
		Error("%s(ERR:): failed to manage camera path", kWho);
		return mLastStatus = kCIEfailureErr;
	}
	if (TDPtoDriver(camera.get(), kSlotCamera, 0) != kCIEnoErr) {
		Error("cZTVFGDMAQ2:VFGloadCameraFile(ERR:): failed to manage camera data");
		return mLastStatus = kCIEfailureErr;
	}
	Report("%s: camera data w/driver on %d", kWho, mIndex);
	// The driver now holds new data that the board has not been set up with. Failing to record
	// this only warns, and the load goes on.
	if (SetCameraDataApplied(nullptr, 0) != kCIEnoErr)
		Warn("%s(WARN:): failed to mark cam data not applied", kWho);

	// The guard keeps this refresh from contacting the camera, so automatic values are cached as 0
	// for now.
	mAutoInquiryGuard = 1;
	rc = DoGetCamInfo(camera.get());
	mAutoInquiryGuard = 0;
	mLastStatus = rc;
	// On success the list passes to the caller, who must free it; without a cameraList it is
	// released here. If DoGetCamInfo failed, the driver slots keep the new data all the same.
	if (rc == kCIEnoErr && cameraList)
		*cameraList = camera.release();
	return rc;
}

// Looks up one item, with the mode's entry replacing the camera's: bitdepth 8 with mode_bitdepth
// 10 answers 10. The result points into the list and is valid only as long as that list. A null
// list means the driver's cached one.
tCIRC cZTVFGDMAQ2::CamFileGetTDP(tCItypedData *list, const char *cameraName, tCIU8 optional,
                                 const char *modeName, tCItdpEntry **item, tCIU8 verbose)
{
	constexpr char kWho[] = "cZTVFGDMAQ2::CamFileGetTDP";
	if (!item) {
		Error("%s(ERR:): null arg", kWho);
		return mLastStatus = kCIEnullArg;
	}
	*item = nullptr;
	if (!list) {
		if (tCIRC rc = DriverCameraList(&list); rc != kCIEnoErr) {
			Error("%s(ERR:): cannot get driver camera info", kWho);
			return mLastStatus = rc;
		}
		if (!list)
			return mLastStatus = kCIEnotConfigured;
	}
	tCItdpEntry *answer = nullptr;
	if (cameraName) {
		// A missing required camera item fails right here, even if the mode has an entry of its
		// own.
		answer = FindInTDP(list, cameraName);
		if (answer) {
			if (verbose)
				Report("%s: got global %s", kWho, cameraName);
		} else if (!optional) {
			Error("%s(ERR:): could not find %s", kWho, cameraName);
			return mLastStatus = kCIEfailureErr;
		}
	}
	if (modeName) {
		if (tCItdpEntry *modeItem = FindInTDP(list, modeName)) {
			answer = modeItem;
			if (verbose)
				Report("%s: got mode %s", kWho, modeName);
		}
	}
	*item = answer;
	// Finding nothing is still success for an optional item, so callers have to test the item as
	// well as the return code.
	if (!answer && verbose)
		Report("%s: no tdp for (%s/%s)", kWho, cameraName ? cameraName : "NULL",
		       modeName ? modeName : "NULL");
	return kCIEnoErr;
}

tCIRC cZTVFGDMAQ2::CamFileInquireTDP(tCItypedData *list, tCIU32 code, tCItdpEntry **item,
                                     tCIU8 verbose)
{
	const tCIU32 query = code & ~kIsDefault;
	// Guards the table access below, and works on the code without its flag.
	if (query >= kInquiryCount) {
		Error("cZTVFGDMAQ2::CamFileInquireTDP(ERR:): do not know 0x%08X", query);
		return mLastStatus = kCIErangeErr;
	}
	const tInquiry &row = kInquiries[query];
	return mLastStatus = CamFileGetTDP(list, row.camera, row.optional, row.mode, item, verbose);
}

// Delivers one camera value as a 32-bit number, or, with the kIsDefault flag, 1 or 0 for whether
// it is automatic. Format names become their table codes, time-out texts become numbers, and
// automatic values are requested from the camera when the hardware allows it.
tCIRC cZTVFGDMAQ2::CamFileInquire(tCItypedData *list, tCIU32 code, tCIU32 *value, tCIU8 verbose)
{
	constexpr char kWho[] = "cZTVFGDMAQ2::CamFileInquire";
	if (!value) {
		Error("%s(ERR:): null arg", kWho);
		return mLastStatus = kCIEnullArg;
	}
	const bool askAuto = (code & kIsDefault) != 0;
	const tCIU32 query = code & ~kIsDefault;

	// These two ask for the state of the data, not for an item in it, so they are answered before
	// the table lookup.
	if (query == kCIcamFile_loadedToDrvr || query == kCIcamFile_appliedToVFG) {
		if (askAuto) {
			*value = 0;
			if (verbose)
				Report("%s: 0x%08X no auto on spcl", kWho, code);
			return kCIEnoErr;
		}
		tCIU32 valid = 0;
		const tCIRC rc = GetCameraDataApplied(0, nullptr, &valid);
		// "Not loaded" is a valid answer here and becomes 0 with success. The applied inquiry
		// instead hands that code back as an error and leaves the value untouched.
		if (query == kCIcamFile_loadedToDrvr) {
			if (rc == kCIEnoErr || rc == kCIEcfgNotLoaded) {
				*value = rc == kCIEnoErr ? 1 : 0;
				return mLastStatus = kCIEnoErr;
			}
			return rc;
		}
		if (rc == kCIEnoErr)
			*value = valid;
		return rc;
	}

	tCItdpEntry *item = nullptr;
	if (tCIRC rc = CamFileInquireTDP(list, code, &item, verbose); rc != kCIEnoErr)
		return rc;
	const char *name = kInquiries[query].camera;

	// The mode's time-out is a text: a number, "infinite", or nothing set by the mode.
	tCIU32 timeout = 0;
	bool haveTimeout = false;
	if (query == kCIcamFile_acqTimeout && item && item->type == kCItdpStrz) {
		const char *text = TextInTDP(item);
		char *end = nullptr;
		// The mode leaves the time-out open, so the lookup is repeated without a mode name to
		// reach the camera's own item.
		if (!text || !*text || std::strcmp(text, kNoExist) == 0) {
			if (tCIRC rc = CamFileGetTDP(list, name, 0, nullptr, &item, verbose);
			    rc != kCIEnoErr)
				return rc;
		} else if (StrIcmp(text, "infinite") == 0) {
			// The number equals kAuto; haveTimeout marks it as a finished value, so it is not
			// converted again below.
			timeout = kAuto;
			haveTimeout = true;
		} else {
			// Base 0 accepts decimal, 0x and octal forms, so "0x10" is 16 and "010" is 8. Trailing
			// characters and values beyond 32 bits are refused.
			const unsigned long number = std::strtoul(text, &end, 0);
			if (*end || number > 0xFFFFFFFFul) {
				Error("%s(ERR:): 0x%08X (%s) is '%s'", kWho, code, name, text);
				return mLastStatus = kCIEbadFileFormat;
			}
			timeout = tCIU32(number);
			haveTimeout = true;
		}
	}

	// An absent optional item reads as 0, except max_cxp_version, which reads as kAuto. The
	// comparison uses the code with its flag, so asking whether that value is automatic still
	// gives 0.
	if (!item && !haveTimeout) {
		*value = code == kCIcamFile_maxCXPversion ? kAuto : 0;
		if (verbose)
			Report("%s: 0x%08X is 0x%08X (default)", kWho, code, *value);
		return kCIEnoErr;
	}

	// Text items leave this at 0. Other items are copied raw, just to compare them with kAuto, and
	// are converted properly further down.
	tCIU32 word = 0;
	if (haveTimeout)
		word = timeout;
	else if (item->type != kCItdpStrz && item->value)
		std::memcpy(&word, item->value, sizeof word);
	// Only values that a camera file may leave to the camera ("Default") take the auto path;
	// an infinite time-out is a value of its own.
	const bool autoValue = word == kAuto && query != kCIcamFile_acqTimeout && query != kCIcamFile_maxCXPversion &&
	                       query != kCIcamFile_format && item && item->type != kCItdpStrz;

	if (askAuto) {
		// Under the guard the answer is "not auto", in line with the 0 that the value inquiry
		// gives then.
		if (isCXPkind(mHandle.kind)) {
			*value = autoValue && !mAutoInquiryGuard ? 1 : 0;
			if (verbose)
				Report("%s: 0x%08X (%s) is %s", kWho, code, name,
				       *value ? "auto" : "not auto");
		} else {
			*value = 0;
			if (verbose)
				Report("%s: 0x%08X (%s) no auto on this HW", kWho, code, name);
		}
		return kCIEnoErr;
	}

	if (autoValue) {
		// Tested ahead of the hardware checks, so a file with automatic values can be loaded on
		// any kind without an error from here.
		if (mAutoInquiryGuard) {
			*value = 0;
			return kCIEnoErr;
		}
		if (!isCXPkind(mHandle.kind)) {
			Error("%s(ERR:): 0x%08X (%s) auto unsupported on this HW", kWho, code,
			      name);
			return mLastStatus = kCIEnotSupported;
		}
		// DataIsSynthetic is also nonzero when its register cannot be read, so that failure ends
		// in this refusal too.
		if (DataIsSynthetic()) {
			Error("%s(ERR:): 0x%08X (%s) auto unsupported for synthetic data", kWho,
			      code, name);
			return mLastStatus = kCIEnotSupported;
		}
		if (CXPtestRevision(1, 1) < 0) {
			Error("%s(ERR:): 0x%08X (%s) auto unsupported for CXP version", kWho, code,
			      name);
			return mLastStatus = kCIEnotSupported;
		}
		return CXPautoInquire(255, code, value);
	}

	// The stored text is translated through the format table: "2XE-1Y" becomes 6.
	if (query == kCIcamFile_format) {
		const char *text = TextInTDP(item);
		const tFmtSpec *spec = text ? FspFromFmtStr(text) : nullptr;
		if (!spec) {
			Error("%s(ERR:): no '%s' fmt", kWho, text ? text : "");
			return mLastStatus = kCIEfailureErr;
		}
		*value = tCIU32(spec->code);
		return kCIEnoErr;
	}
	// Replaces the raw copy in word by the item's checked number. A time-out parsed from text has
	// no such item to convert and skips this.
	if (!haveTimeout && !U32InTDP(item, word)) {
		Error("%s(ERR:): 0x%08X (%s) is no number", kWho, code, name);
		return mLastStatus = kCIEbadFileFormat;
	}
	*value = word;
	if (verbose)
		Report("%s: 0x%08X (%s) is 0x%08X", kWho, code, name, word);
	return kCIEnoErr;
}

// Fills the cached camera members from the given list, or from a copy of the driver's when it is
// null. Members are written one after another, so a failure part-way leaves the earlier ones
// already changed.
tCIRC cZTVFGDMAQ2::DoGetCamInfo(tCItypedData *list)
{
	constexpr char kWho[] = "cZTVFGDMAQ2::DoGetCamInfo";
	// Stays empty when the caller supplied the list, so that list is never released here.
	tListPtr owned;
	if (!list) {
		if (tCIRC rc = DriverCameraList(&list); rc != kCIEnoErr) {
			Error("%s(ERR:): cannot get driver camera info", kWho);
			return mLastStatus = rc;
		}
		if (!list)
			return mLastStatus = kCIEnotConfigured;
		// A copy of its own: an automatic value asks the camera, and a camera access may
		// fetch the cached lists again.
		tCItypedData *copy = nullptr;
		if (tCIRC rc = CopyTDP(list, &copy); rc != kCIEnoErr)
			return mLastStatus = rc;
		owned.reset(copy);
		list = copy;
	}
	// A false return makes the caller give up with kCIEfailureErr. An absent item counts as
	// failure only if its table row is not optional.
	auto required = [&](tCIU32 code, uint32_t &member) {
		if (CamFileInquire(list, code, &member, 0) == kCIEnoErr)
			return true;
		Error("%s(ERR:): cannot get %s", kWho, kInquiries[code].camera);
		return false;
	};
	auto optional = [&](tCIU32 code, uint32_t &member) {
		// A failed inquiry is logged and read as 0, and the refresh continues.
		if (CamFileInquire(list, code, &member, 0) != kCIEnoErr) {
			Error("%s(ERR:): cannot get %s (optional)", kWho, kInquiries[code].camera);
			member = 0;
		}
	};
	auto offset = [&](tCIU32 code, int32_t &member) {
		tCIU32 value = 0;
		// -1 marks a failed inquiry. A file without the offset gives 0, because the items are
		// optional in the table.
		member = CamFileInquire(list, code, &value, 0) == kCIEnoErr ? int32_t(value) : -1;
	};
	if (!required(kCIcamFile_hROIsize, mCamWidth) || !required(kCIcamFile_vROIsize, mCamHeight) ||
	    !required(kCIcamFile_bitsPerPix, mCamBits))
		return mLastStatus = kCIEfailureErr;
	optional(kCIcamFile_bitDepthOption, mBitDepthOption);
	// Read through a local because the helper takes an unsigned reference and mPacked is signed.
	uint32_t packed = 0;
	optional(kCIcamFile_packed, packed);
	mPacked = int32_t(packed);
	offset(kCIcamFile_hROIoffset, mXoffset);
	offset(kCIcamFile_vROIoffset, mYoffset);
	if (!required(kCIcamFile_acqTimeout, mAcqTimeout) ||
	    !required(kCIcamFile_requiresTLParamsLocked, mTLParamsLocked))
		return mLastStatus = kCIEfailureErr;

	const char *scan = TextInTDP(FindInTDP(list, "scan_type"));
	if (!scan) {
		Error("%s(ERR:): cannot get %s", kWho, "scan_type");
		return mLastStatus = kCIEfailureErr;
	}
	if (StrIcmp(scan, "Line Scan") == 0) {
		mCamLineScan = 1;
	} else if (StrIcmp(scan, "Area Scan") == 0) {
		mCamLineScan = 0;
	} else {
		Error("%s(ERR:): no '%s' scan type", kWho, scan);
		return mLastStatus = kCIEbadFileFormat;
	}

	const tCIU64 kind = mHandle.kind;
	// Link values are read only for these kinds; the other branch sets them to fixed markers, so
	// numbers of an earlier file do not linger.
	if (isCXPkind(kind)) {
		auto number = [&](const char *item, int32_t &member) {
			tCIU32 value = 0;
			if (!U32InTDP(FindInTDP(list, item), value)) {
				Error("%s(ERR:): cannot get %s", kWho, item);
				return false;
			}
			member = int32_t(value);
			return true;
		};
		// A file without its own time-out takes the parser's default.
		if (!(FindInTDP(list, "cxp_timeout") ? number("cxp_timeout", mCXPtimeout)
		                                     : number("CAMTIMEOUT", mCXPtimeout)) ||
		    !number("num_links", mLinkCount) || !number("LINKSPEED", mLinkSpeedCode))
			return mLastStatus = kCIEfailureErr;
		const tCItdpEntry *speed = FindInTDP(list, "link_speed");
		// The type is tested because the bytes are copied straight into mLinkSpeed without
		// conversion.
		if (!speed || speed->type != kCItdpDouble || !speed->value) {
			Error("%s(ERR:): cannot get %s", kWho, "link_speed");
			return mLastStatus = kCIEfailureErr;
		}
		std::memcpy(&mLinkSpeed, speed->value, sizeof mLinkSpeed);
		const char *sync = TextInTDP(FindInTDP(list, "sync_mode"));
		// A missing sync_mode counts as "Default"; an unknown text is an error.
		if (!sync || StrIcmp(sync, "Default") == 0) {
			mLinkResetWO = 0;
		} else if (StrIcmp(sync, "LinkResetWO") == 0) {
			mLinkResetWO = 1;
		} else {
			Error("%s(ERR:): %s is '%s' (not known)", kWho, "sync_mode", sync);
			return mLastStatus = kCIEbadFileFormat;
		}
		mPoCLtimeout = -1;
	} else if (kind == 10) {
		tCIU32 pocl = 0;
		// The item may be missing, in which case -1 is stored.
		mPoCLtimeout = U32InTDP(FindInTDP(list, "pocl_timeout"), pocl) ? int32_t(pocl) : -1;
		mCXPtimeout = mLinkCount = mLinkSpeedCode = mLinkResetWO = -1;
		mLinkSpeed = 4294967295.0;
	} else {
		// An unknown kind is only logged. The call still succeeds, with the link and time-out
		// members for the other kinds left as they were.
		Error("%s(ERR:): do not know %lu classIndex", kWho,
		      static_cast<unsigned long>(kind));
	}

	// A negative counter mutes the report for that many calls: from -2, the first two refreshes
	// are silent and the third reports.
	if (mCamInfoReports >= 0) {
		Report(
		    "%s: %d/%d Xso, %d/%d Yso, %d bpp, %d opt, %d pckd\n %d/%d/%d TO, %d rTLPlck, "
		    "%d nl, %.3lf/%d spd, %d ls,\n %d LRWO on %d",
		    kWho, int(mCamWidth), int(mXoffset), int(mCamHeight), int(mYoffset),
		    int(mCamBits), int(mBitDepthOption), int(mPacked), int(mAcqTimeout),
		    int(mCXPtimeout), int(mPoCLtimeout), int(mTLParamsLocked), int(mLinkCount),
		    mLinkSpeed, int(mLinkSpeedCode), int(mCamLineScan), int(mLinkResetWO), mIndex);
	}
	// Stops at the largest value, because one more increment would overflow a signed number.
	if (mCamInfoReports < INT32_MAX)
		++mCamInfoReports;
	return kCIEnoErr;
}

tCIU8 cZTVFGDMAQ2::DataIsSynthetic()
{
	tCIU32 value = 0;
	const tCIRC rc = FieldPeek(tCIU32(FieldNdxFromStr("USE_SYNTHETIC_FRAME")), &value);
	if (rc != kCIEnoErr) {
		Error("cZTVFGDMAQ2::DataIsSynthetic(ERR:): no get USE_SYNTHETIC_FRAME");
		// The full code is kept here because the returned byte can lose it: 0x100 narrows to 0,
		// which is why 1 is returned in that case.
		mLastStatus = rc;
		// The answer is a byte: a failure never reads as "not synthetic".
		return tCIU8(rc) ? tCIU8(rc) : 1;
	}
	// Reduced to 1 so that a value such as 256 does not turn into 0 when narrowed to a byte.
	return value ? 1 : 0;
}

tCIU32 cZTVFGDMAQ2::GetCXPtimeout()
{
	// For kind 10 the member is -1, which callers receive as 0xFFFFFFFF.
	return tCIU32(mCXPtimeout);
}
