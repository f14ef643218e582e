# The acquisition object: a new object, opening by device index, identity, closing, the status.
import ctypes
import errno
import os

import pytest

from conftest import BA, err_str, orvik_configs, run_python, skip_if_not_built

NEW_OBJECTS = {
    "clsBufferedAcquisition": lambda: BA.clsBufferedAcquisition(),
    "clsCircularAcquisition": lambda: BA.clsCircularAcquisition(),
    "clsCircularAcquisition(ErIgnore)": lambda: BA.clsCircularAcquisition(BA.ErrorMode.ErIgnore),
    "clsSeqAcquisition": lambda: BA.clsSeqAcquisition(),
}


def status(a):
    s = a.GetAcqStatus()
    return {f for f in ("Start", "Stop", "Abort", "Pause", "Cleanup", "Unknown") if getattr(s, f)}


def properties(a):
    p = a.getProperties()
    return p.InterfaceType, p.VFGNum, p.ModelName, p.FamilyName


@pytest.mark.parametrize("make", NEW_OBJECTS.values(), ids=NEW_OBJECTS.keys())
def test_new_object_has_no_board(make):
    a = make()
    assert not a.isBoardOpen and not a.isBufSetup
    assert getattr(a, "isAqSetup", False) is False
    assert a.GetBoardNumber() == 4294967295
    assert properties(a) == (BA.InterfaceType.Other, 0, "", "")
    assert status(a) == {"Unknown", "Cleanup"}
    for call in (a.Close, lambda: a.isGn2, lambda: a.GetBoardInfo(BA.InquireParams.LUT)):
        with pytest.raises(RuntimeError, match=r"^Board not open\.$"):
            call()


def test_status_record_is_a_copy():
    a = BA.clsBufferedAcquisition()
    s = a.GetAcqStatus()
    s.Start = True
    assert s.Start and not a.GetAcqStatus().Start


# /dev/video4 is another driver's node, 5 a gap, 40 beyond every node.
@pytest.mark.parametrize("device", [4, 5, 40])
def test_open_of_an_absent_device_leaves_the_object_as_it_was(sim, device):
    a = BA.clsBufferedAcquisition()
    with pytest.raises(RuntimeError, match=r"^parameter out of range$"):
        a.Open(device)
    assert not a.isBoardOpen
    assert a.GetBoardNumber() == 4294967295
    assert properties(a) == (BA.InterfaceType.Other, 0, "", "")


# The Orvik 2xE of the default set: /dev/video8 and video9, switch 4, enumeration ordinals 6, 7.
ORVIK = {8: "ORV-PC2-2xE, VFG0 (master)", 9: "ORV-PC2-2xE, VFG1 (slave)"}


@pytest.mark.parametrize("device", ORVIK)
def test_open_by_device_index(sim, not_built, device):
    a = BA.clsCircularAcquisition()
    with not_built():
        a.Open(device)
    assert a.isBoardOpen
    assert properties(a) == (BA.InterfaceType.CL, 0, ORVIK[device], "GN2")
    # The property answers the board library's trait, which counts the CoaXPress families only.
    assert not a.isGn2
    assert a.GetBoardNumber() == device
    assert a.GetBoardInfo(BA.InquireParams.Model) == 7
    assert a.GetBoardInfo(BA.InquireParams.IDReg) == 4
    assert a.GetBoardInfo(BA.InquireParams.LUT) == 0
    a.Close()
    assert not a.isBoardOpen
    assert sim.open_descriptors() == 0
    # Close keeps the identity; a second Close is refused.
    assert properties(a)[2] == ORVIK[device]
    with pytest.raises(RuntimeError, match=r"^Board not open\.$"):
        a.Close()


# First-generation boards of the default set: (device, name, family code, switch). Without a
# board configuration file in the install folders their initialisation fails.
FIRST_GENERATION = [
    (0, "PLR-PCE-CLB", 1, 0), (1, "PLR-PCE-DIF (master)", 2, 1),
    (3, "TSL-PCE-CL2-D (slave, cam1, CL2)", 3, 2)]


@pytest.mark.parametrize("device, name, family, switch", FIRST_GENERATION)
def test_first_generation_identity_survives_a_failed_initialisation(
        sim, tmp_path, monkeypatch, device, name, family, switch):
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS", str(tmp_path))
    a = BA.clsBufferedAcquisition()
    with pytest.raises(RuntimeError) as failure:
        a.Open(device)
    skip_if_not_built(failure.value)
    assert str(failure.value) == err_str(-29983)  # kCIEfileNotFound
    assert a.isBoardOpen
    assert properties(a) == (BA.InterfaceType.CL, 0, name, "M52")
    assert not a.isGn2
    assert a.GetBoardNumber() == device
    assert a.GetBoardInfo(BA.InquireParams.Model) == family
    assert a.GetBoardInfo(BA.InquireParams.IDReg) == switch
    a.Close()
    assert sim.open_descriptors() == 0


# The sample files of the build: each first-generation board of the default set opens with its
# board configuration, and the camera file is applied: the board's ALPF holds the camera's lines.
SAMPLES = os.path.join(os.path.dirname(os.environ.get("ZT_MODULE_DIR", "")), "samples", "gen1")


@pytest.mark.parametrize("device, name, lines", [
    (0, "PLR-PCE-CLB", 480), (1, "PLR-PCE-DIF (master)", 768),
    (2, "TSL-PCE-CL2-D (master, cam0, CL1)", 1024)])
def test_first_generation_boards_open_with_their_sample_files(sim, monkeypatch, device, name, lines):
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS", SAMPLES)
    # The sample configuration files are those of switch 0.
    assert sim.lib.ZTSimSetStatusField(device, 1, 4, 0) == 0
    a = BA.clsBufferedAcquisition()
    a.Open(device)
    assert a.isBoardOpen
    assert properties(a) == (BA.InterfaceType.CL, 0, name, "M52")
    value = ctypes.c_uint32()
    assert sim.lib.ZTSimRegisterPeek(device, 18, ctypes.byref(value)) == 0
    assert value.value & 0x1FFFF == lines
    a.Close()
    assert sim.open_descriptors() == 0


# Ordinals and device indices part at the gaps: video3 is ordinal 0, video6 ordinal 1.
GAPS = """\
video1 foreign driver=uvcvideo
video3 zentrel board=0 switch=2 type=7 pci=0x801E config=0x0 fgbits=0x0 fg=0 master=1 bus="0000:04:00.0" name="ORV-PC2-1xE, VFG0 (master)"
video6 zentrel board=1 switch=3 type=7 pci=0x802E config=0x0 fgbits=0x0 fg=0 master=1 bus="0000:05:00.0" name="ORV-PC2-2xE, VFG0 (master)"
video7 zentrel board=1 switch=3 type=7 pci=0x802E config=0x0 fgbits=0x0 fg=1 master=0 bus="0000:05:00.0" name="ORV-PC2-2xE, VFG1 (slave)"
"""


@pytest.mark.board_set(GAPS)
@pytest.mark.parametrize("device, name, switch", [
    (3, "ORV-PC2-1xE, VFG0 (master)", 2), (7, "ORV-PC2-2xE, VFG1 (slave)", 3)])
def test_identity_follows_the_device_index_across_gaps(sim, not_built, tmp_path, monkeypatch,
                                                       device, name, switch):
    orvik_configs(monkeypatch, tmp_path, "cfgOrvCL.2.0", "cfgOrvCL.3.1")
    a = BA.clsBufferedAcquisition()
    with not_built():
        a.Open(device)
    assert a.GetBoardNumber() == device
    assert properties(a)[2] == name
    assert a.GetBoardInfo(BA.InquireParams.IDReg) == switch
    a.Close()


def test_failed_initialisation_leaves_the_board_open(sim):
    # Marking the configuration applied is the initialisation's last store into the driver.
    assert sim.lib.ZTSimInjectFault(8, b"ZT_DESC_SET", errno.EIO, -1) == 0
    a = BA.clsBufferedAcquisition()
    with pytest.raises(RuntimeError) as failure:
        a.Open(8)
    skip_if_not_built(failure.value)
    assert a.isBoardOpen
    assert a.GetBoardNumber() == 8
    sim.lib.ZTSimClearFaults()
    a.Close()
    assert sim.open_descriptors() == 0


def test_missing_camera_file_leaves_the_board_open(sim, tmp_path, monkeypatch):
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS", str(tmp_path))
    a = BA.clsBufferedAcquisition()
    with pytest.raises(RuntimeError) as failure:
        a.Open(8, "no-such-camera.ztml")
    opened = a.isBoardOpen
    if opened:
        a.Close()
    skip_if_not_built(failure.value)
    assert opened
    # A camera file that is not found is a file error of the load.
    assert str(failure.value) == err_str(-29988)  # kCIEfileError


CLAIM = """
a = ZTModule.BufferAcquisition.clsBufferedAcquisition()
try:
    a.Open({device}, ZTModule.BufferAcquisition.BoardOpenOptions.Exclusive)
except RuntimeError as e:
    print(e)
print("claimed" if a.isBoardOpen else "refused")
"""


def test_second_open_frees_the_first_board_and_its_claim(sim, not_built):
    a = BA.clsBufferedAcquisition()
    with not_built():
        a.Open(8, BA.BoardOpenOptions.Exclusive)
    refused = run_python("import ZTModule" + CLAIM.format(device=8), env=sim.env())
    assert refused.stdout.decode().splitlines()[-1] == "refused", refused.stderr.decode()
    a.Open(9)
    assert a.GetBoardNumber() == 9
    assert sim.open_descriptors() == 1
    claimed = run_python("import ZTModule" + CLAIM.format(device=8), env=sim.env())
    assert claimed.stdout.decode().splitlines()[-1] == "claimed", claimed.stderr.decode()
    a.Close()


DROP = """
import ctypes, gc, ZTModule
a = ZTModule.BufferAcquisition.clsCircularAcquisition()
try:
    a.Open(8)
    del a
    gc.collect()
    result = ctypes.CDLL(ZTModule.__file__).ZTSimOpenDescriptorCount()
except RuntimeError as e:
    result = e
open({path!r}, "w").write(str(result))
"""


def test_dropping_an_open_object_prints_nothing_and_closes_nothing(sim, tmp_path):
    path = str(tmp_path / "result")
    r = run_python(DROP.format(path=path), env=sim.env())
    assert os.path.exists(path), r.stderr.decode()
    result = open(path).read()
    skip_if_not_built(result)
    assert (r.stdout, r.stderr) == (b"", b"")
    assert result == "1"


kAborted = 0x20000000  # the driver's abort bit in the state word
STATE_OFFSET, BUFFER_MODE_OFFSET, ERROR_BITS_OFFSET = 20, 24, 28


# (state word, buffer mode, error bits, flags besides Cleanup)
STATES = [
    (1, 0, 0, {"Stop"}), (3, 0, 0, {"Stop"}), (7, 0, 0, {"Stop"}),
    (1 | kAborted, 0, 0, {"Abort"}), (7 | kAborted, 0, 0, {"Abort"}),
    # An underrun of released buffers also counts as aborted.
    (3, 1, 1, {"Abort"}),
    (2, 0, 0, {"Start"}), (4, 0, 0, {"Start"}), (4 | kAborted, 0, 0, {"Start"}),
    (5, 0, 0, {"Unknown"}), (6, 0, 0, {"Unknown"}), (0, 0, 0, {"Unknown"}), (9, 0, 0, {"Unknown"}),
]


def test_acquisition_status_from_the_state_word(sim, not_built):
    a = BA.clsSeqAcquisition()
    with not_built():
        a.Open(8)
    for word, mode, errors, flags in STATES:
        assert sim.lib.ZTSimSetStatusField(8, 1, STATE_OFFSET, word) == 0
        assert sim.lib.ZTSimSetStatusField(8, 1, BUFFER_MODE_OFFSET, mode) == 0
        assert sim.lib.ZTSimSetStatusField(8, 1, ERROR_BITS_OFFSET, errors) == 0
        assert status(a) == flags | {"Cleanup"}, hex(word)
    a.Close()


# The fixture camera files of the pixel paths: (file, bits, bytes per pixel).
CAMERA_FILES = [("orvikCL.ztml", 8, 1), ("bits12.ztml", 12, 2), ("bits24.ztml", 24, 3),
                ("bits32.ztml", 32, 4), ("bits36.ztml", 36, 6)]


@pytest.mark.parametrize("name, bits, pixel_bytes", CAMERA_FILES)
def test_open_with_a_camera_file_answers_its_geometry(sim, name, bits, pixel_bytes):
    a = BA.clsBufferedAcquisition()
    a.Open(8, name)
    info = BA.InquireParams
    assert a.GetBoardInfo(info.XSize) == 640
    assert a.GetBoardInfo(info.YSize) == 480
    assert a.GetBoardInfo(info.BitsPerPix) == bits
    assert a.GetBoardInfo(info.BytesPerPix) == pixel_bytes
    assert a.GetBoardInfo(info.FrameSize) == 640 * 480 * pixel_bytes
    assert a.GetBoardInfo(info.AqTimeout) == 5000
    assert a.GetBoardInfo(info.Format) == 1  # "1X-1Y"
    a.Close()
    assert sim.open_descriptors() == 0
