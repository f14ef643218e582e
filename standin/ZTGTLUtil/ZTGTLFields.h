// Reads and writes of one field of one node: layouts, access rules and value checks.
#pragma once

#include <cstdint>
#include <string>

#include "ZTGTLTree.h"
#include "ZTGTLUtilTest.h"

namespace ztgtl
{

// How a test control shapes the block or count that a read gives.
struct tBlockShape {
	uint32_t kind = ZTGTEST_BLOCK_INTACT;
	int64_t param = 0;
};

// The bytes a field holds as a read gives them out, and its value as text for the trace.
// A camera tree's value fields are read from the camera first.
ZTGTLUtilStatus readField(tTree &tree, tNode &node, uint32_t field, const tBlockShape &shape,
                          std::string &bytes, std::string &text);

// Writes `size` bytes at `data` (nullptr when size is 0) into a field; `text` gets what the
// write tried to set, as text, also when it is refused. A camera tree's value goes to the
// camera; a value refused by the checks or the camera leaves the node as it was.
ZTGTLUtilStatus writeField(tTree &tree, tNode &node, uint32_t field, const uint8_t *data,
                           uint64_t size, std::string &text);

} // namespace ztgtl
