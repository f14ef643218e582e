// Building a node from an opened handle, and copying nodes.
#include "module/ZTGTLUtilitiesModule/BaseNode.h"

#include "module/ZTGTLUtilitiesModule/gtlReads.h"

#include <utility>

namespace
{

// Pairs a library field with the string member it fills.
struct tTextAttribute {
	ZTGTLUtilU32 field;
	std::string NodeAttributes::*member;
};

// A further text attribute needs only a row here.
const tTextAttribute kTextAttributes[] = {
    {ZTGTL_NODE_NAME, &NodeAttributes::Name},
    {ZTGTL_NODE_DISPLAY_NAME, &NodeAttributes::DisplayName},
    {ZTGTL_NODE_TOOL_TIP, &NodeAttributes::ToolTip},
    {ZTGTL_NODE_DESCRIPTION, &NodeAttributes::Description},
};

} // namespace

BaseNode::BaseNode(ZTGTLUtilBd, const ZTGTLDevice &device, ZTGTLNode node)
    : _device(device), _hNode(node)
{
	// A read that throws leaves the constructor, so no half-filled node exists.
	device.onBoard([&] {
		for (const tTextAttribute &a : kTextAttributes)
			_NodeAttr.*a.member = ZTgtl::readText(node, a.field);
		_NodeAttr.NodeType = ZTgtl::readValue<ZTGTLUtilU32>(node, ZTGTL_NODE_TYPE);
		_NodeAttr.NodeAccess = ZTgtl::readValue<ZTGTLUtilU32>(node, ZTGTL_NODE_ACCESS);
	});
	// Built from a handle the library opened: a real node.
	_valid = 1;
}

// The handle is copied, not reopened, so both nodes compare equal afterwards.
void BaseNode::copy(const BaseNode &other)
{
	_NodeAttr = other._NodeAttr;
	_device = other._device;
	_hNode = other._hNode;
	_valid = other._valid;
}

// A named rvalue is an lvalue: this assigns through operator= to the most-derived copy and leaves
// the source unchanged.
void BaseNode::copy(BaseNode &&other)
{
	*this = other;
}
