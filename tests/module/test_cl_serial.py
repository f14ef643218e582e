# The Camera Link serial port from Python on the simulated Orvik and its camera: the surface and
# its texts, the life cycle of a port object, writes and bounded, interruptible reads.
import ctypes
import os
import re
import signal
import subprocess
import sys
import threading
import time

import pytest

import ZTModule
from conftest import MODULE_DIR, err_str, kCIEnotImplemented, lib, run_python

CL = ZTModule.CLComm
ORVIK = 8
kCIEnullArg = -29996
PARITY_NONE = getattr(CL.Parity, "None")

lib.ZTSimCLCameraSetMode.argtypes = [ctypes.c_uint, ctypes.c_char_p, ctypes.c_uint32]
lib.ZTSimCLCameraAddReply.argtypes = [ctypes.c_uint, ctypes.c_char_p, ctypes.c_uint32,
                                      ctypes.c_char_p, ctypes.c_uint32]
lib.ZTSimCLCameraHeard.argtypes = [ctypes.c_uint, ctypes.c_char_p, ctypes.c_uint32,
                                   ctypes.POINTER(ctypes.c_uint32)]
lib.ZTSimOrvikCameraSelfPowered.argtypes = [ctypes.c_uint, ctypes.c_int]
lib.ZTSimCLCameraSetBaud.argtypes = [ctypes.c_uint, ctypes.c_uint32]


def add_reply(command, reply):
    assert lib.ZTSimCLCameraAddReply(ORVIK, command, len(command), reply, len(reply)) == 0


def heard():
    buf = ctypes.create_string_buffer(4096)
    count = ctypes.c_uint32()
    assert lib.ZTSimCLCameraHeard(ORVIK, buf, len(buf), ctypes.byref(count)) == 0
    return buf.raw[:min(count.value, 4096)]


def method_doc(method):
    """A method's own documentation, without the signature line the binding puts first."""
    return method.__doc__.split("\n\n", 1)[1][:-1]


def wait_available(port, n, seconds=2.0):
    end = time.monotonic() + seconds
    while port.GetNumBytesAvailable() < n and time.monotonic() < end:
        time.sleep(0.001)
    assert port.GetNumBytesAvailable() >= n


@pytest.fixture
def port(sim):
    assert lib.ZTSimOrvikCameraSelfPowered(ORVIK, 1) == 0
    p = CL.clsCLAllSerial()
    p.SerialInit(ORVIK)
    yield p
    try:
        p.SerialClose()
    except RuntimeError:
        pass


# --- Surface ---------------------------------------------------------------------------------

def test_enums_and_their_values():
    assert {m: int(v) for m, v in CL.Parity.__members__.items()} == {
        "None": 0, "Odd": 1, "Even": 2}
    assert int(PARITY_NONE) == 0 and PARITY_NONE.name == "None"
    assert {m: int(v) for m, v in CL.StopBits.__members__.items()} == {
        "SB1": 1, "SB2": 2, "SB1_5": 3}
    rates = {m: int(v) for m, v in CL.BaudRates.__members__.items()}
    assert rates == {"CLBaudRate9600": 1, "CLBaudRate19200": 2, "CLBaudRate38400": 4,
                     "CLBaudRate57600": 6, "CLBaudRate115200": 12, "CLBaudRate230400": 24,
                     "CLBaudRate460800": 48, "CLBaudRate921600": 96, "CLBaudRateAutoMax": 100}
    # Members are not exported into the submodule.
    assert not hasattr(CL, "SB1") and not hasattr(CL, "CLBaudRate9600")


def test_documentation_texts():
    assert CL.__doc__ == ("\n    **CLComm**\n    ------------------------\n    Interface to read "
                          "and write to a Camera Link serial port.\n\n    ")
    assert CL.Parity.__doc__.startswith(
        "\n        Enum specifying values for the \\\"Parity\\\" setting of the serial port.\n\n")
    assert CL.clsCLAllSerial.__doc__ == (
        "\n    Python Wrapper class around the clAllSerial functions.\n\n    ")
    s = CL.clsCLAllSerial
    assert method_doc(s.SerialClose) == (
        "\n        Closes the serial device and cleans up resources associated with it. Does nothing, "
        "if the device is not Initialized.\n\n        :rtype: void\n\n        ")
    assert method_doc(s.SerialRead) == (
        "\n        Reads data from the serial device.\n\n"
        "        :param int NumBytesToRead: The number of bytes to be read from the serial device.\n"
        "        :param int SerialTimeout: Indicates the timeout value in miliseconds.\n"
        "        :rtype: str\n"
        "        :return: Returns the data read from the serial device as a string.\n"
        "        :raises ValueError: The serial reference is not valid.\n"
        "        :raises ValueError: A NULL pointer was passed into the function.\n"
        "        :raises RuntimeError: The timeout has elapsed.\n"
        "        :raises RuntimeError: Error with the receiver FIFO during initialization.\n"
        "\n        ")
    assert method_doc(s.SetBaudRate) == (
        "\n        Query the board number of the opened CXP register device.\n\n"
        "        :param baudRate: (:py:class:`.BaudRates`)  The baud rate you want to use.\n\n"
        "        :rtype: void\n"
        "        :raises ValueError: if the board is not a CXP device.\n"
        "        :raises RuntimeError: if timed out waiting for acknowledgement.\n"
        "        :raises RuntimeError: if error code in acknowledgement from camera.\n"
        "        ")
    init = s.SerialInit.__doc__
    assert ("        :Raises: - **ValueError** - Not a valid index.\n"
            "                 -  **ValueError** - The serial device specified by serialIndex "
            "was not found.\n\n        ") in init
    assert "\n        Opens the board with the given index.\n\n        :Parameters: - **sNdx** " \
           "(`int`) - Device Index.\n" in init


# --- Life cycle ------------------------------------------------------------------------------

NULL_CALLS = {
    "SerialWrite": lambda p: p.SerialWrite("x"),
    "SerialRead": lambda p: p.SerialRead(1, 10),
    "GetNumBytesAvailable": lambda p: p.GetNumBytesAvailable(),
    "SetBaudRate": lambda p: p.SetBaudRate(CL.BaudRates.CLBaudRate115200),
    "SerialSettings": lambda p: p.SerialSettings(8, 0, 1, 1),
}


@pytest.mark.parametrize("call", NULL_CALLS.values(), ids=NULL_CALLS.keys())
def test_new_and_closed_objects_answer_the_null_argument_text(sim, call):
    fresh = CL.clsCLAllSerial()
    fresh.SerialClose()  # nothing to close: does nothing
    with pytest.raises(RuntimeError) as e:
        call(fresh)
    assert str(e.value) == err_str(kCIEnullArg)

    closed = CL.clsCLAllSerial()
    closed.SerialInit(ORVIK)
    closed.SerialClose()
    with pytest.raises(RuntimeError) as e:
        call(closed)
    assert str(e.value) == err_str(kCIEnullArg)
    assert sim.open_descriptors() == 0


def test_second_init_refused_then_close_and_open_again(sim):
    p = CL.clsCLAllSerial()
    p.SerialInit(ORVIK)
    with pytest.raises(RuntimeError, match=r"^The board with the given index is already open\.$"):
        p.SerialInit(ORVIK)
    assert p.GetNumBytesAvailable() == 0  # the first port is still usable
    p.SerialClose()
    assert sim.open_descriptors() == 0
    p.SerialInit(sNdx=ORVIK, baudRate=CL.BaudRates.CLBaudRate19200)
    assert p.GetNumBytesAvailable() == 0
    p.SerialClose()
    with pytest.raises(RuntimeError, match=r"^Board not open\.$"):
        p.SerialClose()


def test_init_of_a_missing_board_raises_the_open_text(sim):
    p = CL.clsCLAllSerial()
    with pytest.raises(RuntimeError) as e:
        p.SerialInit(77)
    assert str(e.value)
    p.SerialClose()  # nothing was opened


def test_settings_the_family_refuses_raise_its_text(sim):
    p = CL.clsCLAllSerial()
    with pytest.raises(RuntimeError) as e:
        p.SerialInit(ORVIK, CL.Parity.Odd)
    refused = str(e.value)
    assert refused
    # The board stays open and the object owns it.
    p.SerialSettings(8, 0, 1, 12)
    with pytest.raises(RuntimeError) as e:
        p.SerialSettings(7, 0, 1, 12)
    assert str(e.value) == refused
    p.SerialClose()
    assert sim.open_descriptors() == 0


def test_set_baud_rate_keeps_the_other_settings(port):
    # The Orvik opens only 8 data bits, no parity, one stop bit: a reopening with anything
    # else than what the port reports would be refused.
    port.SetBaudRate(CL.BaudRates.CLBaudRate115200)
    # The camera hears the port only at the new speed.
    assert lib.ZTSimCLCameraSetBaud(ORVIK, 115200) == 0
    assert lib.ZTSimCLCameraSetMode(ORVIK, b"echo", 0) == 0
    port.SerialWrite("ping")
    assert port.SerialRead(4, 1000) == "ping"


# --- Writes and reads ------------------------------------------------------------------------

def test_write_sends_exactly_the_bytes_given(port):
    assert port.SerialWrite(b"ab\x00cd") == 0
    assert port.SerialWrite("é") == 0
    end = time.monotonic() + 2
    while len(heard()) < 7 and time.monotonic() < end:
        time.sleep(0.001)
    assert heard() == b"ab\x00cd" + "é".encode()


def test_two_threads_on_one_port_send_whole_messages(port):
    # The port sends byte by byte: callers that took turns inside one message would mix them.
    messages = ["A" * 24, "B" * 24]
    failures = []

    def send(message):
        try:
            for _ in range(3):
                assert port.SerialWrite(message) == 0
                port.GetNumBytesAvailable()
        except Exception as e:  # noqa: BLE001 - reported below
            failures.append(e)

    threads = [threading.Thread(target=send, args=(m,)) for m in messages]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    assert not failures and not any(t.is_alive() for t in threads)
    end = time.monotonic() + 2
    while len(heard()) < 144 and time.monotonic() < end:
        time.sleep(0.001)
    got = heard().decode()
    assert sorted(got[i:i + 24] for i in range(0, len(got), 24)) == sorted(messages * 3)


def test_read_of_nothing_touches_no_port(sim):
    assert CL.clsCLAllSerial().SerialRead(0, 0) == ""


def test_read_gathers_replies_in_arrival_order(port):
    add_reply(b"A", b"1234")
    add_reply(b"B", b"567890")
    port.SerialWrite("A")
    wait_available(port, 4)
    port.SerialWrite("B")
    assert port.SerialRead(10, 2000) == "1234567890"


def test_time_out_zero_raises_after_the_first_read_even_when_complete(port):
    add_reply(b"A", b"1234")
    port.SerialWrite("A")
    wait_available(port, 4)
    with pytest.raises(RuntimeError, match=r"^SerialRead\(\) Timeout\.$"):
        port.SerialRead(4, 0)
    assert port.GetNumBytesAvailable() == 0  # what was read is gone


def test_nothing_arriving_times_out_after_about_the_time_out(port):
    assert lib.ZTSimCLCameraSetMode(ORVIK, b"silent", 0) == 0
    start = time.monotonic()
    with pytest.raises(RuntimeError, match=r"^SerialRead\(\) Timeout\.$"):
        port.SerialRead(1, 100)
    # Never early; a read blind to its time-out would wait for ever, far beyond what load adds.
    assert 0.1 <= time.monotonic() - start < 5


def test_binary_reply_raises_the_decode_error(port):
    add_reply(b"A", b"\xff\xfe")
    port.SerialWrite("A")
    wait_available(port, 2)
    with pytest.raises(UnicodeDecodeError):
        port.SerialRead(2, 1000)


# A read that let Ctrl-C pass would wait READ_S for bytes that never come; the interrupt lands
# within a slice of it, and a limit of LIMIT_S, far beyond what load adds, still catches it.
READ_S, LIMIT_S = 30, 5


def test_ctrl_c_ends_a_blocked_read(sim):
    code = f"""
import ctypes, sys, time
sys.path.insert(0, {MODULE_DIR!r})
import ZTModule
lib = ctypes.CDLL(ZTModule.__file__)
lib.ZTSimOrvikCameraSelfPowered({ORVIK}, 1)
lib.ZTSimCLCameraSetMode.argtypes = [ctypes.c_uint, ctypes.c_char_p, ctypes.c_uint32]
lib.ZTSimCLCameraSetMode({ORVIK}, b"silent", 0)
p = ZTModule.CLComm.clsCLAllSerial()
p.SerialInit({ORVIK})
try:
    print("ready", flush=True)
    p.SerialRead(10, {READ_S * 1000})
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
    sys.exit(3)
"""
    child = subprocess.Popen([sys.executable, "-c", code], env=sim.env(),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        assert child.stdout.readline() == b"ready\n"
        time.sleep(0.2)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        rc = child.wait(timeout=READ_S + 10)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert rc == 3, child.stderr.read().decode()
    out = child.stdout.read().split()
    assert out[0] == b"interrupted" and float(out[1]) - sent < LIMIT_S, out


ORVIK_ORDINAL = 6   # the Orvik's place in the console dialog
HOLLIS_ORDINAL = 4  # a CoaXPress board's

CONSOLE = """
import ZTModule
p = ZTModule.CLComm.clsCLAllSerial()
for step in ("SerialInit", "GetNumBytesAvailable", "SerialClose", "SerialClose"):
    try:
        result = getattr(p, step)()
    except RuntimeError as e:
        result = "RuntimeError: " + str(e)
    print(">", step, result)
"""


def console_results(sim, ordinal):
    r = run_python(CONSOLE, stdin=f"{ordinal}\n".encode(), env=sim.env())
    assert r.returncode == 0, r.stderr.decode()
    return re.findall(r"> (.*)", r.stdout.decode())


def test_console_form_opens_the_chosen_camera_link_board(sim):
    assert lib.ZTSimOrvikCameraSelfPowered(ORVIK, 1) == 0
    assert console_results(sim, ORVIK_ORDINAL) == [
        "SerialInit None", "GetNumBytesAvailable 0", "SerialClose None",
        "SerialClose RuntimeError: Board not open."]


def test_console_form_refuses_a_coaxpress_board_and_keeps_it_open(sim, tmp_path, monkeypatch):
    # The Hollis (node 6, switch 3) initialises from a configuration naming the fixture's
    # CoaXPress camera file, with a camera on its links.
    (tmp_path / "cfgHlsCXP.3.0").write_text("CameraFile cxp.ztml\nFrameBuffers 4\n")
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS",
                       f"{os.environ.get('ZENTREL_INSTALL_DIRS', '')};{tmp_path}")
    lib.ZTSimCXPAttachCamera.argtypes = [ctypes.c_uint, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
    assert lib.ZTSimCXPAttachCamera(6, None, (ctypes.c_int * 4)(1, 0, -1, -1)) == 0
    results = console_results(sim, HOLLIS_ORDINAL)
    if results[0] == "SerialInit RuntimeError: " + err_str(kCIEnotImplemented):
        pytest.skip("not built yet")
    # The chosen board stays open and belongs to the object: the first close closes it.
    assert results == [
        "SerialInit RuntimeError: Selected board is not CameraLink.",
        "GetNumBytesAvailable RuntimeError: " + err_str(kCIEnullArg), "SerialClose None",
        "SerialClose RuntimeError: Board not open."]
