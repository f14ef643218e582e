// The M52 entry table: the fields of a first-generation camera file, in file order.
#include "board/core/ZTciLibBase.h"

#include <array>
#include <string_view>

namespace
{

constexpr uint32_t kU32 = ZTCNFDATA_ZTU32;
constexpr uint32_t kText = ZTCNFDATA_STRINGSZX;
constexpr uint32_t kRest = ZTCNFDATA_STRING;
constexpr uint32_t kPair = ZTCNFDATA_PAIR | ZTCNFDATA_ZTU32;
constexpr uint32_t kList = ZTCNFDATA_LIST | ZTCNFDATA_PAIR | ZTCNFDATA_ZTU32;
constexpr unsigned kCONregisters = 28; // CON0 to CON27, identifiers 17 to 44

// The row starts zeroed, and that zero fill is what terminates the name: the loop copies only the
// characters. Because the table is built at compile time, a name longer than the array stops the
// build.
constexpr tZTm52entry entry(uint32_t id, std::string_view name, uint32_t type, uint32_t length)
{
	tZTm52entry row{};
	row.id = id;
	for (size_t i = 0; i < name.size(); ++i)
		row.name[i] = name[i];
	row.type = type;
	row.length = length;
	return row;
}

// Register 7 becomes identifier 24, "CON7"; register 27 becomes 44, "CON27". The tens digit is
// written only from 10 on, which moves the units digit from position 3 to 4.
constexpr tZTm52entry conEntry(unsigned reg)
{
	tZTm52entry row = entry(17 + reg, "CON", kPair, 1);
	if (reg >= 10)
		row.name[3] = char('0' + reg / 10);
	row.name[reg >= 10 ? 4 : 3] = char('0' + reg % 10);
	return row;
}

constexpr std::array<tZTm52entry, M52CNF_ENTRIES_TOTAL> build()
{
	std::array<tZTm52entry, M52CNF_ENTRIES_TOTAL> table{};
	size_t n = 0;
	for (const tZTm52entry &row : {
	         entry(1, "M52", kText, ZTCNF_OWNER_MAXC),
	         entry(2, "MAKE", kText, ZTCNF_OWNER_MAXC),
	         entry(3, "MODEL", kText, ZTCNF_LINE_MAXC),
	         entry(4, "MODE", kText, ZTCNF_LINE_MAXC),
	         entry(5, "OWNER", kText, ZTCNF_OWNER_MAXC),
	         entry(6, "REVISION", kU32, 1),
	         entry(7, "MODELCOMP", kU32, 1),
	         entry(8, "REVCOMP", kU32, 1),
	         entry(9, "AQTIMEOUT", kU32, 1),
	         entry(10, "FORMAT", kU32, 1),
	         entry(11, "FLASHMUX", kText, ZTCNF_OWNER_MAXC),
	         entry(12, "FLASHDCC", kText, ZTCNF_OWNER_MAXC),
	         entry(13, "PIXBITDEPTH", kU32, 1),
	         entry(14, "XSIZE", kU32, 1),
	         entry(15, "YSIZE", kU32, 1),
	         entry(16, "EXPMOD", kPair, 1),
	     })
		table[n++] = row;
	for (unsigned reg = 0; reg < kCONregisters; ++reg)
		table[n++] = conEntry(reg);
	// Identifiers jump from here on while rows stay consecutive: 45, 96 and 147 sit in rows 44, 45
	// and 46, so an identifier can't be turned into a row by subtracting 1.
	table[n++] = entry(45, "CTAB", kList, M52ENT_CTAB_MAXE);
	table[n++] = entry(96, "QTABMODEL", kList, ZTENT_QMOD_MAXE);
	table[n++] = entry(147, "COMMENTS", kRest, ZTCNF_OWNER_MAXCOM);
	// No other row has identifier 0, so it marks the end for a reader holding only the pointer.
	table[n++] = entry(0, "", 0, 0);
	return table;
}

constexpr std::array<tZTm52entry, M52CNF_ENTRIES_TOTAL> M52entries = build();
// Sixteen fixed rows put CON0 in row 16 and CON27 in row 16 + 27 = 43; adding or dropping a row
// before them fails here.
static_assert(M52entries[16].id == 17 && std::string_view(M52entries[43].name) == "CON27");
static_assert(M52entries[M52CNF_ENTRIES_TOTAL - 1].id == 0);

} // namespace

const tZTm52entry *cZTVFG::GetM52entries()
{
	return M52entries.data();
}
