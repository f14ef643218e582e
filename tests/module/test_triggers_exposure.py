# Triggers and the exposure waveform from Python on the simulated Orvik: ExposureControl values,
# refusals before any request, the round trip, the routing fields and the trigger methods; the
# read-back on the CoaXPress boards too, which share the Orvik's engine.
import ctypes
import math
import os

import pytest

from conftest import BA, lib
import cxp_sim  # noqa: F401 (it gives the CoaXPress controls their argument types)

ORVIK = 8
NTG = BA.NTGTrigModes
OUT = BA.NTGOutputSignal


@pytest.fixture
def orvik(sim):
    a = BA.clsCircularAcquisition()
    a.Open(ORVIK, "orvikCL.ztml")
    yield a
    if a.isBoardOpen:
        a.Close()


# The boards of the second-generation engine, each with the camera file it is opened with.
CXP_CAMERA = os.path.join(os.path.dirname(os.environ.get("ZT_MODULE_DIR", "")), "samples", "cxp",
                          "CXPArea640x480x8.ztml")
ENGINE_BOARDS = [(ORVIK, "orvikCL.ztml"), (6, CXP_CAMERA), (10, CXP_CAMERA), (11, CXP_CAMERA)]


@pytest.fixture(params=ENGINE_BOARDS, ids=lambda b: f"node{b[0]}")
def engine_board(sim, request):
    node, camera = request.param
    if node != ORVIK:
        wiring = (ctypes.c_int * 4)(0, -1, -1, -1)  # its one connection on host link 0
        assert lib.ZTSimCXPAttachCamera(node, None, wiring) == 0
    assert lib.ZTSimUseVirtualTime(1) == 0  # a CoaXPress bring-up's waits
    a = BA.clsCircularAcquisition()
    try:
        a.Open(node, camera)
        yield a
    finally:
        if a.isBoardOpen:
            a.Close()
        lib.ZTSimUseVirtualTime(0)


def field(a, name):
    return a.RegPeek(a.RegId(name))


def test_exposure_control_is_a_positional_value_with_equality():
    e = BA.ExposureControl(1.0, 2.0, NTG.OneShotTrigger, True, OUT.OutputCC1)
    assert (e.ExposurePeriod, e.LineFramePeriod, e.TriggerMode, e.AssertHigh, e.OutputSignal) == (
        1.0, 2.0, NTG.OneShotTrigger, True, 1)
    same = BA.ExposureControl(1.0, 2.0, NTG.OneShotTrigger, True, OUT.OutputCC1)
    assert e == same and not (e != same)
    same.AssertHigh = False
    assert e != same and not (e == same)
    nan = BA.ExposureControl(math.nan, 2.0, NTG.FreeRun, True, OUT.OutputCC1)
    assert nan != nan and not (nan == nan)
    # A set of outputs goes in afterwards.
    e.OutputSignal = 2049
    assert e.OutputSignal == 2049
    with pytest.raises(TypeError):
        BA.ExposureControl(ExposurePeriod=1.0, LineFramePeriod=2.0, TriggerMode=NTG.FreeRun,
                           AssertHigh=True, OutputSignal=OUT.OutputCC1)
    # The output members are reachable from the submodule itself.
    assert BA.InputTrig == OUT.InputTrig and int(BA.OutputGP6) == 1024


OUT_OF_RANGE = "The requested values are out of range of the timing generator"
LONGER = "The requested exposure time is longer than the requested line / frame period."
UNKNOWN_MODE = "The requested triggering mode is not known."


@pytest.mark.parametrize("exposure, period, mode, text", [
    (0.00029, 1.0, 0, OUT_OF_RANGE), (1.0, 0.00029, 0, OUT_OF_RANGE),
    (102300000.1, 1.0, 0, OUT_OF_RANGE), (1.0, 102300000.1, 0, OUT_OF_RANGE),
    (math.nan, 1.0, 0, OUT_OF_RANGE), (1.0, math.nan, 0, OUT_OF_RANGE),
    (math.inf, 1.0, 0, OUT_OF_RANGE), (1.0, math.inf, 0, OUT_OF_RANGE),
    (10.0, 5.0, 0, LONGER), (1.0, 2.0, 3, UNKNOWN_MODE),
])
def test_refused_values_raise_before_any_request(orvik, exposure, period, mode, text):
    e = BA.ExposureControl(exposure, period, NTG.FreeRun, True, OUT.OutputCC1)
    if mode:
        e = _with_mode(e, mode)
    assert lib.ZTSimRequestLogClear() == 0
    with pytest.raises(ValueError) as err:
        orvik.SetExposureControl(e)
    assert str(err.value) == text
    assert lib.ZTSimRequestLogCount() == 0


def _with_mode(e, mode):
    # pybind11 enums take any integer through their constructor.
    e.TriggerMode = NTG(mode)
    return e


@pytest.mark.parametrize("mode", [NTG.FreeRun, NTG.OneShotTrigger, NTG.OneShotEncoder])
@pytest.mark.parametrize("high", [True, False])
def test_set_get_round_trip(orvik, mode, high):
    orvik.SetExposureControl(BA.ExposureControl(2.5, 10.0, mode, high, OUT.OutputCC1))
    got = orvik.GetExposureControl()
    assert got.ExposurePeriod == pytest.approx(2.5)
    assert got.LineFramePeriod == pytest.approx(10.0)
    assert got.TriggerMode == mode
    assert got.AssertHigh is high
    assert got.OutputSignal == 1


@pytest.mark.parametrize("exposure, period", [(0.0003, 102300000.0), (1.0, 1.0)])
def test_bounds_pass(orvik, exposure, period):
    orvik.SetExposureControl(BA.ExposureControl(exposure, period, NTG.FreeRun, True, OUT.OutputCC1))
    got = orvik.GetExposureControl()
    # The bounds are whole 100 ns steps, so they read back as set.
    assert (got.ExposurePeriod, got.LineFramePeriod) == (exposure, period)


# Periods of whole 100 ns steps come back exactly, so a read value is accepted again as it is, on
# every board of the engine.
PERIODS = [
    (0.0003, 0.0003), (0.0003, 0.001), (0.0007, 0.0013), (1.0, 2.0), (1.0001, 2.0003),
    (2.5, 10.0), (33.3333, 100.0), (92365.525, 99708.8521), (0.0003, 102299999.9997),
    (102300000.0, 102300000.0),
]


def test_periods_read_back_exactly_and_set_again(engine_board):
    for exposure, period in PERIODS:
        e = BA.ExposureControl(exposure, period, NTG.FreeRun, True, OUT.OutputCC1)
        engine_board.SetExposureControl(e)
        got = engine_board.GetExposureControl()
        assert (got.ExposurePeriod, got.LineFramePeriod) == (exposure, period)
        engine_board.SetExposureControl(got)
        again = engine_board.GetExposureControl()
        assert (again.ExposurePeriod, again.LineFramePeriod) == (exposure, period)


def test_routing_over_the_fields(orvik):
    e = BA.ExposureControl(1.0, 2.0, NTG.FreeRun, True, OUT.OutputCC1)
    e.OutputSignal = 2049
    orvik.SetExposureControl(e)
    assert (field(orvik, "SEL_CC1"), field(orvik, "SEL_TRIG")) == (2, 5)
    orvik.RegPoke(orvik.RegId("SEL_CC3"), 3)  # another user's value
    e.OutputSignal = 0
    orvik.SetExposureControl(e)
    assert (field(orvik, "SEL_CC1"), field(orvik, "SEL_TRIG"), field(orvik, "SEL_CC3")) == (0, 0, 3)
    assert orvik.GetExposureControl().OutputSignal == 0
    e.OutputSignal = 0x7F0  # GP bits only
    before = {n: field(orvik, n) for n in ("SEL_CC1", "SEL_CC2", "SEL_CC3", "SEL_CC4",
                                          "SEL_TRIG", "SEL_ENCA", "SEL_ENCB")}
    orvik.SetExposureControl(e)
    assert {n: field(orvik, n) for n in before} == before
    assert orvik.GetExposureControl().OutputSignal == 0


def test_set_trigger_mode(orvik):
    assert lib.ZTSimRequestLogClear() == 0
    with pytest.raises(RuntimeError, match=r"^Requested trigger mode not supported\.$"):
        orvik.SetTriggerMode(int(BA.TriggerModes.OneShotStartStop), 1)
    assert lib.ZTSimRequestLogCount() == 0

    orvik.SetTriggerMode(int(BA.TriggerModes.OneShot), 1)
    assert orvik.GetTriggerMode() == BA.TriggerModes.OneShot
    assert orvik.GetTriggerPolarity() == BA.TriggerPolarity.AssertedHigh
    orvik.SetTriggerMode(int(BA.TriggerModes.OneShot), 0)
    assert orvik.GetTriggerPolarity() == BA.TriggerPolarity.AssertedLow
    assert orvik.GetTriggerMode() == BA.TriggerModes.OneShot

    with pytest.raises(ValueError, match=r"^Unknown trigger polarity parameter\.$"):
        orvik.SetTriggerMode(1, 2)
    assert orvik.GetTriggerMode() == BA.TriggerModes.FreeRun
    assert orvik.GetTriggerMode().name == "FreeRun"


def test_software_trigger_needs_buffers(orvik):
    with pytest.raises(RuntimeError, match=r"^Buffers not allocated\.$"):
        orvik.SWTrigger()
    orvik.BufferSetup(2)
    orvik.SWTrigger()


def test_closed_board_refuses_every_method(sim):
    a = BA.clsBufferedAcquisition()
    e = BA.ExposureControl(1.0, 2.0, NTG.FreeRun, True, OUT.OutputCC1)
    for call in (lambda: a.SetTriggerMode(1, 1), a.GetTriggerMode, a.GetTriggerPolarity,
                 a.SWTrigger, a.GetExposureControl, lambda: a.SetExposureControl(e)):
        with pytest.raises(RuntimeError, match=r"^Board not open\.$"):
            call()


def test_software_trigger_in_one_shot_captures_one_frame_per_pulse(sim, orvik):
    orvik.BufferSetup(4)
    orvik.AqSetup(0)
    # The software trigger line, enabled, as the trigger source; rising edges count.
    orvik.RegPoke(orvik.RegId("SEL_TRIG"), 8)
    orvik.RegPoke(orvik.RegId("EN_TRIG"), 1)
    orvik.SetTriggerMode(int(BA.TriggerModes.OneShot), 0)
    orvik.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
    with pytest.raises(RuntimeError):
        orvik.WaitForFrame(100)  # no trigger, no frame
    for frame in (0, 1):
        orvik.SWTrigger()
        assert orvik.WaitForFrame(1000).FrameCount == frame
    with pytest.raises(RuntimeError):
        orvik.WaitForFrame(100)
    orvik.AqControl(BA.AcqCommands.Abort, BA.AcqControlOptions.Wait)


def test_polarity_changes_only_its_bit_of_the_trigger_words(sim, orvik):
    lib.ZTSimRegisterPeek.argtypes = [ctypes.c_uint, ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint32)]

    def words():
        out = []
        for reg in (62, 63, 64):  # enables, selects, polarities
            v = ctypes.c_uint32()
            assert lib.ZTSimRegisterPeek(ORVIK, reg, ctypes.byref(v)) == 0
            out.append(v.value)
        return out

    orvik.RegPoke(orvik.RegId("SEL_TRIG"), 8)
    orvik.SetTriggerMode(int(BA.TriggerModes.OneShot), 0)
    low = words()
    orvik.SetTriggerMode(int(BA.TriggerModes.OneShot), 1)
    high = words()
    # The trigger polarity is bit 13 of the polarity register; the select keeps its value.
    assert high[2] == low[2] | (1 << 13) and not low[2] & (1 << 13)
    assert high[:2] == low[:2]
    assert field(orvik, "SEL_TRIG") == 8
    orvik.SetTriggerMode(int(BA.TriggerModes.OneShot), 0)
    assert words() == low


def test_trigger_mode_matching_no_mode_is_unknown(sim, orvik):
    lib.ZTSimRegisterPeek.argtypes = [ctypes.c_uint, ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint32)]
    lib.ZTSimRegisterPoke.argtypes = [ctypes.c_uint, ctypes.c_uint32, ctypes.c_uint32]
    orvik.SetTriggerMode(int(BA.TriggerModes.FreeRun), 0)
    assert orvik.GetTriggerMode() == BA.TriggerModes.FreeRun
    y = ctypes.c_uint32()
    assert lib.ZTSimRegisterPeek(ORVIK, 592, ctypes.byref(y)) == 0  # the Y window's control
    # A close function the trigger modes never use.
    assert lib.ZTSimRegisterPoke(ORVIK, 592, (y.value & ~0xF) | 3) == 0
    assert orvik.GetTriggerMode() == BA.TriggerModes.Unknown
    assert int(orvik.GetTriggerMode()) == -1


def test_a_sequencer_the_driver_cannot_read_is_an_unknown_error(sim, orvik):
    assert lib.ZTSimInjectFault(ORVIK, b"ZT_REGISTER_READ", 5, -1) == 0  # EIO on every read
    try:
        with pytest.raises(RuntimeError, match=r"^Unknown Error\.$"):
            orvik.GetExposureControl()
    finally:
        assert lib.ZTSimInjectFault(ORVIK, b"ZT_REGISTER_READ", 5, 0) == 0
