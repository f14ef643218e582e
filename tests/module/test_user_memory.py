# The caller's memory of a user set-up outlives every write the board can make into it: after
# `del` of the object while it acquires, a clean-up or a Close during the acquisition, a new
# set-up; and set-ups the board would refuse are refused before the first set-up goes. Each case
# runs in a child, so that a write into freed memory (a signal, or a sanitizer's report) fails the
# test instead of ending pytest.
import ctypes
import errno
import os
import re

import pytest

from conftest import MODULE_DIR, err_str, lib, run_python
import cxp_sim  # noqa: F401  (the argument types of the CoaXPress controls)

EINVAL = 22  # the driver's answer to a user set-up of no frames, passed on by the board
kCIEinvalidArg = -29995
kCIEexclusiveFail = -29992
kCIEnoWrPermission = -29989
kCIEfailureErr = -29987
SAMPLES = os.path.join(os.path.dirname(MODULE_DIR), "samples", "gen1")
CXP_HEIGHT = 0x15F04  # the camera's Height register
lib.ZTSimCXPPokeRegister.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_uint32, ctypes.c_uint32]

# Device, how it is opened and the frame it gives: the Orvik, the first-generation boards from
# their sample files, the CoaXPress Hollis with its camera, whose geometry the board takes.
FAMILIES = {
    "Orvik": (8, "'orvikCL.ztml', ", (480, 640), "uint8"),
    "Pilar": (0, "", (480, 640), "uint8"),
    "Hollis": (6, "'Auto@cxp.ztml', ", (1024, 640), "uint8"),
    "PilarDIF": (1, "", (768, 1024), "uint16"),
    "Tessel": (2, "", (1024, 1280), "uint16"),
}

PRELUDE = """
import ctypes, gc, weakref, ZTModule
import numpy as np
BA = ZTModule.BufferAcquisition
lib = ctypes.CDLL(ZTModule.__file__)
lib.ZTSimSetFramePeriod.argtypes = [ctypes.c_uint, ctypes.c_uint64]
lib.ZTSimCheckFrame.argtypes = [ctypes.c_void_p, ctypes.c_uint64, ctypes.POINTER(ctypes.c_uint32)]
lib.ZTSimGetStatusField.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_uint,
                                    ctypes.POINTER(ctypes.c_uint32)]
DEV, (H, W), DTYPE = {device}, {shape}, np.{dtype}
FRAME = H * W * np.dtype(DTYPE).itemsize  # a whole number of pages on every family here
UNIT = 4096


def aligned(count, lead=0, less=0):
    items = count * FRAME // np.dtype(DTYPE).itemsize
    block = np.zeros(items + 2 * UNIT, DTYPE)
    start = (-block.ctypes.data % UNIT + lead) // np.dtype(DTYPE).itemsize
    return block[start:start + items - less]


def opened(flags=BA.BoardOpenOptions.Exclusive):
    a = BA.clsCircularAcquisition()
    a.Open(DEV, {camera}flags)
    assert lib.ZTSimSetFramePeriod(DEV, 0) == 0  # frames come only when emitted
    return a


def reopen(a, flags=BA.BoardOpenOptions.Exclusive):
    a.Open(DEV, {camera}flags)
    lib.ZTSimSetFramePeriod(DEV, 0)


def started(a):
    a.AqSetup(0)
    a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Async)


def frame_at(address):
    # The frame ID the simulator's pattern at address names, -1 for none.
    frame_id = ctypes.c_uint32(0)
    return frame_id.value if lib.ZTSimCheckFrame(address, FRAME, ctypes.byref(frame_id)) == 0 else -1


def state(a):
    if not a.isBoardOpen:
        return "closed"
    s = a.GetAcqStatus()
    flags = [f for f in ("Start", "Stop", "Abort") if getattr(s, f)]
    return " ".join(flags + ["set-up" if a.isBufSetup else "no set-up"])


def outcome(call):
    try:
        result = call()
        return "ok" if result is None else str(result)
    except Exception as e:
        return type(e).__name__ + ": " + str(e)
"""


def run(sim, family, body, **env):
    device, camera, shape, dtype = FAMILIES[family]
    if device == 6:
        assert lib.ZTSimCXPAttachCamera(6, None, (ctypes.c_int * 4)(0, 1, -1, -1)) == 0
        assert lib.ZTSimCXPPokeRegister(6, 0, CXP_HEIGHT, shape[0]) == 0
    for first_generation in (0, 1, 2):  # the sample files are those of switch 0
        assert lib.ZTSimSetStatusField(first_generation, 1, 4, 0) in (0, errno.ENXIO)
    code = PRELUDE.format(device=device, shape=shape, dtype=dtype, camera=camera) + body
    env = sim.env(ZENTREL_INSTALL_DIRS=f"{os.environ['ZENTREL_INSTALL_DIRS']};{SAMPLES}", **env)
    r = run_python(code, env=env, timeout=240)
    assert r.returncode == 0, r.stderr.decode()[-3000:]
    return r.stdout.decode().splitlines()


# The object goes while the board acquires into its array: the array stays the board's (its
# frames keep landing there), new objects work, and fresh arrays of the same size, allocated where
# a freed array would have been, never receive a frame. The process ends with the board open.
DEL_WHILE_ACQUIRING = """
a = opened()
arr = aligned(2)
address = arr.ctypes.data
alive = weakref.ref(arr)
views = a.BufferSetupUser(arr, 2)
started(a)
assert lib.ZTSimEmitFrames(DEV, 1) == 0
assert a.WaitForFrame(10000).BufferNumber == 0
del a, arr, views
gc.collect()
print(alive() is not None)
fresh = [np.full(2 * FRAME // np.dtype(DTYPE).itemsize, 0x5A, DTYPE) for _ in range(4)]
# Another object on another board of the process, through a whole acquisition.
OTHER = 9 if DEV == 8 else 8
b = BA.clsCircularAcquisition()
b.Open(OTHER, "orvikCL.ztml")
lib.ZTSimSetFramePeriod(OTHER, 0)
b.BufferSetup(2)
started(b)
assert lib.ZTSimEmitFrames(OTHER, 1) == 0
b.WaitForFrame(10000)
b.AqControl(BA.AcqCommands.Abort, BA.AcqControlOptions.Async)
b.Close()
# The first board goes on: frames 1 and 2 land in the array that is gone from Python.
print(lib.ZTSimEmitFrames(DEV, 2))
print([frame_at(address + i * FRAME) for i in range(2)])
print(all(int(f.min()) == int(f.max()) == 0x5A for f in fresh))
# A new object on the same board, without the exclusive write the first one's open keeps.
c = BA.clsCircularAcquisition()
print(outcome(lambda: c.Open(DEV, {camera}BA.BoardOpenOptions.Initialize)))
if c.isBoardOpen:
    c.Close()
"""


@pytest.mark.parametrize("family", ["Orvik", "Pilar", "Hollis"])
def test_del_while_acquiring_keeps_the_array_the_board_writes(sim, family):
    body = DEL_WHILE_ACQUIRING.replace("{camera}", FAMILIES[family][1])
    lines = run(sim, family, body)
    assert lines[:4] == ["True", "0", "[2, 1]", "True"]
    # The open that went with the object keeps its exclusive write, so the driver refuses the
    # new object's writes (the Pilar's initialisation answers its first, the store of its
    # configuration's name, with its failure code).
    refused = kCIEfailureErr if family == "Pilar" else kCIEnoWrPermission
    assert lines[4] == "RuntimeError: " + err_str(refused)


# A clean-up, a Close or a new set-up during an acquisition into the caller's array: from then on
# the board writes into it no more, and the module lets it go (the weak reference dies) once it
# can be sure of that. The caller then writes the array as they like; frames emitted afterwards
# land nowhere in it, and nowhere in memory freed meanwhile.
ENDS = {
    # After the clean-up the array is the caller's again, as the caller left it.
    "BufferCleanup": ("", "a.BufferCleanup()", "Abort no set-up"),
    "Close": ("", "a.Close()", "closed"),
    # Another object of the process keeps the board open (opened first: the first-generation
    # boards refuse an open while they acquire, and no board lets another open write while one
    # holds exclusive write): the close alone would not end the DMA.
    "Close with the board open elsewhere": (
        "other = opened(BA.BoardOpenOptions.Initialize)", "a.Close()", "closed"),
    "a new user set-up": ("", "second = aligned(2); a.BufferSetupUser(second, 2)", "Stop set-up"),
    "a new driver set-up": ("", "a.BufferSetup(2)", "Stop set-up"),
}

ENDED = """
other = None
{before}
a = opened()
arr = aligned(2)
alive = weakref.ref(arr)
a.BufferSetupUser(arr, 2)
started(a)
assert lib.ZTSimEmitFrames(DEV, 1) == 0
assert a.WaitForFrame(10000).FrameCount == 0
{end}
print(state(a))
arr[:] = 0x21
print(outcome(lambda: lib.ZTSimEmitFrames(DEV, 3)))
print(int(arr.min()) == int(arr.max()) == 0x21)
ref = arr
del arr
gc.collect()
del ref
gc.collect()
print(alive() is None)
fresh = [np.full(2 * FRAME // np.dtype(DTYPE).itemsize, 0x5A, DTYPE) for _ in range(4)]
lib.ZTSimEmitFrames(DEV, 3)
print(all(int(f.min()) == int(f.max()) == 0x5A for f in fresh))
# The object goes on: a set-up and an acquisition of its own, or a new Open.
if not a.isBoardOpen:
    if other:
        other.Close()
    a = opened()
if a.GetAcqStatus().Start:
    a.AqControl(BA.AcqCommands.Abort, BA.AcqControlOptions.Async)
again = aligned(2)
views = a.BufferSetupUser(again, 2)
started(a)
assert lib.ZTSimEmitFrames(DEV, 1) == 0
info = a.WaitForFrame(10000)
print(frame_at(views[info.BufferNumber].ctypes.data) == info.FrameCount)
a.BufferCleanup()
a.Close()
"""


@pytest.mark.parametrize("end", ENDS)
@pytest.mark.parametrize("family", ["Orvik", "Pilar", "Hollis"])
def test_the_board_writes_no_more_into_memory_the_module_let_go(sim, family, end):
    before, call, status = ENDS[end]
    lines = run(sim, family, ENDED.format(before=before, end=call))
    emitted = lines[1]
    # Frames emitted after the end: none taken without an acquisition (EAGAIN), or into the new
    # buffers.
    assert emitted in ("ok", "0", "11"), emitted
    assert lines[:1] + lines[2:] == [status, "True", "True", "True", "True"]


# A refused set-up during an acquisition into the caller's array: the array stays held while the
# board's set-up names it, and goes as soon as it names it no more. A driver set-up the board
# refuses once the array's buffers went (their unmap let the array go) frees it at once.
REFUSED_DURING = """
a = opened()
arr = aligned(2)
alive = weakref.ref(arr)
a.BufferSetupUser(arr, 2)
started(a)
print(outcome(lambda: a.BufferSetup(100000)))
del arr
gc.collect()
print(alive() is None, a.isBufSetup)
a.Close()
"""


def test_a_refused_setup_after_the_arrays_buffers_went_lets_it_go(sim):
    lines = run(sim, "Orvik", REFUSED_DURING)
    assert re.fullmatch(r"RuntimeError: .+", lines[0]) and lines[1:] == ["True False"], lines


# A user set-up whose late step the board refuses (a register the board lacks, written after the
# driver took the memory): the driver's set-up names the new array, so it stays held until the
# close, whatever becomes of the caller's reference.
REFUSED_LATE = """
late = aligned(2)
address, kept = late.ctypes.data, weakref.ref(late)
a = opened()
print(outcome(lambda: a.BufferSetupUser(late, 2)))
del late
gc.collect()
print(kept() is not None, a.isBufSetup)
held = ctypes.c_uint32()
lib.ZTSimGetStatusField(DEV, 1, 192, ctypes.byref(held))
print(held.value == address & 0xFFFFFFFF)
a.Close()
gc.collect()
print(kept() is None)
"""

# CON35, written by the first generation's set-up after the driver took the memory, is a hole.
LATE_REFUSAL = (
    "defaults registers=2048 unit=4096 version=0x90921C84 setup=5 fps=100 numa=0 camera=1\n"
    'video0 zentrel board=0 switch=0 type=1 pci=0x4000 config=0x1000 fgbits=0x0 fg=0 master=1 '
    'bus="0000:01:00.0" name="PLR-PCE-CLB" holes=35\n')


@pytest.mark.board_set(LATE_REFUSAL)
def test_a_late_refusal_keeps_the_array_the_board_took(sim):
    lines = run(sim, "Pilar", REFUSED_LATE)
    assert re.fullmatch(r"RuntimeError: .+", lines[0]), lines
    assert lines[1:] == ["True False", "True", "True"]


# Refusals the board would give once the first buffers went are given before: each leaves the
# first set-up as it was, with its acquisition still delivering into it, and the next set-up works.
REFUSALS = {
    # The docstring's shape, on no unit: the board adds the offset into the first unit.
    "an array off a unit": "aligned(2, lead=16)",
    "one element short": "aligned(2, less=1)",
    # Enough by bits per pixel, not by the bytes the board stores (2 for 10 and 12 bits).
    "an array sized by bits": "aligned(2, less=2 * H * W - 2 * H * W * BITS // 16)",
    "a count of 0": "aligned(2)",
}
COUNT = {"a count of 0": 0}

KEPT = """
BITS = {bits}
a = opened()
first = {first}
views = a.BufferSetup(2) if first is None else a.BufferSetupUser(first, 2)
started(a)
print(outcome(lambda: a.BufferSetupUser({array}, {count})))
print(a.isBufSetup, a.GetAcqStatus().Start)
assert lib.ZTSimEmitFrames(DEV, 1) == 0
info = a.WaitForFrame(10000)
print(info.FrameCount, frame_at(views[info.BufferNumber].ctypes.data))
# The next set-up, right by the board's rule, takes the first one's place.
views = a.BufferSetupUser(aligned(2), 2)
started(a)
assert lib.ZTSimEmitFrames(DEV, 1) == 0
info = a.WaitForFrame(10000)
print(frame_at(views[info.BufferNumber].ctypes.data) == info.FrameCount)
a.BufferCleanup()
a.Close()
"""

BITS = {"Orvik": 8, "PilarDIF": 10, "Tessel": 12}


# At 8 bits a pixel bits and bytes give one size.
CASES = [(f, r) for f in BITS for r in REFUSALS if BITS[f] > 8 or r != "an array sized by bits"]


@pytest.mark.parametrize("first", ["driver", "user"])
@pytest.mark.parametrize("family, refusal", CASES, ids=[f"{f}, {r}" for f, r in CASES])
def test_refused_user_setup_keeps_the_first(sim, family, refusal, first):
    body = KEPT.format(bits=BITS[family], first="None" if first == "driver" else "aligned(2)",
                       array=REFUSALS[refusal], count=COUNT.get(refusal, 2))
    lines = run(sim, family, body)
    # A count of 0 is the board's refusal of no frames, its text given before the first goes.
    refused = "RuntimeError: " + err_str(EINVAL if refusal == "a count of 0" else kCIEinvalidArg)
    assert lines == [refused, "True True", "0 0", "True"]


# A user set-up of no frames on the first-generation Pilar and the CoaXPress Hollis: the board's
# refusal, with its text, given before the first set-up goes.
@pytest.mark.parametrize("first", ["driver", "user"])
@pytest.mark.parametrize("family", ["Pilar", "Hollis"])
def test_a_user_setup_of_no_frames_is_the_boards_refusal(sim, family, first):
    body = KEPT.format(bits=8, first="None" if first == "driver" else "aligned(2)",
                       array="aligned(2)", count=0)
    assert run(sim, family, body) == ["RuntimeError: " + err_str(EINVAL), "True True", "0 0",
                                      "True"]


# A window whose frame is no whole number of mapping units (128 by 100 bytes): the board puts
# each frame on a unit of its own, so an array of exactly the frames' bytes is short, refused
# before the first set-up goes, and one of a whole number of units a frame takes them, each frame
# where its view is.
WINDOW = """
def on_a_unit(items):
    block = np.zeros(items + UNIT, DTYPE)
    start = -block.ctypes.data % UNIT
    return block[start:start + items]


X, Y = 128, 100
SPACING = (X * Y + UNIT - 1) // UNIT * UNIT
a = opened()
views = a.BufferSetup(2)
started(a)
exact = on_a_unit(3 * X * Y)
print(outcome(lambda: a.BufferSetupUser(exact, 3, xsize=X, ysize=Y)))
print(a.isBufSetup, a.GetAcqStatus().Start)
assert lib.ZTSimEmitFrames(DEV, 1) == 0
info = a.WaitForFrame(10000)
print(info.FrameCount, frame_at(views[info.BufferNumber].ctypes.data))
whole = on_a_unit(3 * SPACING)
views = a.BufferSetupUser(whole, 3, xsize=X, ysize=Y)
print([v.ctypes.data - whole.ctypes.data for v in views] == [0, SPACING, 2 * SPACING],
      views[0].shape)
started(a)
assert lib.ZTSimEmitFrames(DEV, 2) == 0
for _ in range(2):
    info = a.WaitForFrame(10000)
    frame_id = ctypes.c_uint32(0)
    lib.ZTSimCheckFrame(views[info.BufferNumber].ctypes.data, X * Y, ctypes.byref(frame_id))
    print(info.FrameCount, frame_id.value)
a.Close()
"""


@pytest.mark.parametrize("family", ["Orvik", "Pilar", "Hollis"])
def test_a_window_of_part_units_needs_a_whole_unit_a_frame(sim, family):
    lines = run(sim, family, WINDOW)
    assert lines == ["RuntimeError: " + err_str(kCIEinvalidArg), "True True", "0 0",
                     "True (100, 128)", "0 0", "1 1"]


# User memory on a board opened without Exclusive, which the board refuses before anything else:
# refused before the driver buffers in use go, so their acquisition goes on.
NOT_EXCLUSIVE = """
a = opened(BA.BoardOpenOptions.Initialize)
views = a.BufferSetup(2)
started(a)
print(outcome(lambda: a.BufferSetupUser(aligned(2, lead=16), 2)))
print(a.isBufSetup, a.GetAcqStatus().Start)
assert lib.ZTSimEmitFrames(DEV, 1) == 0
info = a.WaitForFrame(10000)
print(info.FrameCount, frame_at(views[info.BufferNumber].ctypes.data))
a.Close()
"""


@pytest.mark.parametrize("family", ["Orvik", "Pilar"])
def test_user_memory_without_exclusive_keeps_the_first(sim, family):
    lines = run(sim, family, NOT_EXCLUSIVE)
    assert lines == ["RuntimeError: " + err_str(kCIEexclusiveFail), "True True", "0 0"]
