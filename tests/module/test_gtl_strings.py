# Texts of the camera's string registers through the module: a register holding bytes that are
# not UTF-8 still gives its text.
import ctypes
import os

import pytest

from conftest import lib
from gtl_helpers import G, gtl

HOLLIS = 6  # HLS-PC2-CXP2, two host links
USER_ID = 0x20C0  # the built-in camera's DeviceUserID, a 16-byte string register


@pytest.fixture
def device(sim, tmp_path, monkeypatch):
    """The built-in camera's own tree on the Hollis board, no tree file named."""
    (tmp_path / "cfgHlsCXP.3.0").write_text("CameraFile cxp.ztml\nFrameBuffers 4\n")
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS",
                       f"{os.environ.get('ZENTREL_INSTALL_DIRS', '')};{tmp_path}")
    monkeypatch.delenv("ZENTREL_GENTL_XML", raising=False)
    assert lib.ZTSimCXPAttachCamera(HOLLIS, None, (ctypes.c_int * 4)(0, 1, -1, -1)) == 0
    assert gtl.ZTGTestReset() == 0
    d = G.ZTGTLDevice()
    d.Open(HOLLIS)
    yield d
    d.Close()
    assert gtl.ZTGTestReset() == 0
    assert sim.open_descriptors() == 0


def set_user_id(data):
    data = data.ljust(16, b"\0")
    assert lib.ZTSimCXPPoke(HOLLIS, 0, USER_ID, data, len(data)) == 0


@pytest.mark.parametrize("raw, text", [
    (b"cam\xff7", "cam\ufffd7"),
    (b"\xc3", "\ufffd"),  # a sequence cut off
    (b"caf\xc3\xa9", "caf\u00e9"),  # UTF-8 as it is
])
def test_a_string_register_gives_its_text_whatever_its_bytes(device, raw, text):
    set_user_id(raw)
    node = device.getNode("DeviceUserID")
    assert G.StringNode(node).StrValue == text
    assert G.ValueNode(node).StrValue == text
    # A text written over them reads back.
    G.StringNode(node).StrValue = "left"
    assert G.StringNode(node).StrValue == "left"
