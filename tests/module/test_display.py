# The Display submodule: its surface, the pixel format of each board, the life cycle of the
# window, frames handed over in place, and the failures of the display thread.
import ctypes
import gc
import re
import threading

import numpy as np
import pytest

from conftest import err_str
from display_helpers import (BA, D, HEIGHT, ORVIK, PILAR, PT_ERR_BAD_HANDLE, WIDTH, acquisition,
                             cameras, close_by_user, dump, fail_next, opened, pt, returns,
                             wait_for)

__all__ = ["cameras", "dump"]  # fixtures


def signatures(name):
    return re.findall(rf"^(?:\d+\. )?{name}\(self: [\w.]+(?:, )?(.*)\) -> ",
                      getattr(D.clsDisp, name).__doc__, re.M)


UPDATE_DOC = ("\n        Update the display surface.\t\n\n        :param numpy.array buf: The buffer to "
              "display\n        :rtype: void\n        :raises RuntimeError: Error updating Pictora "
              "display.\n\n        ")


def test_submodule_class_and_texts():
    assert D.__name__ == "ZTModule.Display"
    assert D.__doc__ == ("\n    **Display**\n    --------------\n\n    Cross-platform graphical user "
                         "interface (GUI) library for live display and control of image acquisition "
                         "streams.\n\n   ")
    assert [k for k, v in vars(D).items() if isinstance(v, type)] == ["clsDisp"]
    assert D.clsDisp.__doc__ == "\n    A GUI widget used to display bitmap images.\n\n    "
    members = [k for k in vars(D.clsDisp) if not k.startswith("_") or k == "__init__"]
    assert members == ["__init__", "Open", "isOpen", "Update", "Close"]
    assert signatures("__init__") == ["", "bufAq: ZTModule.BufferAcquisition.clsBufferedAcquisition"]
    assert D.clsDisp.__init__.__doc__.endswith(
        "\n        :param BufferAcquisition bufAq: Acquisition object\n\n        \n")
    # Two overloads, 8 bits first, with the same text.
    assert signatures("Update") == ["buf: numpy.ndarray[numpy.uint8]", "buf: numpy.ndarray[numpy.uint16]"]
    assert D.clsDisp.Update.__doc__.count(UPDATE_DOC) == 2
    for name, doc in [
            ("Open", "\n        Open a display surface.\n        :raises RuntimeError: Error opening "
                     "display surface.\n\n        "),
            ("Close", "\n        Close the display surface.\n\n        :raises RuntimeError: Error "
                      "closing the display surface.\n        ")]:
        assert signatures(name) == [""]
        assert getattr(D.clsDisp, name).__doc__.endswith("\n" + doc + "\n")
    # A read-only property, not a method.
    prop = vars(D.clsDisp)["isOpen"]
    assert isinstance(prop, property) and prop.fset is None
    assert prop.__doc__ == ("\n        Check if the display is open.\n\n        :rtype: bool\n        "
                            ":retruns: True if display is open, False otherwise.\n        ")


# Board, camera file and the format the window is given: the board's depth, except 30 bits on a
# second-generation engine.
FORMATS = [
    (ORVIK, "orvikCL.ztml", 8),
    (ORVIK, "bits12.ztml", 12),
    (ORVIK, "bits24.ztml", 24),
    (ORVIK, "bits30.ztml", 94),
    (PILAR, "PilarArea640x480x8.m52", 8),
    (PILAR, "Pilar30.m52", 30),
]


@pytest.mark.parametrize("device, camera_file, fmt", FORMATS)
def test_format_of_each_board_and_depth(sim, dump, cameras, not_built, device, camera_file, fmt):
    with not_built():
        a = acquisition(device, camera_file)
    d = opened(D.clsDisp(a))
    frame = np.zeros(HEIGHT * WIDTH * 6, np.uint8)  # enough for every depth
    line = dump.show(d, frame)
    assert (line["format"], line["width"], line["height"]) == (fmt, WIDTH, HEIGHT)
    d.Close()
    a.Close()


def test_built_from_a_subclass_or_refused_without_a_board(sim, dump):
    a = BA.clsCircularAcquisition()
    with pytest.raises(RuntimeError, match=r"^Board not open\.$"):
        D.clsDisp(a)
    a.Open(ORVIK, "bits12.ztml")
    d = opened(D.clsDisp(a))
    frame = np.zeros((HEIGHT, WIDTH), np.uint16)
    assert dump.show(d, frame)["format"] == 12
    d.Close()
    a.Close()


def gray(a):
    return np.repeat(a[..., None], 3, axis=2)


def words30(a, red_shift, blue_shift):
    w = a.view(np.uint32)
    return np.stack([((w >> s) & 0x3FF) >> 2 for s in (red_shift, 10, blue_shift)], axis=2).astype(np.uint8)


# Camera file, device, the array handed over and the picture it must give.
rng = np.random.default_rng(26)
PICTURES = [
    ("orvikCL.ztml", ORVIK, rng.integers(0, 256, (HEIGHT, WIDTH), np.uint8), gray),
    # Every 16-bit value: bits above the depth are not part of the sample.
    ("bits12.ztml", ORVIK, rng.integers(0, 1 << 16, (HEIGHT, WIDTH), np.uint16),
     lambda a: gray(((a & 0xFFF) >> 4).astype(np.uint8))),
    ("bits24.ztml", ORVIK, rng.integers(0, 256, (HEIGHT, WIDTH, 3), np.uint8), lambda a: a),
    # 10-10-10 words: red highest on the second-generation engine, lowest on the first.
    ("bits30.ztml", ORVIK, rng.integers(0, 256, (HEIGHT, WIDTH * 4), np.uint8),
     lambda a: words30(a, 20, 0)),
    ("Pilar30.m52", PILAR, rng.integers(0, 256, (HEIGHT, WIDTH * 4), np.uint8),
     lambda a: words30(a, 0, 20)),
]


@pytest.mark.parametrize("camera_file, device, frame, picture", PICTURES,
                         ids=[p[0] for p in PICTURES])
def test_update_hands_over_the_array_in_place(sim, dump, cameras, not_built, camera_file, device,
                                              frame, picture):
    with not_built():
        a = acquisition(device, camera_file)
    d = opened(D.clsDisp(a))
    line = dump.show(d, frame)  # the array's own memory: no copy
    assert dump.raw(line) == frame.tobytes()
    assert np.array_equal(dump.picture(line), picture(frame))
    d.Close()
    a.Close()


def test_update_shows_a_frame_buffer_view_in_place(sim, dump):
    a = BA.clsCircularAcquisition()
    a.Open(ORVIK, "orvikCL.ztml")
    # One frame, made when asked: a busy machine cannot overrun the two buffers.
    sim.lib.ZTSimSetFramePeriod.argtypes = [ctypes.c_uint, ctypes.c_uint64]
    assert sim.lib.ZTSimSetFramePeriod(ORVIK, 0) == 0
    views = a.BufferSetup(2)
    a.AqSetup(BA.SetupOptions.setupDefault)
    a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
    assert sim.lib.ZTSimEmitFrames(ORVIK, 1) == 0
    view = views[a.WaitForFrame(5000).BufferNumber]
    a.AqControl(BA.AcqCommands.Stop, BA.AcqControlOptions.Wait)
    d = opened(D.clsDisp(a))
    line = dump.show(d, view)
    assert dump.raw(line) == view.tobytes()
    d.Close()
    a.AqCleanup()
    a.BufferCleanup()
    a.Close()


frame8 = np.zeros(HEIGHT * WIDTH, np.uint8)
frame16 = np.zeros((HEIGHT, WIDTH), np.uint16)
# Display camera file, array, the error it must raise: element types without conversion, and
# arrays that hold less than one frame from their data address on.
REFUSED = [
    ("orvikCL.ztml", frame8.astype(np.float32), TypeError),
    ("orvikCL.ztml", frame8.astype(np.int8), TypeError),
    ("bits12.ztml", frame16.astype(">u2"), TypeError),
    ("bits12.ztml", frame16.astype(np.int32), TypeError),
    ("orvikCL.ztml", frame8[1:], ValueError),
    ("orvikCL.ztml", np.zeros(0, np.uint8), ValueError),
    ("bits12.ztml", frame16[:, 1:], ValueError),
    ("bits12.ztml", np.zeros(HEIGHT * WIDTH, np.uint8), ValueError),  # bytes count, not elements
    ("bits24.ztml", np.zeros((HEIGHT, WIDTH, 2), np.uint8), ValueError),
    # A reversed view starts at the last row: only one row lies past its data address.
    ("orvikCL.ztml", frame8.reshape(HEIGHT, WIDTH)[::-1], ValueError),
]


@pytest.mark.parametrize("camera_file, array, error", REFUSED,
                         ids=[f"{c}-{a.dtype}-{a.shape}" for c, a, _ in REFUSED])
def test_refused_arrays_are_not_handed_over(sim, dump, camera_file, array, error):
    a = acquisition(ORVIK, camera_file)
    d = opened(D.clsDisp(a))
    shown = np.zeros(HEIGHT * WIDTH * 3, np.uint8)
    before = dump.show(d, shown)
    with pytest.raises(error) as refused:
        d.Update(array)
    if error is ValueError:
        assert str(refused.value) == "Array smaller than one display frame."
    after = np.ones(HEIGHT * WIDTH * 3, np.uint8)
    dump.show(d, after)
    # Nothing between the two frames: the refused array never reached the window.
    lines = [ln for ln in dump.lines() if ln["window"] == before["window"]]
    assert [ln["buffer"] for ln in lines if ln["frame"] > before["frame"]] == [after.ctypes.data]
    d.Close()
    a.Close()


def test_large_enough_arrays_of_either_type_and_any_strides(sim, dump):
    a = acquisition(ORVIK, "bits12.ztml")
    d = opened(D.clsDisp(a))
    # A non-contiguous view whose rows reach past one frame, and 8-bit bytes for 12-bit pixels.
    wide = np.arange(HEIGHT * WIDTH * 4, dtype=np.uint16).reshape(HEIGHT, WIDTH * 4)
    for array in (wide[:, ::2], np.zeros(HEIGHT * WIDTH * 2, np.uint8)):
        line = dump.show(d, array)
        assert dump.raw(line) == ctypes.string_at(array.ctypes.data, HEIGHT * WIDTH * 2)
    d.Close()
    a.Close()


def test_update_of_a_temporary_array_keeps_it_alive(sim, dump):
    a = acquisition(ORVIK, "bits24.ztml")
    d = opened(D.clsDisp(a))
    source = rng.integers(0, 256, (HEIGHT, WIDTH, 3), np.uint8)
    # Big enough to be unmapped when freed: a window reading it after that would crash or
    # read what the churn below puts there.
    copy = source.copy()
    address = copy.ctypes.data
    before = len(dump.lines())
    d.Update(copy)
    del copy
    gc.collect()
    churn = [np.full_like(source, 0xEE) for _ in range(8)]
    line = dump.line_for(address, before)
    assert dump.raw(line) == source.tobytes()
    del churn
    d.Close()
    a.Close()


def test_update_without_a_window_raises_the_library_refusal(sim, dump):
    a = acquisition()
    frame = np.zeros(HEIGHT * WIDTH, np.uint8)
    never = D.clsDisp(a)
    closed = opened(D.clsDisp(a))
    closed.Close()
    for d in (never, closed, D.clsDisp()):
        with pytest.raises(RuntimeError) as refused:
            d.Update(frame)
        assert str(refused.value) == err_str(PT_ERR_BAD_HANDLE)
    assert not [ln for ln in dump.lines() if ln["buffer"] == frame.ctypes.data]
    a.Close()


def test_life_cycle(sim, dump):
    stale = pt.PictoraTestStaleHandleCalls()
    a = acquisition()
    d = D.clsDisp(a)
    assert d.isOpen == 0
    d.Close()  # never opened: returns at once
    windows = []
    for _ in range(2):  # Open, Close, Open gives a new window from a new thread
        opened(d)
        with pytest.raises(RuntimeError, match=r"^Display already open\.$"):
            d.Open()
        assert d.isOpen == 1
        frame = np.zeros(HEIGHT * WIDTH, np.uint8)
        windows.append(dump.show(d, frame)["window"])
        d.Close()
        assert d.isOpen == 0
        d.Close()  # twice: the second returns at once
        assert d.isOpen == 0
    assert windows[0] != windows[1]
    # A display dropped while its window is up ends its thread.
    dropped = opened(D.clsDisp(a))
    del dropped
    gc.collect()
    assert pt.PictoraTestStaleHandleCalls() == stale
    a.Close()


def test_close_right_after_open_never_waits(sim, dump):
    stale = pt.PictoraTestStaleHandleCalls()
    a = acquisition()
    d = D.clsDisp(a)
    # Again and again, so that Close meets the thread at each of its steps.
    for _ in range(30):
        d.Open()
        returns(d.Close)
        assert d.isOpen == 0
    assert pt.PictoraTestStaleHandleCalls() == stale
    a.Close()


def test_two_displays_at_once_each_show_their_own_frames(sim, dump):
    a = acquisition(ORVIK, "bits24.ztml")
    displays = [opened(D.clsDisp(a)), opened(D.clsDisp(a))]
    seen = {}
    for n in range(3):
        for k, d in enumerate(displays):
            frame = np.full((HEIGHT, WIDTH, 3), 10 * n + k, np.uint8)
            line = dump.show(d, frame)
            assert dump.raw(line) == frame.tobytes()
            seen.setdefault(k, set()).add(line["window"])
    assert len(seen[0]) == len(seen[1]) == 1 and seen[0] != seen[1]
    for d in displays:
        d.Close()
    a.Close()


def test_updates_from_several_threads(sim, dump):
    a = acquisition()
    d = opened(D.clsDisp(a))
    errors = []

    def feed(value):
        try:
            for _ in range(50):
                d.Update(np.full(HEIGHT * WIDTH, value, np.uint8))
        except Exception as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=feed, args=(v,)) for v in (1, 2, 3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    last = np.full(HEIGHT * WIDTH, 9, np.uint8)
    assert dump.raw(dump.show(d, last)) == last.tobytes()
    d.Close()
    a.Close()


def test_window_sees_the_acquisition_set_up_and_never_running(sim, dump):
    a = BA.clsCircularAcquisition()
    a.Open(ORVIK, "orvikCL.ztml")
    views = a.BufferSetup(2)
    a.AqSetup(BA.SetupOptions.setupDefault)
    a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)  # running on the board
    d = opened(D.clsDisp(a))
    for view in views:
        dump.show(d, view)
    d.Close()
    lines = dump.lines()
    assert lines and all((ln["setup"], ln["running"]) == (1, 0) for ln in lines)
    a.AqControl(BA.AcqCommands.Stop, BA.AcqControlOptions.Wait)
    a.AqCleanup()
    a.BufferCleanup()
    a.Close()


# Entry made to fail and the text the next Close raises; the window comes up for the failures
# after the event loop.
THREAD_FAILURES = [
    ("PTAppCreate", "Failure to create the Pictora application.", False),
    ("PTWindowCreate", "Failure to create the Pictora window.", False),
    ("PTWindowDestroy", "Failed to close Pictora window.", True),
    ("PTAppDestroy", "Failed to exit Pictora display application.", True),
]


@pytest.mark.parametrize("entry, text, window", THREAD_FAILURES, ids=[f[0] for f in THREAD_FAILURES])
def test_failure_inside_the_display_thread(sim, dump, entry, text, window):
    stale = pt.PictoraTestStaleHandleCalls()
    a = acquisition()
    d = D.clsDisp(a)
    fail_next(entry)
    if window:
        opened(d)
    else:
        d.Open()
        assert d.isOpen == 0
    with pytest.raises(RuntimeError) as failed:
        returns(d.Close)  # joins first, then raises what the thread met
    assert str(failed.value) == text
    assert d.isOpen == 0
    returns(d.Close)  # reported once; nothing left to wait for
    frame = np.zeros(HEIGHT * WIDTH, np.uint8)
    if not window:
        with pytest.raises(RuntimeError, match=re.escape(err_str(PT_ERR_BAD_HANDLE))):
            d.Update(frame)
    # The display opens again as new.
    opened(d)
    dump.show(d, frame)
    d.Close()
    assert d.isOpen == 0
    assert pt.PictoraTestStaleHandleCalls() == stale
    a.Close()


def test_refused_exit_leaves_the_window_up_until_the_next_close(sim, dump):
    stale = pt.PictoraTestStaleHandleCalls()
    a = acquisition()
    d = opened(D.clsDisp(a))
    fail_next("PTAppExit")
    with pytest.raises(RuntimeError, match=r"^Failed to exit Pictora display application\.$"):
        returns(d.Close)  # the thread, whose loop goes on, is not waited for
    assert d.isOpen == 1
    frame = np.zeros(HEIGHT * WIDTH, np.uint8)
    dump.show(d, frame)
    with pytest.raises(RuntimeError, match=r"^Display already open\.$"):
        d.Open()
    d.Close()
    assert d.isOpen == 0
    assert pt.PictoraTestStaleHandleCalls() == stale
    a.Close()


def test_frame_refused_by_the_window_raises_its_code(sim, dump):
    a = acquisition()
    d = opened(D.clsDisp(a))
    frame = np.zeros(HEIGHT * WIDTH, np.uint8)
    fail_next("PTWindowSetNextFrame")
    with pytest.raises(RuntimeError) as refused:
        d.Update(frame)
    assert str(refused.value) == err_str(-8)  # the library's injected failure
    dump.show(d, frame)
    d.Close()
    a.Close()


def test_closes_from_several_threads_wait_for_one_thread(sim, dump):
    a = acquisition()
    d = D.clsDisp(a)
    for _ in range(10):
        opened(d)
        errors = []

        def close():
            try:
                d.Close()
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(e)

        threads = [threading.Thread(target=close) for _ in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(5)
        assert not any(t.is_alive() for t in threads)
        assert errors == [] and d.isOpen == 0
    opened(d)
    d.Close()
    a.Close()


def test_window_closed_by_its_user_ends_the_thread(sim, dump):
    stale = pt.PictoraTestStaleHandleCalls()
    a = acquisition()
    d = opened(D.clsDisp(a))
    frame = np.zeros(HEIGHT * WIDTH, np.uint8)
    window = dump.show(d, frame)["window"]
    close_by_user(window)
    assert wait_for(lambda: d.isOpen == 0)
    with pytest.raises(RuntimeError):  # closed, then gone: the library refuses either way
        d.Update(frame)
    d.Close()  # joins the ended thread, nothing to report
    opened(d)
    assert dump.show(d, frame)["window"] != window
    d.Close()
    assert pt.PictoraTestStaleHandleCalls() == stale
    a.Close()
