// File search of the install directories, the whole-file reader, the configuration-file scanner
// and the steps both engines' loaders share.
#include "board/core/ZTciLibBaseFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "ZTciDefault.h"
#include "base/ZTboundedFile.h"
#include "board/core/ZTciLibBase.h"

namespace {

// Process-wide depth of the running search; it only steers the traces.
int sSearchDepth = 0;

// Tied to the scope, so each of SearchTree's returns lowers the depth again.
struct tDepthGuard {
	tDepthGuard() { ++sSearchDepth; }
	~tDepthGuard() { --sSearchDepth; }
};

// Names come from camera and configuration files: only a bare file name is looked for, so
// that such a name can never reach outside the install directories. Without a "/" only "."
// and ".." name a directory rather than a file; "cam..v2.m52" is an ordinary name.
bool isBareName(const char *name)
{
	return !std::strchr(name, '/') && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// The first name must already be in upper case. An entry that ends early fails at its NUL, and the
// last test refuses a longer one: "CAM.M52" matches "cam.m52" but not "cam.m520".
bool sameIgnoringCase(const char *upperName, size_t length, const char *entry)
{
	for (size_t i = 0; i < length; ++i)
		if (entry[i] == '\0' || std::toupper(static_cast<unsigned char>(entry[i])) != upperName[i])
			return false;
	return entry[length] == '\0';
}

// dir "/" name into out (capacity bytes); false when it does not fit.
bool joinPath(char *out, size_t capacity, const char *dir, const char *name)
{
	int n = std::snprintf(out, capacity, "%s/%s", dir, name);
	return n >= 0 && size_t(n) < capacity;
}

// stat follows symbolic links, so a link to a regular file counts as a regular file.
bool statIs(const char *path, mode_t type)
{
	struct stat st;
	return ::stat(path, &st) == 0 && (st.st_mode & S_IFMT) == type;
}

} // namespace

// Looks in one directory, without descending, and returns the name as it is spelled on disk. The
// output buffers are written on a match only; foundPath may be null.
tCIRC cZTVFG::ScanDirCI(char *dir, char *name, char *foundName, char *foundPath)
{
	if (!dir || !name || !foundName)
		return mLastStatus = kCIEnullArg;
	if (!*dir || !*name)
		return mLastStatus = kCIEinvalidArg;
	const size_t nameLength = std::strlen(name);
	const size_t dirLength = std::strlen(dir);
	// A name with a path in it or one too long for the path buffers is treated as a file that does
	// not exist.
	if (!isBareName(name) || nameLength >= kPathCapacity || dirLength + 1 + nameLength >= kPathCapacity)
		return mLastStatus = kCIEfileNotFound;

	// From here on every branch falls through to the common cleanup, so nothing in the chain below
	// may return early.
	char *upperName = static_cast<char *>(Malloc(unsigned(nameLength + 1)));
	// The two extra bytes are the slash and the NUL: a directory of 10 characters and a name of 7
	// need 19.
	char *work = static_cast<char *>(Malloc(unsigned(dirLength + nameLength + 2)));
	tCIRC rc = kCIEfileNotFound;
	int error = 0;
	DIR *listing = nullptr;
	struct stat st;
	if (!upperName || !work) {
		rc = kCIEmemoryErr;
	} else if (::stat(dir, &st) != 0) {
		// The system's errno goes back as the return code and, after the cleanup, into mLastErrno.
		rc = error = errno;
	} else if (!S_ISDIR(st.st_mode)) {
		Report("cZTVFG::ScanDirCI: '%s' is not a directory", dir);
	} else if (!(listing = ::opendir(dir))) {
		rc = error = errno;
	} else {
		// The bound includes the NUL, so the copy ends up terminated.
		for (size_t i = 0; i <= nameLength; ++i)
			upperName[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
		while (const dirent *entry = ::readdir(listing)) {
			if (!sameIgnoringCase(upperName, nameLength, entry->d_name))
				continue;
			// The entry has the name's length, so the path fits the work buffer and the
			// caller's buffers alike.
			joinPath(work, dirLength + nameLength + 2, dir, entry->d_name);
			// A directory that happens to have the wanted name is passed over and the listing goes
			// on.
			if (!statIs(work, S_IFREG))
				continue;
			Report("cZTVFG::ScanDirCI: '%s' is '%s' in '%s'", name, entry->d_name, dir);
			if (foundPath)
				std::memcpy(foundPath, work, dirLength + nameLength + 2);
			std::memcpy(foundName, entry->d_name, nameLength + 1);
			rc = kCIEnoErr;
			break;
		}
	}
	Free(upperName);
	Free(work);
	if (listing)
		::closedir(listing);
	mLastErrno = error;
	return mLastStatus = rc;
}

// The directories one search has entered, by device and inode. A symbolic link back to one of
// them (a loop, which the kernel follows up to 40 times over on every path, so two such links
// make 2^40 paths) or a second name for one is passed over: each directory is searched once.
struct cZTVFG::tSearchSeen {
	std::set<std::pair<dev_t, ino_t>> dirs;
};

// Every search starts with an empty set, so directories visited by an earlier one are searched
// again.
tCIRC cZTVFG::SearchAllSubDir(char *dir, char *name, char *foundName, char *foundPath)
{
	tSearchSeen seen;
	return SearchTree(dir, name, foundName, foundPath, seen);
}

// Depth first: the directory itself is scanned, then each subdirectory in listing order, and the
// first match ends the search.
tCIRC cZTVFG::SearchTree(char *dir, char *name, char *foundName, char *foundPath,
	tSearchSeen &seen)
{
	// With the option at 0 this traces depths 0 and 1. The similar test further down runs after
	// the depth was raised, so there it covers the top directory alone.
	if (mIntOpt[kZTioShowSASD] + 1 >= sSearchDepth)
		Report("cZTVFG::SearchAllSubDir: entry for '%s' and '%s' (%d)", dir, name, sSearchDepth);
	tDepthGuard depth;

	tCIRC rc = ScanDirCI(dir, name, foundName, foundPath);
	// Bad arguments and lack of memory end the search at once; a file not found or a directory
	// that cannot be listed goes on to the checks below.
	if (rc == kCIEnoErr || rc == kCIEnullArg || rc == kCIEinvalidArg || rc == kCIEmemoryErr)
		return rc;
	// Such a name cannot match in any subdirectory either, so the walk is spared.
	if (!isBareName(name))
		return mLastStatus = kCIEfileNotFound;

	struct stat st;
	if (::stat(dir, &st) != 0)
		return mLastStatus = mLastErrno = errno;
	if (!S_ISDIR(st.st_mode)) {
		Report("cZTVFG::SearchAllSubDir: '%s' is not a directory", dir);
		return mLastStatus = kCIEfileNotFound;
	}
	// Entered before descending, so that a link further down that leads back here is recognised.
	seen.dirs.insert({st.st_dev, st.st_ino});
	DIR *listing = ::opendir(dir);
	if (!listing)
		return mLastStatus = kCIEfileNotFound;
	if (mIntOpt[kZTioShowSASD] + 1 >= sSearchDepth)
		Report("cZTVFG::SearchAllSubDir: %p for '%s'", static_cast<void *>(listing), dir);

	rc = kCIEfileNotFound;
	char path[kPathCapacity];
	for (;;) {
		// readdir returns null both at the end and on an error; a cleared errno is what tells them
		// apart.
		errno = 0;
		const dirent *entry = ::readdir(listing);
		if (!entry) {
			if (errno != 0)
				Report("cZTVFG::SearchAllSubDir:ERR: readdir('%s') gave '%s'", dir, std::strerror(errno));
			break;
		}
		if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
			continue;
		struct stat sub;
		// The order matters: sub is filled by stat before its type and identity are read. Entries
		// whose path does not fit or cannot be looked at are skipped without an error.
		if (!joinPath(path, sizeof path, dir, entry->d_name) || ::stat(path, &sub) != 0 ||
		    !S_ISDIR(sub.st_mode) || seen.dirs.count({sub.st_dev, sub.st_ino}))
			continue;
		// A failure inside one subdirectory does not stop the search of its siblings.
		if (SearchTree(path, name, foundName, foundPath, seen) == kCIEnoErr) {
			rc = kCIEnoErr;
			break;
		}
	}
	if (::closedir(listing) != 0)
		Report("cZTVFG::SearchAllSubDir:ERR: closedir('%s') gave '%s'", dir, std::strerror(errno));
	// Set again here, because the nested calls have left their own results in mLastStatus.
	return mLastStatus = rc;
}

// Searches the directories of a semicolon-separated list in order, each with its whole tree. The
// option's list takes the place of the default one rather than adding to it.
tCIRC cZTVFG::FindFileFromEnvCI(char *name, char *foundName, char *foundPath)
{
	const char *source = mStrOpt[kZTsoInstallDirs] ? mStrOpt[kZTsoInstallDirs] : CiGetZTdefault(0);
	if (!source) {
		Report("cZTVFG::FindFileFromEnvCI: no env or default");
		return mLastStatus = kCIEnoEnvVar;
	}
	if (!name || !foundName)
		return mLastStatus = kCIEnullArg;
	// The list is cut to its first 1023 characters; the name may share foundPath's buffer,
	// so it is kept apart while the search writes.
	char dirs[kPathCapacity];
	std::snprintf(dirs, sizeof dirs, "%s", source);
	char wanted[kPathCapacity];
	// A shortened name could match a different file, so one that does not fit is refused.
	if (std::snprintf(wanted, sizeof wanted, "%s", name) >= int(sizeof wanted))
		return mLastStatus = kCIEfileNotFound;

	// The local copy is split in place. A list of "/a;/b;;/c" searches /a and /b and stops at the
	// empty element, so /c is not reached.
	for (char *element = dirs; *element;) {
		char *end = std::strchr(element, ';');
		if (end == element)
			break;  // an empty element ends the list
		if (end)
			*end = '\0';
		Report("cZTVFG::FindFileFromEnvCI: search '%s' for '%s'", element, wanted);
		if (SearchAllSubDir(element, wanted, foundName, foundPath) == kCIEnoErr)
			return mLastStatus = kCIEnoErr;
		if (!end)
			break;
		element = end + 1;
	}
	return mLastStatus = kCIEfileNotFound;
}

// On success the caller owns a Malloc buffer with the file and four zero bytes after it, which the
// size does not count. Once the arguments pass the null check, a failure leaves size 0 and a null
// pointer.
tCIRC cZTVFG::GetFile(char *path, tCIU32 *size, tCIU8 **data, uint64_t bound)
{
	if (!path || !size || !data)
		return mLastStatus = kCIEnullArg;
	*size = 0;
	*data = nullptr;
	if (!*path)
		return mLastStatus = kCIEinvalidArg;
	// The buffer is the file and four zero bytes, counted in 32 bits.
	cZTboundedFile file(path, std::min<uint64_t>(bound, uint64_t(UINT32_MAX) - 4));
	const tZTfileOutcome &got = file.outcome();
	// Every status but kRead ends in kCIEfileError; the messages carry the difference.
	switch (got.status) {
	case tZTfileStatus::kRead:
		break;
	case tZTfileStatus::kNoLook:
		Report("cZTVFG::GetFile: cannot stat '%s' (%d/%s)", path, got.error, std::strerror(got.error));
		return mLastStatus = kCIEfileError;
	case tZTfileStatus::kNotRegular:
		Report("cZTVFG::GetFile: '%s' is not a regular file", path);
		return mLastStatus = kCIEfileError;
	case tZTfileStatus::kTooLarge:
		Report("cZTVFG::GetFile: '%s' is too large (%lld)", path, static_cast<long long>(got.seen));
		return mLastStatus = kCIEfileError;
	case tZTfileStatus::kNoOpen:
	case tZTfileStatus::kNoRead:
		Report("cZTVFG::GetFile: cannot open '%s'", path);
		return mLastStatus = kCIEfileError;
	}
	const uint32_t length = uint32_t(file.size());
	// For a file of 100 bytes the buffer has 104; the read below asks for 101 and must get exactly
	// 100.
	auto *buffer = static_cast<tCIU8 *>(Malloc(length + 4));
	if (!buffer)
		return mLastStatus = kCIEmemoryErr;
	// One byte past the size looked at tells a file that changed while read, as a short read does.
	if (file.read(buffer, size_t(length) + 1) != ptrdiff_t(length)) {
		Report("cZTVFG::GetFile: cannot read '%s'", path);
		Free(buffer);
		return mLastStatus = kCIEfileError;
	}
	// Also gives text readers a terminator.
	std::memset(buffer + length, 0, 4);
	*size = length;
	*data = buffer;
	return mLastStatus = kCIEnoErr;
}

// ---- The configuration-file state machine ----

namespace {

// The two kinds of quote have states of their own, so that one can appear inside a value enclosed
// in the other.
enum tCfgState { kReady = 0, kInKey = 1, kBeforeValue = 2, kInValue = 3, kInSingle = 5, kInDouble = 6, kInComment = 7 };

// Builds a text in an array owned by the caller and keeps it terminated after every step. The
// array needs kZTcfgTextMax characters and one more for the NUL.
class tCfgText {
public:
	explicit tCfgText(char *text) : mText(text) {}
	bool Add(char c)
	{
		// Refused before writing, so a text that is too long keeps its first characters for the
		// message.
		if (mLength >= kZTcfgTextMax)
			return false;
		mText[mLength++] = c;
		mText[mLength] = '\0';
		return true;
	}
	void Clear() { mText[mLength = 0] = '\0'; }

private:
	char *mText;
	size_t mLength = 0;
};

} // namespace

// Runs each byte through a state machine and hands every finished pair to the sink. The key and
// value live in the scan record, so after a failure the caller can still name the text at fault.
void ZTscanCfgText(const char *data, size_t size, tZTcfgSink &sink, tZTcfgScan &scan)
{
	tCfgText key(scan.key), value(scan.value);
	key.Clear();
	value.Clear();
	scan.outcome = tZTcfgOutcome::kDone;
	scan.sinkCode = kCIEnoErr;
	scan.pairs = 0;
	tCfgState state = kReady;

	// The sink gets pointers into the scan record that are cleared right after, so it must copy
	// what it keeps. If it fails, the texts are left in place and the pair is not counted.
	auto emit = [&]() {
		scan.sinkCode = sink.Pair(scan.pairs, scan.key, scan.value);
		if (scan.sinkCode != kCIEnoErr) {
			scan.outcome = tZTcfgOutcome::kSinkFailed;
			return false;
		}
		++scan.pairs;
		key.Clear();
		value.Clear();
		state = kReady;
		return true;
	};
	// Returns false so that it can follow a refused Add in one expression and stop the scan.
	auto fail = [&](tZTcfgOutcome outcome) {
		scan.outcome = outcome;
		return false;
	};
	// One byte through the table; false stops the scan.
	auto step = [&](char c) {
		const bool blank = c == ' ' || c == '\t';
		const bool eol = c == '\n' || c == '\r';
		switch (state) {
		case kReady:
			if (blank || eol)
				return true;
			if (c == '#') {
				state = kInComment;
				return true;
			}
			state = kInKey;
			return key.Add(c) || fail(tZTcfgOutcome::kKeyTooLarge);
		case kInKey:
			if (blank) {
				state = kBeforeValue;
				return true;
			}
			// A key and the start of its value must stand on the same line.
			if (eol)
				return fail(tZTcfgOutcome::kBadEOL);
			if (c == '#')
				return fail(tZTcfgOutcome::kBadComment);
			return key.Add(c) || fail(tZTcfgOutcome::kKeyTooLarge);
		case kBeforeValue:
			if (blank)
				return true;
			if (eol)
				return fail(tZTcfgOutcome::kBadEOL);
			if (c == '#')
				return fail(tZTcfgOutcome::kBadComment);
			// The quote itself is not stored, and a closing quote right after it emits a pair with
			// an empty value.
			if (c == '\'' || c == '"') {
				state = c == '\'' ? kInSingle : kInDouble;
				return true;
			}
			state = kInValue;
			return value.Add(c) || fail(tZTcfgOutcome::kValueTooLarge);
		case kInValue:
			// A blank ends the value just as a line end does, so "a 1 b 2" on one line gives two
			// pairs.
			if (blank || eol || c == '#')
				return emit();
			return value.Add(c) || fail(tZTcfgOutcome::kValueTooLarge);
		case kInSingle:
		case kInDouble:
			// A quoted value may hold blanks and '#', but it must close on its own line.
			if (eol)
				return fail(tZTcfgOutcome::kNoEndQuote);
			if (c == (state == kInSingle ? '\'' : '"'))
				return emit();
			return value.Add(c) || fail(tZTcfgOutcome::kValueTooLarge);
		case kInComment:
			if (eol)
				state = kReady;
			return true;
		}
		return true;
	};

	for (size_t i = 0; i < size; ++i)
		if (!step(data[i]))
			return;
	// The data need not end with a newline: an unquoted value is emitted at the end, while a key
	// without a value is an error.
	if (state == kInKey || state == kBeforeValue)
		fail(tZTcfgOutcome::kBadEnd);
	else if (state == kInValue)
		emit();
	// An unfinished quoted value is dropped.
}

// ---- The configuration-file parser ----

namespace {

// The "%.*s%s" form: at most n characters of a text, then "..." when it is longer.
const char *more(const char *text, int n)
{
	return std::strlen(text) > size_t(n) ? "..." : "";
}

} // namespace

// Reads the file, loads its pairs into a new list and accepts it only if a CameraFile key is among
// them. On success the caller owns the list. When the file cannot be read, the caller's pointer is
// left as it was; later failures free the partial list and set it to null.
tCIRC cZTVFG::DoParseCfgFile(char *path, tCItypedData **list)
{
	if (!path || !*path || !list)
		return mLastStatus = kCIEnullArg;
	tCIU32 size = 0;
	tCIU8 *data = nullptr;
	if (tCIRC rc = GetFile(path, &size, &data, kZTtextFileBytes); rc != kCIEnoErr)
		return rc;
	*list = nullptr;

	// Each pair goes straight into the list, in file order.
	struct tListSink final : tZTcfgSink {
		tListSink(cZTVFG &board, tCItypedData **list) : board(board), list(list) {}
		tCIRC Pair(unsigned ordinal, const char *key, const char *value) override
		{
			const tCIRC rc = board.AddTDP(list, kCItdpStrz, ordinal, key, value);
			if (rc == kCIEnoErr) {
				// The key is compared with its case, so "camerafile" does not count.
				hasCameraFile = hasCameraFile || std::strcmp(key, "CameraFile") == 0;
				const char *name = board.mCfgFileName;
				board.Report("DoParseCfgFile: loaded '%.*s%s' of '%.*s%s' from '%.*s%s'", 256, key, more(key, 256), 256,
					value, more(value, 256), 256, name, more(name, 256));
			}
			return rc;
		}
		cZTVFG &board;
		tCItypedData **list;
		bool hasCameraFile = false;
	} sink(*this, list);

	tZTcfgScan scan;
	ZTscanCfgText(reinterpret_cast<const char *>(data), size, sink, scan);
	// The texts used in the messages below are in the scan record, so the file data can go now.
	Free(data);

	const char *key = scan.key, *value = scan.value, *name = mCfgFileName;
	switch (scan.outcome) {
	case tZTcfgOutcome::kDone:
		if (sink.hasCameraFile) {
			char title[kPathCapacity + 16];
			std::snprintf(title, sizeof title, "DPCfgF: %s", path);
			ShowTDP(title, *list);
			return mLastStatus = kCIEnoErr;
		}
		Report("DoParseCfgFile: no '%s' '%s'", "CameraFile", name);
		break;
	case tZTcfgOutcome::kSinkFailed:
		Report("DoParseCfgFile: failed to load '%.*s%s' of '%.*s%s'", 341, key, more(key, 341), 341, value,
			more(value, 341));
		// Handled apart from the other failures so that the sink's own code is returned instead of
		// kCIEbadFileFormat.
		FreeTDP(*list);
		*list = nullptr;
		return mLastStatus = scan.sinkCode;
	case tZTcfgOutcome::kBadEOL:
		Report("DoParseCfgFile: bad EOL with '%.*s%s'/'%.*s%s' in '%.*s%s'", 256, key, more(key, 256), 256, value,
			more(value, 256), 256, name, more(name, 256));
		break;
	case tZTcfgOutcome::kBadComment:
		Report("DoParseCfgFile: bad comment with '%.*s%s'/'%.*s%s' in '%.*s%s'", 256, key, more(key, 256), 256, value,
			more(value, 256), 256, name, more(name, 256));
		break;
	case tZTcfgOutcome::kNoEndQuote:
		Report("DoParseCfgFile: no end quote for key '%.*s%s' in '%.*s%s'", 341, key, more(key, 341), 341, name,
			more(name, 341));
		break;
	case tZTcfgOutcome::kKeyTooLarge:
		Report("DoParseCfgFile: '%.*s%s' is too large in '%.*s%s'", 341, key, more(key, 341), 341, name,
			more(name, 341));
		break;
	case tZTcfgOutcome::kValueTooLarge:
		Report("DoParseCfgFile: '%.*s%s' is too large in '%s'", 512, value, more(value, 512), name);
		break;
	case tZTcfgOutcome::kBadEnd:
		Report("DoParseCfgFile: bad end of data in '%s'", name);
		break;
	}
	// Reached by every format error and by a file without a CameraFile key; pairs already loaded
	// are dropped.
	FreeTDP(*list);
	*list = nullptr;
	return mLastStatus = kCIEbadFileFormat;
}

// Common opening of a camera load. The old list pointer and, if asked, the configuration slots are
// cleared before the name is checked, so a bad name still leaves them cleared.
tCIRC cZTVFG::CameraLoadStart(const char *who, const char *name, int forgetConfig, tCItypedData **cameraList)
{
	if (cameraList)
		*cameraList = nullptr;
	if (forgetConfig) {
		if (tCIRC rc = ForgetConfigSlots(who); rc != kCIEnoErr)
			return rc;
	}
	if (!name)
		return mLastStatus = kCIEnullArg;
	if (!*name)
		return mLastStatus = kCIEinvalidArg;
	return kCIEnoErr;
}

// Applies the DriverDebug entry of a configuration. A missing entry is a success that changes
// nothing; a text that is not a decimal number is a format error.
tCIRC cZTVFG::ApplyDriverDebug(tCItypedData *config, const char *who, const char *levelWho)
{
	const tCItdpEntry *entry = FindInTDP(config, "DriverDebug");
	if (!entry)
		return kCIEnoErr;
	const char *text = TextInTDP(entry);
	int level = 0;
	if (!DecimalText(text, level)) {
		Report("%s: '%s'/'%s' is invalid", who, "DriverDebug", text ? text : "");
		return mLastStatus = kCIEbadFileFormat;
	}
	Report("%s: will use %d driver debug", levelWho, level);
	// SetDebug installs whatever function it is given, so the board's present one is handed back
	// to keep it.
	if (tCIRC rc = SetDebug(&mHandle, level, mDebug); rc != kCIEnoErr) {
		Report("%s: could not set driver debug", who);
		return mLastStatus = rc;
	}
	return kCIEnoErr;
}
