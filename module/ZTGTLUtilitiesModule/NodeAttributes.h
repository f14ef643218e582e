// NodeAttributes: what a node says of itself, read once when the node is built.
#pragma once

#include "standin/ZTGTLUtil/ZTGTLUtil.h"

#include <string>

struct NodeAttributes {
	std::string Name;
	std::string DisplayName;
	std::string ToolTip;
	std::string Description;
	ZTGTLUtilU32 NodeType = ZTGTL_NODE_TYPE_UNKNOWN;
	ZTGTLUtilU32 NodeAccess = ZTGTL_ACCESS_UNKNOWN;
};
