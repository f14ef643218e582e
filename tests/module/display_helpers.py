# Shared pieces of the display tests: the display library's controls (through the copy the module
# loaded), its dump of drawn frames, camera files of the depths the display tests need, and
# acquisition objects open on them.
import ctypes
import os
import re
import struct
import threading
import time

import numpy as np
import pytest

from conftest import ZTModule

BA = ZTModule.BufferAcquisition
D = ZTModule.Display
ORVIK = 8  # /dev/video8 of the default board set, second-generation engine
PILAR = 0  # /dev/video0, first generation
WIDTH, HEIGHT = 640, 480  # the geometry of every camera file below
FIXTURE_INSTALL = os.environ.get("ZENTREL_INSTALL_DIRS", "")
GEN1_SAMPLES = os.path.join(os.path.dirname(os.environ.get("ZT_MODULE_DIR", "")), "samples", "gen1")

# Loaded already as the module's dependency: this is that copy, not a second one.
pt = ctypes.CDLL("libPictora.so.1")
pt.PictoraTestFailNext.argtypes = [ctypes.c_char_p]
pt.PictoraTestStaleHandleCalls.restype = ctypes.c_uint64
pt.PictoraTestCloseWindow.argtypes = [ctypes.c_void_p]

PT_ERR_BAD_HANDLE = -2


def fail_next(entry):
    assert pt.PictoraTestFailNext(entry.encode() if entry else None) == 0


def close_by_user(window_number):
    """Closes a window as its user would. Our library's window handle is the number its dump
    names the window by."""
    assert pt.PictoraTestCloseWindow(window_number) == 0


def wait_for(predicate, seconds=5.0):
    """Polls predicate until it holds; False once `seconds` passed."""
    end = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > end:
            return False
        time.sleep(0.005)
    return True


def returns(call, seconds=30.0):
    """Calls call on a thread and answers what it returned or raises what it raised; fails when
    it has not returned within `seconds`, a limit for a wait without end, not for a slow one."""
    out = {}

    def run():
        try:
            out["value"] = call()
        except BaseException as e:  # raised again on the calling thread
            out["error"] = e

    t = threading.Thread(target=run, daemon=True)
    t.start()
    t.join(seconds)
    assert not t.is_alive(), f"still waiting after {seconds} s"
    if "error" in out:
        raise out["error"]
    return out.get("value")


LINE = re.compile(r"window=(\d+) frame=(\d+) buffer=(0x[0-9a-f]+|\(nil\)) width=(\d+) height=(\d+) "
                  r"format=(-?\d+) setup=(-?\d+) running=(-?\d+)$")


class Dump:
    """The display library's dump folder: one log line and two files per drawn frame."""

    def __init__(self, folder):
        self.folder = folder

    def lines(self):
        try:
            with open(os.path.join(self.folder, "pictora.log")) as f:
                text = f.read().splitlines()
        except FileNotFoundError:
            return []
        lines = []
        for t in text:
            m = LINE.match(t)
            assert m, f"log line {t!r}"
            w, n, buf, width, height, fmt, setup, running = m.groups()
            lines.append(dict(window=int(w), frame=int(n), buffer=int(buf, 16) if buf != "(nil)" else 0,
                              width=int(width), height=int(height), format=int(fmt),
                              setup=int(setup), running=int(running)))
        return lines

    def line_for(self, address, after=0):
        """Waits for the first line, past the first `after` lines, that read from `address`."""
        found = []

        def look():
            found[:] = [d for d in self.lines()[after:] if d["buffer"] == address]
            return bool(found)

        assert wait_for(look), f"no frame drawn from {address:#x}"
        return found[0]

    def show(self, disp, frame):
        """Updates the display with frame and answers the line of its drawing: lines written
        before the call do not count, as a freed array's address comes back."""
        before = len(self.lines())
        disp.Update(frame)
        return self.line_for(frame.ctypes.data, before)

    def raw(self, line):
        with open(os.path.join(self.folder, f"window{line['window']}-frame{line['frame']}.raw"), "rb") as f:
            return f.read()

    def picture(self, line):
        """The converted picture as a height x width x 3 array."""
        with open(os.path.join(self.folder, f"window{line['window']}-frame{line['frame']}.ppm"), "rb") as f:
            data = f.read()
        header = f"P6\n{line['width']} {line['height']}\n255\n".encode()
        assert data.startswith(header)
        return np.frombuffer(data[len(header):], np.uint8).reshape(line["height"], line["width"], 3)


@pytest.fixture
def dump(tmp_path, monkeypatch):
    """Windows created during the test dump what they draw into a folder of the test's."""
    folder = str(tmp_path / "dump")
    monkeypatch.setenv("PICTORA_DUMP_DIR", folder)
    fail_next(None)
    yield Dump(folder)
    fail_next(None)


def kermit(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc


def first_generation_30_bits(folder):
    """The Pilar sample camera file made 30 bits deep: pixel depth word and CON10's depth field,
    then size and CRC sealed again."""
    with open(os.path.join(GEN1_SAMPLES, "PilarArea640x480x8.m52"), "rb") as f:
        b = bytearray(f.read())
    depth_at, con10_value_at = 394, 414 + 8 * 10 + 4
    assert struct.unpack_from("<III", b, depth_at) == (8, WIDTH, HEIGHT)
    struct.pack_into("<I", b, depth_at, 30)
    value = struct.unpack_from("<I", b, con10_value_at)[0]
    struct.pack_into("<I", b, con10_value_at, (value & ~(0x1F << 26)) | 30 << 26)
    crc = kermit(b[18:])
    b[16], b[17] = crc & 0xFF, crc >> 8
    with open(os.path.join(folder, "Pilar30.m52"), "wb") as f:
        f.write(b)


@pytest.fixture
def cameras(tmp_path, monkeypatch):
    """Camera files of 30 bits for an Orvik (bits30.ztml) and a Pilar board (Pilar30.m52), found
    after the fixture install folder and the first-generation samples."""
    folder = tmp_path / "cameras"
    folder.mkdir()
    with open(os.path.join(FIXTURE_INSTALL, "bits32.ztml")) as f:
        text = f.read()
    assert "<bitdepth>32</bitdepth>" in text
    (folder / "bits30.ztml").write_text(text.replace("<bitdepth>32</bitdepth>", "<bitdepth>30</bitdepth>"))
    first_generation_30_bits(str(folder))
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS", f"{FIXTURE_INSTALL};{GEN1_SAMPLES};{folder}")
    return folder


def acquisition(device=ORVIK, camera_file="orvikCL.ztml"):
    a = BA.clsBufferedAcquisition()
    a.Open(device, camera_file)
    return a


def opened(disp):
    """Opens the display and waits until its window is up."""
    disp.Open()
    assert wait_for(lambda: disp.isOpen == 1), "the window did not come up"
    return disp
