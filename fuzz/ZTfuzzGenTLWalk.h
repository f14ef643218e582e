// Opens the device of the stood-in board and walks its node tree as a GenICam client would:
// every node's fields read, each value written back as read, then everything closed.
#pragma once

#include <cstdint>
#include <vector>

#include "ZTGTLUtil.h"
#include "ZTGTLUtilTest.h"
#include "ZTfuzzCamera.h"

// Reads in two steps: a call without a buffer asks for the size, then a second one fetches the
// data. Fields over 1 MiB are skipped, which bounds the memory an input can demand.
inline void ZTfuzzReadField(ZTGTLNode node, uint32_t field, bool writeBack)
{
	ZTGTLUtilU64 size = 0;
	if (ZTGTLNodeRead(node, field, nullptr, &size) != ZTGTL_SUCCESS || size > (1u << 20))
		return;
	// At least one byte is allocated, because an empty vector's data() may be null and the second
	// call would then look like another size query.
	std::vector<uint8_t> buffer(size ? size : 1);
	ZTGTLUtilU64 got = size;
	if (ZTGTLNodeRead(node, field, buffer.data(), &got) == ZTGTL_SUCCESS && writeBack)
		ZTGTLNodeWrite(node, field, buffer.data(), got);
}

inline void ZTfuzzWalkDevice()
{
	ZTGTLDev device = nullptr;
	if (ZTGTLDevOpen(ZTfuzzBoard(), &device) == ZTGTL_SUCCESS) {
		ZTGTLUtilU64 count = 0;
		ZTGTLDevNodeEnum(device, &count);
		// The cap bounds the time spent on an input that declares a huge number of nodes.
		for (ZTGTLUtilU64 k = 0; k < count && k < 4096; ++k) {
			char name[512];
			// Set anew for each node, since the call takes the buffer's capacity through the same
			// variable it may change.
			ZTGTLUtilU64 size = sizeof name;
			if (ZTGTLDevNodeName(device, k, name, &size) != ZTGTL_SUCCESS)
				continue;
			ZTGTLNode node = nullptr;
			if (!ZTGTLDevNodeExists(device, name) ||
			    ZTGTLNodeOpen(device, name, &node) != ZTGTL_SUCCESS)
				continue;
			static const uint32_t kFields[] = {
			    ZTGTL_NODE_TYPE,          ZTGTL_NODE_ACCESS,         ZTGTL_NODE_NAME,
			    ZTGTL_NODE_DISPLAY_NAME,  ZTGTL_NODE_TOOL_TIP,       ZTGTL_NODE_DESCRIPTION,
			    ZTGTL_NODE_VISIBILITY,    ZTGTL_NODE_VALUE_STR,      ZTGTL_NODE_MIN,
			    ZTGTL_NODE_MAX,           ZTGTL_NODE_INC,            ZTGTL_NODE_MAX_LENGTH,
			    ZTGTL_NODE_ADDRESS,       ZTGTL_NODE_LENGTH,         ZTGTL_NODE_FEATURE_COUNT,
			    ZTGTL_NODE_FEATURE_NAMES, ZTGTL_NODE_ENTRY_VALUES,   ZTGTL_NODE_ENTRY_NAME,
			    ZTGTL_NODE_ENTRY_SYMBOLICS, ZTGTL_NODE_SYMBOLIC,
			};
			for (uint32_t field : kFields)
				ZTfuzzReadField(node, field, false);
			ZTfuzzReadField(node, ZTGTL_NODE_VALUE, true);
			// Comes after the write-back, so this read meets whatever state that write left
			// behind.
			ZTfuzzReadField(node, ZTGTL_NODE_VALUE | ZTGTL_NODE_IGNORE_CACHE, false);
			ZTGTLNodeClose(node);
		}
		ZTGTLDevClose(device);
	}
	// Also runs when the device did not open.
	ZTGTestReset(); // the next input's tree is read afresh
}
