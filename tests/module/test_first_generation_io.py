# Triggers, the exposure waveform and the serial port from Python on the simulated
# first-generation boards, opened with the build's sample files: the polarity is bit 14 of the
# trigger word, the exposure methods have no timing generator to program, and the stop bits are
# counted from 0.
import ctypes
import os

import pytest

from conftest import BA, lib

CL = __import__("ZTModule").CLComm
SAMPLES = os.path.join(os.path.dirname(os.environ.get("ZT_MODULE_DIR", "")), "samples", "gen1")
PILAR = 0
CON1, CON5, CON6, LINE_CONTROL = 1, 5, 6, 59
MODE = int(BA.TriggerModes.FreeRun)
POLARITY = 0x04  # TRIGPOL, bit 2 of CON5
TWO_STOPS = 0x04  # of the line control byte; one and a half with five data bits

lib.ZTSimRegisterPeek.argtypes = [ctypes.c_uint, ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint32)]


def peek(device, reg):
    value = ctypes.c_uint32()
    assert lib.ZTSimRegisterPeek(device, reg, ctypes.byref(value)) == 0
    return value.value


@pytest.fixture
def samples(sim, monkeypatch):
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS", SAMPLES)
    for device in range(3):  # the sample configuration files are those of switch 0
        assert lib.ZTSimSetStatusField(device, 1, 4, 0) == 0
    return sim


@pytest.fixture(params=[(0, "Pilar"), (1, "PilarDIF"), (2, "Tessel")], ids=lambda p: p[1])
def board(samples, request):
    a = BA.clsCircularAcquisition()
    a.Open(request.param[0])
    yield a
    if a.isBoardOpen:
        a.Close()


def test_polarity_is_bit_14_of_the_trigger_word(board):
    # The first generation numbers its modes 1 to 3: of the module's modes it takes FreeRun.
    words = lambda: [peek(board.GetBoardNumber(), reg) for reg in (CON1, CON5, CON6)]  # noqa: E731
    board.SetTriggerMode(MODE, 0)
    low = words()
    assert board.GetTriggerPolarity() == BA.TriggerPolarity.AssertedLow
    board.SetTriggerMode(MODE, 1)
    high = words()
    assert board.GetTriggerPolarity() == BA.TriggerPolarity.AssertedHigh
    assert board.GetTriggerMode() == BA.TriggerModes.FreeRun
    # Bit 14 of the word is the polarity field, bit 2 of CON5; nothing else moves.
    assert high[1] == low[1] | POLARITY and not low[1] & POLARITY
    assert (high[0], high[2]) == (low[0], low[2])
    board.SetTriggerMode(MODE, 0)
    assert words() == low


def test_exposure_methods_answer_unknown_error(board):
    e = BA.ExposureControl(1.0, 2.0, BA.NTGTrigModes.FreeRun, True, BA.NTGOutputSignal.OutputCC1)
    for call in (board.GetExposureControl, lambda: board.SetExposureControl(e)):
        with pytest.raises(RuntimeError, match=r"^Unknown Error\.$"):
            call()
    # Values the check refuses still raise their own text first.
    with pytest.raises(ValueError):
        board.SetExposureControl(BA.ExposureControl(3.0, 2.0, BA.NTGTrigModes.FreeRun, True,
                                                    BA.NTGOutputSignal.OutputCC1))


# The module's stop bits 1, 2 and 3 (one, two, one and a half) reach the port as 0, 1 and 2;
# the UART takes one and a half only with five data bits, two only with more.
@pytest.mark.parametrize("data, stop, stops_bit", [
    (8, CL.StopBits.SB1, 0), (8, CL.StopBits.SB2, TWO_STOPS), (8, CL.StopBits.SB1_5, None),
    (5, CL.StopBits.SB1_5, TWO_STOPS), (5, CL.StopBits.SB2, None), (7, CL.StopBits.SB1, 0)])
def test_stop_bits_count_from_zero_on_the_port(samples, data, stop, stops_bit):
    p = CL.clsCLAllSerial()
    p.SerialInit(PILAR)
    try:
        if stops_bit is None:
            with pytest.raises(RuntimeError):
                p.SerialSettings(data, 0, int(stop), 1)
            return
        p.SerialSettings(data, 0, int(stop), 1)
        line = peek(PILAR, LINE_CONTROL)
        assert line & 0x03 == data - 5
        assert line & TWO_STOPS == stops_bit
    finally:
        p.SerialClose()
    assert samples.open_descriptors() == 0
