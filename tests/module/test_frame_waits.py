# Acquisition control and the frame waits: commands by state, wait results by injection in both
# error modes, sequences, and waits that let other threads and Ctrl-C through.
import ctypes
import os
import re
import signal
import subprocess
import sys
import threading
import time

import pytest

from conftest import BA, MODULE_DIR, err_str

ORVIK = 8
START, STOP, ABORT, PAUSE, RESUME = (BA.AcqCommands.Start, BA.AcqCommands.Stop, BA.AcqCommands.Abort,
                                     BA.AcqCommands.Pause, BA.AcqCommands.Resume)
WAIT, ASYNC = BA.AcqControlOptions.Wait, BA.AcqControlOptions.Async
kCIEtimeoutErr, kCIEaqAbortedErr, kCIEdmaOverrunErr = -29967, -29966, -29976
kCIEdataHWerr, kCIEdataOVSTEPerr = -29960, -29959
kCIEdmaErr = -29974


def controls(sim):
    lib = sim.lib
    lib.ZTSimSetFramePeriod.argtypes = [ctypes.c_uint, ctypes.c_uint64]
    lib.ZTSimAdvanceTime.argtypes = [ctypes.c_uint64]
    tod = lib._Z8CiGetTODv  # the library's clock, exported with C++ linkage
    tod.restype = ctypes.c_double
    return lib, tod


def acquisition(sim, make=BA.clsCircularAcquisition, buffers=8, stage="started"):
    """An acquisition object on the Orvik at frame period 0 (frames come only when emitted), set
    up to `stage`."""
    a = make()
    if stage == "new":
        return a
    a.Open(ORVIK, "orvikCL.ztml")
    assert sim.lib.ZTSimSetFramePeriod(ORVIK, 0) == 0
    if stage == "open":
        return a
    a.BufferSetup(buffers)
    if stage == "buffers":
        return a
    a.AqSetup(0)
    if stage == "set up":
        return a
    a.AqControl(START, WAIT)
    return a


def emit(sim, count):
    assert sim.lib.ZTSimEmitFrames(ORVIK, count) == 0


# Stage, commands issued before, the command, its expected failure (None: accepted).
CONTROL = [
    ("new", [], START, "Board not open."),
    ("open", [], START, "Buffers not setup."),
    ("open", [], PAUSE, "Buffers not setup."),
    ("buffers", [], START, "Acquisition not setup."),
    ("buffers", [], PAUSE, "Acquisition not setup."),
    ("set up", [], PAUSE, "Acquisition Pause/Resume not supported on Linux"),
    ("set up", [], RESUME, "Acquisition Pause/Resume not supported on Linux"),
    ("set up", [], STOP, "Invalid command sequence issued."),  # idle shows Stop
    ("set up", [], START, None),
    ("set up", [START], START, "Invalid command sequence issued."),
    ("set up", [START], STOP, None),
    ("set up", [START, STOP], STOP, "Invalid command sequence issued."),
    ("set up", [START, STOP], START, None),
    ("set up", [START], ABORT, None),
    ("set up", [], ABORT, None),
]


@pytest.mark.parametrize("options", [WAIT, ASYNC], ids=["Wait", "Async"])
@pytest.mark.parametrize("stage, before, command, failure", CONTROL)
def test_control_command_by_state(sim, stage, before, command, failure, options):
    a = acquisition(sim, stage=stage)
    for c in before:
        a.AqControl(c, WAIT)
    if failure is None:
        a.AqControl(command, options)
        status = a.GetAcqStatus()
        if options == WAIT and command == START:
            assert status.Start
        if options == WAIT and command == STOP:
            assert status.Stop
    else:
        with pytest.raises(RuntimeError) as refused:
            a.AqControl(command, options)
        assert str(refused.value) == failure
    if a.isBoardOpen:
        a.Close()


def test_setup_and_cleanup_flags(sim):
    a = acquisition(sim, stage="buffers")
    with pytest.raises(RuntimeError, match=r"^Acquisition not setup\.$"):
        a.AqCleanup()
    a.AqSetup(BA.AbortMissedFrame | BA.HighResTimer)
    assert a.isAqSetup and not a.GetAcqStatus().Cleanup
    a.AqCleanup()
    assert not a.isAqSetup and a.GetAcqStatus().Cleanup
    a.Close()


def test_frames_come_in_order_with_their_records(sim):
    a = acquisition(sim, buffers=8)
    emit(sim, 6)
    infos = []
    for _ in range(3):
        infos.append(a.WaitForFrame(1000))
    assert [(i.FrameCount, i.BufferNumber, i.NumLinesAcquired, i.NumItemsOnQueue) for i in infos] == [
        (0, 0, 480, 0), (1, 1, 480, 0), (2, 2, 480, 0)]
    assert a.GetCaptureStatus() == [6, 3]
    a.Close()
    assert a.GetCaptureStatus() == [0, 0]
    empty = BA.BufferInfo()
    assert (empty.FrameCount, empty.BufferNumber, empty.NumItemsOnQueue) == (0, 4294967295, 0)


def test_wait_and_records_take_every_call_as_their_bindings(sim):
    """The common call goes a short way (an int, the object, nothing else); every other form is
    answered by the binding as ever."""
    incompatible = re.escape("WaitForFrame(): incompatible function arguments")
    assert BA.clsCircularAcquisition.WaitForFrame.__doc__.startswith(
        "WaitForFrame(self: ZTModule.BufferAcquisition.clsCircularAcquisition, timeout: int) -> "
        "ZTModule.BufferAcquisition.BufferInfo\n")

    class Sub(BA.clsSeqAcquisition):
        pass

    a = acquisition(sim, make=Sub, buffers=8)
    emit(sim, 4)
    first = a.WaitForFrame(1000)
    assert a.WaitForFrame(timeout=1000).FrameCount == 1
    assert BA.clsCircularAcquisition.WaitForFrame(a, True).FrameCount == 2
    for wrong in (1000.0, 2**31, -2**31 - 1, "1000", None):
        with pytest.raises(TypeError, match=incompatible):
            a.WaitForFrame(wrong)
    with pytest.raises(TypeError, match=incompatible):
        a.WaitForFrame()
    with pytest.raises(TypeError, match=incompatible):
        BA.clsCircularAcquisition.WaitForFrame(BA.BufferInfo(), 1000)
    last = a.WaitForFrame(1000)
    assert (first.FrameCount, last.FrameCount, first is not last) == (0, 3, True)
    a.Close()

    class Record(BA.BufferInfo):
        pass

    assert (Record().BufferNumber, Record().TimeStamp) == (4294967295, 0)
    getter = BA.BufferInfo.FrameCount.fget
    assert getter(first) == 0
    for args in ((), (a,), (first, first)):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            getter(*args)
    with pytest.raises(AttributeError):
        first.FrameCount = 1


def test_sequence_object_takes_frames_in_order(sim):
    a = acquisition(sim, make=BA.clsSeqAcquisition, buffers=4)
    emit(sim, 3)
    assert [a.WaitForFrame(1000).FrameCount for _ in range(3)] == [0, 1, 2]
    a.Close()


def test_wait_times_out_after_the_full_timeout(sim):
    lib, tod = controls(sim)
    a = acquisition(sim)
    assert lib.ZTSimUseVirtualTime(1) == 0
    try:
        begin = tod()
        with pytest.raises(RuntimeError) as timed_out:
            a.WaitForFrame(1000)
        waited = tod() - begin
    finally:
        lib.ZTSimUseVirtualTime(0)
    assert str(timed_out.value) == err_str(kCIEtimeoutErr)
    assert 1.0 <= waited < 1.1
    a.Close()


# Injection before the wait, error mode, expected text (None: a frame is returned).
def inject_overrun(sim):
    emit(sim, 9)  # one more than the buffers: the oldest undelivered one is overwritten


def inject_hardware(sim):
    assert sim.lib.ZTSimInjectHardwareError(ORVIK, 1) == 0
    emit(sim, 1)


def inject_overstep(sim):
    assert sim.lib.ZTSimInjectOverstep(ORVIK, 1) == 0
    emit(sim, 1)


def inject_dma_error(sim):
    emit(sim, 1)
    assert sim.lib.ZTSimInjectDMAError(ORVIK) == 0  # the acquisition ends in its error state


def inject_abort_after_frames(sim, a):
    emit(sim, 2)
    a.AqControl(ABORT, ASYNC)


WAIT_CODES = [
    ("overrun", inject_overrun, BA.ErrorMode.ErStop, err_str(kCIEdmaOverrunErr)),
    ("overrun", inject_overrun, BA.ErrorMode.ErIgnore, None),
    ("hardware error", inject_hardware, BA.ErrorMode.ErStop, err_str(kCIEdataHWerr)),
    ("hardware error", inject_hardware, BA.ErrorMode.ErIgnore, None),
    ("overstep", inject_overstep, BA.ErrorMode.ErStop, err_str(kCIEdataOVSTEPerr)),
    ("overstep", inject_overstep, BA.ErrorMode.ErIgnore, None),
    # Not one the error modes clear: it ends the wait in both.
    ("DMA error", inject_dma_error, BA.ErrorMode.ErStop, err_str(kCIEdmaErr)),
    ("DMA error", inject_dma_error, BA.ErrorMode.ErIgnore, err_str(kCIEdmaErr)),
]


@pytest.mark.parametrize("name, inject, mode, failure", WAIT_CODES,
                         ids=[f"{r[0]}-{r[2].name}" for r in WAIT_CODES])
def test_wait_result_by_injection(sim, name, inject, mode, failure):
    a = acquisition(sim, make=lambda: BA.clsCircularAcquisition(mode))
    inject(sim)
    if failure is None:
        info = a.WaitForFrame(1000)
        # ErIgnore clears the condition and hands out the newest frame.
        assert info.FrameCount == a.GetCaptureStatus()[0] - 1
        emit(sim, 1)
        assert a.WaitForFrame(1000).FrameCount == info.FrameCount + 1
    else:
        with pytest.raises(RuntimeError) as failed:
            a.WaitForFrame(1000)
        assert str(failed.value) == failure
    a.Close()


@pytest.mark.parametrize("mode", [BA.ErrorMode.ErStop, BA.ErrorMode.ErIgnore], ids=["ErStop", "ErIgnore"])
def test_abort(sim, mode):
    a = acquisition(sim, make=lambda: BA.clsCircularAcquisition(mode))
    inject_abort_after_frames(sim, a)
    with pytest.raises(RuntimeError, match=r"^Acqistion aborted\.$"):
        a.WaitForFrame(1000)
    a.Close()
    # Aborted with nothing captured: the frame wait itself reports it.
    a = acquisition(sim, make=lambda: BA.clsCircularAcquisition(mode))
    a.AqControl(ABORT, ASYNC)
    with pytest.raises(RuntimeError) as failed:
        a.WaitForFrame(1000)
    assert str(failed.value) == err_str(kCIEaqAbortedErr)
    a.Close()


def test_ignore_mode_never_returns_a_frame_twice(sim):
    # Without the memory of the last frame handed out, the newest frame comes back on every
    # call and a wait loop spins on it.
    a = acquisition(sim, make=lambda: BA.clsCircularAcquisition(BA.ErrorMode.ErIgnore))
    taken = []
    for burst in (20, 1, 0, 3, 30, 1):
        emit(sim, burst) if burst else None
        try:
            taken.append(a.WaitForFrame(200).FrameCount)
        except RuntimeError as e:
            assert str(e) == err_str(kCIEtimeoutErr) and burst == 0
    assert taken == [19, 20, 23, 53, 54]
    # Start forgets the last frame: the count begins anew.
    a.AqControl(STOP, WAIT)
    a.AqControl(START, WAIT)
    emit(sim, 1)
    assert a.WaitForFrame(1000).FrameCount == 0
    a.Close()


def emit_later(sim, count, delay):
    def run():
        time.sleep(delay)
        for _ in range(count):
            assert sim.lib.ZTSimEmitFrames(ORVIK, 1) == 0
            time.sleep(0.01)
    t = threading.Thread(target=run)
    t.start()
    return t


# Frames emitted before the wait, during it, and some before and the rest after it began.
@pytest.mark.parametrize("before, during", [(10, 0), (0, 10), (4, 6)])
def test_sequence_done_after_the_tenth_frame(sim, before, during):
    a = acquisition(sim, make=BA.clsSeqAcquisition, buffers=10)
    emit(sim, before) if before else None
    feeder = emit_later(sim, during, 0.05) if during else None
    a.WaitSequenceDone(2000)
    if feeder:
        feeder.join()
    assert a.GetCaptureStatus() == [10, 0]
    # The sequence has ended by itself: nothing more is captured.
    assert sim.lib.ZTSimEmitFrames(ORVIK, 1) != 0
    a.Close()


def test_sequence_wait_times_out_on_a_short_sequence(sim):
    a = acquisition(sim, make=BA.clsSeqAcquisition, buffers=10)
    emit(sim, 9)
    with pytest.raises(RuntimeError) as timed_out:
        a.WaitSequenceDone(100)
    assert str(timed_out.value) == err_str(kCIEtimeoutErr)
    a.Close()


def test_other_threads_run_during_a_wait(sim):
    # Frames come only when emitted, and here only another thread emits one while the main one
    # waits: a wait that kept that thread from running would time out.
    a = acquisition(sim)
    waiting = threading.Event()
    ticks = 0

    def emit_later():
        nonlocal ticks
        waiting.wait(30)
        while ticks < 100:  # well inside the wait by then
            ticks += 1
            time.sleep(0.001)
        emit(sim, 1)

    t = threading.Thread(target=emit_later)
    t.start()
    try:
        waiting.set()
        info = a.WaitForFrame(30000)
    finally:
        t.join(60)
    assert ticks == 100
    assert info.FrameCount == 0
    a.Close()


CHILD = """
import sys, ctypes, time
sys.path.insert(0, {module_dir!r})
import ZTModule
BA = ZTModule.BufferAcquisition
lib = ctypes.CDLL(ZTModule.__file__)
lib.ZTSimSetFramePeriod.argtypes = [ctypes.c_uint, ctypes.c_uint64]
a = {make}
a.Open(8, "orvikCL.ztml")
lib.ZTSimSetFramePeriod(8, 0)
a.BufferSetup(4)
a.AqSetup(0)
a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
try:
    print("waiting", flush=True)
    {call}
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
    a.Close()
    sys.exit(3)
"""

# Ctrl-C ends a wait within a slice of it; a wait that let it pass would run to its end. The
# frame waits would last WAIT_S, the stop's wait runs in frozen virtual time and never ends
# alone, so a limit of LIMIT_S, far beyond what load adds, still catches one that does not end.
WAIT_S, LIMIT_S = 30, 5
BLOCKING = {
    "WaitForFrame": ("BA.clsCircularAcquisition()", f"a.WaitForFrame({WAIT_S * 1000})"),
    "WaitSequenceDone": ("BA.clsSeqAcquisition()", f"a.WaitSequenceDone({WAIT_S * 1000})"),
}

# A first-generation stop ends with the frame in progress: with no frame coming, the stop's wait
# runs for the acquisition time-out (1 s on the Pilar), here of a clock that does not move.
STOP_CHILD = """
import sys, ctypes, time
sys.path.insert(0, {module_dir!r})
import ZTModule
BA = ZTModule.BufferAcquisition
lib = ctypes.CDLL(ZTModule.__file__)
lib.ZTSimSetFramePeriod.argtypes = [ctypes.c_uint, ctypes.c_uint64]
a = BA.clsCircularAcquisition()
a.Open(0)
a.BufferSetup(4)
a.AqSetup(0)
a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
a.WaitForFrame(2000)
lib.ZTSimSetFramePeriod(0, 0)
lib.ZTSimUseVirtualTime(1)
try:
    print("waiting", flush=True)
    a.AqControl(BA.AcqCommands.Stop, BA.AcqControlOptions.Wait)
    print("stop wait ended", flush=True)
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
    a.Close()
    sys.exit(3)
"""


SAMPLES = os.path.join(os.path.dirname(MODULE_DIR), "samples", "gen1")
CHILDREN = {name: (CHILD.format(module_dir=MODULE_DIR, make=make, call=call), {})
            for name, (make, call) in BLOCKING.items()}
CHILDREN["AqControl Stop"] = (STOP_CHILD.format(module_dir=MODULE_DIR),
                              {"ZENTREL_INSTALL_DIRS": SAMPLES})


@pytest.mark.parametrize("code, extra", CHILDREN.values(), ids=CHILDREN.keys())
def test_ctrl_c_ends_a_wait(sim, code, extra):
    # The Pilar's sample configuration is that of switch 0.
    assert sim.lib.ZTSimSetStatusField(0, 1, 4, 0) == 0
    child = subprocess.Popen([sys.executable, "-c", code], env=sim.env(**extra),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        assert child.stdout.readline() == b"waiting\n"
        time.sleep(0.3)  # well inside the wait
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        child.wait(timeout=WAIT_S + 10)
    finally:
        child.kill()
    out = child.stdout.read().split()
    assert child.returncode == 3, child.stderr.read()
    assert out[0] == b"interrupted" and float(out[1]) - sent < LIMIT_S, out
