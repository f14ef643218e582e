# A second open of an object's board, in the process: another object, or a handle of the C
# interface. The DMA set-up is the board's, shared by every open. A clean-up or a set-up the
# board refuses leaves the object's whole set-up; memory the object let go is written by no
# start of another open; frames are handed out only from the buffers the driver wrote them into;
# refused user set-ups keep no array. In children, on the Orvik, a first-generation board and a
# CoaXPress board.
import os
import re

import pytest

from conftest import err_str
from test_user_memory import kCIEnoWrPermission, run

kCIEuserDMAerr = -29973
kCIEtimeoutErr = -29967
FAMILIES = ["Orvik", "Pilar", "Hollis"]

# The C interface's entries a child uses for a handle of its own.
HANDLE = """
lib.CiVFGopen.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.POINTER(ctypes.c_void_p)]
for name in ("CiVFGclose", "CiAqAbort"):
    getattr(lib, name).argtypes = [ctypes.c_void_p]
lib.CiAqStart.argtypes = [ctypes.c_void_p, ctypes.c_uint]
READ_WRITE, EXCLUSIVE = 1, 2


def handle(flags=READ_WRITE):
    h = ctypes.c_void_p()
    assert lib.CiVFGopen(DEV, flags, ctypes.byref(h)) == 0
    return h


def held(views):
    # The frame IDs the views hold: their memory is still there to read.
    return [frame_at(v.ctypes.data) for v in views]


def set_up_anew_after(emitted, buffers):
    # An object whose acquisition of `emitted` frames into four buffers was aborted, with
    # `buffers` set up anew: the driver still counts the frames of the buffers before.
    a = opened(BA.BoardOpenOptions.Initialize)
    a.BufferSetup(4)
    started(a)
    assert lib.ZTSimEmitFrames(DEV, emitted) == 0
    assert a.WaitForFrame(10000).FrameCount == 0
    a.AqControl(BA.AcqCommands.Abort, BA.AcqControlOptions.Async)
    views = a.BufferSetup(buffers)
    a.AqSetup(0)
    return a, views
"""

# Another open claims the board for its exclusive write: the clean-up and a new set-up of the
# object are refused with the board's text, and the object keeps its whole set-up (its views read
# their frames, its files are written) until the claim goes. Before, the board library freed the
# frame table under the refusal, and the views read memory that was gone.
REFUSED_CLEANUP = HANDLE + """
import os, tempfile
a = opened(BA.BoardOpenOptions.Initialize)
views = a.BufferSetup(3)
started(a)
assert lib.ZTSimEmitFrames(DEV, 2) == 0
assert a.WaitForFrame(10000).FrameCount == 0
a.AqControl(BA.AcqCommands.Abort, BA.AcqControlOptions.Async)
b = handle(EXCLUSIVE)
print(outcome(a.BufferCleanup))
print(a.isBufSetup, held(views))
print(outcome(lambda: a.BufferSetup(2)))
print(a.isBufSetup, held(views))
path = os.path.join(tempfile.mkdtemp(), "kept.tif")
print(outcome(lambda: a.WriteBuffer(path, 1)), os.path.getsize(path) > 0)
lib.CiVFGclose(b)
print(outcome(a.BufferCleanup), a.isBufSetup)
views = a.BufferSetup(3)
started(a)
assert lib.ZTSimEmitFrames(DEV, 1) == 0
info = a.WaitForFrame(10000)
print(info.FrameCount, frame_at(views[info.BufferNumber].ctypes.data))
a.Close()
"""


@pytest.mark.parametrize("family", FAMILIES)
def test_a_refused_cleanup_or_setup_keeps_the_whole_setup(sim, family):
    lines = run(sim, family, REFUSED_CLEANUP)
    refused = "RuntimeError: " + err_str(kCIEnoWrPermission)
    assert lines == [refused, "True [0, 1, -1]", refused, "True [0, 1, -1]", "ok True",
                     "ok False", "0 0"]


# The driver refuses the clean-up's note that the buffers go, with the acquisition into the
# caller's array going on (its abort refused too) or aborted: the board's set-up still names the
# array, so the object keeps it and its views, whatever becomes of the caller's reference, and the
# board's frames land in it. Once the driver takes the note the array goes.
REFUSED_USER_CLEANUP = """
arr = aligned(2)
address, kept = arr.ctypes.data, weakref.ref(arr)
a = opened()
a.BufferSetupUser(arr, 2)  # its views, which hold the array, go at once
started(a)
assert lib.ZTSimEmitFrames(DEV, 1) == 0
assert a.WaitForFrame(10000).FrameCount == 0
del arr
gc.collect()
for point in {refused}:
    assert lib.ZTSimInjectFault(DEV, point, 5, -1) == 0
print(outcome(a.BufferCleanup))
print(a.isBufSetup, kept() is not None, frame_at(address))
for point in {refused}:
    assert lib.ZTSimInjectFault(DEV, point, 5, 0) == 0
# A new acquisition of the set-up it kept: its frames land in the array.
if a.GetAcqStatus().Start:
    a.AqControl(BA.AcqCommands.Abort, BA.AcqControlOptions.Async)
started(a)
assert lib.ZTSimEmitFrames(DEV, 2) == 0
print([frame_at(address + i * FRAME) for i in range(2)])
print(outcome(a.BufferCleanup), a.isBufSetup, kept() is None)
a.Close()
"""
REFUSED_STEPS = {"abort and note": (b"ZT_STATE_TRANSITION", b"ZT_CLEAR_EVENTS"),
                 "note": (b"ZT_CLEAR_EVENTS",)}


@pytest.mark.parametrize("refused", REFUSED_STEPS)
@pytest.mark.parametrize("family", FAMILIES)
def test_a_refused_cleanup_keeps_the_array_the_board_names(sim, family, refused):
    lines = run(sim, family, REFUSED_USER_CLEANUP.format(refused=REFUSED_STEPS[refused]))
    assert re.fullmatch(r"RuntimeError: .+", lines[0]), lines
    assert lines[1:] == ["True True 0", "[0, 1]", "ok False True"]


# The object that set up the caller's memory lets it go (its Close, or its clean-up while it keeps
# the board's claim): the board's DMA set-up names it no more, so a start by another object, or by
# a handle of the C interface, is refused with the board's text, and the frames the board makes
# land nowhere in it. Before, the other open's start wrote its frames into the memory let go.
LET_GO = HANDLE + """
b = opened(BA.BoardOpenOptions.Initialize)
b.BufferSetup(2)
a = BA.clsCircularAcquisition()
reopen(a)
arr = aligned(2)
a.BufferSetupUser(arr, 2)
{end}
arr[:] = 0x5A
named = ctypes.c_uint32()
lib.ZTSimGetStatusField(DEV, 1, 192, ctypes.byref(named))
print(named.value)
h = handle()
print(lib.CiAqStart(h, 0))
lib.CiVFGclose(h)
print(outcome(lambda: started(b)))
lib.ZTSimEmitFrames(DEV, 2)
print(int(arr.min()) == int(arr.max()) == 0x5A)
if a.isBoardOpen:
    a.Close()
views = b.BufferSetup(2)
started(b)
assert lib.ZTSimEmitFrames(DEV, 1) == 0
info = b.WaitForFrame(10000)
print(info.FrameCount, frame_at(views[info.BufferNumber].ctypes.data))
print(int(arr.min()) == int(arr.max()) == 0x5A)
b.Close()
"""
# What the other object's start is refused with: the claim the first keeps refuses it before
# the board looks at the memory.
ENDS = {"Close": ("a.Close()", kCIEuserDMAerr),
        "BufferCleanup": ("a.BufferCleanup()", kCIEnoWrPermission)}


@pytest.mark.parametrize("end", ENDS)
@pytest.mark.parametrize("family", FAMILIES)
def test_a_start_by_another_open_never_writes_into_memory_let_go(sim, family, end):
    call, refusal = ENDS[end]
    lines = run(sim, family, LET_GO.format(end=call))
    assert lines == ["0", str(kCIEuserDMAerr), "RuntimeError: " + err_str(refusal), "True",
                     "0 0", "True"]


# Another object sets up buffers of its own and starts into them after the first set up anew: the
# first object's buffers are the board's no more, and its wait times out rather than name a frame
# they do not hold. The other object is handed its own frames.
OTHERS_SETUP = HANDLE + """
a, views = set_up_anew_after(2, 3)
b = BA.clsCircularAcquisition()
reopen(b, BA.BoardOpenOptions.Initialize)
theirs = b.BufferSetup(6)
started(b)
assert lib.ZTSimEmitFrames(DEV, 4) == 0  # more than the first object's buffers


def named(info):
    # The frame a wait names and the one its buffer holds.
    holds = frame_at(views[info.BufferNumber].ctypes.data)
    return f"frame {info.FrameCount}, buffer holds {holds}"


print(outcome(lambda: named(a.WaitForFrame(200))))
info = b.WaitForFrame(10000)
print(info.FrameCount, frame_at(theirs[info.BufferNumber].ctypes.data))
b.AqControl(BA.AcqCommands.Abort, BA.AcqControlOptions.Async)
b.Close()
a.Close()
"""


@pytest.mark.parametrize("family", FAMILIES)
def test_another_objects_setup_and_start_hand_the_first_no_frame(sim, family):
    lines = run(sim, family, OTHERS_SETUP)
    assert lines == ["RuntimeError: " + err_str(kCIEtimeoutErr), "0 0"]


# A handle of the C interface makes a whole acquisition of three frames into the object's buffers
# between two of its looks at the board, which is idle again when it looks: the frames are in its
# buffers, and its waits hand them out from frame 0, each in the buffer the wait names. Before,
# the object waited for a start of its own and handed out none.
OTHERS_START = HANDLE + """
a, views = set_up_anew_after(3, 4)
h = handle()
assert lib.CiAqStart(h, 3) == 0  # three frames, and the board is idle again
assert lib.ZTSimEmitFrames(DEV, 3) == 0
lib.CiVFGclose(h)
for _ in range(3):
    info = a.WaitForFrame(1000)
    print(info.FrameCount, info.BufferNumber, frame_at(views[info.BufferNumber].ctypes.data))
a.Close()
"""


@pytest.mark.parametrize("family", FAMILIES)
def test_another_handles_acquisition_delivers_into_the_objects_buffers(sim, family):
    assert run(sim, family, OTHERS_START) == ["0 0 0", "1 1 1", "2 2 2"]


# User set-ups the board refuses, a few hundred of them on fresh arrays: none is kept, as the
# board writes into none. The memory the process holds grows by far less than the arrays.
REFUSED_MANY = """
import resource
a = opened()
views = a.BufferSetupUser(aligned(2), 2)
rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
refusals, arrays = set(), []
for _ in range({count}):
    fresh = aligned(2)
    fresh.fill(1)  # its pages in the process's memory
    arrays.append(weakref.ref(fresh))
    refusals.add(outcome(lambda: a.BufferSetupUser(fresh, 2, {window})))
    del fresh
grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - rss
print(sorted(refusals))
print(grown * 1024 < {count} * 2 * FRAME // 8, sum(r() is not None for r in arrays), a.isBufSetup)
a.Close()
"""
COUNT = 300


@pytest.mark.parametrize("family", FAMILIES)
def test_refused_user_setups_keep_no_array(sim, family):
    # A window past the sensor: the board refuses it after the first buffers went. The memory
    # freed is given back at once, also under a sanitizer, whose quarantine would keep it.
    asan = os.environ.get("ASAN_OPTIONS")
    env = {"ASAN_OPTIONS": asan + ":quarantine_size_mb=0"} if asan else {}
    lines = run(sim, family, REFUSED_MANY.format(count=COUNT, window="xoffset=1 << 20"), **env)
    assert re.fullmatch(r"\['RuntimeError: .+'\]", lines[0]), lines
    assert lines[1] == "True 0 False", lines
