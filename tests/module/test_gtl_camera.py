# The camera's own GenICam tree through the module: the Hollis board with the simulated CoaXPress
# camera, no tree file named, so the library reads the camera's XML and its registers.
import ctypes
import os
import xml.etree.ElementTree as ET

import pytest

from conftest import BA, lib
from cxp_sim import packets
from gtl_helpers import G, clear_trace, gtl, trace

HOLLIS = 6  # HLS-PC2-CXP2, two host links
URL_ADDRESS, CONTROL_PACKET_SIZE = 0x0018, 0x400C
WIDTH_ADDRESS = 0x3000  # the bootstrap pointer to the camera's Width register
WIDTH, PIXEL_FORMAT, ACQ_START, ACQ_STOP = 0x15F00, 0x15F14, 0x15F0C, 0x15F10
ERR_NO_TREE = -8
MODELLED = {"Category", "Integer", "Float", "Boolean", "Command", "String", "Enumeration",
            "EnumEntry", "Register", "IntReg", "MaskedIntReg", "FloatReg", "StringReg", "Port"}


lib.ZTSimCXPLastRefusal.restype = ctypes.c_char_p
lib.ZTSimCheckFrame.argtypes = [ctypes.c_void_p, ctypes.c_uint64, ctypes.POINTER(ctypes.c_uint32)]
lib.ZTSimSetFramePeriod.argtypes = [ctypes.c_uint, ctypes.c_uint64]


def camera_bytes(address, n):
    buf = (ctypes.c_uint8 * n)()
    assert lib.ZTSimCXPPeek(HOLLIS, 0, address, buf, n) == 0
    return bytes(buf)


def set_camera_bytes(address, data):
    assert lib.ZTSimCXPPoke(HOLLIS, 0, address, data, len(data)) == 0


def camera_word(address):
    v = ctypes.c_uint32()
    assert lib.ZTSimCXPPeekRegister(HOLLIS, 0, address, ctypes.byref(v)) == 0
    return v.value


def camera_xml():
    """The camera's URL entry and the XML behind it, read by the simulator's back door."""
    url = camera_bytes(camera_word(URL_ADDRESS), 512).split(b"\0")[0].decode()
    name, address, length = url[len("Local:"):].split(";")
    return url, int(address, 16), camera_bytes(int(address, 16), int(length, 16))


@pytest.fixture
def camera(sim, tmp_path, monkeypatch):
    """The built-in camera on the Hollis board (its master connection on host link 0), the
    board's configuration file naming the CoaXPress camera file, no tree file named."""
    (tmp_path / "cfgHlsCXP.3.0").write_text("CameraFile cxp.ztml\nFrameBuffers 4\n")
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS",
                       f"{os.environ.get('ZENTREL_INSTALL_DIRS', '')};{tmp_path}")
    monkeypatch.delenv("ZENTREL_GENTL_XML", raising=False)
    assert lib.ZTSimCXPAttachCamera(HOLLIS, None, (ctypes.c_int * 4)(0, 1, -1, -1)) == 0
    assert gtl.ZTGTestReset() == 0
    yield
    lib.ZTSimCXPClearFaults(HOLLIS)
    assert gtl.ZTGTestReset() == 0


@pytest.fixture
def device(camera, sim):
    d = G.ZTGTLDevice()
    lib.ZTSimCXPPacketLogClear(HOLLIS)
    d.Open(HOLLIS)
    yield d
    if d.isOpen():
        d.Close()
    assert sim.open_descriptors() == 0


@pytest.fixture
def acquisition(device):
    """The same board opened once more, for the camera's registers as the acquisition object
    reads them."""
    a = BA.clsBufferedAcquisition()
    a.Open(HOLLIS)
    yield a
    a.Close()


def test_node_names_are_the_cameras_xml_in_order(device):
    # The board's own bring-up comes first; the library's reads begin at the manifest.
    log = packets(HOLLIS)
    opened = log[max(i for i, p in enumerate(log) if (p.command, p.address) == (0, 0x0008)):]
    url, xml_address, xml = camera_xml()
    expected = [e.get("Name") for e in ET.fromstring(xml).iter() if e.tag in MODELLED]
    assert device.getNodeNames() == expected
    assert "Width" in expected and "WidthReg" in expected and expected[-1] == "Device"

    # The manifest, then the URL and the XML in pieces the control channel takes.
    chunk = camera_word(CONTROL_PACKET_SIZE)
    assert [(p.command, p.address) for p in opened[:4]] == [
        (0, 0x0008), (1, 0x000C), (0, CONTROL_PACKET_SIZE), (0, URL_ADDRESS)]
    reads = [(p.address, p.size) for p in opened[4:]]
    assert all(p.command == 0 and p.answer == 0 and p.hostLink == 0 for p in opened[4:])
    assert all(size <= chunk for _, size in reads)
    xml_reads = [(a, s) for a, s in reads if a >= xml_address]
    assert len(xml_reads) > 2
    assert xml_reads[0][0] == xml_address
    assert all(a + s == b for (a, s), (b, _) in zip(xml_reads, xml_reads[1:]))
    assert sum(s for _, s in xml_reads) == len(xml)


def test_width_write_reaches_the_camera_register(device, acquisition):
    width = G.IntegerNode(device.getNode("Width"))
    assert (width.Minimum, width.Maximum, width.Increment) == (16, 4096, 16)
    width.IntValue = 1024
    assert acquisition.CXPReadReg(WIDTH) == 1024
    assert width.IntValue == 1024
    # The register the camera's bootstrap pointer names for its frame width is the one written:
    # frames the camera sends take their line length from it.
    assert acquisition.CXPReadReg(acquisition.CXPReadReg(WIDTH_ADDRESS)) == 1024
    lib.ZTSimCXPPacketLogClear(HOLLIS)
    for refused in (4112, 8, 1000):
        width.IntValue = refused
        assert width.IntValue == 1024, refused
    assert not [p for p in packets(HOLLIS) if p.command == 1], "nothing written for a refused value"
    assert acquisition.CXPReadReg(WIDTH) == 1024


# Written through the camera's tree: Width, Height (the file's Auto mode keeps its own 1024 lines)
# and PixelFormat; the frame header's width, height and bits per pixel.
FRAME_SHAPES = [(1024, 1024, "Mono8", 8), (512, 1024, "Mono12", 12)]


@pytest.mark.parametrize("width, height, pixel_format, bits", FRAME_SHAPES)
def test_width_write_shapes_the_next_frame(device, sim, width, height, pixel_format, bits):
    G.IntegerNode(device.getNode("Width")).IntValue = width
    G.IntegerNode(device.getNode("Height")).IntValue = height
    G.EnumerationNode(device.getNode("PixelFormat")).EntrySymbolic = pixel_format
    # The Auto mode asks the camera for its width and depth, so the board's set-up follows the
    # GenICam writes; a set-up that disagreed with the camera would capture nothing.
    a = BA.clsCircularAcquisition()
    a.Open(HOLLIS, "Auto@cxp.ztml")
    try:
        assert a.CXPReadReg(WIDTH) == width
        assert lib.ZTSimSetFramePeriod(HOLLIS, 0) == 0
        views = a.BufferSetup(4)
        a.AqSetup(0)
        a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
        assert lib.ZTSimEmitFrames(HOLLIS, 1) == 0
        try:
            info = a.WaitForFrame(1000)
        except RuntimeError as e:
            pytest.fail(f"{e} (the board's refusal: {lib.ZTSimCXPLastRefusal(HOLLIS).decode()})")
        frame = views[info.BufferNumber]
        frame_id = ctypes.c_uint32(99)
        assert lib.ZTSimCheckFrame(frame.ctypes.data, frame.nbytes, ctypes.byref(frame_id)) == 0
        assert frame_id.value == info.FrameCount
        header = (ctypes.c_uint32 * 5).from_address(frame.ctypes.data)
        assert (header[2], header[3], header[4]) == (width, height, bits)
        assert frame.shape == (height, width)
        a.AqControl(BA.AcqCommands.Abort, BA.AcqControlOptions.Wait)
        a.AqCleanup()
        a.BufferCleanup()
    finally:
        a.Close()


def test_pixel_format_entries_and_symbolic_write(device):
    fmt = G.EnumerationNode(device.getNode("PixelFormat"))
    _, _, xml = camera_xml()
    entries = ET.fromstring(xml).find("Enumeration[@Name='PixelFormat']").findall("EnumEntry")
    assert fmt.EntrySymbolics == [e.findtext("Symbolic") for e in entries]
    fmt.EntrySymbolic = "Mono12"
    mono12 = next(e for e in entries if e.findtext("Symbolic") == "Mono12")
    assert camera_word(PIXEL_FORMAT) == int(mono12.findtext("Value"), 0)
    assert fmt.EntrySymbolic == "Mono12"
    fmt.EntrySymbolic = "Mono99"
    assert camera_word(PIXEL_FORMAT) == int(mono12.findtext("Value"), 0)


@pytest.mark.parametrize("name, address, value", [("AcquisitionStart", ACQ_START, 1),
                                                  ("AcquisitionStop", ACQ_STOP, 5)])
def test_command_writes_its_command_value(device, name, address, value):
    set_camera_bytes(address, bytes(4))
    G.CommandNode(device.getNode(name)).Execute()
    assert camera_word(address) == value


def test_values_stay_in_the_camera_across_devices(device, sim):
    G.IntegerNode(device.getNode("Height")).IntValue = 600
    device.Close()
    other = G.ZTGTLDevice()
    other.Open(HOLLIS)
    try:
        assert G.IntegerNode(other.getNode("Height")).IntValue == 600
        G.BooleanNode(other.getNode("ReverseX")).BooleanValue = 1
        assert camera_word(0x15E04) & 1 == 1
        assert G.StringNode(other.getNode("DeviceVendorName")).StrValue == "Zentrel"
    finally:
        other.Close()


@pytest.mark.parametrize("what, address, data, why", [
    ("manifest length past the ceiling", None, b"Local:ZTsimCXP.xml;100200;7FFFFFFF\0",
     b"the camera's XML length 0x7FFFFFFF is 0 or above"),
    ("XML cut short", None, b"Local:ZTsimCXP.xml;100200;200\0", b"line "),
    ("URL without address", None, b"Local:ZTsimCXP.xml;;400\0", b"the camera's XML URL has an"),
    ("empty manifest", 0x0008, bytes(4), b"the camera's XML manifest is empty"),
])
def test_untrusted_manifest_opens_no_device(camera, sim, what, address, data, why):
    set_camera_bytes(camera_word(URL_ADDRESS) if address is None else address, data)
    d = G.ZTGTLDevice()
    clear_trace()
    with pytest.raises(RuntimeError, match=r"^Error opening ZTGTL device\.$"):
        d.Open(HOLLIS)
    opened = [c for c in trace() if c.entry == b"ZTGTLDevOpen"]
    assert [c.result for c in opened] == [ERR_NO_TREE]
    assert opened[0].valueText.startswith(why)
    assert d.isOpen() == 0
