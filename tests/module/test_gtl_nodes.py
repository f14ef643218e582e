# GenTL nodes from Python: construction and attributes, the type test of the typed classes, and
# each kind's value traffic with the library, judged by the library's call trace.
import struct

import pytest

from gtl_helpers import (ACCESS, COUNT_SKEW, DESCRIPTION, DISPLAY_NAME, ENTRY_NAMES,  # noqa: F401
                         ENTRY_SYMBOLICS, ENTRY_VALUES, FEATURE_NAMES, G, INC, MAX, MAX_LENGTH,
                         MIN, NAME, NO_NUL, OFFSET_PAST, TOOL_TIP, TYPE, VALUE, VALUE_STR,
                         ENTRY_COUNT, ENTRY_NAME, ORVIK, SYMBOLIC, clear_trace, device, fail,
                         malform, node_type, trace, traffic, tree)

T = G.ZTGTLNodeType
A = G.ZTGTLAccess

TYPED = {
    "ValueNode": G.ValueNode, "IntegerNode": G.IntegerNode, "BooleanNode": G.BooleanNode,
    "CommandNode": G.CommandNode, "FloatNode": G.FloatNode, "StringNode": G.StringNode,
    "CategoryNode": G.CategoryNode, "EnumerationNode": G.EnumerationNode,
    "EnumEntryNode": G.EnumEntryNode,
}
# The code each class keeps; ValueNode keeps every code but 0 and 2.
KEEPS = {"IntegerNode": {3}, "BooleanNode": {4}, "CommandNode": {5}, "FloatNode": {6},
         "StringNode": {7}, "CategoryNode": {9}, "EnumerationNode": {10}, "EnumEntryNode": {11},
         "ValueNode": set(range(13)) - {0, 2}}


def attributes(n):
    return (n.Name, n.DisplayName, n.ToolTip, n.Description, n.NodeType, n.NodeAccess)


def test_node_attributes_are_read_once(device):
    n = device.getNode("Width")
    assert attributes(n) == ("Width", "Image Width", "Width in pixels.",
                             "Width of the image the camera sends.", T.Integer, A.RW)
    calls = trace()
    assert calls[0].entry == b"ZTGTLNodeOpen" and calls[0].nodeName == b"Width"
    # Each text: a size query and the filling read; then type and access, 4 bytes each.
    reads = [(c.field, c.nullBuffer, c.sizeIn) for c in calls[1:]]
    assert reads == [(NAME, 1, 0), (NAME, 0, 6), (DISPLAY_NAME, 1, 0), (DISPLAY_NAME, 0, 12),
                     (TOOL_TIP, 1, 0), (TOOL_TIP, 0, 17), (DESCRIPTION, 1, 0),
                     (DESCRIPTION, 0, 37), (TYPE, 0, 4), (ACCESS, 0, 4)]
    assert all(c.entry == b"ZTGTLNodeRead" and c.node == calls[0].node for c in calls[1:])
    clear_trace()
    for _ in range(2):
        attributes(n)
    assert trace() == []
    assert (n.Valid, n.isNull, bool(n)) == (1, 0, True)
    ro = device.getNode("SensorWidth")
    assert (ro.Name, ro.DisplayName, ro.NodeAccess) == ("SensorWidth", "SensorWidth", A.RO)


@pytest.mark.parametrize("field, skip, text", [
    (NAME, 1, "ZTGTLNodeRead - Error getting Node Name."),
    (DISPLAY_NAME, 1, "ZTGTLNodeRead - Error getting Display Name."),
    (TOOL_TIP, 1, "ZTGTLNodeRead - Error getting Tool Tip."),
    (DESCRIPTION, 1, "ZTGTLNodeRead - Error getting Node Description."),
    (TYPE, 0, "ZTGTLNodeRead - Error getting Node Type."),
    (ACCESS, 0, "ZTGTLNodeRead - Error getting Node Access."),
])
def test_refused_attribute_builds_no_node(device, field, skip, text):
    fail("ZTGTLNodeRead", field, skip)
    with pytest.raises(RuntimeError) as e:
        device.getNode("Width")
    assert str(e.value) == text


def test_refused_size_query_is_not_looked_at(device):
    fail("ZTGTLNodeRead", DISPLAY_NAME)  # the query fails; the read of size 0 is refused
    with pytest.raises(RuntimeError, match=r"^ZTGTLNodeRead - Error getting Display Name\.$"):
        device.getNode("Width")


def test_null_node_and_equality(device):
    null = G.BaseNode()
    assert attributes(null) == ("", "", "", "", T.Unknown, A.Unknown)
    assert (null.Valid, null.isNull, bool(null)) == (0, 1, False)
    a, b, other = device.getNode("Width"), device.getNode("Width"), device.getNode("ReverseX")
    assert (a == b, a != b, a == other, a != other) == (1, 0, 0, 1)
    # Equality is the handle's alone: a null node equals a null node.
    assert (G.BaseNode() == null) == 1
    # Against anything else Python's own comparison answers.
    assert (a == 5, a != 5) == (False, True)
    # assign takes every field and answers a copy.
    c = G.BaseNode()
    copy = c.assign(a)
    assert attributes(c) == attributes(a) == attributes(copy)
    assert (c == a, copy == a, type(copy) is G.BaseNode, c.Valid) == (1, 1, True, 1)
    with pytest.raises(TypeError):
        c.assign(other=a)


def test_node_attributes_class_has_no_constructor():
    with pytest.raises(TypeError):
        G.NodeAttributes()
    assert [k for k in vars(G.NodeAttributes) if not k.startswith("_")] == [
        "Name", "DisplayName", "ToolTip", "Description", "Access", "Type"]


# A node of each code: the fixture's kinds, and codes the tree has no element for, read as the
# type of a node the library is told to report so.
NODE_OF = {3: "Width", 4: "ReverseX", 5: "AcquisitionStart", 6: "ExposureTime",
           7: "DeviceUserID", 8: "LUTData", 9: "Root", 10: "PixelFormat",
           11: "PixelFormat_Mono8"}


def node_with_code(device, code):
    if code in NODE_OF:
        return device.getNode(NODE_OF[code])
    node_type("SensorWidth", code)
    n = device.getNode("SensorWidth")
    node_type("SensorWidth", -1)
    return n


@pytest.mark.parametrize("code", range(13))
def test_conversions_keep_their_own_type_only(device, code):
    n = node_with_code(device, code) if code else G.BaseNode()
    assert n.NodeType == code
    for name, cls in TYPED.items():
        typed = cls(n)
        kept = code in KEEPS[name]
        assert type(typed) is cls
        assert (typed.Name, typed.NodeType, typed.Valid, typed == n) == (
            (n.Name, code, n.Valid, 1) if kept else ("", 0, 0, int(n == G.BaseNode()))), name
        # The copy constructor takes the class itself, whatever its node.
        assert cls(typed) == typed
        # A typed node converts again from another typed class.
        assert (G.ValueNode(typed).Valid) == int(kept and code not in (0, 2))


def test_assign_runs_the_type_test(device):
    width, exposure = device.getNode("Width"), device.getNode("ExposureTime")
    i = G.IntegerNode(width)
    assert i.Valid == 1
    copy = i.assign(exposure)
    assert (type(copy), i.Valid, i.Name, copy.Valid, copy.Name) == (G.IntegerNode, 0, "", 0, "")
    copy = i.assign(width)
    assert (i.Name, copy.Name, copy.IntValue) == ("Width", "Width", 640)
    # Through the base class's assign too: the typed node's own test decides.
    G.BaseNode.assign(i, exposure)
    assert (i.Valid, i.Name) == (0, "")
    v = G.ValueNode(width)
    v.assign(exposure)
    assert v.Name == "ExposureTime"
    # An entry node has no assign of its own (the base class's remains).
    assert "assign" not in vars(G.EnumEntryNode) and "assign" in vars(G.FloatNode)


def values(calls):
    return [(c.entry.decode(), c.field, c.sizeIn if c.entry == b"ZTGTLNodeRead" else c.byteCount,
             bytes(c.bytes[:c.byteCount]) if c.entry == b"ZTGTLNodeWrite" else None)
            for c in calls]


def test_integer_round_trip(device):
    n = G.IntegerNode(device.getNode("Width"))
    clear_trace()
    assert (n.IntValue, n.Minimum, n.Maximum, n.Increment) == (640, 16, 4096, 16)
    n.IntValue = 1024
    assert n.IntValue == 1024
    assert values(trace()) == [
        ("ZTGTLNodeRead", VALUE, 8, None), ("ZTGTLNodeRead", MIN, 8, None),
        ("ZTGTLNodeRead", MAX, 8, None), ("ZTGTLNodeRead", INC, 8, None),
        ("ZTGTLNodeWrite", VALUE, 8, struct.pack("<q", 1024)), ("ZTGTLNodeRead", VALUE, 8, None)]
    # Off the increment: the library refuses, silently, and the value stays.
    n.IntValue = 1025
    assert n.IntValue == 1024
    # Values are the board's: a second device of the same board sees them.
    assert G.ValueNode(device.getNode("Width")).StrValue == "1024"


def test_read_only_node_keeps_its_value(device):
    n = G.IntegerNode(device.getNode("SensorWidth"))
    n.IntValue = 1
    G.ValueNode(n).StrValue = "2"
    assert n.IntValue == 4096
    s = G.StringNode(device.getNode("DeviceVendorName"))
    s.StrValue = "Other"
    assert s.StrValue == "Zentrel"


def test_boolean_and_command_traffic(device):
    b = G.BooleanNode(device.getNode("ReverseX"))
    c = G.CommandNode(device.getNode("AcquisitionStart"))
    clear_trace()
    assert b.BooleanValue == 0
    b.BooleanValue = 1
    assert b.BooleanValue == 1
    c.Execute()
    calls = trace()
    assert values(calls) == [("ZTGTLNodeRead", VALUE, 1, None),
                             ("ZTGTLNodeWrite", VALUE, 1, b"\x01"),
                             ("ZTGTLNodeRead", VALUE, 1, None),
                             ("ZTGTLNodeWrite", VALUE, 0, b"")]
    assert calls[-1].nullBuffer == 1 and calls[-1].result == 0


def test_float_round_trip(device):
    f = G.FloatNode(device.getNode("ExposureTime"))
    clear_trace()
    assert (f.FloatValue, f.Minimum, f.Maximum, f.Increment) == (10000.0, 10.0, 1e6, 0.5)
    f.FloatValue = 20.5
    assert f.FloatValue == 20.5
    assert values(trace())[4] == ("ZTGTLNodeWrite", VALUE, 8, struct.pack("<d", 20.5))


@pytest.mark.parametrize("text", ["", "a", "right side"])
def test_string_writes_its_bytes_without_a_nul(device, text):
    s = G.StringNode(device.getNode("DeviceUserID"))
    clear_trace()
    s.StrValue = text
    assert s.StrValue == text
    assert s.MaxLength == 16
    assert values(trace()) == [("ZTGTLNodeWrite", VALUE_STR, len(text), text.encode()),
                               ("ZTGTLNodeRead", VALUE_STR, 256, None),
                               ("ZTGTLNodeRead", MAX_LENGTH, 8, None)]


def test_value_text_of_every_kind(device):
    # Two-step reads of the text, and writes of its bytes, through the plain value class.
    cases = [("Width", "640", "32", "32"), ("ExposureTime", "10000", "12.5", "12.5"),
             ("ReverseX", "0", "1", "1"), ("DeviceUserID", "left", "up", "up"),
             ("LUTData", "0a0b0c0d", "01020304", "01020304"),
             ("PixelFormat", "Mono8", "Mono10", "Mono10")]
    for name, before, written, after in cases:
        v = G.ValueNode(device.getNode(name))
        clear_trace()
        assert v.StrValue == before, name
        v.StrValue = written
        assert v.StrValue == after, name
        calls = trace()
        assert [(c.field, c.nullBuffer, c.sizeIn) for c in calls[:2]] == [
            (VALUE_STR, 1, 0), (VALUE_STR, 0, len(before) + 1)], name
        assert (calls[2].field, calls[2].byteCount) == (VALUE_STR, len(written)), name


# Every getter whose library read is refused raises with the field it asked for, never a value
# the camera did not give.
REFUSED_READS = [
    ("IntegerNode", "Width", "IntValue", "Node Value"),
    ("IntegerNode", "Width", "Minimum", "Node Minimum"),
    ("IntegerNode", "Width", "Maximum", "Node Maximum"),
    ("IntegerNode", "Width", "Increment", "Node Increment"),
    ("ValueNode", "Width", "StrValue", "Node Value String"),
    ("BooleanNode", "ReverseX", "BooleanValue", "Node Value"),
    ("FloatNode", "ExposureTime", "FloatValue", "Node Value"),
    ("FloatNode", "ExposureTime", "Minimum", "Node Minimum"),
    ("FloatNode", "ExposureTime", "Maximum", "Node Maximum"),
    ("FloatNode", "ExposureTime", "Increment", "Node Increment"),
    ("StringNode", "DeviceUserID", "StrValue", "Node Value String"),
    ("StringNode", "DeviceUserID", "MaxLength", "Node Maximum Length"),
    ("EnumerationNode", "PixelFormat", "EntryValue", "Node Value"),
    ("EnumerationNode", "PixelFormat", "EntryName", "Entry Name"),
    ("EnumerationNode", "PixelFormat", "EntrySymbolic", "Symbolic"),
    ("EnumerationNode", "PixelFormat", "EntryCount", "Node Count"),
    ("EnumerationNode", "PixelFormat", "EntryNames", "Node Names"),
    ("EnumerationNode", "PixelFormat", "EntrySymbolics", "Entry Symbolics"),
    ("EnumerationNode", "PixelFormat", "EntryValues", "Entry Values"),
    ("EnumerationNode", "PixelFormat", "Entry", "Entry Name"),
    ("EnumerationNode", "PixelFormat", "Entries", "Node Names"),
    ("CategoryNode", "Root", "getFeatureCount", "Node Count"),
    ("CategoryNode", "Root", "getFeatureNames", "Node Names"),
    ("CategoryNode", "Root", "getFeatures", "Node Names"),
    ("EnumEntryNode", "PixelFormat_Mono8", "Value", "Node Value"),
    ("EnumEntryNode", "PixelFormat_Mono8", "Symbolic", "Symbolic"),
]


@pytest.mark.parametrize("kind, name, getter, what", REFUSED_READS)
def test_refused_reads_raise(device, kind, name, getter, what):
    n = getattr(G, kind)(device.getNode(name))
    assert n, (kind, name)
    fail("ZTGTLNodeRead", count=-1)
    with pytest.raises(RuntimeError) as e:
        getattr(n, getter)
    assert str(e.value) == f"ZTGTLNodeRead - Error getting {what}."
    fail("ZTGTLNodeRead", count=0)
    getattr(n, getter)  # answers again once the library does


ENTRIES = ["PixelFormat_Mono8", "PixelFormat_Mono10", "PixelFormat_Mono12"]
VALUES = [17301505, 17825795, 17825797]


def test_enumeration(device):
    e = G.EnumerationNode(device.getNode("PixelFormat"))
    assert (e.EntryValue, e.EntryName, e.EntrySymbolic, e.EntryCount) == (
        VALUES[0], ENTRIES[0], "Mono8", 3)
    assert (e.EntryNames, e.EntrySymbolics, e.EntryValues) == (
        ENTRIES, ["Mono8", "Mono10", "Mono12"], VALUES)
    clear_trace()
    e.EntryValue = VALUES[1]
    assert (e.EntryName, e.EntrySymbolic) == (ENTRIES[1], "Mono10")
    e.EntryName = ENTRIES[2]
    assert e.EntryValue == VALUES[2]
    e.EntrySymbolic = "Mono8"
    assert e.EntryName == ENTRIES[0]
    assert values(trace()) == [
        ("ZTGTLNodeWrite", VALUE, 8, struct.pack("<q", VALUES[1])),
        ("ZTGTLNodeRead", ENTRY_NAME, 256, None), ("ZTGTLNodeRead", SYMBOLIC, 256, None),
        ("ZTGTLNodeWrite", ENTRY_NAME, len(ENTRIES[2]), ENTRIES[2].encode()),
        ("ZTGTLNodeRead", VALUE, 8, None),
        ("ZTGTLNodeWrite", SYMBOLIC, 5, b"Mono8"), ("ZTGTLNodeRead", ENTRY_NAME, 256, None)]
    entry = e.Entry
    assert (type(entry), entry.Name, entry.Value, entry.Symbolic, entry.Valid) == (
        G.EnumEntryNode, ENTRIES[0], VALUES[0], "Mono8", 1)
    entries = e.Entries
    assert [(type(x), x.Name, x.Value) for x in entries] == [
        (G.EnumEntryNode, n, v) for n, v in zip(ENTRIES, VALUES)]


def test_entries_keep_a_null_entry_in_place_of_another_kind(device):
    e = G.EnumerationNode(device.getNode("PixelFormat"))
    node_type(ENTRIES[1], 3)
    entries = e.Entries
    assert [(x.Name, x.Valid) for x in entries] == [(ENTRIES[0], 1), ("", 0), (ENTRIES[2], 1)]
    e.EntryValue = VALUES[1]
    assert e.Entry.Valid == 0


@pytest.mark.parametrize("skew, count, values", [
    (0, 3, VALUES), (-1, 2, VALUES[:2]), (-3, 0, []), (-5, -2, []),
    # Never more than the block holds.
    (2, 5, VALUES)])
def test_entry_values_bounded_by_count_and_block(device, skew, count, values):
    e = G.EnumerationNode(device.getNode("PixelFormat"))
    malform(ENTRY_COUNT, COUNT_SKEW, skew)
    assert (e.EntryCount, e.EntryValues, e.EntryNames) == (count, values, ENTRIES)


def test_category_count_and_names_are_separate_fields(device):
    c = G.CategoryNode(device.getNode("Root"))
    names = ["Width", "PixelFormat", "AcquisitionStart"]
    assert (c.getFeatureCount, c.getFeatureNames) == (3, names)
    features = c.getFeatures
    assert [(type(f), f.Name, f.NodeType, f.Valid) for f in features] == [
        (G.BaseNode, "Width", T.Integer, 1), (G.BaseNode, "PixelFormat", T.Enumeration, 1),
        (G.BaseNode, "AcquisitionStart", T.Command, 1)]
    malform(ENTRY_COUNT, COUNT_SKEW, 4)
    assert (c.getFeatureCount, c.getFeatureNames) == (7, names)
    # The first node that cannot be opened ends the list with its error.
    fail("ZTGTLNodeOpen", skip=1)
    with pytest.raises(RuntimeError, match=r"^Error opening node\.$"):
        c.getFeatures


@pytest.mark.parametrize("node, field, kind, param, names", [
    ("PixelFormat", ENTRY_NAMES, OFFSET_PAST, 0, []),
    ("PixelFormat", ENTRY_NAMES, OFFSET_PAST, 1, ENTRIES[:1]),
    ("PixelFormat", ENTRY_NAMES, OFFSET_PAST, 9, ENTRIES[:2]),
    ("PixelFormat", ENTRY_NAMES, NO_NUL, 0, ENTRIES[:2]),
    ("PixelFormat", ENTRY_SYMBOLICS, NO_NUL, 0, ["Mono8", "Mono10"]),
    ("Root", FEATURE_NAMES, OFFSET_PAST, 2, ["Width", "PixelFormat"]),
    ("Root", FEATURE_NAMES, NO_NUL, 0, ["Width", "PixelFormat"]),
])
def test_malformed_name_lists_give_the_names_before_the_bad_entry(device, node, field, kind,
                                                                   param, names):
    n = device.getNode(node)
    malform(field, kind, param)
    if node == "Root":
        c = G.CategoryNode(n)
        assert c.getFeatureNames == names
        assert [f.Name for f in c.getFeatures] == names
    elif field == ENTRY_NAMES:
        e = G.EnumerationNode(n)
        assert e.EntryNames == names
        assert [x.Name for x in e.Entries] == names
    else:
        assert G.EnumerationNode(n).EntrySymbolics == names


CHAIN_NODES = """<?xml version="1.0"?>
<RegisterDescription ModelName="SimCam" VendorName="Zentrel">
  <Integer Name="Zero"><Value>0</Value></Integer>
  <Integer Name="EnumOuter"><pValue>MidEnum</pValue></Integer>
  <Enumeration Name="MidEnum">
    <EnumEntry Name="M1"><Value>1</Value></EnumEntry>
    <EnumEntry Name="M2"><Value>2</Value><pIsAvailable>Zero</pIsAvailable></EnumEntry>
    <EnumEntry Name="M3"><Value>3</Value><pIsImplemented>Zero</pIsImplemented></EnumEntry>
    <Value>1</Value>
  </Enumeration>
  <Integer Name="Sel"><Value>0</Value><Min>0</Min><Max>1</Max></Integer>
  <Integer Name="Top"><pValue>SelMid</pValue></Integer>
  <Integer Name="SelMid"><pIndex>Sel</pIndex>
    <pValueIndexed Index="1">Row</pValueIndexed><pValueDefault>Default</pValueDefault>
  </Integer>
  <Integer Name="Row"><Value>1</Value></Integer>
  <Integer Name="Default"><AccessMode>RO</AccessMode><Value>5</Value></Integer>
</RegisterDescription>
"""


@pytest.fixture
def chains(tree, sim):
    tree(CHAIN_NODES)
    d = G.ZTGTLDevice()
    d.Open(ORVIK)
    yield d
    d.Close()


def test_a_chain_writes_only_entries_a_direct_write_may_choose(chains):
    outer = G.IntegerNode(chains.getNode("EnumOuter"))
    mid = G.EnumerationNode(chains.getNode("MidEnum"))
    for value, entry in ((2, "M2"), (3, "M3")):
        outer.IntValue = value
        mid.EntryName = entry
        assert (outer.IntValue, mid.EntryName) == (1, "M1")
    G.IntegerNode(chains.getNode("Zero")).IntValue = 1
    outer.IntValue = 2
    assert (outer.IntValue, mid.EntryName) == (2, "M2")


def test_an_indexed_nodes_access_is_that_of_the_row_it_selects(chains):
    nodes = [chains.getNode(name) for name in ("SelMid", "Top")]
    assert [n.NodeAccess for n in nodes] == [A.RO, A.RO]
    G.IntegerNode(nodes[1]).IntValue = 6
    assert G.IntegerNode(chains.getNode("Default")).IntValue == 5
    G.IntegerNode(chains.getNode("Sel")).IntValue = 1
    nodes = [chains.getNode(name) for name in ("SelMid", "Top")]
    assert [n.NodeAccess for n in nodes] == [A.RW, A.RW]
    G.IntegerNode(nodes[1]).IntValue = 7
    assert G.IntegerNode(chains.getNode("Row")).IntValue == 7
