// NodeImpT: an accessor class joined to BaseNode, refusing nodes of another type code.
#pragma once

#include "module/ZTGTLUtilitiesModule/NodeAccessors.h"

template <class X, ZTGTLUtilU32 code> class NodeImpT : public X, public virtual BaseNode
{
public:
	static constexpr ZTGTLUtilU32 Type = code;

	// The cached type decides; a plain value node takes every kind but Unknown and Base.
	static bool accepts(const BaseNode &node)
	{
		if constexpr (code == ZTGTL_NODE_TYPE_VALUE)
			return node.type() != ZTGTL_NODE_TYPE_UNKNOWN && node.type() != ZTGTL_NODE_TYPE_BASE;
		else
			return node.type() == code;
	}

	NodeImpT() = default;
	NodeImpT(const NodeImpT &other) : BaseNode(other) {}
	// A refused type builds a null node, silently.
	NodeImpT(const BaseNode &node) : BaseNode(accepts(node) ? node : BaseNode()) {}

	void copy(const BaseNode &other) override
	{
		// An lvalue: the rvalue overload would come back here through operator=.
		const NodeImpT checked(other);
		BaseNode::copy(static_cast<const BaseNode &>(checked));
	}
	using BaseNode::copy;

	NodeImpT &operator=(const NodeImpT &other)
	{
		copy(other);
		return *this;
	}
	NodeImpT &operator=(const BaseNode &other)
	    requires(code != ZTGTL_NODE_TYPE_ENUMENTRY)
	{
		copy(other);
		return *this;
	}
};

using ValueNode = NodeImpT<ValueNodeBase, ZTGTL_NODE_TYPE_VALUE>;
using IntegerNode = NodeImpT<IntegerNodeBase, ZTGTL_NODE_TYPE_INTEGER>;
using BooleanNode = NodeImpT<BooleanNodeBase, ZTGTL_NODE_TYPE_BOOLEAN>;
using CommandNode = NodeImpT<CommandNodeBase, ZTGTL_NODE_TYPE_COMMAND>;
using FloatNode = NodeImpT<FloatNodeBase, ZTGTL_NODE_TYPE_FLOAT>;
using StringNode = NodeImpT<StringNodeBase, ZTGTL_NODE_TYPE_STRING>;
using CategoryNode = NodeImpT<CategoryNodeBase, ZTGTL_NODE_TYPE_CATEGORY>;
using EnumerationNode = NodeImpT<EnumerationNodeBase, ZTGTL_NODE_TYPE_ENUMERATION>;
