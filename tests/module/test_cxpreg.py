# CoaXPress camera registers: the acquisition object's eight methods and the CXPReg submodule's
# clsDevice, refused on the Orvik board and driven against the simulated camera on the Hollis.
import ctypes
import os
import re
import signal
import subprocess
import sys
import threading
import time

import pytest

from conftest import BA, ZTModule, err_str, lib, run_python, skip_if_not_built
from cxp_sim import packets

CXPReg = ZTModule.CXPReg

ORVIK = 8          # ORV-PC2-2xE, VFG0 of the default set
ORVIK_ORDINAL = 6  # its place in the console dialog
HOLLIS = 6         # HLS-PC2-CXP2, VFG0: switch 3, two host links
HOLLIS_ORDINAL = 4

STANDARD, DEVICE_LINK_ID, VENDOR = 0x0000, 0x4004, 0x6000
MAGIC = 0xC0A79AE5
kCIEfailureErr = -29987




def camera_bytes(address, n, link=1):
    buf = (ctypes.c_uint8 * n)()
    assert lib.ZTSimCXPPeek(HOLLIS, link, address, buf, n) == 0
    return list(buf)


def camera_fault(name, value=0, count=1):
    assert lib.ZTSimCXPInjectFault(HOLLIS, 255, name.encode(), value, 0, count) == 0


def child_results(r):
    """The child's "> " lines; the dialog's prompt ends without a line end."""
    assert r.returncode == 0, r.stderr.decode()
    return re.findall(r"> (.*)", r.stdout.decode())


# The eight methods, each with the arguments of one call, on an acquisition object or a device.
CXP_CALLS = {
    "CXPReadReg(address)": lambda o: o.CXPReadReg(STANDARD),
    "CXPReadReg(link, address)": lambda o: o.CXPReadReg(0, STANDARD),
    "CXPReadData(address, bytes)": lambda o: o.CXPReadData(VENDOR, 8),
    "CXPReadData(link, address, bytes)": lambda o: o.CXPReadData(0, VENDOR, 8),
    "CXPWriteReg(address, value)": lambda o: o.CXPWriteReg(VENDOR, 1),
    "CXPWriteReg(link, address, value)": lambda o: o.CXPWriteReg(0, VENDOR, 1),
    "CXPWriteData(address, data)": lambda o: o.CXPWriteData(VENDOR, [1, 2, 3, 4]),
    "CXPWriteData(link, address, data)": lambda o: o.CXPWriteData(0, VENDOR, [1, 2, 3, 4]),
}


# --- Surface ---------------------------------------------------------------------------------

def lines(summary, *fields):
    return "\n" + "".join("        " + x + "\n" for x in (summary, "") + fields).replace(
        "        \n", "\n") + "        "


RAISES = (":raises ValueError: if the board is not a CXP device.",
          ":raises RuntimeError: if timed out waiting for acknowledgement.",
          ":raises RuntimeError: if error code in acknowledgement from camera.")
D1_TAIL = (":rtype: int", ":return: value of the specified register.") + RAISES
D3_TAIL = (":param int address: The byte address of the first register to be read.",
           ":param int bytes: The number of bytes to be read from the register space. Must be a "
           "multiple of 4.", ":rtype: int", ":return: value of the specified register.",
           RAISES[0], ":raises ValueError: if the `bytes` parameter is not a multiple of 4.",
           *RAISES[1:])
D5_TAIL = (":param int value:       The value to write to the specified register.",
           ":rtype: void") + RAISES
D7_TAIL = (":param list data:       The values to write. Size of the list must be in multiples of 4.",
           ":rtype: void") + RAISES
READ_ADDRESS = ":param int address: The byte address of the register to be read."
WRITE_ADDRESS = ":param int address: The byte address of the register to be write to."
DATA_ADDRESS = ":param int address: The byte address of the first register to write to."

# (method, parameters of each overload, documentation of each overload)
DEVICE_METHODS = [
    ("CXPReadReg", ["address: int", "link: int, address: int"], [
        lines("Read the value of a single CoaXPress register on the Master Link.", READ_ADDRESS,
              *D1_TAIL),
        lines("Read the value of a single CoaXPress register on the specified Link.", READ_ADDRESS,
              ":param int link: The camera link to read data from.", *D1_TAIL)]),
    ("CXPReadData", ["address: int, bytes: int", "link: int, address: int, bytes: int"], [
        lines("Read from CXP data space (buffer size should be multiple of 4) on the Master Link.",
              *D3_TAIL),
        lines("Read from CXP data space (buffer size should be multiple of 4) on the specified Link.",
              ":param int link: The cxp link to read data from.", *D3_TAIL)]),
    ("CXPWriteReg", ["address: int, value: int", "link: int, address: int, value: int"], [
        lines("Write the value of a single CoaXPress register on the Master Link.", WRITE_ADDRESS,
              *D5_TAIL),
        lines("Write the value of a single CoaXPress register on the specified Link.", WRITE_ADDRESS,
              ":param int link: The camera link to write data to.", *D5_TAIL)]),
    ("CXPWriteData", ["address: int, data: list[int]", "link: int, address: int, data: list[int]"], [
        lines("Write to CXP data space on the Master Link.", DATA_ADDRESS, *D7_TAIL),
        lines("Write to CXP data space on the specified Link.", DATA_ADDRESS,
              ":param int link: The camera link to write data to.", *D7_TAIL)]),
]


def signatures(cls, name):
    """The parameters after self of every overload; pybind11 versions spell a list differently."""
    found = re.findall(rf"^(?:\d+\. )?{name}\(self: [\w.]+(?:, )?(.*)\) -> ", getattr(cls, name).__doc__,
                       re.M)
    return [f.replace("List[", "list[") for f in found]


def test_submodule_and_class():
    assert CXPReg.__doc__ == ("\n    **CXPReg**\n    ------------------------\n    Interface to read "
                              "and write to the registry space of a CoaXPress camera.\n\n    ")
    assert CXPReg.__name__ == "ZTModule.CXPReg"
    assert [k for k, v in vars(CXPReg).items() if isinstance(v, type)] == ["clsDevice"]
    assert CXPReg.clsDevice.__doc__ == ("\n    Python wrapper class to access and modify registers on "
                                        "a CXP device via a Zentrel frame grabber.\n\n    ")
    assert list(vars(CXPReg.clsDevice))[:1] + list(vars(CXPReg.clsDevice))[3:] == [
        "__init__", "Open", "Close", "isCXP", "CXPReadReg", "CXPReadData", "CXPWriteReg",
        "CXPWriteData"]
    assert signatures(CXPReg.clsDevice, "__init__") == [
        "", "arg0: ZTModule.BufferAcquisition.clsBufferedAcquisition"]


@pytest.mark.parametrize("name, doc", [
    ("Open", "\n        Opens a board for access with the given Options.\n        The board number "
             "refers to all model zentrel boards.\n\n        :raises ValueError: if the board number "
             "is not valid.\n        :raises RuntimeError: if the board could not be opened.\n        "),
    ("Close", "\n        Close the current board, if any. Do nothing, otherwise.\n\n        "),
    ("isCXP", "\n        Query whether or not the opened Zentrel board is a CoaXPress device.\n"
              "        The CXP register methods are non-functional, if the Device isn't CoaXPress."
              "\n\n        :rtype: bool\n        :return: true - board is CoaXPress,\n"
              "                 false - board is not CoaXPress.\n        ")])
def test_device_plain_methods(name, doc):
    assert signatures(CXPReg.clsDevice, name) == [""]
    # pybind11 puts the signature line in front and a line end after.
    assert getattr(CXPReg.clsDevice, name).__doc__.endswith("\n" + doc + "\n")


@pytest.mark.parametrize("name, parameters, docs", DEVICE_METHODS, ids=[m[0] for m in DEVICE_METHODS])
def test_device_cxp_methods(name, parameters, docs):
    text = getattr(CXPReg.clsDevice, name).__doc__
    assert signatures(CXPReg.clsDevice, name) == parameters
    at = 0
    for doc in docs:
        found = text.find(doc, at)
        assert found >= 0, f"{doc!r} missing or out of order"
        at = found + len(doc)


RAISES_BA = (":Raises:", "- :py:class:`ValueError` The board is not a CXP device.",
             "- :py:class:`RuntimeError` Timed out waiting for acknowledgement.",
             "- :py:class:`RuntimeError` Error code in acknowledgement from camera.")
RETURNS_INT = (":Return Type:", ":py:class:`int`", ":Returns:", "Value of the specified register.")
LINK_READ = "- **link** (:py:class:`int`) - The cxp link to read data from."
LINK_WRITE = "- **link** (:py:class:`int`) - The cxp link to write data to."
ADDR_READ = "- **address** (:py:class:`int`) - The byte address of the first register to be read."
ADDR_WRITE = "- **address** (:py:class:`int`) - The byte address of the register to write to."
BYTES = ("- **bytes** (:py:class:`int`) - The number of bytes to be read from the register space. "
         "Must be a multiple of 4.")
VALUE = "- **value** (:py:class:`int`) - The value to write to the specified register."
DATA = "- **data** (:py:class:`int`) - The values to write. Size of the list must be in multiples of 4."

# (method, parameters of each overload, the field lines of every overload in order)
BA_METHODS = [
    ("CXPReadReg", ["address: int", "link: int, address: int"], (
        "Read the value of a single CoaXPress register on the master link.", ":Parameters:",
        ADDR_READ, *RETURNS_INT, *RAISES_BA,
        "Read the value of a single CoaXPress register on the link specified.", ":Parameters:",
        LINK_READ, ADDR_READ, *RETURNS_INT, *RAISES_BA)),
    ("CXPReadData", ["address: int, bytes: int", "link: int, address: int, bytes: int"], (
        "Read from CXP data space (buffer size should be multiple of 4) on the Master Link.",
        ":Parameters:", ADDR_READ, BYTES, *RETURNS_INT, *RAISES_BA,
        "Read from CXP data space (buffer size should be multiple of 4) on the link specified.",
        ":Parameters:", LINK_READ, ADDR_READ, BYTES, *RETURNS_INT, *RAISES_BA)),
    ("CXPWriteReg", ["address: int, value: int", "link: int, address: int, value: int"], (
        "Write the value of a single CoaXPress register on the Master link.", ":Parameters:",
        ADDR_WRITE, VALUE, ":Return Type:", ":py:class:`void`", *RAISES_BA,
        "Write the value of a single CoaXPress register on the link specified.", ":Parameters:",
        LINK_WRITE, ADDR_WRITE, VALUE, "\n        Return Type:", ":py:class:`void`", *RAISES_BA)),
    ("CXPWriteData", ["address: int, data: list[int]", "link: int, address: int, data: list[int]"], (
        "Write to CXP data space on the master link.", ":Parameters:", ADDR_WRITE, DATA,
        "\n        Return Type:", ":py:class:`void`", *RAISES_BA,
        "Write to CXP data space on the link specified.", ":Parameters:", LINK_WRITE, ADDR_WRITE,
        DATA, "\n        Return Type:", ":py:class:`void`", *RAISES_BA)),
    ("RegName", ["RegId: int"], (
        "Return the frame grabber register name from the given register ID.",
        "This function iteratively retrieves the string name of every frame grabber register "
        "available on the currently open board.",
        "The name and ID pairing used by this function is the same used by ZTRegId, and valid "
        "values of RegId may be used with ZTRegPeek",
        "and ZTRegPoke functions, as well. The ID value will be static for any given release of the "
        "Zentrel SDK, but may change with even        a minor release.",
        ":param int RegId: The ID of the frame grabber register whose name is to be returned.",
        ":returns: string - The string name corresponding to the register ID, or an empty string.")),
    ("RegFieldWidth", ["arg0: int"], (
        "\n        Get the Field Width, in bytes, of the given register index - Linux only\n\n        "
        ":param int RegId: The ID of the frame grabber register whose field width is to be "
        "returned.\n        :returns: int - Field width in bytes of the register corresponding to "
        "the register ID. -1 if invalid register index.\n\n        ",)),
    ("RegId", ["RegName: str"], (
        "Return the frame grabber register ID from its name.",
        "The ID is used in conjunction with the ZTRegPeek and ZTRegPoke methods. The ID of any given "
        "register",
        "may change betwee releases, but the RegName will always remain the same. The ID returned by "
        "this function",
        "can be converted back into the register name, RegName using the ZTRegName function.",
        "The ID value will be static for any given release of the Zentrel SDK, but may change with "
        "even a minor release.",
        ":param str RegName:     The name of the desired frame grabber register. This value is case "
        "sensitive.",
        ":returns: int - The ID of the named register, RegName.")),
    ("RegPeek", ["RegId: int"], (
        "\n        Peek (read) the value of the frame grabber register with ID RegId . Retrieve the ID "
        "of a named register using ZTRegId.\n\n        :param int RegId: The ID of the frame grabber "
        "register to peek.\n\n        :returns: int - The value peeked from the specified frame "
        "grabber register, RegId .\n                        Undefined, if RegId does not match an "
        "available register.\n\n        ",)),
    ("RegPoke", ["RegId: int, Value: int"], (
        "\n        Poke (write) Value to the frame grabber register with ID RegId . Retrieve the ID of "
        "a named register using ZTRegId.\n\n        :param int RegId: The ID of the frame grabber "
        "register to poke.\n        :param int Value: The value to be written to the frame grabber "
        "register specified by RegId .\n\n        :returns: int - Error code.\n\n        ",)),
]


@pytest.mark.parametrize("name, parameters, doc", BA_METHODS, ids=[m[0] for m in BA_METHODS])
def test_acquisition_object_methods(name, parameters, doc):
    cls = BA.clsBufferedAcquisition
    assert signatures(cls, name) == parameters
    text = getattr(cls, name).__doc__
    at = 0
    for line in doc:
        found = text.find(line, at)
        assert found >= 0, f"{line!r} missing or out of order"
        at = found + len(line)


# --- Refusals on a board that is not CoaXPress -----------------------------------------------

@pytest.fixture
def orvik(sim):
    a = BA.clsBufferedAcquisition()
    a.Open(ORVIK)
    yield a
    if a.isBoardOpen:
        a.Close()


@pytest.mark.parametrize("call", CXP_CALLS.values(), ids=CXP_CALLS.keys())
def test_camera_link_board_refuses_every_cxp_method(orvik, call):
    with pytest.raises(ValueError) as e:
        call(orvik)
    assert str(e.value) == "Board is not a CXP device."
    assert orvik.isBoardOpen


@pytest.mark.parametrize("args", [(0, 6), (0, 1), (0, 0xFFFFFFFF), (0, 0, 2), (3, 0, 6)])
def test_data_read_of_a_count_not_a_multiple_of_4_sends_nothing(sim, orvik, args):
    sim.lib.ZTSimRequestLogClear()
    with pytest.raises(ValueError) as e:
        orvik.CXPReadData(*args)
    assert str(e.value) == "The bytes parameter not a multiple of 4."
    assert sim.lib.ZTSimRequestLogCount() == 0


@pytest.mark.parametrize("call", CXP_CALLS.values(), ids=CXP_CALLS.keys())
def test_closed_objects_reach_no_board(sim, call):
    never = BA.clsBufferedAcquisition()
    closed = BA.clsBufferedAcquisition()
    closed.Open(ORVIK)
    taken_over = CXPReg.clsDevice(closed)
    closed.Close()
    sim.lib.ZTSimRequestLogClear()
    # A closed object is refused before its multiple-of-4 check as well.
    for o in (never, closed, taken_over, CXPReg.clsDevice(), CXPReg.clsDevice(never)):
        with pytest.raises(RuntimeError) as e:
            call(o)
        assert str(e.value) == "Board not open."
    with pytest.raises(RuntimeError, match=r"^Board not open\.$"):
        never.CXPReadData(0, 6)
    assert sim.lib.ZTSimRequestLogCount() == 0


def test_device_from_a_camera_link_board(sim, orvik):
    d = CXPReg.clsDevice(orvik)
    assert not d.isCXP()
    with pytest.raises(RuntimeError) as e:
        d.Open()
    assert str(e.value) == "Error creating CXP Device interface."
    assert not d.isCXP()
    # Its board is the acquisition object's: Close leaves it open, its methods reach it.
    d.Close()
    assert orvik.isBoardOpen
    with pytest.raises(ValueError, match=r"^Board is not a CXP device\.$"):
        d.CXPReadReg(STANDARD)
    orvik.Close()
    # Closed through the object it came from: refused, not a dead handle used.
    for call in (d.Open, lambda: d.CXPReadReg(STANDARD)):
        with pytest.raises(RuntimeError, match=r"^Board not open\.$"):
            call()
    d.Close()
    assert sim.open_descriptors() == 0


def test_device_of_a_subclass_and_the_binding_refusals(orvik):
    c = BA.clsCircularAcquisition()
    c.Open(ORVIK + 1)
    d = CXPReg.clsDevice(c)
    with pytest.raises(ValueError, match=r"^Board is not a CXP device\.$"):
        d.CXPWriteReg(0, 1)
    for call in (lambda: CXPReg.clsDevice(acq=c), lambda: CXPReg.clsDevice(1),
                 lambda: orvik.CXPWriteData(0, [0, 256]), lambda: orvik.CXPWriteData(0, [-1]),
                 lambda: orvik.CXPReadReg(-1), lambda: orvik.CXPReadReg(1 << 32),
                 lambda: orvik.CXPWriteData(0, "abc"), lambda: d.CXPReadReg(0, 0, 0, 0)):
        with pytest.raises(TypeError):
            call()
    c.Close()


DEVICE_DIALOG = """
import ZTModule
d = ZTModule.CXPReg.clsDevice()
for step in ("Open", "isCXP", "CXPReadReg", "Close", "CXPReadReg", "Close"):
    try:
        result = getattr(d, step)(*((0,) if step == "CXPReadReg" else ()))
    except (RuntimeError, ValueError) as e:
        result = type(e).__name__ + ": " + str(e)
    print(">", step, result)
"""


@pytest.mark.parametrize("stdin, expected", [
    # The board opened by the dialog belongs to the device, even though it is refused.
    (f"{ORVIK_ORDINAL}\n", [
        "Open RuntimeError: Error creating CXP Device interface.", "isCXP False",
        "CXPReadReg ValueError: Board is not a CXP device.", "Close None",
        "CXPReadReg RuntimeError: Board not open.", "Close RuntimeError: Board not open."]),
    # Nothing opened: nothing to close.
    ("", ["Open RuntimeError: No board chosen: end of input.", "isCXP False",
          "CXPReadReg RuntimeError: Board not open.", "Close None",
          "CXPReadReg RuntimeError: Board not open.", "Close None"]),
], ids=["Camera Link board", "end of input"])
def test_device_opened_by_its_own_dialog(sim, stdin, expected):
    r = run_python(DEVICE_DIALOG, stdin=stdin.encode(), env=sim.env())
    assert child_results(r) == expected


def test_huge_data_read_is_a_memory_error(sim):
    # The buffer is taken before the board is asked; an address space too small for it fails
    # at once, on any board.
    code = """
import resource, ZTModule
a = ZTModule.BufferAcquisition.clsBufferedAcquisition()
a.Open(%d)
size = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (size + (1 << 30), resource.getrlimit(resource.RLIMIT_AS)[1]))
try:
    a.CXPReadData(0, 0xFFFFFFFC)
except MemoryError:
    print("> MemoryError")
print(">", a.CXPReadData.__name__, a.isBoardOpen)
a.Close()
""" % ORVIK
    r = run_python(code, env=sim.env())
    assert child_results(r) == ["MemoryError", "CXPReadData True"]


# --- The simulated CoaXPress camera ----------------------------------------------------------

@pytest.fixture
def camera(sim, tmp_path, monkeypatch):
    """The Hollis board opened, its camera of two connections wired the other way round:
    connection 1 on host link 0, connection 0 (the master) on host link 1."""
    (tmp_path / "cfgHlsCXP.3.0").write_text("CameraFile cxp.ztml\nFrameBuffers 4\n")
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS",
                       f"{os.environ.get('ZENTREL_INSTALL_DIRS', '')};{tmp_path}")
    assert lib.ZTSimCXPAttachCamera(HOLLIS, None, (ctypes.c_int * 4)(1, 0, -1, -1)) == 0
    a = BA.clsBufferedAcquisition()
    try:
        a.Open(HOLLIS)
    except RuntimeError as e:
        if a.isBoardOpen:
            a.Close()
        skip_if_not_built(e)
        raise
    assert a.getProperties().InterfaceType == BA.InterfaceType.CXP
    # The master link is found on first use; the tests count only their own packets.
    assert a.CXPReadReg(STANDARD) == MAGIC
    lib.ZTSimCXPPacketLogClear(HOLLIS)
    yield a
    lib.ZTSimCXPClearFaults(HOLLIS)
    if a.isBoardOpen:
        a.Close()


def device_of(acq):
    d = CXPReg.clsDevice(acq)
    d.Open()
    return d


HOLDERS = {"acquisition object": lambda a: a, "device": device_of}


@pytest.mark.parametrize("holder", HOLDERS.values(), ids=HOLDERS.keys())
def test_bootstrap_standard_with_and_without_a_link(camera, holder):
    o = holder(camera)
    lib.ZTSimCXPPacketLogClear(HOLLIS)
    assert o.CXPReadReg(STANDARD) == MAGIC
    assert o.CXPReadReg(1, STANDARD) == MAGIC
    assert o.CXPReadReg(0, STANDARD) == MAGIC
    assert [(p.hostLink, p.address, p.size) for p in packets(HOLLIS)] == [(1, 0, 4), (1, 0, 4), (0, 0, 4)]


def test_link_0_is_taken_literally_and_255_is_the_master_link(camera):
    # Each connection answers its own DeviceLinkID: link 0 reaches connection 1.
    assert camera.CXPReadReg(0, DEVICE_LINK_ID) == 1
    assert camera.CXPReadReg(DEVICE_LINK_ID) == 0
    assert camera.CXPReadReg(255, DEVICE_LINK_ID) == 0
    assert [p.hostLink for p in packets(HOLLIS)] == [0, 1, 1]


@pytest.mark.parametrize("holder", HOLDERS.values(), ids=HOLDERS.keys())
def test_register_write_reaches_the_camera(camera, holder):
    o = holder(camera)
    o.CXPWriteReg(VENDOR, 0x12345678)
    o.CXPWriteReg(0, VENDOR + 4, 0x9ABCDEF0)
    # Register bytes in address order, most significant first.
    assert camera_bytes(VENDOR, 8) == [0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0]
    assert [p.hostLink for p in packets(HOLLIS) if p.command == 1] == [1, 0]
    assert o.CXPReadReg(VENDOR + 4) == 0x9ABCDEF0


@pytest.mark.parametrize("holder", HOLDERS.values(), ids=HOLDERS.keys())
def test_data_space_round_trip(camera, holder):
    o = holder(camera)
    stored = [(i * 37 + 11) & 0xFF for i in range(24)]
    assert lib.ZTSimCXPPoke(HOLLIS, 1, VENDOR, (ctypes.c_uint8 * 24)(*stored), 24) == 0
    assert o.CXPReadData(VENDOR, 24) == stored
    assert o.CXPReadData(0, VENDOR + 8, 8) == stored[8:16]
    o.CXPWriteData(VENDOR + 32, [9, 8, 7, 6, 5, 4, 3, 2])
    o.CXPWriteData(0, VENDOR + 40, [0xFF] * 4)
    assert camera_bytes(VENDOR + 32, 12) == [9, 8, 7, 6, 5, 4, 3, 2, 0xFF, 0xFF, 0xFF, 0xFF]


def test_empty_data_read_and_write(camera):
    assert camera.CXPReadData(0, 0) == []
    assert camera.CXPReadData(1, 0, 0) == []
    camera.CXPWriteData(VENDOR, [])


def test_data_write_sends_the_list_as_given(camera):
    camera.CXPWriteData(VENDOR, [1, 2, 3])
    assert camera_bytes(VENDOR, 3) == [1, 2, 3]
    # Not a multiple of 4 and not mapped either: the three bytes go out, the camera refuses.
    with pytest.raises(RuntimeError) as e:
        camera.CXPWriteData(0x1000, [1, 2, 3])
    assert str(e.value) == err_str(kCIEfailureErr)
    sent = [(p.address, p.size, p.dataBytes, p.raw[0], list(p.data[:3]))
            for p in packets(HOLLIS) if p.command == 1]
    assert sent == [(VENDOR, 3, 3, 0x01000003, [1, 2, 3]), (0x1000, 3, 3, 0x01000003, [1, 2, 3])]


@pytest.mark.parametrize("call", CXP_CALLS.values(), ids=CXP_CALLS.keys())
def test_silent_camera_times_out(camera, call):
    camera_fault("noAnswer", count=-1)
    with pytest.raises(RuntimeError) as e:
        call(camera)
    assert str(e.value) == "Timeout waiting for acknowledgement."
    assert camera.isBoardOpen


@pytest.mark.parametrize("call", CXP_CALLS.values(), ids=CXP_CALLS.keys())
def test_error_acknowledgement_gives_the_board_error_text(camera, call):
    camera_fault("ackCode", 0x43)
    with pytest.raises(RuntimeError) as e:
        call(camera)
    assert str(e.value) == err_str(kCIEfailureErr)


def test_other_threads_run_while_the_camera_is_awaited(camera):
    camera_fault("noAnswer", count=-1)
    failures = []

    def read():
        try:
            camera.CXPReadReg(VENDOR)
        except RuntimeError as e:
            failures.append(str(e))

    t = threading.Thread(target=read)
    ticks = 0
    t.start()
    while t.is_alive():
        ticks += 1
        time.sleep(0.001)
    t.join()
    assert failures == ["Timeout waiting for acknowledgement."]
    # The wait takes the camera's time-out; the interpreter lock is free meanwhile.
    assert ticks > 20


def test_device_from_a_coaxpress_board(camera):
    d = CXPReg.clsDevice(camera)
    assert not d.isCXP()
    d.Open()
    assert d.isCXP()
    assert d.CXPReadReg(STANDARD) == MAGIC
    d.Close()
    assert camera.isBoardOpen
    assert camera.CXPReadReg(STANDARD) == MAGIC
    camera.Close()
    with pytest.raises(RuntimeError, match=r"^Board not open\.$"):
        d.CXPReadReg(STANDARD)


def test_device_opened_by_its_own_dialog_on_a_coaxpress_board(camera, sim):
    # The board set's camera is shared with the child; the fixture's own open is given back.
    camera.Close()
    r = run_python(DEVICE_DIALOG, stdin=f"{HOLLIS_ORDINAL}\n".encode(), env=sim.env())
    assert child_results(r) == [
        "Open None", "isCXP True", f"CXPReadReg {MAGIC}", "Close None",
        "CXPReadReg RuntimeError: Board not open.", "Close RuntimeError: Board not open."]


MEMORY_SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "bench", "python",
                             "cxp_memory.py")


def test_repeated_data_calls_keep_the_resident_size(sim):
    # The benchmark script on the board it finds: the camera when its family is there, else
    # the refusals of the Camera Link board, which take and give back the same buffers.
    r = subprocess.run([sys.executable, MEMORY_SCRIPT, "--calls", "10000", "--check"],
                       env=sim.env(), capture_output=True, timeout=600)
    assert r.returncode == 0, r.stdout.decode() + r.stderr.decode()


INTERRUPTED = """
import sys, time, ZTModule
a = ZTModule.BufferAcquisition.clsBufferedAcquisition()
a.Open(%d)
print("ready", flush=True)
sys.stdin.readline()
began = time.monotonic()
seen = "nothing"
try:
    try:
        a.CXPReadReg(%d)
        seen = "a value"
    except RuntimeError as e:
        seen = str(e)
    time.sleep(5)
except KeyboardInterrupt:
    print("> KeyboardInterrupt after", round(time.monotonic() - began, 1), flush=True)
print(">", seen)
sys.stdin.readline()
print(">", hex(a.CXPReadReg(0)))
a.Close()
""" % (HOLLIS, VENDOR)


def test_ctrl_c_takes_effect_when_the_transaction_returns(camera, sim):
    prelude = f"import sys; sys.path.insert(0, {os.environ['ZT_MODULE_DIR']!r})\n"
    child = subprocess.Popen([sys.executable, "-c", prelude + INTERRUPTED], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=sim.env())
    try:
        assert child.stdout.readline() == b"ready\n"
        # The camera falls silent only now: the child's own open had its answers.
        camera_fault("noAnswer", count=-1)
        lib.ZTSimCXPPacketLogClear(HOLLIS)
        child.stdin.write(b"go\n")
        child.stdin.flush()
        time.sleep(0.1)
        child.send_signal(signal.SIGINT)
        stop = child.stdout.readline().decode()
        # Line by line: communicate() would miss what readline() already buffered.
        seen = child.stdout.readline().decode().rstrip("\n")
        lib.ZTSimCXPClearFaults(HOLLIS)
        child.stdin.write(b"again\n")
        child.stdin.flush()
        out, err = child.communicate(timeout=30)
    finally:
        if child.poll() is None:
            child.kill()
    assert child.returncode == 0, err.decode()
    # The read was not cut: it ran to its time-out with its packet sent, then the interrupt came.
    assert stop.startswith("> KeyboardInterrupt after ")
    assert float(stop.split()[-1]) >= 0.5
    (after,) = out.decode().splitlines()
    # The interrupt replaces the read's own failure when it surfaces before the handler runs.
    assert seen in ("> Timeout waiting for acknowledgement.", "> nothing")
    assert after == f"> {hex(MAGIC)}"
    assert packets(HOLLIS)[0].address == VENDOR
