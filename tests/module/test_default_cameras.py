# The default board set as a new user meets it: a camera on every board, without a control call.
import ctypes
import os

import pytest

import ZTModule

from conftest import BA, MODULE_DIR, lib, skip_if_not_built

ORVIK = 8                     # ORV-PC2-2xE, VFG0
HOLLIS, ULO, ROWAN = 6, 10, 11  # the CoaXPress boards' first nodes
STANDARD, MAGIC = 0x0000, 0xC0A79AE5
HEIGHT = 0x15F04  # where the camera's bootstrap pointer to its Height leads

lib.ZTSimCXPPeekRegister.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_uint32,
                                     ctypes.POINTER(ctypes.c_uint32)]
lib.ZTSimCXPPokeRegister.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_uint32, ctypes.c_uint32]
lib.ZTSimCheckFrame.argtypes = [ctypes.c_void_p, ctypes.c_uint64, ctypes.POINTER(ctypes.c_uint32)]


@pytest.fixture
def default_set(monkeypatch):
    name = f"/ztsim-py-default-{os.getpid()}"
    lib.ZTSimDestroy(name.encode())
    monkeypatch.setenv("ZENTREL_SIM", "default")
    monkeypatch.setenv("ZENTREL_SIM_NAME", name)
    assert lib.ZTSimActivate(b"default", name.encode()) == 0
    yield
    lib.ZTSimDeactivate()
    lib.ZTSimDestroy(name.encode())


# Each frame grabber's camera on the host link of its number: the Hollis's second one (video7)
# on host link 1.
@pytest.mark.parametrize("node, link", [(HOLLIS, 0), (HOLLIS + 1, 1), (ULO, 0), (ROWAN, 0)])
def test_every_coaxpress_frame_grabber_has_its_camera(default_set, node, link):
    value = ctypes.c_uint32(0)
    assert lib.ZTSimCXPPeekRegister(node, link, STANDARD, ctypes.byref(value)) == 0
    assert value.value == MAGIC


def test_the_hollis_frame_grabbers_have_a_camera_each(default_set):
    height = ctypes.c_uint32(0)
    assert lib.ZTSimCXPPokeRegister(HOLLIS, 0, HEIGHT, 600) == 0
    assert lib.ZTSimCXPPeekRegister(HOLLIS, 1, HEIGHT, ctypes.byref(height)) == 0
    assert height.value == 480


def test_a_coaxpress_register_read_answers_the_standard(default_set, tmp_path, monkeypatch):
    (tmp_path / "cfgHlsCXP.3.0").write_text("CameraFile cxp.ztml\nFrameBuffers 4\n")
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS",
                       f"{os.environ.get('ZENTREL_INSTALL_DIRS', '')};{tmp_path}")
    a = BA.clsBufferedAcquisition()
    try:
        a.Open(HOLLIS)
    except RuntimeError as e:
        skip_if_not_built(e)
        raise
    try:
        assert a.CXPReadReg(STANDARD) == MAGIC
    finally:
        a.Close()


def test_the_orvik_delivers_frames_from_its_camera(default_set):
    a = BA.clsCircularAcquisition()
    a.Open(ORVIK, "orvikCL.ztml", BA.BoardOpenOptions.Initialize)
    # The camera's frames in virtual time: the wait moves the clock to the next one, and a busy
    # machine keeping the test from its frame cannot let later ones overwrite it.
    assert lib.ZTSimUseVirtualTime(1) == 0
    try:
        views = a.BufferSetup(4)
        a.AqSetup(0)
        a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
        info = a.WaitForFrame(5000)
        frame_id = ctypes.c_uint32(99)
        assert lib.ZTSimCheckFrame(views[info.BufferNumber].ctypes.data, views[0].nbytes,
                                   ctypes.byref(frame_id)) == 0
        assert frame_id.value == info.FrameCount
    finally:
        a.Close()
        lib.ZTSimUseVirtualTime(0)



# The Tessel's port belongs to its master frame grabber (video2).
@pytest.mark.parametrize("node", [0, 1, 2, ORVIK])
def test_a_camera_link_camera_answers_the_sample_camera_files_command(default_set, node,
                                                                      monkeypatch):
    # orvikCL.ztml's "Serial" mode sends "RESET" and expects "OK"; the first-generation boards
    # start from the build's sample files.
    samples = os.path.join(os.path.dirname(MODULE_DIR), "samples", "gen1")
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS",
                       f"{os.environ.get('ZENTREL_INSTALL_DIRS', '')};{samples}")
    port = ZTModule.CLComm.clsCLAllSerial()
    port.SerialInit(node)
    try:
        assert port.SerialWrite("RESET\r") == 0
        assert port.SerialRead(2, 2000) == "OK"
    finally:
        port.SerialClose()
