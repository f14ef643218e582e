# Frame buffers as numpy views: the view table by depth, no copy, buffers in the caller's array.
import ctypes
import gc
import mmap
import os
import weakref

import numpy as np
import pytest

from conftest import BA, err_str, run_python

ORVIK = 8
kCIEexclusiveFail = -29992


def sim_lib(sim):
    lib = sim.lib
    lib.ZTSimCheckFrame.argtypes = [ctypes.c_void_p, ctypes.c_uint64, ctypes.POINTER(ctypes.c_uint32)]
    lib.ZTSimSetFramePeriod.argtypes = [ctypes.c_uint, ctypes.c_uint64]
    return lib


def opened(camera_file="orvikCL.ztml", flags=BA.BoardOpenOptions.Initialize):
    a = BA.clsCircularAcquisition()
    a.Open(ORVIK, camera_file, flags)
    return a


# Camera file: numpy element type, shape, strides, bytes per pixel.
VIEWS = {
    "orvikCL.ztml": (np.uint8, (480, 640), (640, 1), 1),
    "bits12.ztml": (np.uint16, (480, 640), (1280, 2), 2),
    "bits24.ztml": (np.uint8, (480, 640, 3), (1920, 3, 1), 3),
    "bits36.ztml": (np.uint16, (480, 640, 3), (3840, 6, 2), 6),
    "bits32.ztml": (None, None, None, 4),
}


@pytest.mark.parametrize("camera_file", VIEWS)
def test_view_table_by_depth(sim, camera_file):
    dtype, shape, strides, B = VIEWS[camera_file]
    a = opened(camera_file)
    assert a.GetBoardInfo(BA.InquireParams.BytesPerPix) == B
    assert a.GetBoardInfo(BA.InquireParams.FrameWidth) == 640 * B
    views = a.BufferSetup(4)
    assert a.isBufSetup
    if dtype is None:
        assert views == []  # no view for this depth, the buffers exist all the same
    else:
        assert len(views) == 4
        for v in views:
            assert (v.dtype, v.shape, v.strides) == (dtype, shape, strides)
            assert v.base == "" and v.flags.writeable and not v.flags.owndata
    a.BufferCleanup()
    assert not a.isBufSetup
    a.Close()
    assert sim.open_descriptors() == 0


def segment_mapping(address):
    """The simulator's buffer segment mapping of this process that holds address: (start, end,
    file)."""
    with open("/proc/self/maps") as maps:
        for line in maps:
            fields = line.split()
            start, end = (int(x, 16) for x in fields[0].split("-"))
            if start <= address < end and len(fields) >= 6 and fields[5].startswith("/dev/shm/"):
                return start, end, fields[5]
    raise AssertionError(f"{address:#x} is in no shared segment")


def test_views_are_the_mapped_segment(sim):
    lib = sim_lib(sim)
    a = opened()
    views = a.BufferSetup(4)
    start, end, path = segment_mapping(views[0].ctypes.data)
    assert os.path.basename(path).startswith(sim.name.lstrip("/") + "-b8-")
    frame_size = (end - start) // 4
    assert frame_size >= views[0].nbytes
    assert [v.ctypes.data for v in views] == [start + i * frame_size for i in range(4)]

    # A frame the simulated board writes shows in the view, without a copy.
    assert lib.ZTSimSetFramePeriod(ORVIK, 0) == 0
    a.AqSetup(0)
    a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
    assert lib.ZTSimEmitFrames(ORVIK, 1) == 0
    info = a.WaitForFrame(1000)
    frame_id = ctypes.c_uint32(99)
    assert lib.ZTSimCheckFrame(views[info.BufferNumber].ctypes.data, views[0].nbytes,
                               ctypes.byref(frame_id)) == 0
    assert frame_id.value == info.FrameCount == 0

    # A write through a view lands in the segment itself: a mapping of our own sees it.
    views[3][10, 20] = 0xA5
    fd = os.open(path, os.O_RDONLY)
    try:
        with mmap.mmap(fd, 4 * frame_size, prot=mmap.PROT_READ) as own:
            assert own[3 * frame_size + 10 * 640 + 20] == 0xA5
    finally:
        os.close(fd)
    a.AqControl(BA.AcqCommands.Stop, BA.AcqControlOptions.Wait)
    a.AqCleanup()
    a.BufferCleanup()
    a.Close()


def test_buffer_setup_edges(sim):
    a = BA.clsCircularAcquisition()
    with pytest.raises(RuntimeError, match=r"^Board not open\.$"):
        a.BufferSetup(4)
    assert not a.isBufSetup
    a.Open(ORVIK, "orvikCL.ztml")
    assert a.BufferSetup(0) == [] and a.isBufSetup
    a.BufferCleanup()
    with pytest.raises(RuntimeError, match=r"^Buffers not setup\.$"):
        a.BufferCleanup()
    first = a.BufferSetup(2)
    a.BufferCleanup()
    again = a.BufferSetup(2)
    assert len(again) == 2 and again[0] is not first[0]
    a.BufferCleanup()
    a.Close()




def aligned(shape, dtype):
    """A C-contiguous writable array that starts on a page, as the board wants the memory of a
    user set-up that is exactly the frames' size."""
    size = int(np.prod(shape)) * np.dtype(dtype).itemsize
    block = np.zeros(size + 4096, np.uint8)
    lead = -block.ctypes.data % 4096
    return block[lead:lead + size].view(dtype).reshape(shape)


class DMASetup(ctypes.Structure):
    _fields_ = [("record", ctypes.c_uint32 * 9), ("kind", ctypes.c_uint32),
                ("memory", ctypes.c_uint64), ("size", ctypes.c_uint64),
                ("entries", ctypes.c_uint32), ("pad", ctypes.c_uint32)]


def test_user_buffers_tell_the_board_the_array(sim):
    a = opened("bits12.ztml", BA.BoardOpenOptions.Exclusive)
    arr = aligned((2, 480, 640), np.uint16)
    views = a.BufferSetupUser(arr, 2)
    assert a.isBufSetup
    setup = DMASetup()
    assert sim.lib.ZTSimDMASetupPeek(ORVIK, ctypes.byref(setup), None, None, 0) == 0
    assert (setup.kind, setup.memory, setup.size) == (2, arr.ctypes.data, 1228800)
    assert [(v.dtype, v.shape, v.strides) for v in views] == [(np.uint16, (480, 640), (1280, 2))] * 2
    a.BufferCleanup()
    a.Close()


def test_user_buffers_need_an_exclusive_open(sim):
    a = opened("bits12.ztml")
    with pytest.raises(RuntimeError) as refused:
        a.BufferSetupUser(np.zeros((2, 480, 640), np.uint16), 2)
    assert str(refused.value) == err_str(kCIEexclusiveFail)
    assert not a.isBufSetup
    a.Close()


def read_only(shape, dtype):
    arr = np.zeros(shape, dtype)
    arr.flags.writeable = False
    return arr


# Inputs that would need a converted copy, which the board would write into after it is freed.
REFUSED = {
    "not contiguous": lambda: np.zeros((2, 480, 1280), np.uint16)[:, :, ::2],
    "Fortran order": lambda: np.asfortranarray(np.zeros((2, 480, 640), np.uint16)),
    "read-only": lambda: read_only((2, 480, 640), np.uint16),
    "float": lambda: np.zeros((2, 480, 640), np.float32),
    "int16": lambda: np.zeros((2, 480, 640), np.int16),
    "list": lambda: [0] * (2 * 480 * 640),
}


@pytest.mark.parametrize("make", REFUSED.values(), ids=REFUSED.keys())
def test_user_buffers_refuse_what_needs_a_copy(sim, make):
    a = opened("bits12.ztml", BA.BoardOpenOptions.Exclusive)
    with pytest.raises(TypeError):
        a.BufferSetupUser(make(), 2)
    assert not a.isBufSetup
    a.Close()


@pytest.mark.parametrize("camera_file", ["orvikCL.ztml", "bits24.ztml", "bits32.ztml"])
def test_uint16_user_buffers_refuse_depths_their_view_overruns(sim, camera_file):
    a = opened(camera_file, BA.BoardOpenOptions.Exclusive)
    with pytest.raises(ValueError):
        a.BufferSetupUser(np.zeros(4 * 480 * 640 * 2, np.uint16), 2)
    assert not a.isBufSetup
    a.Close()


def test_user_array_lives_while_the_board_may_write_into_it(sim):
    a = opened("orvikCL.ztml", BA.BoardOpenOptions.Exclusive)
    arr = aligned((2, 480, 640), np.uint8)
    alive = weakref.ref(arr)
    views = a.BufferSetupUser(arr, 2)
    del arr, views
    gc.collect()
    assert alive() is not None
    a.BufferCleanup()
    gc.collect()
    assert alive() is None

    # Close lets it go as well.
    arr = aligned((2, 480, 640), np.uint8)
    alive = weakref.ref(arr)
    a.BufferSetupUser(arr, 2)
    del arr
    a.Close()
    gc.collect()
    assert alive() is None


# A set-up smaller than the camera file's frame: views shaped by the camera file would reach far
# past each buffer into the next one (and past the last one, out of the mapping).
@pytest.mark.parametrize("camera_file, roi, shape, strides", [
    ("orvikCL.ztml", (0, 0, 320, 240), (240, 320), (320, 1)),
    ("bits12.ztml", (16, 8, 320, 240), (240, 320), (640, 2)),
])
def test_views_of_a_smaller_region_stay_in_their_buffer(sim, camera_file, roi, shape, strides):
    a = opened(camera_file)
    views = a.BufferSetup(2, *roi)
    assert [(v.shape, v.strides) for v in views] == [(shape, strides)] * 2
    start, end, _ = segment_mapping(views[0].ctypes.data)
    frame_size = (end - start) // 2
    for i, v in enumerate(views):
        first, last = v.ctypes.data, v.ctypes.data + (v.shape[0] - 1) * v.strides[0] + v.shape[1] * v.strides[1]
        assert start + i * frame_size <= first and last <= start + (i + 1) * frame_size
    a.BufferCleanup()
    a.Close()


# A second set-up without BufferCleanup: the module lets the old buffers go (the board refuses a
# new set-up while they are mapped), and their views read zeros.
SETUPS = {
    "driver": lambda a, n: a.BufferSetup(n),
    "user": lambda a, n: a.BufferSetupUser(aligned((n, 480, 640), np.uint8), n),
}


@pytest.mark.parametrize("first", SETUPS, ids=lambda k: f"{k} first")
@pytest.mark.parametrize("second", SETUPS, ids=lambda k: f"{k} second")
def test_second_setup_lets_the_first_go(sim, first, second):
    a = opened("orvikCL.ztml", BA.BoardOpenOptions.Exclusive)
    old = SETUPS[first](a, 2)
    for v in old:
        v[:] = 0xA5
    new = SETUPS[second](a, 3)
    assert a.isBufSetup and len(new) == 3
    if first == "driver":
        assert [int(v.sum()) for v in old] == [0, 0]
    setup = DMASetup()
    assert sim.lib.ZTSimDMASetupPeek(ORVIK, ctypes.byref(setup), None, None, 0) == 0
    assert setup.kind == (2 if second == "user" else 1)
    a.BufferCleanup()
    a.Close()
    assert sim.open_descriptors() == 0


def test_second_user_setup_lets_the_first_array_go(sim):
    a = opened("orvikCL.ztml", BA.BoardOpenOptions.Exclusive)
    arr = aligned((2, 480, 640), np.uint8)
    alive = weakref.ref(arr)
    a.BufferSetupUser(arr, 2)
    del arr
    again = aligned((2, 480, 640), np.uint8)
    a.BufferSetupUser(again, 2)
    gc.collect()
    assert alive() is None
    setup = DMASetup()
    assert sim.lib.ZTSimDMASetupPeek(ORVIK, ctypes.byref(setup), None, None, 0) == 0
    assert setup.memory == again.ctypes.data
    a.BufferCleanup()
    a.Close()


# Views used after their buffers went, in a child: a fault would end the interpreter. Every view
# is filled first, so zeros afterwards are the replacement pages, not the frames.
STALE = """
import gc, ZTModule
import numpy as np
BA = ZTModule.BufferAcquisition


def mapping(address):
    with open("/proc/self/maps") as maps:
        for line in maps:
            start, end = (int(x, 16) for x in line.split()[0].split("-"))
            if start <= address < end:
                return start, end


def aligned(count):
    block = np.zeros(count * 480 * 640 + 4096, np.uint8)
    lead = -block.ctypes.data % 4096
    return block[lead:lead + count * 480 * 640].reshape(count, 480, 640)


a = BA.clsCircularAcquisition()
a.Open(8, "orvikCL.ztml", BA.BoardOpenOptions.Exclusive)
views = {setup}
for v in views:
    v[:] = 0xA5
part = views[1][100:200, 50:]  # a view of a view holds the range as well
{end}
print(sum(int(v.sum()) for v in views), int(part.sum()))
views[0][0, 0] = 7  # a write lands in the replacement pages
print(int(views[0][0, 0]))
where = mapping(part.ctypes.data)
del views, part, v
gc.collect()
print(mapping(where[0]) != where)  # the range goes with the last view
"""

STALE_CASES = {
    "BufferCleanup": ("a.BufferSetup(2)", "a.BufferCleanup()"),
    "Close": ("a.BufferSetup(2)", "a.Close()"),
    "next set-up": ("a.BufferSetup(2)", "a.BufferSetup(3)"),
    "user buffers, BufferCleanup": ("a.BufferSetupUser(aligned(2), 2)",
                                    "a.BufferCleanup()"),
}


@pytest.mark.parametrize("setup, end", STALE_CASES.values(), ids=STALE_CASES.keys())
def test_stale_views_read_zeros(sim, setup, end):
    r = run_python(STALE.format(setup=setup, end=end), env=sim.env())
    assert r.returncode == 0, r.stderr.decode()
    lines = r.stdout.decode().split()
    if "User" in setup:
        # Views of the caller's array: they keep showing it.
        assert lines[:3] == [str(2 * 480 * 640 * 0xA5), str(100 * 590 * 0xA5), "7"]
        return
    assert lines == ["0", "0", "7", "True"]


def test_a_second_open_cannot_set_up_or_write_the_exclusive_holders_buffers(sim):
    lib = sim_lib(sim)
    a = opened("orvikCL.ztml", BA.BoardOpenOptions.Exclusive)
    views = a.BufferSetup(4)
    before = [bytes(v) for v in views]
    b = BA.clsCircularAcquisition()
    with pytest.raises(RuntimeError):
        b.Open(ORVIK, "orvikCL.ztml", BA.BoardOpenOptions.Initialize)
    with pytest.raises(RuntimeError):
        b.BufferSetup(4)
    assert not b.isBufSetup
    b.Close()
    assert [bytes(v) for v in views] == before
    a.BufferCleanup()
    a.Close()
