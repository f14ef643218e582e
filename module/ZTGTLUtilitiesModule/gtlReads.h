// Reads from the GenTL utility library, which lies outside the module: every size and offset it
// gives is checked before use, and a refused read raises (std::runtime_error, RuntimeError in
// Python) rather than answering a value the camera never gave.
#pragma once

#include "standin/ZTGTLUtil/ZTGTLUtil.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace ZTgtl
{

// The text a refused read of a node field raises: "ZTGTLNodeRead - Error getting <what>.".
std::string refusalOf(ZTGTLUtilU32 field);
[[noreturn]] inline void refuse(ZTGTLUtilU32 field)
{
	throw std::runtime_error(refusalOf(field));
}
// Two-step text read of a node field: the size query, then a buffer of that size plus one,
// zero-filled; raises when the filling read is refused.
std::string readText(ZTGTLNode node, ZTGTLUtilU32 field);
// The same for a device's node name, from the device's tree: false when refused, `text` "".
bool readNodeName(ZTGTLDev device, ZTGTLUtilU64 index, std::string &text);
// One read into a 256-byte buffer whose last byte stays NUL; raises when refused.
std::string readShortText(ZTGTLNode node, ZTGTLUtilU32 field);
// Two-step read of a block of bytes; raises when refused.
std::vector<char> readBlock(ZTGTLNode node, ZTGTLUtilU32 field);
// The names of a name-list block in table order, up to its first bad entry (an offset table
// running past the block, an offset outside it, a name without its NUL inside it).
std::vector<std::string> namesOf(const std::vector<char> &block);
// A fixed-size value; raises when the read is refused.
template <typename T> T readValue(ZTGTLNode node, ZTGTLUtilU32 field)
{
	T value{};
	ZTGTLUtilU64 size = sizeof value;
	if (ZTGTLNodeRead(node, field, &value, &size) != ZTGTL_SUCCESS)
		refuse(field);
	return value;
}
template <typename T> void writeValue(ZTGTLNode node, ZTGTLUtilU32 field, T value)
{
	ZTGTLNodeWrite(node, field, &value, sizeof value);
}
// A text's bytes without a NUL.
void writeText(ZTGTLNode node, ZTGTLUtilU32 field, const std::string &text);

} // namespace ZTgtl
