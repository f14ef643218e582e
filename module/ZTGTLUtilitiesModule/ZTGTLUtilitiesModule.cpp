// The ZTGTLUtils submodule: every item in its registration order, members in theirs.
#include "module/ZTGTLUtilitiesModule/ZTGTLUtilitiesModule.h"

#include "module/ZTGTLUtilitiesModule/Library.h"
#include "module/ZTGTLUtilitiesModule/NodeImpT.h"
#include "module/ZTGTLUtilitiesModule/gtlDocs.h"

#include <pybind11/stl.h>

namespace py = pybind11;
namespace docs = ZTdocs::gtl;

namespace
{

// A camera's string register may hold any bytes: what is not UTF-8 reads as U+FFFD.
py::str decoded(const std::string &text)
{
	// The explicit length keeps embedded zero bytes. Returning the std::string itself would have
	// pybind11 decode it strictly and raise UnicodeDecodeError on the first bad byte.
	PyObject *s = PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "replace");
	// On failure Python's error indicator is set; error_already_set picks it up and carries it
	// through the C++ frames.
	if (!s)
		throw py::error_already_set();
	// The decoder returned a new reference, which steal takes over; borrowing would add a second
	// one and leak the string.
	return py::reinterpret_steal<py::str>(s);
}

// Both are unscoped C enums, so their Python members compare equal to plain integers. That matters
// because nodes keep type and access as ZTGTLUtilU32 codes.
void addEnums(py::module_ &m)
{
	py::enum_<ZTGTLAccessEnum>(m, "ZTGTLAccess", docs::kAccess)
	    .value("Unknown", ZTGTL_ACCESS_UNKNOWN, "Access Unknown")
	    .value("NI", ZTGTL_ACCESS_NI, "Not Implemented")
	    .value("NA", ZTGTL_ACCESS_NA, "Not Available")
	    .value("RO", ZTGTL_ACCESS_RO, "Read Only")
	    .value("WO", ZTGTL_ACCESS_WO, "Write Only")
	    .value("RW", ZTGTL_ACCESS_RW, "Read/Write");
	py::enum_<ZTGTLNodeTypeEnum>(m, "ZTGTLNodeType", docs::kNodeType)
	    .value("Unknown", ZTGTL_NODE_TYPE_UNKNOWN, "Node Type Unknown")
	    .value("Value", ZTGTL_NODE_TYPE_VALUE, "Node Type Value")
	    .value("Base", ZTGTL_NODE_TYPE_BASE, "Base")
	    .value("Integer", ZTGTL_NODE_TYPE_INTEGER, "Integer")
	    .value("Boolean", ZTGTL_NODE_TYPE_BOOLEAN, "Boolean")
	    .value("Command", ZTGTL_NODE_TYPE_COMMAND, "Command")
	    .value("Float", ZTGTL_NODE_TYPE_FLOAT, "Float")
	    .value("String", ZTGTL_NODE_TYPE_STRING, "String")
	    .value("Register", ZTGTL_NODE_TYPE_REGISTER, "Register")
	    .value("Category", ZTGTL_NODE_TYPE_CATEGORY, "Category")
	    .value("Enumeration", ZTGTL_NODE_TYPE_ENUMERATION, "Enumeration")
	    .value("EnumEntry", ZTGTL_NODE_TYPE_ENUMENTRY, "Enum entry point")
	    .value("Port", ZTGTL_NODE_TYPE_PORT, "Port");
}

// Nothing here reads or writes a node's value; for that Python converts the node to a typed class.
// Because __eq__ is defined without __hash__, pybind11 makes nodes unhashable: they cannot be dict
// keys or set members. With is_operator, comparing against a foreign type returns NotImplemented
// instead of raising TypeError.
void addBaseNode(py::module_ &m)
{
	py::class_<BaseNode>(m, "BaseNode", docs::kBaseNode)
	    .def(py::init<>())
	    .def(
	        "assign",
	        [](BaseNode &self, const BaseNode &other) {
		        self = other;
		        // Returned by value, so Python receives a new node object and not self.
		        return BaseNode(self);
	        },
	        py::arg("other"), py::pos_only())
	    .def_property_readonly("Valid", &BaseNode::isValid, docs::kValid)
	    .def_property_readonly("isNull", &BaseNode::isNull, docs::kIsNull)
	    .def("__bool__", [](const BaseNode &n) { return n.isValid() != 0; })
	    .def(
	        "__eq__", [](const BaseNode &a, const BaseNode &b) { return int(a == b); },
	        py::is_operator())
	    .def(
	        "__ne__", [](const BaseNode &a, const BaseNode &b) { return int(a != b); },
	        py::is_operator())
	    .def_property_readonly("Name", &BaseNode::getName, docs::kName)
	    .def_property_readonly("DisplayName", &BaseNode::getDisplayName, docs::kDisplayName)
	    .def_property_readonly("ToolTip", &BaseNode::toolTip, docs::kToolTip)
	    .def_property_readonly("Description", &BaseNode::description, docs::kDescription)
	    .def_property_readonly("NodeType", &BaseNode::type, docs::kNodeTypeProp)
	    .def_property_readonly("NodeAccess", &BaseNode::access, docs::kNodeAccessProp);
}

// Comes after addBaseNode so that the generated signature of getNode can show the Python name of
// its result. C++ exceptions cross as Python ones: std::runtime_error becomes RuntimeError, and
// std::invalid_argument, thrown for an empty node name, becomes ValueError. The two Open overloads
// are told apart by whether a board number is given.
void addDevice(py::module_ &m)
{
	using D = ZTGTLDevice;
	py::class_<D>(m, "ZTGTLDevice", docs::kDevice)
	    .def(py::init<>())
	    .def_static("boardCount", &D::boardCount, docs::kBoardCount)
	    .def("Open", py::overload_cast<>(&D::Open), docs::kOpenDialog)
	    .def("Open", py::overload_cast<ZTGTLUtilU32>(&D::Open), py::arg("boardNumber"),
	         py::pos_only(), docs::kOpenNumber)
	    .def("Close", &D::Close, docs::kClose)
	    .def("isOpen", &D::isOpen, docs::kIsOpen)
	    .def("__bool__", [](const D &d) { return d.isOpen() != 0; })
	    .def("getBoardNumber", &D::getBoardNumber, docs::kGetBoardNumber)
	    .def("getNodeNames", &D::GetNodeNames, docs::kGetNodeNames)
	    .def("nodeExists", &D::nodeExists, py::arg("nodeName"), docs::kNodeExists)
	    .def("getNode", &D::getNode, py::arg("nodeName"), docs::kGetNode);
}

// One typed class: the null node, the copy, the conversion with the type test, and assign.
// Virtual inheritance puts BaseNode away from the object's start: pybind11 must cast.
template <class T>
py::class_<T, BaseNode> typedClass(py::module_ &m, const char *name, const char *copyArg,
                                   const char *doc = nullptr)
{
	// Of the classes below only ValueNode passes a class text; the others take the form without
	// one.
	auto c = doc ? py::class_<T, BaseNode>(m, name, doc, py::multiple_inheritance())
	             : py::class_<T, BaseNode>(m, name, py::multiple_inheritance());
	// Overloads are tried in this order, so an object of the same class takes the copy and other
	// nodes reach the tested conversion. A node of the wrong type raises nothing there:
	// IntegerNode built from a float node is simply a null node, which the caller has to check
	// for.
	c.def(py::init<>())
	    .def(py::init<const T &>(), py::arg(copyArg))
	    .def(py::init<const BaseNode &>(), py::arg("baseNode"));
	// Mirrors the requires clause on NodeImpT's assignment from a BaseNode. EnumEntryNode gets no
	// assign of its own, so Python lookup finds the one inherited from BaseNode, which returns a
	// BaseNode.
	if constexpr (T::Type != ZTGTL_NODE_TYPE_ENUMENTRY)
		c.def("assign", [](T &self, const BaseNode &other) {
			// Runs the same type test as the conversion: for a node of another type, a null node
			// is what gets copied into self.
			self = other;
			return T(self);
		});
	// The class_ object is only a handle to the Python type, so returning it by value lets callers
	// chain further members onto the same class.
	return c;
}

// The accessor bases are not registered, so each class here has BaseNode as its only Python base.
// IntegerNode is therefore no subclass of ValueNode and has no StrValue; Python builds a ValueNode
// from the same node to reach the text form.
void addTypedNodes(py::module_ &m)
{
	// The library is read first, with the interpreter lock released for the call; decoding creates
	// a Python object and so must wait until the lock is held again. The setter needs no
	// counterpart, as pybind11 encodes str to UTF-8.
	typedClass<ValueNode>(m, "ValueNode", "valueNode", docs::kValueNode)
	    .def_property(
	        "StrValue", [](const ValueNode &n) { return decoded(n.getStringValue()); },
	        &ValueNode::setStringValue, docs::kValueStrValue);

	typedClass<IntegerNode>(m, "IntegerNode", "integerNode")
	    .def_property("IntValue", &IntegerNode::getValue, &IntegerNode::setValue,
	                  docs::kIntValue)
	    .def_property_readonly("Maximum", &IntegerNode::getMaximum, docs::kIntMaximum)
	    .def_property_readonly("Minimum", &IntegerNode::getMinimum, docs::kIntMinimum)
	    .def_property_readonly("Increment", &IntegerNode::getIncrement, docs::kIntIncrement);

	// The value is a uint8_t, so Python reads an int and not a bool. True is accepted on writing
	// and arrives as 1, while a number outside 0 to 255 raises TypeError before any library call.
	typedClass<BooleanNode>(m, "BooleanNode", "ZTGTLUtilBooleanNode")
	    .def_property("BooleanValue", &BooleanNode::getValue, &BooleanNode::setValue,
	                  docs::kBooleanValue);

	typedClass<CommandNode>(m, "CommandNode", "commandNode")
	    .def("Execute", &CommandNode::execute, docs::kExecute);

	typedClass<FloatNode>(m, "FloatNode", "floatNode")
	    .def_property("FloatValue", &FloatNode::getValue, &FloatNode::setValue,
	                  docs::kFloatValue)
	    .def_property_readonly("Maximum", &FloatNode::getMaximum, docs::kFloatMaximum)
	    .def_property_readonly("Minimum", &FloatNode::getMinimum, docs::kFloatMinimum)
	    .def_property_readonly("Increment", &FloatNode::getIncrement, docs::kFloatIncrement);

	typedClass<StringNode>(m, "StringNode", "stringNode")
	    .def_property(
	        "StrValue", [](const StringNode &n) { return decoded(n.getValue()); },
	        &StringNode::setValue, docs::kStringValue)
	    .def_property_readonly("MaxLength", &StringNode::getMaxLength, docs::kMaxLength);

	// Properties in spite of their verb names: Python reads them without parentheses, and each
	// read goes to the library again.
	typedClass<CategoryNode>(m, "CategoryNode", "categoryNode")
	    .def_property_readonly("getFeatures", &CategoryNode::getFeatures, docs::kGetFeatures)
	    .def_property_readonly("getFeatureCount", &CategoryNode::getFeatureCount,
	                           docs::kGetFeatureCount)
	    .def_property_readonly("getFeatureNames", &CategoryNode::getFeatureNames,
	                           docs::kGetFeatureNames);

	using E = EnumerationNode;
	// The vector results become Python lists through pybind11/stl.h; without that include these
	// getters would fail when called. EnumEntryNode is registered only afterwards, which is enough
	// because result types are looked up at call time.
	typedClass<E>(m, "EnumerationNode", "enumerationNode")
	    .def_property("EntryValue", &E::getEntryValue, &E::setEntryValue, docs::kEntryValue)
	    .def_property("EntryName", &E::getEntryName, &E::setEntryName, docs::kEntryName)
	    .def_property("EntrySymbolic", &E::getEntrySymbolic, &E::setEntrySymbolic,
	                  docs::kEntrySymbolic)
	    .def_property_readonly("EntryCount", &E::getEntryCount, docs::kEntryCount)
	    .def_property_readonly("EntryValues", &E::getEntryValues, docs::kEntryValues)
	    .def_property_readonly("EntryNames", &E::getEntryNames, docs::kEntryNames)
	    .def_property_readonly("EntrySymbolics", &E::getEntrySymbolics, docs::kEntrySymbolics)
	    .def_property_readonly("Entry", &E::getEntry, docs::kEntry)
	    .def_property_readonly("Entries", &E::getEntries, docs::kEntries);

	typedClass<EnumEntryNode>(m, "EnumEntryNode", "enumEntryNode")
	    .def_property_readonly("Value", &EnumEntryNode::getValue, docs::kEntryNodeValue)
	    .def_property_readonly("Symbolic", &EnumEntryNode::getSymbolic,
	                           docs::kEntryNodeSymbolic);
}

} // namespace

// The order of the steps matters: a class_ naming an unregistered base fails at import, so
// addBaseNode has to run before addTypedNodes.
void init_ZTGTLUtilitiesModule(py::module_ &module)
{
	py::module_ m = module.def_submodule("ZTGTLUtils", docs::kSubmodule);
	// Instances come from no operation: no constructor.
	py::class_<NodeAttributes>(m, "NodeAttributes", docs::kNodeAttributes)
	    .def_readwrite("Name", &NodeAttributes::Name, docs::kAttrName)
	    .def_readwrite("DisplayName", &NodeAttributes::DisplayName, docs::kAttrDisplayName)
	    .def_readwrite("ToolTip", &NodeAttributes::ToolTip, docs::kAttrToolTip)
	    .def_readwrite("Description", &NodeAttributes::Description, docs::kAttrDescription)
	    .def_readwrite("Access", &NodeAttributes::NodeAccess, docs::kAttrAccess)
	    .def_readwrite("Type", &NodeAttributes::NodeType, docs::kAttrType);
	addEnums(m);
	// isGood is an instance property, so Python writes Library().isGood.
	py::class_<Library>(m, "Library", docs::kLibrary)
	    .def(py::init<>())
	    .def_property_readonly("isGood", &Library::isGood, docs::kIsGood);
	addBaseNode(m);
	addDevice(m);
	addTypedNodes(m);
}
