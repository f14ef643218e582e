#!/usr/bin/env python3
"""WriteBuffers of 20 frames of 1 MiB against a bare libtiff write of the same frames with the
same tags and compression; goal: at most 1.2 times the bare write's time."""
import os
import subprocess
import sys
import tempfile
import time

from benchsupport import BA, BASELINE, ORVIK, BoardSet, lib, megabyte_camera_file, verdict

FRAMES, ROUNDS = 20, 9


def module_seconds(camera_file, folder):
    a = BA.clsCircularAcquisition()
    a.Open(ORVIK, camera_file)
    a.BufferSetup(FRAMES)
    assert lib.ZTSimSetFramePeriod(ORVIK, 0) == 0
    a.AqSetup(0)
    a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
    assert lib.ZTSimEmitFrames(ORVIK, FRAMES) == 0
    begin = time.monotonic()
    a.WriteBuffers(os.path.join(folder, "py.tif"), 0, FRAMES)
    seconds = time.monotonic() - begin
    a.AqControl(BA.AcqCommands.Abort, BA.AcqControlOptions.Async)
    a.Close()
    return seconds


def c_seconds(camera_file, folder):
    out = subprocess.run([BASELINE, "tiff", str(ORVIK), camera_file, str(FRAMES), folder],
                         check=True, capture_output=True, text=True).stdout
    return float(out)


def main():
    with BoardSet() as boards:
        camera_file = megabyte_camera_file(boards.folder.name)
        ratios = []
        cpus = sorted(os.sched_getaffinity(0))
        for round_ in range(ROUNDS):
            # Both sides of a round on one CPU (the C side's process inherits it), a round on
            # each CPU in turn: on a virtual machine one CPU can be slower than another for
            # minutes, and the two sides would otherwise run where the scheduler puts them.
            os.sched_setaffinity(0, {cpus[round_ % len(cpus)]})
            # Each side twice, in the order A B B A (each side first in every other round), so
            # that a machine growing slower or faster within a round weighs on both alike; each
            # write into a folder of its own, with nothing of the one before left to write back.
            with tempfile.TemporaryDirectory() as folder:
                sides = {"c": c_seconds, "p": module_seconds}
                order = "pccp" if round_ % 2 else "cppc"
                times = {"c": 0.0, "p": 0.0}
                for i, side in enumerate(order):
                    os.sync()
                    into = os.path.join(folder, str(i))
                    os.mkdir(into)
                    times[side] += sides[side](camera_file, into)
            c, p = times["c"] / 2, times["p"] / 2
            print(f"  libtiff {c * 1000:.1f} ms, WriteBuffers {p * 1000:.1f} ms")
            ratios.append(p / c)
    return 0 if verdict("WriteBuffers / bare libtiff", ratios, 1.2, False) else 1


if __name__ == "__main__":
    sys.exit(main())
