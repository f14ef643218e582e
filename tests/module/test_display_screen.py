# A display on a real X server (a virtual one, through xvfb-run): the screen shows the frame.
import os
import shutil
import subprocess
import sys
import time

import numpy as np
import pytest

from conftest import MODULE_DIR

XVFB_RUN = shutil.which("xvfb-run")
LEFT, RIGHT = (200, 30, 90), (20, 180, 60)
WIDTH, HEIGHT = 640, 480  # bits24.ztml

# Shows a frame of two halves from the Orvik board's geometry, then waits for a line on stdin.
CHILD = f"""
import sys, time
import numpy as np
sys.path.insert(0, {MODULE_DIR!r})
import ZTModule
BA, D = ZTModule.BufferAcquisition, ZTModule.Display
a = BA.clsBufferedAcquisition()
a.Open(8, "bits24.ztml")
frame = np.empty(({HEIGHT}, {WIDTH}, 3), np.uint8)
frame[:, :{WIDTH // 2}] = {LEFT}
frame[:, {WIDTH // 2}:] = {RIGHT}
d = D.clsDisp(a)
d.Open()
end = time.monotonic() + 10
while not d.isOpen and time.monotonic() < end:
    time.sleep(0.01)
d.Update(frame)
print("shown", d.isOpen, flush=True)
sys.stdin.readline()
d.Close()
a.Close()
print("closed", d.isOpen, flush=True)
"""


def colour_box(xwd, rgb):
    """Bounding box (left, top, right, bottom) and count of the screen pixels of one colour, from
    the X window dump the virtual server keeps of its screen; nothing found while the dump is not
    whole."""
    nothing = (0, 0, -1, -1), 0
    if len(xwd) < 100:
        return nothing
    word = lambda at: int.from_bytes(xwd[at:at + 4], "big")  # noqa: E731
    if word(4) != 7 or word(44) != 32:
        return nothing
    header, width, height = word(0), word(16), word(20)
    lsb_first, stride, ncolors = word(28) == 0, word(48), word(76)
    start = header + ncolors * 12
    if len(xwd) < start + stride * height:
        return nothing
    rows = np.frombuffer(xwd, np.uint8, stride * height, start).reshape(height, stride)
    px = rows[:, :width * 4].reshape(height, width, 4)
    r, g, b = (px[..., 2], px[..., 1], px[..., 0]) if lsb_first else (px[..., 1], px[..., 2], px[..., 3])
    ys, xs = np.nonzero((r == rgb[0]) & (g == rgb[1]) & (b == rgb[2]))
    if len(xs) == 0:
        return nothing
    return (xs.min(), ys.min(), xs.max(), ys.max()), len(xs)


@pytest.mark.skipif(XVFB_RUN is None, reason="no virtual X server (xvfb) installed")
def test_visible_window_shows_the_frame(sim, tmp_path):
    screen_dir = tmp_path / "screen"
    screen_dir.mkdir()
    env = sim.env()
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "PICTORA_DUMP_DIR"):
        env.pop(name, None)
    child = subprocess.Popen(
        [XVFB_RUN, "-a", "-s", f"-screen 0 800x600x24 -fbdir {screen_dir} -nolisten tcp",
         sys.executable, "-c", CHILD],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    try:
        assert child.stdout.readline() == b"shown 1\n", child.stderr.read1().decode()
        half = WIDTH // 2 * HEIGHT
        # The server draws in its own time: look at the screen until both halves are there.
        end = time.monotonic() + 10
        while True:
            xwd = (screen_dir / "Xvfb_screen0").read_bytes()
            left, right = colour_box(xwd, LEFT), colour_box(xwd, RIGHT)
            if (left[1], right[1]) == (half, half) or time.monotonic() > end:
                break
            time.sleep(0.02)
        assert (left[1], right[1]) == (half, half)
        (l0, t0, r0, b0), (l1, t1, r1, b1) = left[0], right[0]
        assert (r0 - l0 + 1, b0 - t0 + 1) == (WIDTH // 2, HEIGHT)
        assert (l1, t1, r1 - l1 + 1, b1 - t1 + 1) == (r0 + 1, t0, WIDTH // 2, HEIGHT)
        out, err = child.communicate(b"\n", timeout=20)
        assert out == b"closed 0\n", err.decode()
        assert child.returncode == 0, err.decode()
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
