// Every text of the ZTGTLUtils submodule, as data.
#pragma once

namespace ZTdocs::gtl
{

// Adjacent literals join with nothing between them, so a space or line break at a seam must stand
// in one of the pieces. Python's docstring tools strip the indentation common to the lines after
// the first; keep the lines of one text at one depth, or the reST nesting changes.
inline constexpr char kSubmodule[] =
    "\n    **ZTGTLUtils**\n    ------------------------\n    Interface to access and control GenICam "
    "devices.\n\n    ";

inline constexpr char kNodeAttributes[] = "Attributes of the selected node.";
inline constexpr char kAttrName[] = "\n        Name of the selected node.\n\n        :rtype: str\n        ";
inline constexpr char kAttrDisplayName[] =
    "\n        Display name of the selected node.\n\n        :rtype: str\n        ";
inline constexpr char kAttrToolTip[] =
    "\n        Tool Tip of the selected node.\n\n        :rtype: str\n        ";
inline constexpr char kAttrDescription[] =
    "\n        Description of the selected node.\n\n        :rtype: str\n        ";
// The field is a ZTGTLUtilU32, so Python reads a plain int, to be compared with the members of
// ZTGTLAccess. The Python name is Access, the C++ field NodeAccess.
inline constexpr char kAttrAccess[] = "\n        Node Access code of the selected node.\n\n"
                                      "        :rtype: :py:class:`ZTGTLAccess`\n        ";
inline constexpr char kAttrType[] = "\n        Node type code of the selected node.)\n\n"
                                    "        :rtype: :py:class:`ZTGTLNodeType`\n        ";

// pybind11 appends the list of members to an enum's text, each with the string given in addEnums,
// so the states need no listing here.
inline constexpr char kAccess[] = "Possible access states of ZTGTLUtilities nodes.";
inline constexpr char kNodeType[] = "Type codes of ZTGTLUtilities nodes.";

inline constexpr char kLibrary[] =
    "\n    Class exposing static properties of the ZTGTLUtilities library.\n    ";
// Each read of the property probes the loader again; no earlier answer is kept.
inline constexpr char kIsGood[] =
    "\n        Returns the status of the ZTGTLUtilities library. Always check this before using "
    "any other features of the ZTGTLUtilities library.\n        ";

inline constexpr char kBaseNode[] = "\n    Base class for :py:class:`ZTGTLUtilities::Device` node "
                                    "access and modification.\n    ";
// Bound to the same isValid call as __bool__, so testing a node directly and reading Valid agree.
inline constexpr char kValid[] = "\n        This instance represents a valid node.\n\n        "
                                 ":getter: Returns true if valid, false otherwise\n        "
                                 ":type: ZTGTLUtilBool\n        ";
inline constexpr char kIsNull[] = "\n        Check if node in NULL or not valid.\n\n        "
                                  ":getter: Returns true if NULL, false otherwise\n        "
                                  ":type: ZTGTLUtilBool\n        ";
inline constexpr char kName[] = "\n        Retrieve the node name.\n\n        :type: str\n        ";
inline constexpr char kDisplayName[] =
    "\n        Retrieve the node display name.\n\n        :type: str\n        ";
inline constexpr char kToolTip[] =
    "\n        Retrieve the node tool-tip.\n\n        :type: str\n        ";
inline constexpr char kDescription[] =
    "\n        Retrieve the node description.\n\n        :type: str\n        ";
// The code that the typed classes test on conversion. A node with the Float code is taken by
// FloatNode and ValueNode, while IntegerNode built from it is null.
inline constexpr char kNodeTypeProp[] = "\n        Retrieve the node type.\n\n        "
                                        ":type: :py:class:`ZTGTLNodeType`\n        ";
inline constexpr char kNodeAccessProp[] = "\n        Retrieve the node accessibility.\n\n        "
                                          ":type: :py:class:`ZTGTLAccess`\n        ";

// A newly built device is not open; one of the two Open calls has to succeed before its nodes can
// be used.
inline constexpr char kDevice[] = "\n    Class used to access and modify GenTL devices.\n    ";
inline constexpr char kBoardCount[] =
    "\n\t\tReturn the number of Zentrel boards installed on the system.\n        ";
// pybind11 merges the texts of both Open overloads into one docstring, each under its own
// signature, so each must read well alone. The indentation here is tabs, which Python's docstring
// cleaning expands to eight columns each; mixing in spaces would shift lines against each other.
inline constexpr char kOpenDialog[] =
    "\n\t\tShow the board select dialog, and open the :py:class:`ZTGTLDevice` for the selected "
    "board.  Closes the current Device first,\n\t\tif necessary.\n\n\t\t:Return Type: "
    "**ZTGTLUtilVoid**\n\t\t";
// If closing the current device raises, the new board is not opened. A refused library device
// raises RuntimeError.
inline constexpr char kOpenNumber[] =
    "\n\t\tOpen a :py:class:`ZTGTLDevice` for the given board number.  Closes the current Device "
    "first,\n\t\tif necessary.\n\n\t\t:Parameters: - **boardNumber** (int): System index number "
    "of the board.\n\t\t:Return Type: **ZTGTLUtilVoid**\n\t\t";
// After a successful close, nodes obtained during that open refuse with RuntimeError, even if the
// device is opened again: each open has a flag of its own.
inline constexpr char kClose[] = "\n        Close the :py:class:`ZTGTLDevice`. \n        ";
// True needs both steps, the board and the library's device on it. When the second is refused,
// this stays false although the board was opened.
inline constexpr char kIsOpen[] =
    "\n        Query whether or not a board has been successfully opened.\n\n        :rtype: "
    "ZTGTLUtilBool\n        :returns: True if a board is open, false otherwise.\n        ";
// Close does not reset the number, so the last board's number is still returned afterwards; use
// isOpen to learn whether it is current.
inline constexpr char kGetBoardNumber[] =
    "\n        Query the board number of the opened CXP register device.\n\n        :rtype: int\n"
    "        :returns: The opened board number.\n        ";
// A name the library refuses stays in the list as an empty string, so the length matches the
// library's count. Such an entry cannot be passed on to getNode, which raises on it.
inline constexpr char kGetNodeNames[] =
    "\n        Retrieve a list of all available Camera Device node names.\n\n        :rtype: list\n"
    "        :returns: a list of node names.\n        ";
// An empty name raises ValueError and does not answer false.
inline constexpr char kNodeExists[] =
    "\n        Query whether or not the device contains a node with the given name.\n\n        "
    ":param str nodeName: Name of the node.\n        :rtype: ZTGTLUtilBool\n        :returns: "
    "True if node of the given name exists, false otherwise.\n        ";
// A node that cannot be opened raises RuntimeError, and an empty name ValueError; None is not a
// possible result. The result is a BaseNode whatever the node's kind, so Python wraps it, as in
// IntegerNode(device.getNode(name)).
inline constexpr char kGetNode[] =
    "\n        Retrieve a Camera Device node from a given node name.\n\n        :param str "
    "nodeName:  Name of the node.\n        :rtype: :py:class:`BaseNode`\n        :returns: Camera "
    "Device node from a given node name.\n        ";

// The diagram is a Sphinx directive and needs the inheritance_diagram extension. Its option line
// must follow directly, indented deeper than the directive, and blank lines must surround the
// block. ValueNode accepts nodes of each type but Unknown and Base, Register and Port included.
inline constexpr char kValueNode[] =
    "\n        :py:class:`ZTGTLUtils.ZTGTLDevice` node class to access or modify nodes with any "
    "kind of value.\n\n        **Inheritance Diagram:**\n\n        .. inheritance-diagram:: "
    "ZTModule.ZTGTLUtils.ValueNode\n           :top-classes: ZTModule.ZTGTLUtils.ValueNode\n\n"
    "        ";
// One text serves getter and setter. Reading and writing back is not exact for bytes that are not
// UTF-8: a byte 0xFF reads as U+FFFD, which is written as three other bytes.
inline constexpr char kValueStrValue[] =
    " \n        A string representation of the node value.\n\n        :getter: returns the string "
    "representation of the node value.\n        :setter: sets the value of the node using a "
    "string literal.\n        :type: str\n        ";

// Python integers are unbounded but the value is an int64_t: one that does not fit raises
// TypeError before the library is called.
inline constexpr char kIntValue[] =
    " \n        The value of the :py:class:`IntegerNode` node.\n\n        :getter: returns the "
    "integer value of the :py:class:`IntegerNode`.\n        :setter: sets the integer value of "
    "the :py:class:`IntegerNode`.\n        :type: int\n        ";
inline constexpr char kIntMaximum[] =
    " \n        The maximum valid value of the :py:class:`IntegerNode` node.\n\n        :getter: "
    "returns the maximum valid integer value of the :py:class:`IntegerNode`.\n        :type: int\n"
    "        ";
inline constexpr char kIntMinimum[] =
    " \n        The minimum valid value of the :py:class:`IntegerNode` node.\n\n        :getter: "
    "returns the minimum valid integer value of the :py:class:`IntegerNode`.\n        :type: int\n"
    "        ";
// With Minimum 0, Increment 4 and Maximum 10 the set is 0, 4, 8, so the maximum itself need not be
// a member. The setter does not test for membership.
inline constexpr char kIntIncrement[] =
    " \n        The node value increment, where valid values are defined by the set :math:`v(n) = "
    "Minimum + Increment * n; Minimum <= v(n) <= Maximum`.\n\n        :getter: returns the node "
    "value increment of the :py:class:`IntegerNode`.\n        :type: int\n        ";

inline constexpr char kBooleanValue[] =
    " \n        The value of the :py:class:`BooleanNode` node.\n\n        :getter: returns the "
    "Boolean value of the :py:class:`BooleanNode`.\n        :setter: sets the Boolean value of "
    "the :py:class:`BooleanNode`.\n        :type: ZTGTLUtilBool\n        ";

// Returns None; the library's status is not handed to Python.
inline constexpr char kExecute[] = " \n        Execute a command node.\n        ";

// Python's float is a C double, as is the value read and written here, so the binding itself
// rounds nothing.
inline constexpr char kFloatValue[] =
    " \n        The value of the :py:class:`FloatNode` node.\n\n        :getter: returns the float "
    "value of the :py:class:`FloatNode`.\n        :setter: sets the float value of the "
    ":py:class:`FloatNode`.\n        :type: float\n        ";
inline constexpr char kFloatMaximum[] =
    " \n        The maximum valid value of the :py:class:`FloatNode` node.\n\n        :getter: "
    "returns the maximum valid float value of the :py:class:`FloatNode`.\n        :type: float\n"
    "        ";
inline constexpr char kFloatMinimum[] =
    " \n        The minimum valid value of the :py:class:`FloatNode` node.\n\n        :getter: "
    "returns the minimum valid float value of the :py:class:`FloatNode`.\n        :type: float\n"
    "        ";
inline constexpr char kFloatIncrement[] =
    " \n        The node value increment, where valid values are defined by the set :math:`v(n) = "
    "Minimum + Increment * n; Minimum <= v(n) <= Maximum`.\n\n        :getter: returns the node "
    "value increment of the :py:class:`FloatNode`.\n        :type: float\n        ";

inline constexpr char kStringValue[] =
    " \n        The value of the :py:class:`StringNode` node.\n\n        :getter: returns the str "
    "value of the :py:class:`StringNode`.\n        :setter: sets the str value of the "
    ":py:class:`StringNode`.\n        :type: float\n        ";
// The setter leaves the comparison to others. Text is encoded as UTF-8 on its way in, so one
// accented letter already takes two bytes.
inline constexpr char kMaxLength[] =
    " \n        The maximum valid length of the :py:class:`StringNode` node.\n\n        :getter: "
    "returns the maximum valid length of the :py:class:`StringNode`.\n        :type: int\n        ";

// Each read opens all the nodes anew, so keep the list when looping over it. Child categories
// arrive as plain BaseNodes and must be wrapped in CategoryNode to go deeper.
inline constexpr char kGetFeatures[] =
    " \n        Retrieve instances of all nodes belonging to this category (non-recursive).\n\n"
    "        :getter: returns a list of :py:class:`BaseNode` that belong to the "
    ":py:class:`CategoryNode`.\n        :type: list\n        ";
inline constexpr char kGetFeatureCount[] =
    " \n        The number of child node features in this category.\n\n        :getter: returns "
    "the number of children of the :py:class:`CategoryNode`.\n        :type: int\n        ";
// Cheaper than getFeatures when only names are wanted: one block is read and no node is opened.
inline constexpr char kGetFeatureNames[] =
    " \n        Retrieve the names of all nodes belonging to this category (non-recursive).\n\n"
    "        :getter: returns a list of the names of all nodes belonging to the "
    ":py:class:`CategoryNode`.\n        :type: list\n        ";

// Value, name and symbolic name are three separate library items, each readable and writable by
// itself; setting one here does not write the other two.
inline constexpr char kEntryValue[] =
    "\n         The integer value of the currently selected enumeration entry.\n\n         :type: "
    "int\n         ";
inline constexpr char kEntryName[] =
    "\n         The name of the currently selected enumeration entry.\n\n         :type: str\n"
    "         ";
inline constexpr char kEntrySymbolic[] =
    "\n         The symbolic name of the currently selected enumeration entry.\n\n         :type: "
    "str\n         ";
inline constexpr char kEntryCount[] =
    "\n         The number of child node entries in this enumeration.\n\n         :type: int\n"
    "         ";
// Can be shorter than EntryCount, since it stops at what the library's block really holds; loop
// over the list and not up to the count.
inline constexpr char kEntryValues[] =
    "\n         A list of the enumeration entry values, in the original order.\n\n         :type: "
    "list\n         ";
inline constexpr char kEntryNames[] =
    "\n         A list of the enumeration entry names, in the original order.\n\n         :type: "
    "list\n         ";
inline constexpr char kEntrySymbolics[] =
    "\n         A list of the enumeration entry symbolic names, in the original order.\n\n"
    "         :type: list\n         ";
// When the name reads empty, or the node it names is no enum entry, this is a null EnumEntryNode
// and not None, so test its validity and not its identity.
inline constexpr char kEntry[] =
    "\n         The selected enumeration entry.\n\n         :type: :py:class:`EnumEntryNode`\n"
    "         ";
// One failed open raises and gives no list at all, whereas a node of another type only leaves a
// null entry in its place.
inline constexpr char kEntries[] =
    "\n         Return a list of the enumeration entry nodes.\n\n         :type: list\n         ";

// Belongs to the entry node itself, so it can be read without selecting that entry; EntryValue
// follows the enumeration's selection instead.
inline constexpr char kEntryNodeValue[] =
    "\n        The integer value of this enumeration entry.\n        \n        :type: int\n        ";
inline constexpr char kEntryNodeSymbolic[] =
    "\n        The symbolic name of this enumeration entry.\n        \n        :type: str\n        ";

} // namespace ZTdocs::gtl
