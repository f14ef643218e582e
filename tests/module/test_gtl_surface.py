# What Python sees of ZTGTLUtils: its items in order, enums, documentation and signatures.
import pytest

from gtl_helpers import G

TYPED = ["ValueNode", "IntegerNode", "BooleanNode", "CommandNode", "FloatNode", "StringNode",
         "CategoryNode", "EnumerationNode", "EnumEntryNode"]


def test_items_in_registration_order():
    assert G.__name__ == "ZTModule.ZTGTLUtils"
    assert G.__doc__ == ("\n    **ZTGTLUtils**\n    ------------------------\n    Interface to "
                         "access and control GenICam devices.\n\n    ")
    assert [k for k in vars(G) if not k.startswith("__")] == [
        "NodeAttributes", "ZTGTLAccess", "ZTGTLNodeType", "Library", "BaseNode",
        "ZTGTLDevice"] + TYPED
    for name in TYPED:
        assert getattr(G, name).__bases__ == (G.BaseNode,), name
    # Only the plain value class has a class docstring.
    assert [n for n in TYPED if getattr(G, n).__doc__] == ["ValueNode"]
    assert "ZTGTLUtilities::Device" in G.BaseNode.__doc__


@pytest.mark.parametrize("enum, members", [
    (G.ZTGTLAccess, [("Unknown", 0, "Access Unknown"), ("NI", 1, "Not Implemented"),
                     ("NA", 2, "Not Available"), ("RO", 3, "Read Only"),
                     ("WO", 4, "Write Only"), ("RW", 5, "Read/Write")]),
    (G.ZTGTLNodeType, [("Unknown", 0, "Node Type Unknown"), ("Value", 1, "Node Type Value"),
                       ("Base", 2, "Base"), ("Integer", 3, "Integer"), ("Boolean", 4, "Boolean"),
                       ("Command", 5, "Command"), ("Float", 6, "Float"), ("String", 7, "String"),
                       ("Register", 8, "Register"), ("Category", 9, "Category"),
                       ("Enumeration", 10, "Enumeration"), ("EnumEntry", 11, "Enum entry point"),
                       ("Port", 12, "Port")]),
])
def test_enums(enum, members):
    assert [(n, int(v)) for n, v in enum.__members__.items()] == [(n, v) for n, v, _ in members]
    for name, _, doc in members:
        assert f"{name} : {doc}" in enum.__doc__
        assert not hasattr(G, name)  # not exported
    with pytest.raises(TypeError):
        enum(1) | enum(2)  # not arithmetic


def test_signatures_and_property_docs():
    d = G.ZTGTLDevice
    assert d.Open.__doc__.splitlines()[0] == "Open(*args, **kwargs)"
    assert "1. Open(self: ZTModule.ZTGTLUtils.ZTGTLDevice) -> None" in d.Open.__doc__
    assert ("2. Open(self: ZTModule.ZTGTLUtils.ZTGTLDevice, boardNumber: int, /) -> None"
            in d.Open.__doc__)
    assert "getNode(self: ZTModule.ZTGTLUtils.ZTGTLDevice, nodeName: str)" in d.getNode.__doc__
    assert ("__init__(self: ZTModule.ZTGTLUtils.BooleanNode, ZTGTLUtilBooleanNode: "
            "ZTModule.ZTGTLUtils.BooleanNode) -> None") in G.BooleanNode.__init__.__doc__
    assert "baseNode: ZTModule.ZTGTLUtils.BaseNode" in G.EnumEntryNode.__init__.__doc__
    assert "assign(self: ZTModule.ZTGTLUtils.BaseNode, other: " in G.BaseNode.assign.__doc__
    assert G.StringNode.StrValue.__doc__.endswith(":type: float\n        ")
    assert G.NodeAttributes.Type.__doc__ == (
        "\n        Node type code of the selected node.)\n\n        :rtype: "
        ":py:class:`ZTGTLNodeType`\n        ")
    assert G.Library.isGood.__doc__.startswith("\n        Returns the status of the ZTGTLUtilities")
    assert "\t\tif necessary." in d.Open.__doc__
    # Read-only where the class says so.
    for cls, prop in [(G.IntegerNode, "Maximum"), (G.CategoryNode, "getFeatures"),
                      (G.EnumerationNode, "Entries"), (G.EnumEntryNode, "Value")]:
        assert getattr(cls, prop).fset is None
    for cls, prop in [(G.IntegerNode, "IntValue"), (G.EnumerationNode, "EntrySymbolic")]:
        assert getattr(cls, prop).fset is not None
