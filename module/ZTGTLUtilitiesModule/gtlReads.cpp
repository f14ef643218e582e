// Reads from the GenTL utility library, bounded by what the module allocated.
#include "module/ZTGTLUtilitiesModule/gtlReads.h"

#include <cstring>

namespace ZTgtl
{

namespace
{

// Far above any node text or list; a larger announced size is taken as a refused read rather
// than an allocation the library could make us attempt.
constexpr ZTGTLUtilU64 kMaxBlock = ZTGTLUtilU64(1) << 26;

// Calls `read` twice: with a null buffer to learn the size, then to fill `block`. On success
// `block` holds `size + 1` bytes and `given`, at most `size`, says how many of them count; on
// false neither is to be used.
template <typename Read> bool twoStep(Read read, std::vector<char> &block, ZTGTLUtilU64 &given)
{
	ZTGTLUtilU64 size = 0;
	// If the query leaves `size` at 0, the second call still runs with a capacity of 0, and its
	// status decides the outcome.
	read(nullptr, &size); // the size query's result is not looked at
	if (size > kMaxBlock)
		return false;
	// The bound above keeps `size + 1` from wrapping, and the extra byte gives even an empty
	// answer a real buffer.
	block.assign(size + 1, 0);
	// The library is told `size`, not `size + 1`, so the final zero stays outside the capacity it
	// is offered.
	given = size;
	if (read(block.data(), &given) != ZTGTL_SUCCESS)
		return false;
	if (given > size)
		given = size;
	return true;
}

template <typename Read> bool twoStepText(Read read, std::string &text)
{
	std::vector<char> block;
	ZTGTLUtilU64 given = 0;
	text.clear();
	if (!twoStep(read, block, given))
		return false;
	// Copying stops at the first NUL, so padding after the text is dropped.
	text = block.data(); // the extra byte is a NUL
	return true;
}

} // namespace

std::string refusalOf(ZTGTLUtilU32 field)
{
	// Kept for a field that has no case below.
	const char *what = "Node Field";
	switch (field) {
	case ZTGTL_NODE_TYPE: what = "Node Type"; break;
	case ZTGTL_NODE_ACCESS: what = "Node Access"; break;
	case ZTGTL_NODE_NAME: what = "Node Name"; break;
	case ZTGTL_NODE_DISPLAY_NAME: what = "Display Name"; break;
	case ZTGTL_NODE_TOOL_TIP: what = "Tool Tip"; break;
	case ZTGTL_NODE_DESCRIPTION: what = "Node Description"; break;
	case ZTGTL_NODE_VALUE: what = "Node Value"; break;
	case ZTGTL_NODE_VALUE_STR: what = "Node Value String"; break;
	case ZTGTL_NODE_MIN: what = "Node Minimum"; break;
	case ZTGTL_NODE_MAX: what = "Node Maximum"; break;
	case ZTGTL_NODE_INC: what = "Node Increment"; break;
	case ZTGTL_NODE_MAX_LENGTH: what = "Node Maximum Length"; break;
	case ZTGTL_NODE_ADDRESS: what = "Node Address"; break;
	case ZTGTL_NODE_LENGTH: what = "Node Length"; break;
	case ZTGTL_NODE_FEATURE_COUNT: what = "Node Count"; break; // features or entries
	case ZTGTL_NODE_FEATURE_NAMES: what = "Node Names"; break;
	case ZTGTL_NODE_ENTRY_VALUES: what = "Entry Values"; break;
	case ZTGTL_NODE_ENTRY_NAME: what = "Entry Name"; break;
	case ZTGTL_NODE_ENTRY_SYMBOLICS: what = "Entry Symbolics"; break;
	case ZTGTL_NODE_SYMBOLIC: what = "Symbolic"; break;
	}
	return std::string("ZTGTLNodeRead - Error getting ") + what + ".";
}

std::string readText(ZTGTLNode node, ZTGTLUtilU32 field)
{
	std::string text;
	if (!twoStepText(
	        [&](char *buf, ZTGTLUtilU64 *size) { return ZTGTLNodeRead(node, field, buf, size); },
	        text))
		refuse(field);
	return text;
}

bool readNodeName(ZTGTLDev device, ZTGTLUtilU64 index, std::string &text)
{
	return twoStepText(
	    [&](char *buf, ZTGTLUtilU64 *size) { return ZTGTLDevNodeName(device, index, buf, size); },
	    text);
}

std::string readShortText(ZTGTLNode node, ZTGTLUtilU32 field)
{
	char buf[256] = {};
	ZTGTLUtilU64 size = sizeof buf;
	if (ZTGTLNodeRead(node, field, buf, &size) != ZTGTL_SUCCESS)
		refuse(field);
	// An answer that fills all 256 bytes loses its last one here, so the conversion to a string
	// ends inside `buf`.
	buf[sizeof buf - 1] = '\0';
	return buf;
}

std::vector<char> readBlock(ZTGTLNode node, ZTGTLUtilU32 field)
{
	std::vector<char> block;
	ZTGTLUtilU64 given = 0;
	if (!twoStep([&](char *buf,
	                 ZTGTLUtilU64 *size) { return ZTGTLNodeRead(node, field, buf, size); },
	             block, given))
		refuse(field);
	block.resize(given); // the block is what the library gave, not the padding
	return block;
}

// The block starts with offsets counted from its own start, and the names follow. In a 21-byte
// block with offsets 16 and 0 and "Gain" plus its NUL at 16, the first pass adds "Gain" and the
// second stops at 0.
std::vector<std::string> namesOf(const std::vector<char> &block)
{
	std::vector<std::string> names;
	const size_t size = block.size();
	for (size_t at = 0; at + sizeof(ZTGTLUtilU64) <= size; at += sizeof(ZTGTLUtilU64)) {
		ZTGTLUtilU64 offset = 0;
		std::memcpy(&offset, block.data() + at, sizeof offset);
		if (offset == 0 || offset >= size)
			break;
		// `offset` is below `size` here, so the subtraction cannot wrap and the search stays
		// inside the block.
		const void *nul = std::memchr(block.data() + offset, 0, size - offset);
		if (!nul)
			break;
		names.emplace_back(block.data() + offset, static_cast<const char *>(nul));
	}
	return names;
}

void writeText(ZTGTLNode node, ZTGTLUtilU32 field, const std::string &text)
{
	ZTGTLNodeWrite(node, field, text.data(), text.size());
}

} // namespace ZTgtl
