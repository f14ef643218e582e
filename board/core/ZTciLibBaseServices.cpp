// Library services of cZTVFG: case-insensitive strings, time, delay, CRC-16, counted allocator, log file.
#include "board/core/ZTciLibBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/ZTclock.h"

// Static helpers that share little beyond the log state and one allocation count. LogInit opens
// the log and counts its callers, LogDisplay writes to it, and LogTerm closes it when the last
// caller leaves. Malloc and Free track the blocks still out, so a block from one must go back
// through the other. The string compares fold case through upper.
int64_t cZTVFG::sNoutstanding = 0;
FILE *cZTVFG::sFP = nullptr;
char cZTVFG::sFN[4096] = "";
char cZTVFG::sPrefix[1024] = "";
char cZTVFG::sSuffix[1024] = "";
int32_t cZTVFG::sInitCount = 0;

namespace {

int upper(char c)
{
	// toupper is defined only for unsigned char values and EOF, so a negative char must be cast
	// first.
	return std::toupper(static_cast<unsigned char>(c));
}

constexpr uint16_t crcOfByte(unsigned byte)
{
	uint16_t crc = static_cast<uint16_t>(byte);
	// Works from the low bit up: byte 1 becomes 0x8408 after the first step and 0x1189 after the
	// eighth.
	for (int bit = 0; bit < 8; ++bit)
		crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408u) : static_cast<uint16_t>(crc >> 1);
	return crc;
}

std::array<uint16_t, 256> makeCRCtable()
{
	std::array<uint16_t, 256> table{};
	for (unsigned i = 0; i < 256; ++i)
		table[i] = crcOfByte(i);
	return table;
}

void copyBounded(char *to, size_t size, const char *from)
{
	std::snprintf(to, size, "%s", from);
}

} // namespace

const std::array<uint16_t, 256> cZTVFG::CRC_Table = makeCRCtable();

// Tells equal (0) from different (1) only; the result gives no sort order.
int cZTVFG::StrIcmp(const char *a, const char *b)
{
	for (; *a && *b; ++a, ++b)
		if (upper(*a) != upper(*b))
			return 1;
	return (*a || *b) ? 1 : 0;
}

const char *cZTVFG::StrIstr(const char *text, const char *pattern)
{
	// An empty text gives null even for an empty pattern, which otherwise matches at the start.
	if (!*text)
		return nullptr;
	for (const char *start = text; *start; ++start) {
		const char *t = start;
		const char *p = pattern;
		while (*p && *t && upper(*t) == upper(*p)) {
			++t;
			++p;
		}
		if (!*p)
			return start;
		if (!*t)
			return nullptr;  // the rest of the text is shorter than the pattern
	}
	return nullptr;
}

// Answers 1 for a match, the opposite sense to StrIcmp; an empty prefix always matches.
int cZTVFG::StrIbegin(const char *text, const char *prefix)
{
	for (; *prefix; ++text, ++prefix)
		if (!*text || upper(*text) != upper(*prefix))
			return 0;
	return 1;
}

double cZTVFG::GetTOD()
{
	return ZTclock::realtimeSeconds();
}

void cZTVFG::DoDelay(unsigned microseconds)
{
	unsigned seconds = microseconds / 1000000u;
	// Only the whole seconds are capped: 12500000 sleeps 10 s plus the 500000 us left over.
	if (seconds > 10)
		seconds = 10;
	uint64_t us = uint64_t(seconds) * 1000000u + microseconds % 1000000u;
	if (us)
		ZTclock::sleepUs(us);
}

// Data in pieces gives the same CRC if each result is passed as the next start.
uint16_t cZTVFG::CRCcompute(const unsigned char *data, unsigned length, uint16_t start)
{
	uint16_t crc = start;
	for (unsigned i = 0; i < length; ++i)
		crc = static_cast<uint16_t>(CRC_Table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
	return crc;
}

void *cZTVFG::Malloc(unsigned size)
{
	void *p = std::malloc(size);
	if (p)
		++sNoutstanding;
	return p;
}

void cZTVFG::Free(void *p)
{
	// A null pointer was never counted by Malloc, so it must not lower the count.
	if (!p)
		return;
	--sNoutstanding;
	std::free(p);
}

namespace
{

// The log named by an option: a regular file only, opened so that a FIFO or a device under the
// name never holds the open (nor the writes after it) for ever.
FILE *openLogFile(const char *path)
{
	const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
	if (fd < 0)
		return nullptr;
	struct stat st {
	};
	// Setting the flags to O_APPEND alone drops O_NONBLOCK again once the file is known to be
	// regular.
	if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, O_APPEND) != 0) {
		::close(fd);
		return nullptr;
	}
	FILE *file = ::fdopen(fd, "ab");
	if (!file)
		::close(fd);
	return file;
}

} // namespace

void cZTVFG::LogInit(const char *path, const char *prefix, const char *suffix)
{
	++sInitCount;
	// A log already open keeps its name, prefix and suffix; the call still counts and needs its
	// own LogTerm.
	if (sFP) {
		std::fprintf(sFP, "cZTVFG::LogInit: '%s' so no '%s/%s' (%d) @ %.1lf\n", sFN, path ? path : "",
			prefix ? prefix : "", sInitCount, GetTOD());
		return;
	}
	copyBounded(sFN, sizeof sFN, (path && *path) ? path : "CIlog");
	if (prefix)
		copyBounded(sPrefix, sizeof sPrefix, prefix);
	if (suffix)
		copyBounded(sSuffix, sizeof sSuffix, suffix);
	sFP = openLogFile(sFN);
	if (!sFP) {
		sFN[0] = sPrefix[0] = sSuffix[0] = '\0';
		return;
	}
	std::fprintf(sFP, "cZTVFG::LogInit: '%s' init(%d) @ %.1lf\n", sFN, sInitCount, GetTOD());
}

int cZTVFG::LogDisplay(const char *format, ...)
{
	if (!sFP)
		return 0;
	if (sPrefix[0])
		std::fputs(sPrefix, sFP);
	va_list args;
	va_start(args, format);
	int n = std::vfprintf(sFP, format, args);
	va_end(args);
	if (sSuffix[0])
		std::fputs(sSuffix, sFP);
	// The prefix and suffix are not in the returned length.
	return n;
}

int cZTVFG::LogTerm()
{
	if (!sFP)
		return 0;
	std::fprintf(sFP, "cZTVFG::LogTerm: '%s' term(%d) @ %.1lf\n", sFN, sInitCount, GetTOD());
	if (sInitCount-- <= 1) {
		std::fclose(sFP);
		sFP = nullptr;
		sFN[0] = sPrefix[0] = sSuffix[0] = '\0';
		sInitCount = 0;
	}
	return 0;
}
