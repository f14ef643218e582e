# The shapes of a real camera's description through the module: served by the simulated camera
# on the Hollis board, every write lands on the register GenICam computes for it or is refused
# with every register as it was; the same description as a tree file opens and answers or
# refuses.
import ctypes
import os

import pytest

from conftest import BA, lib
from cxp_sim import packets
from gtl_helpers import G, clear_trace, gtl, trace

HOLLIS = 6  # HLS-PC2-CXP2, two host links
SHAPES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "standin",
                      "ZTGTLUtil", "fixtures", "shapes.xml")
BLOCK, BLOCK_END = 0x6000, 0x7200  # the description's registers
OK, ACCESS, NOT_FOUND, RANGE, CAMERA = 0, -4, -5, -6, -12
NO_ACCESS = "ZTGTLNodeRead - Error getting Node Access."
NO_NODE = "Error opening node."

lib.ZTSimCXPPokeRegister.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_uint32,
                                     ctypes.c_uint32]


def starting_words():
    words = {a: 0xA5000000 | a for a in (
        0x6010, 0x6100, 0x6104, 0x6108, 0x610C, 0x6110, 0x6114, 0x6300, 0x6320, 0x6340, 0x6380,
        0x63A0, 0x63C0, 0x6400, 0x6500, 0x6504, 0x6600, 0x6604, 0x6700, 0x6800, 0x6804, 0x7000,
        0x7010, 0x7020, 0x7100)}
    words.update({0x6100: 2048, 0x6604: 1, 0x7100: 0x10})
    return words


def camera_bytes(address, n):
    buf = (ctypes.c_uint8 * n)()
    assert lib.ZTSimCXPPeek(HOLLIS, 0, address, buf, n) == 0
    return bytes(buf)


def set_words(words):
    assert lib.ZTSimCXPPoke(HOLLIS, 0, BLOCK, bytes(BLOCK_END - BLOCK), BLOCK_END - BLOCK) == 0
    for a, v in words.items():
        assert lib.ZTSimCXPPokeRegister(HOLLIS, 0, a, v) == 0
    assert lib.ZTSimCXPPoke(HOLLIS, 0, 0x6000, b"Zentrel".ljust(16, b"\0"), 16) == 0


@pytest.fixture(params=["camera", "tree file"])
def path(request, sim, tmp_path, monkeypatch):
    """The camera serving the description, or the built-in camera with the description named as
    the tree file; the board's configuration file names the CoaXPress camera file."""
    (tmp_path / "cfgHlsCXP.3.0").write_text("CameraFile cxp.ztml\nFrameBuffers 4\n")
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS",
                       f"{os.environ.get('ZENTREL_INSTALL_DIRS', '')};{tmp_path}")
    description = None
    if request.param == "camera":
        monkeypatch.delenv("ZENTREL_GENTL_XML", raising=False)
        description = tmp_path / "shapes.txt"
        description.write_text(f"connections=2 xml={SHAPES}\n")
    else:
        monkeypatch.setenv("ZENTREL_GENTL_XML", SHAPES)
    assert lib.ZTSimCXPAttachCamera(HOLLIS, None if description is None else
                                    str(description).encode(),
                                    (ctypes.c_int * 4)(0, 1, -1, -1)) == 0
    assert gtl.ZTGTestReset() == 0
    yield request.param
    assert gtl.ZTGTestReset() == 0


@pytest.fixture
def acquisition(path):
    """The board opened for its camera's registers, as the acquisition object reads them."""
    a = BA.clsBufferedAcquisition()
    a.Open(HOLLIS)
    yield a
    a.Close()


class Device:
    """A device of its own for each case: every value as the description and the words give."""

    def __init__(self):
        self.device = None

    def start(self, words):
        self.close()
        assert gtl.ZTGTestReset() == 0
        set_words(words)
        self.device = G.ZTGTLDevice()
        self.device.Open(HOLLIS)
        lib.ZTSimCXPPacketLogClear(HOLLIS)

    def close(self):
        if self.device is not None and self.device.isOpen():
            self.device.Close()

    def node(self, kind, name):
        return getattr(G, kind)(self.device.getNode(name))


@pytest.fixture
def device(path, sim):
    d = Device()
    yield d
    d.close()
    assert sim.open_descriptors() == 0


def write(device, kind, name, attr, value):
    """The write's result as the library answered it, or the module's refusal of the node."""
    try:
        node = device.node(kind, name)
    except RuntimeError as e:
        return str(e)
    clear_trace()
    if attr == "Execute":
        node.Execute()
    else:
        setattr(node, attr, value)
    writes = [c.result for c in trace() if c.entry == b"ZTGTLNodeWrite"]
    assert len(writes) == 1
    return writes[0]


# (item, writes first, words poked first, the write, camera: result and words it changes,
# tree file: result).
LOCKED = [("IntegerNode", "TLParamsLocked", "IntValue", 1)]
LINE_START = [("EnumerationNode", "TriggerSelector", "EntrySymbolic", "LineStart")]
CASES = [
    ("1 a StringReg of a category", [], {},
     ("StringNode", "DeviceVendorName", "StrValue", "Other"), ACCESS, {}, NO_NODE),
    ("2 pMax to a register-backed node", [], {}, ("IntegerNode", "OffsetX", "IntValue", 2048),
     OK, {0x6108: 2048}, CAMERA),
    ("2 past it", [], {}, ("IntegerNode", "OffsetX", "IntValue", 2049), RANGE, {}, CAMERA),
    ("3 pIndex with Offset", LINE_START, {}, ("EnumerationNode", "TriggerMode", "EntrySymbolic",
                                              "On"), OK, {0x6320: 1}, CAMERA),
    ("3 pIndex with pOffset", LINE_START, {}, ("IntegerNode", "TriggerDelay", "IntValue", 77),
     OK, {0x63A0: 77}, CAMERA),
    ("3 pAddress", [], {}, ("IntegerNode", "BlackLevel", "IntValue", 7), OK, {0x7020: 7},
     CAMERA),
    ("4 pIsLocked", LOCKED, {}, ("IntegerNode", "Width", "IntValue", 512), ACCESS, {}, ACCESS),
    ("4 pIsAvailable zero", [], {0x6604: 0}, ("IntegerNode", "ExposureTime", "IntValue", 100),
     ACCESS, {}, NO_ACCESS),
    ("4 pIsAvailable non-zero", [], {}, ("IntegerNode", "ExposureTime", "IntValue", 100), OK,
     {0x6600: 100}, NO_ACCESS),
    ("4 pIsImplemented zero", [], {}, ("BooleanNode", "LineInverter", "BooleanValue", 1),
     ACCESS, {}, ACCESS),
    ("5 pValue to a plain Integer", [], {}, ("EnumerationNode", "TriggerSelector",
                                             "EntrySymbolic", "AcquisitionStart"), OK, {}, OK),
    ("6 Max before anything is sent", [], {}, ("IntegerNode", "Height", "IntValue", 5000),
     RANGE, {}, RANGE),
    ("6 a register-backed write", [], {}, ("IntegerNode", "Height", "IntValue", 600), OK,
     {0x610C: 600}, CAMERA),
    ("7 an unsigned 4-byte register", [], {}, ("IntegerNode", "WidthReg", "IntValue",
                                               0xFFFFFFFF), OK, {0x6104: 0xFFFFFFFF}, NO_NODE),
    ("7 and -1", [], {}, ("IntegerNode", "WidthReg", "IntValue", -1), RANGE, {}, NO_NODE),
    ("8 a shared entry name", [], {}, ("EnumerationNode", "ExposureAuto", "EntrySymbolic",
                                       "Continuous"), OK, {0x6400: 2}, CAMERA),
    ("8 the command an entry is named after", [], {}, ("CommandNode", "AcquisitionStart",
                                                       "Execute", None), OK, {0x6500: 1},
     CAMERA),
    ("9 pValue to a formula", [], {}, ("IntegerNode", "PayloadSize", "IntValue", 1), NOT_FOUND,
     {}, NOT_FOUND),
    ("9 pMax to a formula", [], {}, ("IntegerNode", "OffsetY", "IntValue", 8), NOT_FOUND, {},
     NOT_FOUND),
]


@pytest.mark.parametrize("item, before, pokes, change, camera_result, lands, tree_result", CASES,
                         ids=[c[0] for c in CASES])
def test_writes_land_on_the_registers_genicam_names(device, acquisition, path, item, before,
                                                    pokes, change, camera_result, lands,
                                                    tree_result):
    words = starting_words()
    words.update(pokes)
    device.start(words)
    for step in before:
        assert write(device, *step) == OK
    block = camera_bytes(BLOCK, BLOCK_END - BLOCK)
    lib.ZTSimCXPPacketLogClear(HOLLIS)
    assert write(device, *change) == (camera_result if path == "camera" else tree_result)
    if path == "camera":
        words.update(lands)
        assert {a: acquisition.CXPReadReg(a) for a in words} == words
    else:
        assert not packets(HOLLIS), "a tree file sends nothing to the camera"
        lands = {}
    expected = bytearray(block)
    for a, v in lands.items():
        expected[a - BLOCK:a - BLOCK + 4] = v.to_bytes(4, "big")
    assert camera_bytes(BLOCK, BLOCK_END - BLOCK) == bytes(expected)


def test_reads_answer_or_refuse(device, path):
    device.start(starting_words())
    camera = path == "camera"
    d = device.device
    assert G.CategoryNode(d.getNode("DeviceControl")).getFeatureNames == (
        ["DeviceVendorName", "TLParamsLocked"] if camera else ["TLParamsLocked"])
    offset_x = G.IntegerNode(d.getNode("OffsetX"))
    assert offset_x.Minimum == 0
    if camera:
        assert offset_x.Maximum == 2048
    else:  # its register is the camera's
        with pytest.raises(RuntimeError, match=r"^ZTGTLNodeRead - Error getting Node Maximum\.$"):
            offset_x.Maximum
    trigger_mode = G.EnumerationNode(d.getNode("TriggerMode"))
    assert trigger_mode.EntryNames == ["EnumEntry_TriggerMode_Off", "On"]
    assert [e.Symbolic for e in trigger_mode.Entries] == ["Off", "On"]
    exposure_auto = G.EnumerationNode(d.getNode("ExposureAuto"))
    assert exposure_auto.EntrySymbolics == ["Off", "Continuous"]
    assert [e.Value for e in exposure_auto.Entries] == [0, 2]
    selector = G.EnumerationNode(d.getNode("TriggerSelector"))
    entries = selector.Entries
    assert [e.Symbolic for e in entries] == ["FrameStart", "LineStart", "AcquisitionStart"]
    assert all(entries), "each entry opens as itself, the one named as a command too"
    assert G.CommandNode(d.getNode("AcquisitionStart"))
    selector.EntrySymbolic = "LineStart"
    assert G.IntegerNode(d.getNode("TriggerSelectorInteger")).IntValue == 1
    assert selector.EntrySymbolic == "LineStart"
    assert (G.IntegerNode(d.getNode("LinePitch")).Minimum,
            G.IntegerNode(d.getNode("LinePitch")).Maximum) == (-32768, 32767)
    if camera:
        assert G.StringNode(d.getNode("DeviceVendorName")).StrValue == "Zentrel"
        width_reg = G.IntegerNode(d.getNode("WidthReg"))
        assert (width_reg.Minimum, width_reg.Maximum) == (0, 0xFFFFFFFF)
    else:
        assert "WidthReg" not in d.getNodeNames() and "DeviceVendorName" not in d.getNodeNames()
    clear_trace()
    with pytest.raises(RuntimeError, match=r"^ZTGTLNodeRead - Error getting Node Value\.$"):
        G.IntegerNode(d.getNode("PayloadSize")).IntValue
    reads = [c.result for c in trace() if c.entry == b"ZTGTLNodeRead" and c.field == 4096]
    assert reads == [NOT_FOUND]
