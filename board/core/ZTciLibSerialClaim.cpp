// The serial port's owner record: claim, check, settings, release and the serial trace.
#include "board/core/ZTciLibSerialClaim.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace
{

constexpr char kKeyLock[] = "SerialOwnerLock";
constexpr char kKeyDataBits[] = "SerialDataBits";
constexpr char kKeyParity[] = "SerialParity";
constexpr char kKeyStopBits[] = "SerialStopBits";
constexpr char kKeyBaud[] = "SerialBaud";
constexpr char kKeyPid[] = "SerialOwnerPid";
constexpr char kKeyPidNs[] = "SerialOwnerPidNs";
constexpr char kKeyStart[] = "SerialOwnerStart";

// One trace line at a time in the process; a caller that finds it taken tries again later.
std::mutex sTraceLock;

bool wordOf(tCItypedData *list, const char *key, tCIU32 &value)
{
	const tCItdpEntry *e = cZTVFG::FindInTDP(list, key);
	if (!e || e->type != kCItdpU32 || !e->value)
		return false;
	value = *static_cast<const tCIU32 *>(e->value);
	return true;
}

// A process id means one process only within its PID namespace and while that process lives:
// the owner is told beyond it by its namespace and its start, in clock ticks after boot.
struct tOwnerId {
	tCIU32 pidNs = 0; // inode of the PID namespace; 0 unknown
	uint64_t start = 0; // 0 unknown
};

// The start of the process whose /proc stat file is `path`; 0 when it is not there.
uint64_t startIn(const std::string &path, bool &zombie)
{
	std::ifstream f(path);
	std::string all;
	if (!std::getline(f, all))
		return 0;
	// The command name may hold blanks and brackets; fields count from the last ')'.
	const size_t close = all.rfind(')');
	if (close == std::string::npos || close + 2 >= all.size())
		return 0;
	const char *at = all.c_str() + close + 2;
	zombie = *at == 'Z' || *at == 'X';
	for (int field = 3; field < 22 && at; ++field) {
		at = std::strchr(at, ' ');
		if (at)
			++at;
	}
	return at ? std::strtoull(at, nullptr, 10) : 0;
}

tOwnerId selfId()
{
	tOwnerId id;
	struct stat st;
	if (::stat("/proc/self/ns/pid", &st) == 0 && st.st_ino <= UINT32_MAX)
		id.pidNs = tCIU32(st.st_ino);
	bool zombie = false;
	id.start = startIn("/proc/self/stat", zombie);
	return id;
}

// True when /proc shows the processes of this process's PID namespace: one mounted for another
// namespace (a container's parent) names other processes by the same ids.
bool procShowsOurNamespace()
{
	std::ifstream f("/proc/self/status");
	for (std::string line; std::getline(f, line);)
		if (line.starts_with("NSpid:")) {
			char *end = nullptr;
			const long pid = std::strtol(line.c_str() + 6, &end, 10);
			while (*end == ' ' || *end == '\t')
				++end;
			return pid == long(getpid()) && *end == '\0';
		}
	return false;
}

} // namespace

tCIRC cZTserialClaim::OwnerList(tCItypedData **list)
{
	return VFGinquire2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, list, nullptr,
	                   nullptr, nullptr);
}

// Only when that is sure: an owner of another PID namespace, or one the record does not tell
// beyond its id, counts as alive. The driver frees such an owner's claim when its open goes.
bool cZTserialClaim::OwnerIsGone(tCItypedData *owner) const
{
	tCIU32 pid = 0, pidNs = 0, start[2] = {};
	const tCItdpEntry *e = FindInTDP(owner, kKeyStart);
	if (!wordOf(owner, kKeyPid, pid) || !wordOf(owner, kKeyPidNs, pidNs) || !e ||
	    e->type != kCItdpU32pair || !e->value)
		return false;
	std::memcpy(start, e->value, sizeof start);
	const uint64_t ownerStart = uint64_t(start[1]) << 32 | start[0];
	if (pid == 0 || pid > tCIU32(INT_MAX) || pidNs == 0 || ownerStart == 0 ||
	    selfId().pidNs != pidNs)
		return false;
	if (::kill(pid_t(pid), 0) != 0)
		return errno == ESRCH;
	// The id is taken: by the owner, or by a later process (or a zombie) that has it now.
	if (!procShowsOurNamespace())
		return false;
	bool zombie = false;
	const uint64_t now = startIn("/proc/" + std::to_string(pid) + "/stat", zombie);
	return now != 0 && (zombie || now != ownerStart);
}

tCIRC cZTserialClaim::SerialClaim(const tZTserialSettings &settings, tCIU32 &ownerLock)
{
	bool claimedHere = false; // a round made a new hardware claim
	auto lose = [&](tCIRC rc) {
		if (claimedHere)
			SerialDropHardware();
		return rc;
	};
	for (int round = 0; round < kClaimRounds; ++round) {
		tCItypedData *owner = nullptr;
		if (tCIRC rc = OwnerList(&owner); rc != kCIEnoErr)
			return lose(rc);
		const tCIU32 count = tCIU32(mDescCounter);
		// A dead owner's record is overwritten by the claim itself, under the count read with
		// it: of several claimants that found it, only one store is accepted.
		if (owner) {
			tCIU32 pid = 0;
			if (!OwnerIsGone(owner))
				return lose(kCIEresourceBusy);
			wordOf(owner, kKeyPid, pid);
			Say(false, mTexts.deadOwner, int(pid));
		}
		bool fresh = false;
		if (tCIRC rc = SerialClaimHardware(fresh); rc != kCIEnoErr)
			return lose(rc);
		claimedHere = claimedHere || fresh;
		if (tCIRC rc = SetGSD(1); rc != kCIEnoErr)
			return lose(rc);

		tCItypedData *list = nullptr;
		const tOwnerId self = selfId();
		const tCIU32 pid = tCIU32(getpid());
		const tCIU32 start[2] = {tCIU32(self.start), tCIU32(self.start >> 32)};
		const struct {
			const char *key;
			tCIU32 type;
			const void *value;
		} items[] = {{kKeyLock, kCItdpU32, &count},
		             {kKeyDataBits, kCItdpU32, &settings.dataBits},
		             {kKeyParity, kCItdpU32, &settings.parity},
		             {kKeyStopBits, kCItdpU32, &settings.stopBits},
		             {kKeyBaud, kCItdpU32, &settings.baud},
		             {kKeyPid, kCItdpU32, &pid},
		             {kKeyPidNs, kCItdpU32, &self.pidNs},
		             {kKeyStart, kCItdpU32pair, start}};
		tCIRC rc = kCIEnoErr;
		for (const auto &item : items)
			if (rc == kCIEnoErr)
				rc = AddTDP(&list, item.type, 0, item.key, item.value);
		if (rc == kCIEnoErr)
			rc = TDPtoDriver(list, kOwnerSlot, count);
		FreeTDP(list);
		if (rc == kCIEinvalidArg) {
			Say(false, mTexts.claimRetry, int(count));
			continue;
		}
		if (rc != kCIEnoErr) {
			Say(false, mTexts.claimFail, ErrStr(rc));
			return lose(rc);
		}
		ownerLock = count;
		Say(false, mTexts.claimHave, int(count));
		return kCIEnoErr;
	}
	Say(true, mTexts.claimGaveUp, kClaimRounds);
	return lose(kCIEresourceBusy);
}

tCIRC cZTserialClaim::SerialIsOurs(tCIU32 ownerLock)
{
	if (!ownerLock)
		return kCIEnotOpen;
	tCItypedData *owner = nullptr;
	if (tCIRC rc = OwnerList(&owner); rc != kCIEnoErr)
		return rc;
	if (!owner)
		return kCIEnotOpen;
	tCIU32 lock = 0;
	if (!wordOf(owner, kKeyLock, lock)) {
		Say(true, mTexts.checkNoKey, kKeyLock);
		return kCIEfailureErr;
	}
	if (lock != ownerLock) {
		Say(true, mTexts.checkOther, int(ownerLock), int(lock));
		return kCIEfailureErr;
	}
	return kCIEnoErr;
}

tCIRC cZTserialClaim::SerialInfo(tZTserialSettings &settings)
{
	Say(false, mTexts.infoEntry);
	tCItypedData *owner = nullptr;
	if (tCIRC rc = OwnerList(&owner); rc != kCIEnoErr)
		return rc;
	if (!owner)
		return kCIEnotOpen;
	const struct {
		const char *key;
		tCIU32 *value;
	} items[] = {{kKeyDataBits, &settings.dataBits},
	             {kKeyParity, &settings.parity},
	             {kKeyStopBits, &settings.stopBits},
	             {kKeyBaud, &settings.baud}};
	for (const auto &item : items)
		if (!wordOf(owner, item.key, *item.value)) {
			Say(true, mTexts.infoNoKey, item.key);
			return kCIEfailureErr;
		}
	return kCIEnoErr;
}

tCIRC cZTserialClaim::SerialRelease(tCIU32 &ownerLock)
{
	TDPtoDriver(nullptr, kOwnerSlot, 0);
	Say(false, mTexts.release, mIndex, int(ownerLock));
	ownerLock = 0;
	// The store changed: the next inquiry fetches every list again.
	mDescCounter = 0;
	OwnerList(nullptr);
	return kCIEnoErr;
}

void cZTserialClaim::SerialTrace(const char *format, ...)
{
	const tCIdebugFn fn = SerialTraceFn();
	if (!fn)
		return;
	char text[kTraceText + 1];
	va_list args;
	va_start(args, format);
	if (std::vsnprintf(text, sizeof text, format, args) < 0)
		text[0] = '\0';
	va_end(args);
	while (!sTraceLock.try_lock())
		DoDelay(1000u + unsigned(getpid() % 1000));
	fn(mTexts.traceFormat, text);
	sTraceLock.unlock();
}

void cZTserialClaim::SerialBytes(const char *label, tCIU32 count, const tCIU8 *data)
{
	if (!SerialTraceFn() || !data)
		return;
	static constexpr char kDigits[] = "0123456789ABCDEF";
	constexpr unsigned kShown = 512; // hex digits the log and the debug callback get
	auto piece = [&](const char *pieceLabel, const tCIU8 *bytes, tCIU32 n) {
		char hex[2 * kTracePiece + 1];
		for (tCIU32 k = 0; k < n; ++k) {
			hex[2 * k] = kDigits[bytes[k] >> 4];
			hex[2 * k + 1] = kDigits[bytes[k] & 0xF];
		}
		hex[2 * n] = '\0';
		SerialTrace("i/o(%d) %s: %s", mIndex, pieceLabel, hex);
		const int shown = int(2 * n < kShown ? 2 * n : kShown);
		ReportFrom(kZTsourceSerial, kZTlogDebug, "CLIODB Message", "i/o(%d) %s: %.*s%s",
		           mIndex, pieceLabel, shown, hex, 2 * n > kShown ? "..." : "");
	};
	if (count <= kTracePiece) {
		piece(label, data, count);
		return;
	}
	for (tCIU32 at = 0, k = 0; at < count; at += kTracePiece, ++k) {
		char pieceLabel[64];
		std::snprintf(pieceLabel, sizeof pieceLabel, "--%d--%s", int(k), label);
		piece(pieceLabel, data + at, count - at < kTracePiece ? count - at : kTracePiece);
	}
}

tCIRC cZTserialClaim::SerialBytesAvail(tCIU32 *count, tCIU32 &peak)
{
	if (!count)
		return mLastStatus = kCIEnullArg;
	*count = 0;
	if (tCIRC rc = SetGSD(1); rc != kCIEnoErr)
		return rc;
	const tCIU32 w = mDynamic.serialWrite, r = mDynamic.serialRead;
	const tCIU32 size = mStatic.serialRingSize;
	*count = w > r ? w - r : w < r ? size + w - r : 0;
	if (*count > peak)
		peak = *count;
	return kCIEnoErr;
}

tCIRC cZTserialClaim::SerialDrainRing(const char *who, bool traceRounds)
{
	constexpr unsigned kDrainPiece = 4;
	const tCIU32 ringBytes = mStatic.serialRingSize ? mStatic.serialRingSize : 4096;
	for (tCIU32 drained = 0; drained < ringBytes;) {
		if (traceRounds)
			Say(false, "%s: emptying FIFO", who);
		tCIU32 waiting = 0;
		if (tCIRC rc = CLgetBytesAvail(&waiting); rc != kCIEnoErr)
			return rc;
		if (!waiting)
			break;
		tCIU8 bytes[kDrainPiece] = {};
		tCIU32 got = 0;
		if (tCIRC rc = CLreadBytes(kDrainPiece, &got, bytes); rc != kCIEnoErr)
			return rc;
		Say(false, "%s: read %d bytes (0x%02X 0x%02X 0x%02X 0x%02X)", who, int(got),
		    bytes[0], bytes[1], bytes[2], bytes[3]);
		if (!got)
			break;
		drained += got;
	}
	return kCIEnoErr;
}

tCIRC cZTserialClaim::SetDebugCL(tCIdebugFn fn)
{
	ReportFrom(kZTsourceSerial, kZTlogDebug, mTexts.messageTitle, mTexts.displaySet,
	           reinterpret_cast<void *>(fn));
	mSerialDisplay = fn;
	return kCIEnoErr;
}

void cZTserialClaim::SerialLogOpen(const char *tag, unsigned deviceIndex)
{
	if (!mStrOpt[kZTsoCLlog])
		return;
	char prefix[32];
	std::snprintf(prefix, sizeof prefix, "%s(%d): ", tag, int(deviceIndex));
	LogInit(mStrOpt[kZTsoCLlog], prefix, "\n");
	SetDebugCL(LogDisplay);
}

void cZTserialClaim::SerialLogClose()
{
	CLterm();
	if (mStrOpt[kZTsoCLlog])
		LogTerm();
}

tCIRC cZTserialClaim::SerialReadBytes(tCIU32 size, tCIU32 *count, tCIU8 *buffer, tCIU32 &peak)
{
	if (!count || !buffer)
		return mLastStatus = kCIEnullArg;
	*count = 0;
	tZTreqSerialData request{uint64_t(uintptr_t(buffer)), size, 0};
	if (tCIRC rc = ZTioctl(int(ZT_SERIAL_DATA_GET), &request); rc != kCIEnoErr)
		return mLastStatus = rc;
	// The driver never reports more than it was given room for.
	*count = request.size < size ? request.size : size;
	if (SerialTraceFn()) {
		char label[32];
		std::snprintf(label, sizeof label, "rd(%d)", int(peak));
		SerialBytes(label, *count, buffer);
	}
	peak = 0;
	return mLastStatus = kCIEnoErr;
}
