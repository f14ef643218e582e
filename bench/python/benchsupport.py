"""Shared pieces of the Python module's benchmarks: the module of a build, a private simulated
board set, camera files of a frame size, and the median-of-rounds ratio with its verdict."""
import ctypes
import os
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD = os.environ.get("ZT_BUILD", os.path.join(ROOT, "build"))
sys.path.insert(0, os.path.join(BUILD, "module"))

import ZTModule  # noqa: E402

BA = ZTModule.BufferAcquisition
lib = ctypes.CDLL(ZTModule.__file__)
lib.ZTSimSetFramePeriod.argtypes = [ctypes.c_uint, ctypes.c_uint64]
lib.ZTSimEmitFrames.argtypes = [ctypes.c_uint, ctypes.c_uint32]
BASELINE = os.path.join(BUILD, "bench", "python", "bench_python_baseline")
ORVIK = 8


def frame_camera_file(folder, width, height):
    """orvikCL.ztml at width x height pixels of 8 bits."""
    with open(os.path.join(ROOT, "tests", "fixtures", "install", "orvikCL.ztml")) as f:
        text = f.read()
    path = os.path.join(folder, f"frames{width}x{height}.ztml")
    with open(path, "w") as f:
        f.write(text.replace("<xsize>640</xsize>", f"<xsize>{width}</xsize>")
                .replace("<ysize>480</ysize>", f"<ysize>{height}</ysize>"))
    return path


def megabyte_camera_file(folder):
    """Frames of 1 MiB: 1024 x 1024 pixels of 8 bits."""
    return frame_camera_file(folder, 1024, 1024)


class BoardSet:
    """The default simulated board set under a name of its own, for this process and its
    children."""

    def __enter__(self):
        self.name = f"/ztsim-bench-py-{os.getpid()}"
        os.environ["ZENTREL_SIM"] = "default"
        os.environ["ZENTREL_SIM_NAME"] = self.name
        # The camera files the project ships for its tests stand for an install folder.
        os.environ.setdefault("ZENTREL_INSTALL_DIRS", os.path.join(ROOT, "tests", "fixtures", "install"))
        assert lib.ZTSimActivate(b"default", self.name.encode()) == 0
        self.folder = tempfile.TemporaryDirectory()
        return self

    def __exit__(self, *exc):
        lib.ZTSimDeactivate()
        lib.ZTSimDestroy(self.name.encode())
        self.folder.cleanup()


def verdict(name, ratios, target, higher_is_better):
    """Prints the median ratio against its target; answers whether the goal is met."""
    ratio = statistics.median(ratios)
    met = ratio >= target if higher_is_better else ratio <= target
    sign = ">=" if higher_is_better else "<="
    # How far the median stays from the target, as a share of the target.
    margin = abs(ratio - target) / target if target else 0.0
    said = f"met, margin {margin * 100:.0f} %{' (under 10 %)' if margin < 0.1 else ''}"
    print(f"{name}: ratio {ratio:.3f} (rounds {', '.join(f'{r:.3f}' for r in ratios)}), "
          f"goal {sign} {target}: {said if met else 'MISSED'}")
    return met
