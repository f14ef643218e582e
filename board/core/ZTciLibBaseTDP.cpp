// Typed-data lists: appending, lookup, the pointer and offset forms, and the list dump.
#include "board/core/ZTciLibBase.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kTitleParser[] = "PARS_LDB Message";
// A carriage return and line feed read as a count: text, not a list.
constexpr uint32_t kCRLFcount = 0x0A0D;

size_t roundUp8(size_t n)
{
	// 1 and 8 both give 8, and 9 gives 16.
	return (n + 7) & ~size_t(7);
}

bool inOffsetForm(const tCItypedData *list)
{
	// The first row speaks for the whole list, because the conversions change all filled rows
	// together. An empty zeroed list counts as pointer form.
	return (list->entry[0].type & kCItdpOffsetForm) != 0;
}

uint32_t readU32(const void *p)
{
	uint32_t word;
	// Copied rather than read through a cast, so the address need not be aligned.
	std::memcpy(&word, p, sizeof word);
	return word;
}

// The text of one dumped row, cut once it is longer than the dump shows.
class tDumpText {
public:
	static constexpr int kShown = 512;

	void Add(const char *format, ...) __attribute__((format(printf, 2, 3)))
	{
		if (Full())
			return;
		va_list args;
		va_start(args, format);
		int n = std::vsnprintf(mText + mLength, sizeof mText - mLength, format, args);
		va_end(args);
		// vsnprintf returns the length it wanted, not what fitted. With 500 characters present,
		// adding 300 sets the length to 575, the most the 576-byte buffer can hold, which also
		// makes Full true.
		if (n > 0)
			mLength = std::min(mLength + size_t(n), sizeof mText - 1);
	}
	bool Full() const { return mLength > size_t(kShown); }
	const char *Text() const { return mText; }
	const char *Tail() const { return Full() ? "..." : ""; }

private:
	// The 64 bytes beyond kShown let the length pass 512, which is how Full tells a cut row from
	// one that just fits.
	char mText[kShown + 64] = {};
	size_t mLength = 0;
};

} // namespace

// Copies the name and then the value into the list's pool and points a new row at both, so the
// caller's buffers are not needed afterwards. A null list pointer gets a fresh block, which the
// caller later gives to FreeTDP.
tCIRC cZTVFG::AddTDP(tCItypedData **list, tCIU32 type, tCIU32 id, const char *name, const void *value)
{
	if (!list || !name || !*name || !value)
		return kCIEnullArg;
	// Checked first so that a refused type leaves no block behind for the caller to free.
	if (type < kCItdpU32 || type > kCItdpU32strzPair)
		return kCIEinvalidArg;
	if (!*list) {
		auto *block = static_cast<tCItypedData *>(Malloc(sizeof(tCItypedData)));
		if (!block)
			return kCIEmemoryErr;
		// Zeroing sets count and used to 0 and leaves the row names null, which is what ends a
		// walk through the list.
		std::memset(block, 0, sizeof *block);
		*list = block;
		if (DebugBit(kZTdebugVerbose))
			Report(kZTlogDebug, kZTtitleVerbose, "cZTVFG::AddTDP(VERB): we allocated %d", int(sizeof *block));
	}
	tCItypedData &tdp = **list;
	const size_t nameLength = std::strlen(name);
	// Row 256 would lie over the counters.
	if (tdp.count >= kCItdpRows) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::AddTDP(ERR:): no row left for '%s' (%d)", name, int(tdp.count));
		return kCIEmemoryErr;
	}
	// Guards the unsigned subtraction, which would wrap to a huge size if used were past the end.
	uint32_t remaining = tdp.used < kCItdpPoolBytes ? kCItdpPoolBytes - tdp.used : 0;
	// Two bytes are added before rounding: a name of 4 letters takes 8 bytes, one of 7 takes 16.
	const size_t nameShare = roundUp8(nameLength + 2);
	if (nameShare >= remaining) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::AddTDP(ERR:): entry failed on '%s' (%d)", name,
			int(nameLength + 1));
		return kCIEmemoryErr;
	}
	char *rowName = tdp.pool + tdp.used;
	std::memcpy(rowName, name, nameLength + 1);
	tdp.used += uint32_t(nameShare);
	remaining -= uint32_t(nameShare);

	char *place = tdp.pool + tdp.used;
	size_t taken = 0;
	switch (type) {
	case kCItdpU32:
	case kCItdpDouble:
	case kCItdpU32pair: {
		// Indexed by type - 1; the null slot belongs to a type that has its own case.
		static const char *const kFailed[] = {
			"cZTVFG::AddTDP(ERR:): tCIU32 failed on '%s'",
			"cZTVFG::AddTDP(ERR:): tCIDOUBLE failed on '%s'",
			nullptr,
			"cZTVFG::AddTDP(ERR:): tCIU32_pair failed on '%s'",
		};
		if (remaining <= 8) {
			Report(kZTlogError, kZTtitleError, kFailed[type - 1], name);
			return kCIEmemoryErr;
		}
		// All three types take 8 bytes of the pool, though a single word fills only the first 4.
		std::memcpy(place, value, type == kCItdpU32 ? 4 : 8);
		taken = 8;
		break;
	}
	case kCItdpStrz: {
		const char *text = static_cast<const char *>(value);
		const size_t length = std::strlen(text);
		taken = roundUp8(length + 1);
		if (taken >= remaining) {
			Report(kZTlogError, kZTtitleError, "cZTVFG::AddTDP(ERR:): tCISTRZ failed on '%s' (%s)", name, text);
			return kCIEmemoryErr;
		}
		std::memcpy(place, text, length + 1);
		break;
	}
	case kCItdpU32listPair: {
		const uint32_t count = readU32(value);
		// An oversized count, or one that is really a line end, is stored as an empty list of 4
		// zero bytes instead of being refused.
		if (count > kCItdpMaxPairs || count == kCRLFcount) {
			Report("cZTVFG::AddTDP: tCIU32_list_pair is empty");
			if (remaining <= 4) {
				Report("cZTVFG::AddTDP(ERR:): tCIU32_list_pair failed on '%s' (0) (%d)", name, int(remaining));
				return kCIEmemoryErr;
			}
			std::memset(place, 0, 4);
			taken = 4;
			break;
		}
		// The value is a count word followed by pairs of words: 3 pairs reserve 32 bytes, of which
		// 28 are copied.
		taken = 8 * size_t(count) + 8;
		if (taken >= remaining) {
			Report("cZTVFG::AddTDP(ERR:): tCIU32_list_pair failed on '%s' (%d/0x%08X) (%d)", name, int(count), count,
				int(remaining));
			return kCIEmemoryErr;
		}
		std::memcpy(place, value, 4 + 8 * size_t(count));
		break;
	}
	case kCItdpU32strzPair: {
		const char *text = static_cast<const char *>(value) + 4;
		const size_t length = std::strlen(text);
		// A word and a text stored back to back: "abc" needs 4 + 3 + 1 = 8 bytes.
		taken = roundUp8(4 + length + 1);
		if (taken >= remaining) {
			Report(kZTlogError, kZTtitleError, "cZTVFG::AddTDP(ERR:): tCIU32_tCISTRZ_pair failed on '%s' (%s)", name,
				text);
			return kCIEmemoryErr;
		}
		std::memcpy(place, value, 4 + length + 1);
		break;
	}
	}
	// The row is filled only once its value is in place, so a value that did not fit leaves no
	// half-made row.
	tdp.entry[tdp.count] = {type, id, rowName, place};
	tdp.used += uint32_t(taken);
	tdp.count++;
	if (DebugBit(kZTdebugVerbose))
		Report(kZTlogDebug, kZTtitleVerbose, "cZTVFG::AddTDP(VERB): %d remaining after '%s'/%d/%d",
			int(kCItdpPoolBytes - tdp.used), name, int(type), int(id));
	return kCIEnoErr;
}

void cZTVFG::FreeTDP(tCItypedData *list)
{
	Free(list);
}

tCItdpEntry *cZTVFG::FindInTDP(tCItypedData *list, const char *name)
{
	// In offset form the names are distances, not addresses, and must not be read as text.
	if (!list || !name || !*name || inOffsetForm(list))
		return nullptr;
	for (tCItdpEntry &row : list->entry) {
		if (!row.name)
			break;
		// Every status refresh looks names up here, in lists of names that share their
		// first letters ("CON1", "CON18"): compared in line, without a call per row.
		const char *a = row.name, *b = name;
		while (*a == *b && *a) {
			++a;
			++b;
		}
		// Equal here means both texts ended together: looking for "CON1" stops at the '8' of
		// "CON18" and moves on. Case matters, unlike in StrIcmp.
		if (*a == *b)
			return &row;
	}
	return nullptr;
}

// Turns addresses into distances from the start of the block, so that the list no longer depends
// on where it lies. With the block at 0x1000, a name at 0x1810 becomes 0x810. Returns 0 when
// converted or null, and the first row's type if the list was in offset form already.
tCIU32 cZTVFG::TDPtoOffset(tCItypedData *list)
{
	if (!list)
		return 0;
	if (inOffsetForm(list))
		return list->entry[0].type;
	const uintptr_t base = reinterpret_cast<uintptr_t>(list);
	for (tCItdpEntry &row : list->entry) {
		if (!row.name)
			break;
		row.type |= kCItdpOffsetForm;
		row.name = reinterpret_cast<char *>(reinterpret_cast<uintptr_t>(row.name) - base);
		row.value = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(row.value) - base);
	}
	return 0;
}

tCIU32 cZTVFG::TDPtoPtr(tCItypedData *list)
{
	if (!list)
		return 0;
	if (!inOffsetForm(list))
		return list->entry[0].type;
	// The block's present address is used, so the list may have moved since TDPtoOffset.
	const uintptr_t base = reinterpret_cast<uintptr_t>(list);
	for (tCItdpEntry &row : list->entry) {
		if (!row.name)
			break;
		row.type &= ~kCItdpOffsetForm;
		row.name = reinterpret_cast<char *>(reinterpret_cast<uintptr_t>(row.name) + base);
		row.value = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(row.value) + base);
	}
	return 0;
}

int cZTVFG::EqualStr(const char *key, const char *text)
{
	if (!key || !text)
		return 1;
	if (!*key)
		return *text ? 1 : 0;
	// Only the length of the key is compared, so 0 means that text begins with key: "CON1" accepts
	// "CON18". The arguments are therefore not interchangeable.
	return std::strncmp(text, key, std::strlen(key)) == 0 ? 0 : 1;
}

void cZTVFG::ShowTDP(const char *title, const tCItypedData *list)
{
	if (!list || !DebugBit(kZTdebugParser))
		return;
	Report(kZTlogDebug, kTitleParser, "cZTVFG::ShowTDP(PARS): %s", title ? title : "");
	// Names of a list in the driver's form are offsets, not texts.
	if (inOffsetForm(list)) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::ShowTDP(ERR:): do not know %d dataType", int(list->entry[0].type));
		return;
	}
	for (const tCItdpEntry &row : list->entry) {
		if (!row.name)
			break;
		// Each row is gathered here first and reported as one message.
		tDumpText text;
		text.Add("  %-20s: (%3d) (", row.name, int(row.id));
		const auto *value = static_cast<const char *>(row.value);
		switch (row.type) {
		case kCItdpU32:
			text.Add("0x%08X", readU32(value));
			break;
		case kCItdpDouble: {
			double number;
			std::memcpy(&number, value, sizeof number);
			text.Add("%.3lf", number);
			break;
		}
		case kCItdpStrz:
			text.Add("'%s'", value);
			break;
		case kCItdpU32pair:
			text.Add("0x%08X", readU32(value));
			text.Add(" 0x%08X", readU32(value + 4));
			break;
		case kCItdpU32listPair: {
			const uint32_t count = readU32(value);
			text.Add("%d:\n", int(count));
			// Stops as soon as the text is full, so a long list is not read to its end. Pair i
			// starts 4 + 8 * i bytes into the value.
			for (uint32_t i = 0; i < count && !text.Full(); ++i)
				text.Add("                      0x%08X 0x%08X\n", readU32(value + 4 + 8 * i),
					readU32(value + 8 + 8 * i));
			break;
		}
		case kCItdpU32strzPair:
			text.Add("0x%08X/'%s'", readU32(value), value + 4);
			break;
		default:
			// The row is still shown afterwards, with its name and id but no value.
			Report(kZTlogError, kZTtitleError, "cZTVFG::ShowTDP(ERR:): do not know %d dataType", int(row.type));
			break;
		}
		Report(kZTlogDebug, kTitleParser, "%.*s%s", tDumpText::kShown, text.Text(), text.Tail());
	}
}

const char *cZTVFG::TextInTDP(const tCItdpEntry *entry)
{
	// The result points into the list and lasts only as long as the list does.
	return entry && entry->type == kCItdpStrz && entry->value ? static_cast<const char *>(entry->value) : nullptr;
}

bool cZTVFG::U32InTDP(const tCItdpEntry *entry, tCIU32 &value)
{
	// The other types all begin with a 32-bit word, so a pair gives its first half and a pair list
	// gives its count.
	if (!entry || !entry->value || entry->type == kCItdpStrz || entry->type == kCItdpDouble)
		return false;
	std::memcpy(&value, entry->value, sizeof value);
	return true;
}

bool cZTVFG::DecimalText(const char *text, int &value)
{
	// Text after the number is ignored, so "12abc" gives 12; without a leading number value stays
	// unchanged.
	return text && std::sscanf(text, "%d", &value) == 1;
}
