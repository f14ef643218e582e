# A wait after a new buffer set-up: the frame counts of the acquisition before it name frames of
# buffers that are gone, so no frame is delivered from the new buffers before a start, and after
# one each frame is in the buffer the wait names. In children, on a first-generation board, the
# Orvik and a CoaXPress board, in both error modes.
import ctypes
import os

import pytest

from conftest import err_str, lib, run_python
import cxp_sim  # noqa: F401  (the CoaXPress controls' argument types)

TESSEL, HOLLIS, ORVIK = 2, 6, 8
kCIEtimeoutErr = -29967
SAMPLES = os.path.join(os.path.dirname(os.environ.get("ZT_MODULE_DIR", "")), "samples")

CHILD = """
import ctypes, ZTModule
BA = ZTModule.BufferAcquisition
lib = ctypes.CDLL(ZTModule.__file__)
lib.ZTSimSetFramePeriod.argtypes = [ctypes.c_uint, ctypes.c_uint64]
lib.ZTSimCheckFrame.argtypes = [ctypes.c_void_p, ctypes.c_uint64, ctypes.POINTER(ctypes.c_uint32)]
START, STOP, ABORT = BA.AcqCommands.Start, BA.AcqCommands.Stop, BA.AcqCommands.Abort
WAIT, ASYNC = BA.AcqControlOptions.Wait, BA.AcqControlOptions.Async
node, opening = {node}, {opening}


def frame(a, views, timeout):
    # What the wait gives: its exception, or whether the buffer it names holds its frame.
    try:
        info = a.WaitForFrame(timeout)
    except RuntimeError as e:
        return "raises " + str(e)
    frame_id = ctypes.c_uint32(0xFFFFFFFF)
    view = views[info.BufferNumber]
    if (lib.ZTSimCheckFrame(view.ctypes.data, view.nbytes, ctypes.byref(frame_id)) == 0
            and frame_id.value == info.FrameCount):
        return "holds its frame"
    return f"frame {{info.FrameCount}} not in buffer {{info.BufferNumber}}"


ORDERS = {{
    "a set-up while acquiring": lambda a: None,
    "a clean-up and a set-up": lambda a: a.BufferCleanup(),
    "a stop and a set-up": lambda a: a.AqControl(STOP, ASYNC),
    "an abort and a set-up": lambda a: a.AqControl(ABORT, ASYNC),
}}
for mode in ("ErStop", "ErIgnore"):
    a = BA.clsCircularAcquisition(getattr(BA.ErrorMode, mode))
    a.Open(*opening)
    # Frames come only when emitted: none is overwritten however slow this process runs.
    assert lib.ZTSimSetFramePeriod(node, 0) == 0
    for order, step in ORDERS.items():
        views = a.BufferSetup(4)
        a.AqSetup(0)
        a.AqControl(START, WAIT)
        assert lib.ZTSimEmitFrames(node, 2) == 0
        first = frame(a, views, 5000)
        assert first == "holds its frame", (mode, order, first)
        # A frame not handed out yet, newer than the last one that was.
        assert lib.ZTSimEmitFrames(node, 1) == 0
        step(a)
        views = a.BufferSetup(3)
        print(mode, order, "|", frame(a, views, 300), flush=True)
        # A start into the new buffers delivers their frames.
        a.AqSetup(0)
        a.AqControl(START, WAIT)
        assert lib.ZTSimEmitFrames(node, 2) == 0
        print(mode, order, "| started |", frame(a, views, 5000), flush=True)
        a.AqControl(ABORT, ASYNC)
        a.AqCleanup()
        a.BufferCleanup()
    a.Close()
print("done")
"""

ORDERS = ["a set-up while acquiring", "a clean-up and a set-up", "a stop and a set-up",
          "an abort and a set-up"]


@pytest.fixture
def tessel(sim, monkeypatch):
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS", os.path.join(SAMPLES, "gen1"))
    # The sample configuration files are those of switch 0.
    assert lib.ZTSimSetStatusField(TESSEL, 1, 4, 0) == 0
    return TESSEL, (TESSEL,)


@pytest.fixture
def orvik(sim):
    return ORVIK, (ORVIK, "orvikCL.ztml")


@pytest.fixture
def hollis(sim, monkeypatch):
    # The built-in camera on host link 0, and the sample files that fit it.
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS", os.path.join(SAMPLES, "cxp"))
    assert lib.ZTSimCXPAttachCamera(HOLLIS, None, (ctypes.c_int * 4)(0, 1, -1, -1)) == 0
    return HOLLIS, (HOLLIS,)


@pytest.mark.parametrize("board", ["tessel", "orvik", "hollis"])
def test_no_frame_of_an_earlier_acquisition_after_a_new_setup(sim, request, board):
    node, opening = request.getfixturevalue(board)
    r = run_python(CHILD.format(node=node, opening=opening), env=sim.env(), timeout=120)
    out = r.stdout.decode().splitlines()
    assert r.returncode == 0 and out[-1:] == ["done"], r.stderr.decode()[-3000:]
    seen = dict(line.rsplit(" | ", 1) for line in out[:-1])
    expected = {}
    for mode in ("ErStop", "ErIgnore"):
        for order in ORDERS:
            # Nothing was started into the new buffers: the wait runs out.
            expected[f"{mode} {order}"] = "raises " + err_str(kCIEtimeoutErr)
            expected[f"{mode} {order} | started"] = "holds its frame"
    assert seen == expected
