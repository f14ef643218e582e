// First-generation loading: the board configuration file, the camera file and its firmware.
#include "board/gen1/ZTciLibDMAQ1.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

constexpr tCIU32 kSlotConfigPath = 0;
constexpr tCIU32 kSlotConfig = 1;
constexpr tCIU32 kSlotCameraPath = 2;
constexpr tCIU32 kSlotCamera = 3;
constexpr tCIU32 kSlotFirmwarePath = 4;
constexpr char kNoFirmwareFile[] = "-none-";
// Paths in messages are cut to this many characters, to this when a message quotes two.
constexpr int kShown = 512;
constexpr int kShownOfTwo = 341;

const char *more(const char *text, int shown)
{
	return std::strlen(text) > size_t(shown) ? "..." : "";
}

// Names the search is asked for in kPathCapacity-byte buffers.
struct tFound {
	char name[cZTVFG::kPathCapacity] = {};
	char path[cZTVFG::kPathCapacity] = {};
};

} // namespace

tCIRC cZTVFGDMAQ1::StorePath(tCIU32 slotNumber, const char *key, const char *path,
                             const char *failure)
{
	tCItypedData *record = nullptr;
	const tCIRC rc = AddTDP(&record, kCItdpStrz, 0, key, path);
	tListPtr list(record);
	if (rc != kCIEnoErr)
		return mLastStatus = rc;
	if (TDPtoDriver(list.get(), slotNumber, 0) != kCIEnoErr) {
		Error("%s", failure);
		return mLastStatus = kCIEfailureErr;
	}
	return kCIEnoErr;
}

tCIRC cZTVFGDMAQ1::VFGloadConfig(char *configName, tCItypedData **cameraList)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::VFGloadConfig";
	if (cameraList)
		*cameraList = nullptr;
	// The default firmware is loaded once; a board that still reports no switch afterwards
	// would otherwise load it again and again.
	bool defaultFirmwareLoaded = false;
	tFound found;
	const char *path = nullptr;
	const char *name = nullptr;
	for (;;) {
		if (tCIRC rc = SetGSD(0); rc != kCIEnoErr)
			return rc;
		const int switches = int(mDynamic.switchSetting);
		Report("%s: %d switches", kWho, switches);
		if (tCIRC rc = Identify(kWho); rc != kCIEnoErr)
			return rc;

		if (IsValidFN(configName)) {
			Report("%s: user specified '%s'", kWho, configName);
			if (configName[0] == '/') {
				path = name = configName;
				break;
			}
			if (tCIRC rc = FindFileFromEnvCI(configName, found.name, found.path);
			    rc != kCIEnoErr)
				return rc;
		} else if (switches == -1) {
			if (!mStatic.isMaster) {
				Report("%s: not a master VFG", kWho);
				return mLastStatus = kCIEnotMaster;
			}
			if (std::strcmp(mIdent->shortName, kNoFirmwareFile) == 0) {
				Report("%s: '%s' is firmware file spec", kWho, mIdent->shortName);
				return mLastStatus = kCIEbadInstallErr;
			}
			if (defaultFirmwareLoaded) {
				Error("%s(ERR:): no switch setting after default fw", kWho);
				return mLastStatus = kCIEbadInstallErr;
			}
			char firmware[kPathCapacity];
			std::snprintf(firmware, sizeof firmware, "%sMux.fsh", mIdent->shortName);
			if (FindFileFromEnvCI(firmware, found.name, found.path) != kCIEnoErr) {
				Error("%s(ERR:): cannot find default fw (%.*s%s)!", kWho, kShown,
				      firmware, more(firmware, kShown));
				return mLastStatus = kCIEbadInstallErr;
			}
			if (tCIRC rc = LoadFirmware(found.path); rc != kCIEnoErr)
				return rc;
			defaultFirmwareLoaded = true;
			continue;
		} else {
			char wanted[kPathCapacity];
			std::snprintf(wanted, sizeof wanted, "%s.%d.%d", mCfgStem, switches,
			              int((mStatic.infoLo >> 8) & 3));
			if (tCIRC rc = FindFileFromEnvCI(wanted, found.name, found.path);
			    rc != kCIEnoErr)
				return rc;
		}
		path = found.path;
		name = found.name;
		break;
	}
	Report("%s: config file is '%.*s%s'", kWho, kShown, path, more(path, kShown));

	// The parser quotes the name while it runs; the buffer lives only as long as this call.
	mCfgFileName = name;
	tCItypedData *parsed = nullptr;
	tCIRC rc = DoParseCfgFile(const_cast<char *>(path), &parsed);
	mCfgFileName = "";
	tListPtr config(parsed);
	if (rc != kCIEnoErr)
		return rc;

	if (rc = StorePath(kSlotConfigPath, "ConfigFilePath", path,
	                   "cZTVFGDMAQ1::VFGloadConfig(ERR:): failed to manage config path");
	    rc != kCIEnoErr)
		return rc;

	if (rc = ApplyDriverDebug(config.get(), kWho, "CiBrdInitialize"); rc != kCIEnoErr)
		return rc;

	const char *camera = TextInTDP(FindInTDP(config.get(), "CameraFile"));
	if (!camera) {
		Error("%s(ERR:): impossible! no camera file!", kWho);
		return mLastStatus = kCIEfailureErr;
	}
	if (TDPtoDriver(config.get(), kSlotConfig, 0) != kCIEnoErr) {
		Error("%s(ERR:): failed to manage config data", kWho);
		return mLastStatus = kCIEfailureErr;
	}
	// The name outlives the list it came from.
	const size_t length = std::strlen(camera);
	std::unique_ptr<char[]> cameraName(new (std::nothrow) char[length + 1]);
	if (!cameraName)
		return mLastStatus = kCIEmemoryErr;
	std::memcpy(cameraName.get(), camera, length + 1);
	config.reset();
	return VFGloadCameraFile(cameraName.get(), 0, cameraList);
}

tCIRC cZTVFGDMAQ1::VFGloadCameraFile(char *cameraName, int forgetConfig, tCItypedData **cameraList)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::VFGloadCameraFile";
	if (tCIRC rc = CameraLoadStart(kWho, cameraName, forgetConfig, cameraList); rc != kCIEnoErr)
		return rc;
	if (std::strchr(cameraName, '@')) {
		Error("%s(ERR:): no mode (%s)", kWho, cameraName);
		return mLastStatus = kCIEinvalidArg;
	}

	tCItypedData *config = nullptr;
	if (tCIRC rc = VFGinquire2(nullptr, &config, nullptr, nullptr, nullptr, nullptr, nullptr,
	                           nullptr, nullptr, nullptr);
	    rc != kCIEnoErr) {
		Error("%s(ERR:): cannot get cfg", kWho);
		return mLastStatus = rc;
	}
	if (const tCItdpEntry *entry = FindInTDP(config, "FrameBuffers")) {
		int buffers = 0;
		if (!DecimalText(TextInTDP(entry), buffers)) {
			Report("%s(ERR:): '%s'/'%s' is invalid", kWho, "FrameBuffers",
			       TextInTDP(entry) ? TextInTDP(entry) : "");
			return mLastStatus = kCIEbadFileFormat;
		}
		Report("%s: will use %d buffers", kWho, buffers);
	}

	tFound found;
	const char *path = cameraName;
	if (!std::strchr(cameraName, '/')) {
		if (FindFileFromEnvCI(cameraName, found.name, found.path) != kCIEnoErr) {
			Error("%s(ERR:): no find '%s' cam file", kWho, cameraName);
			return mLastStatus = kCIEfileError;
		}
		path = found.path;
	}

	tCItypedData *parsed = nullptr;
	if (tCIRC rc = DoParseCamFile(const_cast<char *>(path), &parsed); rc != kCIEnoErr) {
		FreeTDP(parsed);
		Error("%s(ERR:): cannot parse '%.*s%s'", kWho, kShown, path, more(path, kShown));
		return mLastStatus = rc;
	}
	tListPtr camera(parsed);

	if (tCIRC rc = StorePath(kSlotCameraPath, "CameraFilePath", path,
	                         "cZTVFGDMAQ1::VFGloadCameraFile(ERR:): cannot manage camf path");
	    rc != kCIEnoErr)
		return rc;
	if (TDPtoDriver(camera.get(), kSlotCamera, 0) != kCIEnoErr) {
		Error("cZTVFGDMAQ1:VFGloadCameraFile(ERR:): cannot manage camf data");
		return mLastStatus = kCIEfailureErr;
	}
	Report("%s: camera data w/driver", kWho);
	if (SetCameraDataApplied(nullptr, 0) != kCIEnoErr)
		Report(kZTlogWarning, kZTtitleWarning,
		       "%s(WARN:): failed to mark cam data not applied", kWho);

	// The camera data is in the driver whatever the camera-information step says; its
	// failure shows in the last status only.
	if (DoGetCamInfo(camera.get()) == kCIEnoErr && cameraList)
		*cameraList = camera.release();
	return kCIEnoErr;
}

tCIRC cZTVFGDMAQ1::DoLoadFirmware(tCItypedData *cameraList)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::DoLoadFirmware";
	if (tCIRC rc = Identify(kWho); rc != kCIEnoErr)
		return rc;
	const char *flashMux = TextInTDP(FindInTDP(cameraList, "FLASHMUX"));
	if (!flashMux) {
		Error("%s(ERR:): impossible! no %s in cam data", kWho, "FLASHMUX");
		return mLastStatus = kCIEfailureErr;
	}
	if (std::strcmp(mIdent->shortName, kNoFirmwareFile) == 0) {
		Report("%s: we ack '%s' flashPrefix", kWho, mIdent->shortName);
		return mLastStatus = kCIEnoErr;
	}

	// The name comes from the camera file: the search takes only a bare file name.
	char wanted[kPathCapacity];
	const int length =
	    std::snprintf(wanted, sizeof wanted, "%s%s.fsh", mIdent->shortName, flashMux);
	tFound found;
	if (length < 0 || size_t(length) >= sizeof wanted ||
	    FindFileFromEnvCI(wanted, found.name, found.path) != kCIEnoErr) {
		Error("%s(ERR:): cannot find '%.*s%s' firmware file", kWho, kShown, wanted,
		      more(wanted, kShown));
		return mLastStatus = kCIEfileError;
	}

	tCItypedData *stored = nullptr;
	if (mStatic.isMaster) {
		const tCIRC rc = TDPfromDriver(&stored, kSlotFirmwarePath);
		Report("%s: %p returned for master fw (%s)", kWho, static_cast<void *>(stored),
		       ErrStr(rc));
		if (rc != kCIEnoErr) {
			FreeTDP(stored);
			stored = nullptr;
		}
	} else if (tCIRC rc = GetDESCfromMaster(int(kSlotFirmwarePath), &stored); rc != kCIEnoErr) {
		FreeTDP(stored);
		Error("%s(ERR:): cannot get fw name from master", kWho);
		return mLastStatus = rc;
	}
	if (tListPtr record{stored}) {
		const char *loaded = TextInTDP(FindInTDP(record.get(), "FirmwareFilePath"));
		if (!loaded) {
			Error("%s(ERR:): impossible! no %s in fwPath", kWho, "FirmwareFilePath");
			return mLastStatus = kCIEfailureErr;
		}
		if (std::strcmp(loaded, found.path) == 0) {
			Report("%s: '%.*s%s' already loaded", kWho, kShown, loaded,
			       more(loaded, kShown));
			return mLastStatus = kCIEnoErr;
		}
		if (!mStatic.isMaster) {
			Error("%s(ERR:): master has '%.*s%s', slave wants '%.*s%s'", kWho,
			      kShownOfTwo, loaded, more(loaded, kShownOfTwo), kShownOfTwo,
			      found.path, more(found.path, kShownOfTwo));
			return mLastStatus = kCIEnotCompatibleWithMaster;
		}
	}
	return LoadFirmware(found.path);
}
