# GenTL reads of one device while the main thread opens and closes another device, or an
# acquisition object, on the same CoaXPress board: every read answers the camera's value or
# raises, none answers a value of a failed transaction.
import ctypes
import os
import threading

import pytest

from conftest import BA, lib
from gtl_helpers import G, gtl

# One frame grabber of each CoaXPress family; the samples' configuration files name the
# sample camera file, which fits the built-in camera.
FAMILIES = [("Hollis", 6), ("Ulo", 10), ("Rowan", 11)]
WIDTH, HEIGHT = 640, 480  # the built-in camera's
# Before reads were checked, each family showed reads of 0 within these rounds.
ROUNDS = 12
CXP_SAMPLES = os.path.join(os.path.dirname(os.environ.get("ZT_MODULE_DIR", "")), "samples", "cxp")


@pytest.fixture(params=FAMILIES, ids=[f[0] for f in FAMILIES])
def board(request, sim, monkeypatch):
    name, node = request.param
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS", CXP_SAMPLES)
    monkeypatch.delenv("ZENTREL_GENTL_XML", raising=False)
    assert lib.ZTSimCXPAttachCamera(node, None, (ctypes.c_int * 4)(0, -1, -1, -1)) == 0
    assert gtl.ZTGTestReset() == 0
    assert lib.ZTSimUseVirtualTime(1) == 0
    yield node
    assert gtl.ZTGTestReset() == 0
    assert sim.open_descriptors() == 0


class Reader:
    """Reads Width and Height of `device` in a thread of its own until stopped, and keeps what
    each read answered beside what the main thread was doing then."""

    def __init__(self, device):
        self.nodes = [(G.IntegerNode(device.getNode("Width")), WIDTH),
                      (G.IntegerNode(device.getNode("Height")), HEIGHT)]
        self.doing = "idle"
        self.wrong, self.raised, self.beside = [], 0, 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def run(self):
        while not self.stop.is_set():
            for node, value in self.nodes:
                doing = self.doing
                try:
                    got = node.IntValue
                except RuntimeError as e:
                    if str(e) != "ZTGTLNodeRead - Error getting Node Value.":
                        self.wrong.append((node.Name, str(e), doing))
                    self.raised += 1
                    continue
                if doing != "idle":
                    self.beside += 1
                if got != value:
                    self.wrong.append((node.Name, got, doing))

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()


def test_reads_beside_other_opens_answer_the_camera_or_raise(board):
    first = G.ZTGTLDevice()
    first.Open(board)
    with Reader(first) as reader:
        for _ in range(ROUNDS):
            other = G.ZTGTLDevice()
            reader.doing = "device open"
            other.Open(board)
            reader.doing = "device close"
            other.Close()
            acquisition = BA.clsBufferedAcquisition()
            reader.doing = "acquisition open"
            acquisition.Open(board)
            reader.doing = "acquisition close"
            acquisition.Close()
            reader.doing = "idle"
    first.Close()
    assert reader.wrong == [], f"{reader.raised} raised"
    assert reader.beside > 0, "the reads ran beside the other opens"


def test_a_device_reads_on_when_the_first_device_of_its_board_closes(board):
    first, second = G.ZTGTLDevice(), G.ZTGTLDevice()
    first.Open(board)
    second.Open(board)
    try:
        with Reader(second) as reader:
            reader.doing = "first close"
            first.Close()
            reader.doing = "idle"
        nodes = [G.IntegerNode(second.getNode(name)) for name in ("Width", "Height")]
        assert [n.IntValue for n in nodes] == [WIDTH, HEIGHT]
        assert reader.wrong == [], f"{reader.raised} raised"
    finally:
        second.Close()
