// The accessors of each node kind, all on the one BaseNode they share as a virtual base.
#pragma once

#include "module/ZTGTLUtilitiesModule/BaseNode.h"

#include <cstdint>
#include <string>
#include <vector>

template <class X, ZTGTLUtilU32 code> class NodeImpT;
class EnumEntryNodeBase;
using EnumEntryNode = NodeImpT<EnumEntryNodeBase, ZTGTL_NODE_TYPE_ENUMENTRY>;

class ValueNodeBase : public virtual BaseNode
{
public:
	std::string getStringValue() const;
	void setStringValue(const std::string &text) const;
};

class IntegerNodeBase : public ValueNodeBase
{
public:
	int64_t getValue() const;
	void setValue(int64_t value) const;
	int64_t getMinimum() const;
	int64_t getMaximum() const;
	int64_t getIncrement() const;
};

class BooleanNodeBase : public ValueNodeBase
{
public:
	uint8_t getValue() const;
	void setValue(uint8_t value) const;
};

class CommandNodeBase : public ValueNodeBase
{
public:
	void execute() const;
};

class FloatNodeBase : public ValueNodeBase
{
public:
	double getValue() const;
	void setValue(double value) const;
	double getMinimum() const;
	double getMaximum() const;
	double getIncrement() const;
};

class StringNodeBase : public ValueNodeBase
{
public:
	std::string getValue() const;
	void setValue(const std::string &text) const;
	int64_t getMaxLength() const;
};

class CategoryNodeBase : public ValueNodeBase
{
public:
	uint64_t getFeatureCount() const;
	std::vector<std::string> getFeatureNames() const;
	// Opens every feature through the node's device; the first failure raises.
	std::vector<BaseNode> getFeatures() const;
};

class EnumerationNodeBase : public ValueNodeBase
{
public:
	int64_t getEntryValue() const;
	void setEntryValue(int64_t value) const;
	std::string getEntryName() const;
	void setEntryName(const std::string &text) const;
	std::string getEntrySymbolic() const;
	void setEntrySymbolic(const std::string &text) const;
	int64_t getEntryCount() const;
	// As many values as the entry count says, never more than the block holds.
	std::vector<int64_t> getEntryValues() const;
	std::vector<std::string> getEntryNames() const;
	std::vector<std::string> getEntrySymbolics() const;
	// The selected entry; a null entry when its name cannot be read.
	EnumEntryNode getEntry() const;
	// Every entry in list order; a node that is not an entry gives a null entry in its place.
	std::vector<EnumEntryNode> getEntries() const;
};

class EnumEntryNodeBase : public ValueNodeBase
{
public:
	int64_t getValue() const;
	std::string getSymbolic() const;
};

// Register nodes: no typed class, no Python class.
class RegisterNodeBase : public virtual BaseNode
{
public:
	int64_t address() const;
	int64_t length() const;
	// The register's bytes, as many as the library says VALUE holds.
	std::vector<uint8_t> data() const;
	void setData(const std::vector<uint8_t> &bytes) const;
};
