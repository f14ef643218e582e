// Building a node from an opened handle, and copying nodes.
#include "module/ZTGTLUtilitiesModule/BaseNode.h"

#include "module/ZTGTLUtilitiesModule/gtlReads.h"

#include <stdexcept>
#include <utility>

namespace
{

struct tTextAttribute {
	ZTGTLUtilU32 field;
	std::string NodeAttributes::*member;
	const char *refusal;
};

const tTextAttribute kTextAttributes[] = {
    {ZTGTL_NODE_NAME, &NodeAttributes::Name, "ZTGTLNodeRead - Error getting Node Name."},
    {ZTGTL_NODE_DISPLAY_NAME, &NodeAttributes::DisplayName,
     "ZTGTLNodeRead - Error getting Display Name."},
    {ZTGTL_NODE_TOOL_TIP, &NodeAttributes::ToolTip, "ZTGTLNodeRead - Error getting Tool Tip."},
    {ZTGTL_NODE_DESCRIPTION, &NodeAttributes::Description,
     "ZTGTLNodeRead - Error getting Node Description."},
};

ZTGTLUtilU32 readCode(ZTGTLNode node, ZTGTLUtilU32 field, const char *refusal)
{
	ZTGTLUtilU32 code = 0;
	ZTGTLUtilU64 size = sizeof code;
	if (ZTGTLNodeRead(node, field, &code, &size) != ZTGTL_SUCCESS)
		throw std::runtime_error(refusal);
	return code;
}

} // namespace

BaseNode::BaseNode(ZTGTLUtilBd, const ZTGTLDevice &device, ZTGTLNode node)
    : _device(device), _hNode(node)
{
	device.onBoard([&] {
		for (const tTextAttribute &a : kTextAttributes)
			if (!ZTgtl::readText(node, a.field, _NodeAttr.*a.member))
				throw std::runtime_error(a.refusal);
		_NodeAttr.NodeType =
		    readCode(node, ZTGTL_NODE_TYPE, "ZTGTLNodeRead - Error getting Node Type.");
		_NodeAttr.NodeAccess = readCode(node, ZTGTL_NODE_ACCESS,
		                                "ZTGTLNodeRead - Error getting Node Access.");
	});
	// Built from a handle the library opened: a real node.
	_valid = 1;
}

void BaseNode::copy(const BaseNode &other)
{
	_NodeAttr = other._NodeAttr;
	_device = other._device;
	_hNode = other._hNode;
	_valid = other._valid;
}

void BaseNode::copy(BaseNode &&other)
{
	*this = other;
}
