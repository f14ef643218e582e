# The GenTL device: its life cycle on the Orvik board, node names, and the library probe.
import os

import pytest

from conftest import run_python
from gtl_helpers import (CAMERA_NODES, G, ORVIK, clear_trace, device, fail, gtl, trace,  # noqa: F401
                         traffic, tree)


def entries():
    return [c.entry.decode() for c in trace()]


def test_open_close_life_cycle(tree, sim):
    d = G.ZTGTLDevice()
    assert (d.isOpen(), bool(d), d.getBoardNumber()) == (0, False, 4294967295)
    assert G.ZTGTLDevice.boardCount() == 0
    d.Open(ORVIK)
    assert (d.isOpen(), bool(d), d.getBoardNumber()) == (1, True, ORVIK)
    assert sim.open_descriptors() == 1
    opened = trace()[-1]
    assert (opened.entry, opened.result, opened.boardStatus, opened.boardIndex) == (
        b"ZTGTLDevOpen", 0, 0, ORVIK)

    # Open on an open device closes library device and board before the other board opens.
    clear_trace()
    d.Open(ORVIK + 1)
    calls = trace()
    assert [c.entry for c in calls] == [b"ZTGTLDevClose", b"ZTGTLDevOpen"]
    assert calls[0].device == opened.device and calls[0].result == 0
    assert calls[1].boardIndex == ORVIK + 1
    assert sim.open_descriptors() == 1
    assert (d.isOpen(), d.getBoardNumber()) == (1, ORVIK + 1)

    clear_trace()
    d.Close()
    assert entries() == ["ZTGTLDevClose"]
    assert (d.isOpen(), bool(d), d.getBoardNumber()) == (0, False, ORVIK + 1)
    assert sim.open_descriptors() == 0
    # The library's device went with it: a node name query is refused.
    with pytest.raises(RuntimeError, match=r"^Error getting number of nodes\.$"):
        d.getNodeNames()


def test_refused_device_leaves_the_board_open(tree, sim):
    d = G.ZTGTLDevice()
    fail("ZTGTLDevOpen")
    with pytest.raises(RuntimeError, match=r"^Error opening ZTGTL device\.$"):
        d.Open(ORVIK)
    assert d.isOpen() == 0
    assert sim.open_descriptors() == 1
    # Never opened in the library: Close hands it no device and reports its refusal.
    clear_trace()
    with pytest.raises(RuntimeError, match=r"^Error closing ZTGTL device\.$"):
        d.Close()
    assert [(c.entry, c.device) for c in trace()] == [(b"ZTGTLDevClose", 0)]
    assert sim.open_descriptors() == 1
    # The next Open takes the board over, closing it first.
    d.Open(ORVIK)
    assert sim.open_descriptors() == 1
    d.Close()
    assert sim.open_descriptors() == 0


def test_close_of_a_never_opened_device():
    d = G.ZTGTLDevice()
    with pytest.raises(RuntimeError, match=r"^Error closing ZTGTL device\.$"):
        d.Close()
    assert d.isOpen() == 0


def test_refused_close_keeps_device_and_board(device, sim):
    fail("ZTGTLDevClose")
    with pytest.raises(RuntimeError, match=r"^Error closing ZTGTL device\.$"):
        device.Close()
    assert device.isOpen() == 1 and sim.open_descriptors() == 1
    assert device.getNodeNames() == CAMERA_NODES


DIALOG = """
import ctypes, ZTModule
gtl = ctypes.CDLL("libZTGTLUtil.so.1")
d = ZTModule.ZTGTLUtils.ZTGTLDevice()
{before}
try:
    d.Open()
    print("opened", d.isOpen(), d.getBoardNumber())
    d.Close()
except RuntimeError as e:
    print(e)
"""


@pytest.mark.parametrize("before, result", [
    ("", "opened 1 8"),
    # The dialog form keeps its own text.
    ("gtl.ZTGTestFail(b'ZTGTLDevOpen', 0xFFFFFFFF, 0, 1)", "Error opening ZTGTL device.."),
])
def test_open_through_the_console_dialog(tree, sim, before, result):
    # Ordinal 6 of the default set is the Orvik's first board, /dev/video8.
    r = run_python(DIALOG.format(before=before), stdin=b"6\n",
                   env=sim.env(ZENTREL_GENTL_XML=os.environ["ZENTREL_GENTL_XML"]))
    assert r.returncode == 0, r.stderr.decode()
    # The prompt ends without a newline: the result follows it on its line.
    assert r.stdout.decode().endswith("Enter the Board number to open: " + result + "\n")


def test_node_names_in_file_order(device):
    assert device.getNodeNames() == CAMERA_NODES
    calls = trace()
    assert calls[0].entry == b"ZTGTLDevNodeEnum"
    # Each name: a size query, then the read into a buffer of that size.
    names = [(c.index, c.nullBuffer, c.sizeIn) for c in calls[1:]]
    assert names == [x for i, n in enumerate(CAMERA_NODES)
                     for x in ((i, 1, 0), (i, 0, len(n) + 1))]


def test_empty_tree_has_no_node_names(tree, sim):
    tree("<RegisterDescription/>")
    d = G.ZTGTLDevice()
    d.Open(ORVIK)
    assert d.getNodeNames() == []
    d.Close()


def test_refused_node_count(device):
    fail("ZTGTLDevNodeEnum")
    with pytest.raises(RuntimeError, match=r"^Error getting number of nodes\.$"):
        device.getNodeNames()


def test_refused_name_reads_give_empty_names(device):
    # The filling read of the second name fails: the list keeps its place.
    fail("ZTGTLDevNodeName", skip=3)
    assert device.getNodeNames() == [CAMERA_NODES[0], ""] + CAMERA_NODES[2:]


def test_node_exists_and_empty_names(device):
    assert device.nodeExists("Width") == 1
    assert device.nodeExists(nodeName="width") == 0
    clear_trace()
    for call in (device.nodeExists, device.getNode):
        with pytest.raises(ValueError, match=r"^Node name argument empty\.$"):
            call("")
    assert trace() == []
    with pytest.raises(RuntimeError, match=r"^Error opening node\.$"):
        device.getNode("Height")


@pytest.mark.parametrize("on_path", [True, False])
def test_library_probe_follows_the_loader_path(on_path):
    env = dict(os.environ)
    env.pop("LD_LIBRARY_PATH", None)
    if on_path:
        # The library's own build folder, which holds its link name beside the SONAME.
        env["LD_LIBRARY_PATH"] = os.path.dirname(_loaded_path())
    r = run_python("import ZTModule; print(ZTModule.ZTGTLUtils.Library().isGood)", env=env)
    assert r.returncode == 0, r.stderr.decode()
    assert r.stdout.decode().strip() == ("1" if on_path else "0")


def _loaded_path():
    """The file of the library copy this process loaded."""
    with open("/proc/self/maps") as maps:
        for line in maps:
            if line.rstrip().endswith("libZTGTLUtil.so.1"):
                return line.split()[-1]
    raise AssertionError("libZTGTLUtil.so.1 is not loaded")
