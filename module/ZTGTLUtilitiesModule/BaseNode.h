// BaseNode: one opened node of a device, with the attributes read when it was built.
#pragma once

#include "module/ZTGTLUtilitiesModule/NodeAttributes.h"
#include "module/ZTGTLUtilitiesModule/ZTGTLDevice.h"

#include "standin/ZTGTLUtil/ZTGTLUtil.h"

#include <string>

class BaseNode
{
public:
	BaseNode() = default;
	// Reads the attributes of an opened node; refused reads raise and build no node.
	BaseNode(ZTGTLUtilBd board, const ZTGTLDevice &device, ZTGTLNode node);
	BaseNode(const BaseNode &other) = default;
	// Virtual although nothing is deleted through a base pointer yet: the standard safe form.
	virtual ~BaseNode() = default;

	virtual void copy(const BaseNode &other);
	virtual void copy(BaseNode &&other);
	// Goes through the most-derived copy, so typed nodes keep their type test.
	BaseNode &operator=(const BaseNode &other)
	{
		copy(other);
		return *this;
	}

	ZTGTLUtilBool isValid() const { return _valid; }
	ZTGTLUtilBool isNull() const { return !_valid; }
	explicit operator unsigned char() const { return _valid; }
	bool operator!() const { return !_valid; }
	ZTGTLUtilBool operator==(const BaseNode &other) const { return _hNode == other._hNode; }
	ZTGTLUtilBool operator!=(const BaseNode &other) const { return _hNode != other._hNode; }

	std::string getName() const { return _NodeAttr.Name; }
	std::string getDisplayName() const { return _NodeAttr.DisplayName; }
	std::string toolTip() const { return _NodeAttr.ToolTip; }
	std::string description() const { return _NodeAttr.Description; }
	ZTGTLNodeTypeEnum type() const { return ZTGTLNodeTypeEnum(_NodeAttr.NodeType); }
	ZTGTLAccessEnum access() const { return ZTGTLAccessEnum(_NodeAttr.NodeAccess); }
	bool isReadable() const { return access() == ZTGTL_ACCESS_RO || access() == ZTGTL_ACCESS_RW; }
	bool isWritable() const { return access() == ZTGTL_ACCESS_WO || access() == ZTGTL_ACCESS_RW; }
	ZTGTLNode getNodeHandle() const { return _hNode; }
	ZTGTLDevice getDeviceHandle() const { return _device; }

protected:
	// Runs `call(node handle)` as the device's board calls run (interpreter lock released,
	// board's lock held); RuntimeError once the device the node came from is closed.
	template <class Call> auto onNode(Call &&call) const
	{
		const ZTGTLNode node = _hNode;
		return _device.onOpenDevice([&] { return call(node); });
	}

private:
	NodeAttributes _NodeAttr;
	ZTGTLDevice _device;
	ZTGTLNode _hNode = nullptr;
	ZTGTLUtilBool _valid = 0;
};
