#!/usr/bin/env python3
"""Frame rate of a Python WaitForFrame loop over 1 MiB frames against a C loop of the same
entries on the same simulated board and frame period; goal: at least 0.9 of the C rate."""
import subprocess
import sys
import time

from benchsupport import BA, BASELINE, ORVIK, BoardSet, lib, megabyte_camera_file, verdict

# 32 ms of ring at 1 ms: a loop on a virtual machine is at times more than 16 ms late.
FRAMES, PERIOD_NS, ROUNDS, RING = 300, 1_000_000, 5, 32


class LoopFailed(Exception):
    """One of the two loops ended with an error; the text says which and why."""


def python_rate(camera_file):
    a = BA.clsCircularAcquisition()
    a.Open(ORVIK, camera_file)
    try:
        for view in a.BufferSetup(RING):
            view.fill(0)  # the ring is touched before the start, as the C loop does
        assert lib.ZTSimSetFramePeriod(ORVIK, PERIOD_NS) == 0
        a.AqSetup(0)
        a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
        a.WaitForFrame(5000)
        begin = time.monotonic()
        for _ in range(FRAMES):
            a.WaitForFrame(5000)
        rate = FRAMES / (time.monotonic() - begin)
        a.AqControl(BA.AcqCommands.Abort, BA.AcqControlOptions.Async)
    except RuntimeError as e:
        raise LoopFailed(f"Python loop: {e}") from None
    finally:
        a.Close()
    return rate


def c_rate(camera_file):
    run = subprocess.run([BASELINE, "loop", str(ORVIK), camera_file, str(FRAMES), str(PERIOD_NS)],
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise LoopFailed(f"C loop (exit {run.returncode}): {run.stderr.strip()}")
    return float(run.stdout)


def main():
    with BoardSet() as boards:
        camera_file = megabyte_camera_file(boards.folder.name)
        ratios = []
        for _ in range(ROUNDS):  # alternating rounds: both see the same machine load
            try:
                c = c_rate(camera_file)
                p = python_rate(camera_file)
            except LoopFailed as e:
                print(f"frame_rate: {e}", file=sys.stderr)
                return 1
            print(f"  C {c:.1f} frames/s, Python {p:.1f} frames/s")
            ratios.append(p / c)
    return 0 if verdict("WaitForFrame loop / C loop", ratios, 0.9, True) else 1


if __name__ == "__main__":
    sys.exit(main())
