# Shared pieces of the GenTL tests: the submodule, the GenTL library's controls (through the copy
# the module loaded), a small camera tree, and a device open on the Orvik board.
import ctypes

import pytest

from conftest import ZTModule

G = ZTModule.ZTGTLUtils
ORVIK = 8  # /dev/video8 of the default board set
ANY_FIELD = 0xFFFFFFFF

# Field selectors.
TYPE, ACCESS, NAME, DISPLAY_NAME, TOOL_TIP, DESCRIPTION = 0, 1, 2, 3, 4, 5
VALUE, VALUE_STR, MIN, MAX, INC, MAX_LENGTH = 4096, 4097, 4098, 4099, 4100, 4101
ENTRY_COUNT = FEATURE_COUNT = 4104
ENTRY_NAMES = FEATURE_NAMES = 4105
ENTRY_VALUES, ENTRY_NAME, ENTRY_SYMBOLICS, SYMBOLIC = 4106, 4107, 4108, 4109
# Block shapes of the malform control.
INTACT, OFFSET_PAST, NO_NUL, COUNT_SKEW = 0, 1, 2, 3

# Loaded already as the module's dependency: this is that copy, not a second one.
gtl = ctypes.CDLL("libZTGTLUtil.so.1")


class Call(ctypes.Structure):
    _fields_ = [("sequence", ctypes.c_uint64), ("entry", ctypes.c_char * 24),
                ("result", ctypes.c_int32), ("field", ctypes.c_uint32),
                ("board", ctypes.c_uint64), ("boardStatus", ctypes.c_int32),
                ("boardIndex", ctypes.c_uint32), ("boardIndexArg", ctypes.c_uint32),
                ("flags", ctypes.c_uint32), ("device", ctypes.c_uint64),
                ("node", ctypes.c_uint64), ("index", ctypes.c_uint64),
                ("sizeIn", ctypes.c_uint64), ("sizeOut", ctypes.c_uint64),
                ("nullBuffer", ctypes.c_uint8), ("pad", ctypes.c_uint8 * 7),
                ("nodeName", ctypes.c_char * 128), ("valueText", ctypes.c_char * 256),
                ("byteCount", ctypes.c_uint64), ("bytes", ctypes.c_uint8 * 64)]


assert ctypes.sizeof(Call) == 568
gtl.ZTGTestFail.argtypes = [ctypes.c_char_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_int32]
gtl.ZTGTestMalform.argtypes = [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_int64]
gtl.ZTGTestNodeType.argtypes = [ctypes.c_char_p, ctypes.c_int64]
gtl.ZTGTestTraceEntry.argtypes = [ctypes.c_uint, ctypes.POINTER(Call)]


def fail(entry, field=ANY_FIELD, skip=0, count=1):
    assert gtl.ZTGTestFail(entry.encode(), field, skip, count) == 0


def malform(field, kind, param=0):
    assert gtl.ZTGTestMalform(field, kind, param) == 0


def node_type(name, code):
    assert gtl.ZTGTestNodeType(name.encode(), code) == 0


def trace():
    calls = []
    for i in range(gtl.ZTGTestTraceCount()):
        c = Call()
        assert gtl.ZTGTestTraceEntry(i, ctypes.byref(c)) == 0
        calls.append(c)
    return calls


def clear_trace():
    assert gtl.ZTGTestTraceClear() == 0


def traffic():
    """The calls since the last clear as (entry, field, size in, bytes given or written)."""
    return [(c.entry.decode(), c.field, c.sizeIn, c.byteCount) for c in trace()]


CAMERA = """<?xml version="1.0"?>
<RegisterDescription ModelName="SimCam" VendorName="Zentrel">
  <Category Name="Root">
    <pFeature>Width</pFeature>
    <pFeature>PixelFormat</pFeature>
    <pFeature>AcquisitionStart</pFeature>
  </Category>
  <Integer Name="Width">
    <DisplayName>Image Width</DisplayName>
    <ToolTip>Width in pixels.</ToolTip>
    <Description>Width of the image the camera sends.</Description>
    <Value>640</Value><Min>16</Min><Max>4096</Max><Inc>16</Inc>
  </Integer>
  <Integer Name="SensorWidth"><AccessMode>RO</AccessMode><Value>4096</Value></Integer>
  <Float Name="ExposureTime"><Value>10000</Value><Min>10</Min><Max>1000000</Max><Inc>0.5</Inc></Float>
  <Boolean Name="ReverseX"><Value>0</Value></Boolean>
  <Command Name="AcquisitionStart"/>
  <String Name="DeviceUserID"><MaxLength>16</MaxLength><Value>left</Value></String>
  <String Name="DeviceVendorName"><AccessMode>RO</AccessMode><Value>Zentrel</Value></String>
  <Register Name="LUTData"><Address>0x10000</Address><Length>4</Length><Value>0a0b0c0d</Value></Register>
  <Enumeration Name="PixelFormat">
    <EnumEntry Name="PixelFormat_Mono8"><Symbolic>Mono8</Symbolic><Value>17301505</Value></EnumEntry>
    <EnumEntry Name="PixelFormat_Mono10"><Symbolic>Mono10</Symbolic><Value>17825795</Value></EnumEntry>
    <EnumEntry Name="PixelFormat_Mono12"><Symbolic>Mono12</Symbolic><Value>17825797</Value></EnumEntry>
    <Value>17301505</Value>
  </Enumeration>
</RegisterDescription>
"""
CAMERA_NODES = ["Root", "Width", "SensorWidth", "ExposureTime", "ReverseX", "AcquisitionStart",
                "DeviceUserID", "DeviceVendorName", "LUTData", "PixelFormat", "PixelFormat_Mono8",
                "PixelFormat_Mono10", "PixelFormat_Mono12"]


@pytest.fixture
def tree(sim, tmp_path, monkeypatch):
    """use(xml) names a tree file of that text for the next device opens."""
    def use(xml):
        path = tmp_path / "camera.xml"
        path.write_text(xml)
        monkeypatch.setenv("ZENTREL_GENTL_XML", str(path))
        return path
    assert gtl.ZTGTestReset() == 0
    use(CAMERA)
    yield use
    assert gtl.ZTGTestReset() == 0


@pytest.fixture
def device(tree, sim):
    """A device open on the Orvik board with the camera tree; closed at the end."""
    d = G.ZTGTLDevice()
    d.Open(ORVIK)
    clear_trace()
    yield d
    if d.isOpen():
        d.Close()
    assert sim.open_descriptors() == 0
