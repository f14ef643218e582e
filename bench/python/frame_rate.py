#!/usr/bin/env python3
"""Frame rate of a Python WaitForFrame loop over 1 MiB frames against a C loop of the same
entries on the same simulated board and frame period; goal: at least 0.9 of the C rate."""
import subprocess
import sys
import time

from benchsupport import BA, BASELINE, ORVIK, BoardSet, lib, megabyte_camera_file, verdict

FRAMES, PERIOD_NS, ROUNDS = 300, 1_000_000, 5


def python_rate(camera_file):
    a = BA.clsCircularAcquisition()
    a.Open(ORVIK, camera_file)
    a.BufferSetup(8)
    assert lib.ZTSimSetFramePeriod(ORVIK, PERIOD_NS) == 0
    a.AqSetup(0)
    a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
    a.WaitForFrame(5000)
    begin = time.monotonic()
    for _ in range(FRAMES):
        a.WaitForFrame(5000)
    rate = FRAMES / (time.monotonic() - begin)
    a.AqControl(BA.AcqCommands.Abort, BA.AcqControlOptions.Async)
    a.Close()
    return rate


def c_rate(camera_file):
    out = subprocess.run([BASELINE, "loop", str(ORVIK), camera_file, str(FRAMES), str(PERIOD_NS)],
                         check=True, capture_output=True, text=True).stdout
    return float(out)


def main():
    with BoardSet() as boards:
        camera_file = megabyte_camera_file(boards.folder.name)
        ratios = []
        for _ in range(ROUNDS):  # alternating rounds: both see the same machine load
            c = c_rate(camera_file)
            p = python_rate(camera_file)
            print(f"  C {c:.1f} frames/s, Python {p:.1f} frames/s")
            ratios.append(p / c)
    return 0 if verdict("WaitForFrame loop / C loop", ratios, 0.9, True) else 1


if __name__ == "__main__":
    sys.exit(main())
