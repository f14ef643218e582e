// Typed-data text files, list and allocation entries, and the bit swap.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ZTciTools.h"

#include "board/core/ZTciLibBaseTools.h"
#include "base/ZTentryBoundary.h"

namespace
{

// Reader buffers: names of at most 255 characters, values of at most 4096 bytes.
constexpr size_t kNameBytes = 256;
constexpr size_t kValueBytes = 4096;
constexpr size_t kMaxPairs = (kValueBytes - 4) / 8;  // 511
constexpr size_t kMaxText = kValueBytes - 1;         // a type-3 string
constexpr size_t kMaxPairText = kValueBytes - 4 - 1; // the string of a type-6 value

struct tFileCloser {
	void operator()(FILE *f) const { std::fclose(f); }
};
using tFile = std::unique_ptr<FILE, tFileCloser>;

struct tCountedFree {
	void operator()(tCIU8 *p) const { CiFree(p); }
};

uint32_t u32At(const void *p, size_t offset)
{
	uint32_t v;
	std::memcpy(&v, static_cast<const char *>(p) + offset, sizeof v);
	return v;
}

// One line without its line end, from the file's bytes in memory; nullptr at their end. Lines
// may be of any length.
class cLineReader
{
public:
	cLineReader(char *text, size_t size) : mText(text), mSize(size) {}
	const char *next()
	{
		if (mAt >= mSize)
			return nullptr;
		char *line = mText + mAt;
		char *end = static_cast<char *>(std::memchr(line, '\n', mSize - mAt));
		if (end) {
			*end = '\0';
			mAt = size_t(end - mText) + 1;
		} else {
			mAt = mSize; // the last line, ended by the zero bytes after the file
		}
		return line;
	}

private:
	char *mText;
	size_t mSize;
	size_t mAt = 0;
};

// A C integer literal ("%i": sign, decimal, 0x hexadecimal, leading-0 octal) taken as 32 bits.
bool readInt(const char *line, uint32_t &value)
{
	long long v = 0;
	if (!line || std::sscanf(line, "%lli", &v) != 1)
		return false;
	value = uint32_t(v);
	return true;
}

// The first blank-delimited word of text, refused when empty or longer than limit.
bool readWord(const char *text, char *out, size_t limit)
{
	if (!text)
		return false;
	while (*text == ' ' || *text == '\t')
		text++;
	size_t n = std::strcspn(text, " \t\r\n");
	if (n == 0 || n > limit)
		return false;
	std::memcpy(out, text, n);
	out[n] = '\0';
	return true;
}

// A line that starts an entry ("NEW" and its type); never a value.
bool entryStart(const char *line, uint32_t &type)
{
	int t = 0;
	if (!line || std::sscanf(line, "NEW %d", &t) != 1)
		return false;
	type = uint32_t(t);
	return true;
}

// The value lines of one entry into value; false ends the reading.
bool readValue(cLineReader &in, uint32_t type, unsigned char *value)
{
	const char *line = in.next();
	uint32_t a = 0, b = 0;
	switch (type) {
	case kCItdpU32:
		if (!readInt(line, a))
			return false;
		std::memcpy(value, &a, 4);
		return true;
	case kCItdpDouble: {
		double d = 0;
		if (!line || std::sscanf(line, "%lf", &d) != 1)
			return false;
		std::memcpy(value, &d, sizeof d);
		return true;
	}
	case kCItdpStrz:
		return readWord(line, reinterpret_cast<char *>(value), kMaxText);
	case kCItdpU32pair: {
		long long x = 0, y = 0;
		if (!line || std::sscanf(line, "%lli %lli", &x, &y) != 2)
			return false;
		a = uint32_t(x);
		b = uint32_t(y);
		std::memcpy(value, &a, 4);
		std::memcpy(value + 4, &b, 4);
		return true;
	}
	case kCItdpU32listPair: {
		if (!readInt(line, a))
			return false;
		int32_t count = int32_t(a);
		if (count < 0)
			count = 0;
		if (size_t(count) > kMaxPairs)
			return false;
		std::memcpy(value, &count, 4);
		for (int32_t i = 0; i < count; i++) {
			long long x = 0, y = 0;
			const char *pair = in.next();
			if (!pair || std::sscanf(pair, "%lli %lli", &x, &y) != 2)
				return false;
			uint32_t words[2] = {uint32_t(x), uint32_t(y)};
			std::memcpy(value + 4 + 8 * size_t(i), words, 8);
		}
		return true;
	}
	case kCItdpU32strzPair: {
		// The word and its string on one line, or (as the writer puts them) on two.
		if (!line)
			return false;
		char *end = nullptr;
		long long x = std::strtoll(line, &end, 0);
		if (end == line)
			return false;
		a = uint32_t(x);
		std::memcpy(value, &a, 4);
		const char *rest = end + std::strspn(end, " \t\r");
		if (*rest == '\0') {
			rest = in.next();
			uint32_t next = 0;
			if (entryStart(rest, next))
				return false; // no string: the list ends at this entry
		}
		return readWord(rest, reinterpret_cast<char *>(value) + 4, kMaxPairText);
	}
	default:
		return false;
	}
}

} // namespace

tCIRC CiAddTDP(tCItypedData **list, unsigned type, unsigned id, char *name, void *value)
{
	return ZTciEntry<tCIRC>([&]() -> tCIRC {
		return cZTVFGpriv::AddTDP(list, type, id, name, value);
	});
}

extern "C" {

ZT_EXPORT tCIRC CiTDPtoFile(tCItypedData *list, const char *path)
{
	return ZTciEntry<tCIRC>([&]() -> tCIRC {
		if (!list || !path || !*path)
			return kCIEnullArg;
		tFile f(std::fopen(path, "w"));
		if (!f)
			return kCIEfileError;
		for (unsigned i = 0; i < kCItdpRows && list->entry[i].name; i++) {
			const tCItdpEntry &e = list->entry[i];
			const void *v = e.value;
			if (e.type < kCItdpU32 || e.type > kCItdpU32strzPair) {
				std::fprintf(f.get(), "ERR %d\n", int(i));
				return kCIEinvalidStateErr;
			}
			std::fprintf(f.get(), "NEW %d\n%d\n%s\n", int(e.type), int(e.id), e.name);
			switch (e.type) {
			case kCItdpU32:
				std::fprintf(f.get(), "%d\n", int(u32At(v, 0)));
				break;
			case kCItdpDouble: {
				double d;
				std::memcpy(&d, v, sizeof d);
				std::fprintf(f.get(), "%.9lf\n", d);
				break;
			}
			case kCItdpStrz:
				std::fprintf(f.get(), "%s\n", static_cast<const char *>(v));
				break;
			case kCItdpU32pair:
				std::fprintf(f.get(), "%d %d\n", int(u32At(v, 0)), int(u32At(v, 4)));
				break;
			case kCItdpU32listPair: {
				const int count = int(u32At(v, 0));
				std::fprintf(f.get(), "%d\n", count);
				for (int k = 0; k < count; k++)
					std::fprintf(f.get(), "%d %d\n", int(u32At(v, 4 + 8 * size_t(k))),
					             int(u32At(v, 8 + 8 * size_t(k))));
				break;
			}
			case kCItdpU32strzPair:
				std::fprintf(f.get(), "%d\n%s\n", int(u32At(v, 0)),
				             static_cast<const char *>(v) + 4);
				break;
			}
		}
		return kCIEnoErr;
	});
}

ZT_EXPORT tCItypedData *CiFileToTDP(const char *path)
{
	return ZTentryBoundary<tCItypedData *>(nullptr, nullptr, [&]() -> tCItypedData * {
		if (!path || !*path)
			return nullptr;
		tCIU32 size = 0;
		tCIU8 *bytes = nullptr;
		if (cZTVFGpriv::GetFile(const_cast<char *>(path), &size, &bytes, kZTtextFileBytes) !=
		    kCIEnoErr)
			return nullptr;
		const std::unique_ptr<tCIU8, tCountedFree> file(bytes);
		cLineReader in(reinterpret_cast<char *>(bytes), size);
		tCItypedData *list = nullptr;
		alignas(8) unsigned char value[kValueBytes + 1];
		char name[kNameBytes];
		for (;;) {
			std::memset(value, 0, sizeof value);
			uint32_t type = 0, id = 0;
			if (!entryStart(in.next(), type))
				break;
			if (!readInt(in.next(), id) || !readWord(in.next(), name, kNameBytes - 1))
				break;
			if (!readValue(in, type, value))
				break;
			if (CiAddTDP(&list, type, id, name, value) != kCIEnoErr)
				break;
		}
		return list;
	});
}

// Plain malloc and free underneath: nothing here can throw.
ZT_EXPORT void CiFreeTDP(tCItypedData *list)
{
	cZTVFG::FreeTDP(list);
}
ZT_EXPORT void *CiMalloc(tCIU32 size)
{
	return cZTVFG::Malloc(size);
}
ZT_EXPORT void CiFree(void *p)
{
	cZTVFG::Free(p);
}

// Nibbles, then pairs, then single bits change places: no branch per bit, as a firmware image
// is swapped byte by byte.
ZT_EXPORT tCIU8 BitSwap(tCIU8 byte)
{
	unsigned b = byte;
	b = (b & 0xF0u) >> 4 | (b & 0x0Fu) << 4;
	b = (b & 0xCCu) >> 2 | (b & 0x33u) << 2;
	b = (b & 0xAAu) >> 1 | (b & 0x55u) << 1;
	return tCIU8(b);
}

} // extern "C"
