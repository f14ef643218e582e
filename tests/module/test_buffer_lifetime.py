# Which buffers the file methods, the views, the clean-up and the acquisition use after a refused
# second set-up and after Close and a new Open, run in children so that a fault fails the test
# instead of ending pytest; and user buffers seen as the caller's own frames.
import ctypes
import re

import numpy as np
import pytest

from conftest import BA, err_str, run_python
from test_buffers import aligned, sim_lib
from test_frame_files import read_tiff

ORVIK = 8
kCIEinvalidArg = -29995
kCIEmemoryErr = -29998

CHILD = """
import ctypes, os, ZTModule
import numpy as np
BA = ZTModule.BufferAcquisition
lib = ctypes.CDLL(ZTModule.__file__)
lib.ZTSimSetFramePeriod.argtypes = [ctypes.c_uint, ctypes.c_uint64]
H, W = 480, 640
folder = {folder!r}


def aligned(count, lead=0):
    block = np.zeros(count * H * W + 2 * 4096, np.uint8)
    start = -block.ctypes.data % 4096 + lead
    return block[start:start + count * H * W]


def outcome(call):
    try:
        result = call()
        return "ok" if result is None else str(result)
    except Exception as e:
        return (type(e).__name__ + ": " + str(e)).splitlines()[0]


def acquire():
    a.AqSetup(0)
    a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
    lib.ZTSimEmitFrames(8, 1)
    info = a.WaitForFrame(10000)
    a.AqControl(BA.AcqCommands.Stop, BA.AcqControlOptions.Wait)
    a.AqCleanup()
    return info.BufferNumber


a = BA.clsCircularAcquisition()
a.Open(8, "orvikCL.ztml", BA.BoardOpenOptions.Exclusive)
assert lib.ZTSimSetFramePeriod(8, 0) == 0
caller = aligned(2)
views = {setup}
for i, v in enumerate(views):
    v[:] = 0x10 + i
a.WriteBuffers(os.path.join(folder, "f.tif"), 0, 2)
print(outcome(lambda: {breaker}))
print(a.isBufSetup)
print(outcome(lambda: int(views[1][7, 9])))
print(outcome(lambda: a.WriteBuffer(os.path.join(folder, "one.tif"), 1)))
print(outcome(lambda: a.WriteBuffers(os.path.join(folder, "run.tif"), 0, 2)))
views[0][:] = 0
print(outcome(lambda: a.ReadImageFiles(os.path.join(folder, "f00000000.tif"), 2)))
print(outcome(lambda: int(views[0][7, 9])))
print(outcome(acquire))
print(outcome(a.BufferCleanup))
# The object serves a set-up of its own afterwards.
views = a.BufferSetup(2)
print(outcome(lambda: a.WriteBuffer(os.path.join(folder, "after.tif"), 1)))
a.BufferCleanup()
a.Close()
"""

SETUPS = {"driver": "a.BufferSetup(2)", "user": "a.BufferSetupUser(caller, 2)"}

NOT_SETUP = "RuntimeError: Buffers not setup."
TOO_SMALL = re.escape("RuntimeError: " + err_str(kCIEinvalidArg))
NEGATIVE = re.escape("ValueError: The number of buffers must not be negative.")
INCOMPATIBLE = re.escape("TypeError: BufferSetupUser(): incompatible function arguments.") + ".*"
NO_MAP = re.escape("RuntimeError: " + err_str(kCIEmemoryErr))  # ENOMEM from the mapping
# The call that breaks the first set-up, the pattern of what it answers, and whether the first
# set-up survives: every argument refusal leaves it, a board that refuses after the first buffers
# went does not.
BREAKERS = {
    "a too small array": ("a.BufferSetupUser(np.zeros(100, np.uint8), 2)", TOO_SMALL, True),
    "a negative count": ("a.BufferSetup(-1)", NEGATIVE, True),
    "a negative count of user buffers": ("a.BufferSetupUser(aligned(2), -1)", NEGATIVE, True),
    "more user buffers than the array holds": ("a.BufferSetupUser(aligned(2), 3)", TOO_SMALL,
                                               True),
    "user frames of half the width": (
        "a.BufferSetupUser(np.zeros((2, H, W // 2), np.uint8), 2)", TOO_SMALL, True),
    "a read-only array": ("a.BufferSetupUser(np.frombuffer(bytes(2 * H * W), np.uint8), 2)",
                          re.escape("TypeError: bufArray must be a writable array."), True),
    "a float array": ("a.BufferSetupUser(np.zeros(2 * H * W, np.float32), 2)", INCOMPATIBLE,
                      True),
    "a Fortran-order array": (
        "a.BufferSetupUser(np.asfortranarray(aligned(2).reshape(2, H, W)), 2)", INCOMPATIBLE,
        True),
    "a uint16 array of bytes": (
        "a.BufferSetupUser(np.zeros(2 * H * W, np.uint16), 2)",
        re.escape("ValueError: A uint16 array needs 2 or at least 6 bytes per pixel."), True),
    "a count the board refuses": ("a.BufferSetup(100000)", "RuntimeError: .+", False),
    "memory off a mapping unit": ("a.BufferSetupUser(aligned(2, lead=16), 2)", TOO_SMALL, True),
    "a map the board refuses": (
        "(lib.ZTSimInjectFault(8, b'mmap', 12, 1), a.BufferSetup(2))[1]", NO_MAP, False),
    "a map of user memory the board refuses": (
        "(lib.ZTSimInjectFault(8, b'mmap', 12, 1), a.BufferSetupUser(aligned(2), 2))[1]", NO_MAP,
        False),
    "Close and a new Open": ("(a.Close(), a.Open(8, 'orvikCL.ztml'))[1]", "ok", False),
    "a new Open over the set-up": ("a.Open(8, 'orvikCL.ztml')", "ok", False),
}


@pytest.mark.parametrize("breaker", BREAKERS, ids=lambda k: f"after {k}")
@pytest.mark.parametrize("first", SETUPS, ids=lambda k: f"{k} buffers")
def test_buffers_after_a_refused_setup_or_a_new_open(sim, tmp_path, first, breaker):
    call, answer, kept = BREAKERS[breaker]
    r = run_python(CHILD.format(folder=str(tmp_path), setup=SETUPS[first], breaker=call),
                   env=sim.env(), timeout=120)
    assert r.returncode == 0, r.stderr.decode()
    lines = r.stdout.decode().splitlines()
    assert re.fullmatch(answer, lines[0]), lines[0]
    if kept:
        # Everything as it was: the first set-up's frames in the files and back in the views,
        # and an acquisition into them.
        assert lines[1:] == ["True", "17", "ok", "ok", "ok", "16", "0", "ok", "ok"]
        for i in range(2):
            _, pixels = read_tiff(tmp_path / f"run0000000{i}.tif")
            assert pixels == bytes([0x10 + i]) * (480 * 640)
    else:
        # The first buffers are gone and nothing took their place: driver views read zeros, the
        # caller's array keeps its frames.
        old = [17, 0] if first == "user" else [0, 0]
        assert lines[1:] == ["False", str(old[0]), NOT_SETUP, NOT_SETUP,
                             "RuntimeError: Buffers not allocated.", str(old[1]),
                             NOT_SETUP, NOT_SETUP, "ok"]
        assert not (tmp_path / "one.tif").exists() and not (tmp_path / "run00000000.tif").exists()


def acquire_into(a, lib, views):
    """One frame into each view in turn: each shows the frame the board says it put there."""
    assert lib.ZTSimSetFramePeriod(ORVIK, 0) == 0
    a.AqSetup(0)
    a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
    for _ in views:
        assert lib.ZTSimEmitFrames(ORVIK, 1) == 0
        info = a.WaitForFrame(10000)
        frame_id = ctypes.c_uint32(99)
        view = views[info.BufferNumber]
        assert lib.ZTSimCheckFrame(view.ctypes.data, view.nbytes, ctypes.byref(frame_id)) == 0
        assert frame_id.value == info.FrameCount
    a.AqControl(BA.AcqCommands.Stop, BA.AcqControlOptions.Wait)
    a.AqCleanup()


def test_user_views_are_the_callers_frames(sim, tmp_path):
    lib = sim_lib(sim)
    a = BA.clsCircularAcquisition()
    a.Open(ORVIK, "orvikCL.ztml", BA.BoardOpenOptions.Exclusive)
    caller = aligned((3, 480, 640), np.uint8)
    views = a.BufferSetupUser(caller, 3)
    assert [v.ctypes.data for v in views] == [caller[i].ctypes.data for i in range(3)]
    acquire_into(a, lib, views)

    # The files are the caller's frames, both ways.
    a.WriteBuffer(str(tmp_path / "f0.tif"), 0)
    _, pixels = read_tiff(tmp_path / "f0.tif")
    assert pixels == caller[0].tobytes() and len(set(pixels)) > 1
    frame = caller[0].copy()
    caller[0] = 0
    a.ReadImageFiles(str(tmp_path / "f0.tif"), 1)
    assert np.array_equal(caller[0], frame)
    a.BufferCleanup()
    a.Close()


# An Orvik whose driver maps in units of four pages: frames of 640 x 480 bytes (75 pages) and of
# 640 x 241 bytes (37.7 pages) are no whole number of units.
UNIT = 4 * 4096
WIDE_UNIT = f"""\
defaults registers=2048 unit={UNIT} version=0x90921C84 setup=5 fps=100 numa=0 camera=0
video8 zentrel board=4 switch=4 type=7 pci=0x802E config=0x0 fgbits=0x0 fg=0 master=1 bus="0000:04:00.0" name="ORV-PC2-2xE, VFG0 (master)"
"""


@pytest.mark.board_set(WIDE_UNIT)
@pytest.mark.parametrize("rows", [480, 241])
def test_user_frames_lie_whole_mapping_units_apart(sim, tmp_path, rows):
    lib = sim_lib(sim)
    a = BA.clsCircularAcquisition()
    a.Open(ORVIK, "orvikCL.ztml", BA.BoardOpenOptions.Exclusive)
    spacing = -(-rows * 640 // UNIT) * UNIT
    # On a unit, as the board library wants memory that is exactly the frames' size.
    block = np.zeros(3 * spacing + UNIT, np.uint8)
    start = -block.ctypes.data % UNIT
    caller = block[start:start + 3 * spacing]
    views = a.BufferSetupUser(caller, 3, 0, 0, 640, rows)
    assert [(v.ctypes.data, v.shape) for v in views] == [
        (caller.ctypes.data + i * spacing, (rows, 640)) for i in range(3)]
    acquire_into(a, lib, views)
    a.WriteBuffer(str(tmp_path / "f2.tif"), 2)
    _, pixels = read_tiff(tmp_path / "f2.tif")
    assert pixels == caller[2 * spacing:2 * spacing + rows * 640].tobytes()
    a.BufferCleanup()
    a.Close()
