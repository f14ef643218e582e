#!/usr/bin/env python3
"""Frame rate of a Python WaitForFrame loop against a C loop of the same entries on the same
simulated board: paced, 1 MiB frames at a frame period of 1 ms; free-running, frames of 256 KiB,
1 MiB and 16 MiB made as fast as the loop takes them. Goal: at least 0.9 of the C rate each."""
import os
import statistics
import subprocess
import sys
import time

from benchsupport import BA, BASELINE, ORVIK, BoardSet, frame_camera_file, lib, verdict

# 32 ms of ring at 1 ms: a loop on a virtual machine is at times more than 16 ms late.
FRAMES, PERIOD_NS, ROUNDS, RING = 300, 1_000_000, 5, 32
# Free-running, as the C loop runs (baseline.c): the camera makes FREE_BATCH frames whenever
# the loop took as many, into a ring of FREE_RING buffers, so the loop never waits for the
# camera's time and never falls behind it. The two loops run side by side on the two grabbers
# of the Orvik board and take turns, chunk by chunk (about 5 ms of frames), so that a load that
# comes and goes on the machine weighs on both alike: a round's ratio is the median of PAIRS
# pairs of chunks, after WARM pairs not counted.
FREE_RING, FREE_BATCH = 16, 8
FREE_ROUNDS, PAIRS, WARM = 9, 16, 2
ORVIK_SECOND = ORVIK + 1
# Size, width, height, frames of a chunk (a whole number of batches).
FREE_SIZES = [("256 KiB", 512, 512, 256), ("1 MiB", 1024, 1024, 64),
              ("16 MiB", 4096, 4096, 8)]


class LoopFailed(Exception):
    """One of the two loops ended with an error; the text says which and why."""


def python_rate(camera_file, frames, period_ns):
    """The paced loop of a program that shows each frame: the wait, its buffer's view, a pixel
    read."""
    a = BA.clsCircularAcquisition()
    a.Open(ORVIK, camera_file)
    try:
        views = a.BufferSetup(RING)
        for view in views:
            view.fill(0)  # the ring is touched before the start, as the C loop does
        assert lib.ZTSimSetFramePeriod(ORVIK, period_ns) == 0
        a.AqSetup(0)
        a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
        a.WaitForFrame(5000)
        begin = time.monotonic()  # from the first frame on, as the C loop counts
        for _ in range(frames):
            info = a.WaitForFrame(5000)
            views[info.BufferNumber][0, 0]
        rate = frames / (time.monotonic() - begin)
        a.AqControl(BA.AcqCommands.Abort, BA.AcqControlOptions.Async)
    except RuntimeError as e:
        raise LoopFailed(f"Python loop: {e}") from None
    finally:
        a.Close()
    return rate


def c_rate(camera_file, frames, period_ns):
    run = subprocess.run([BASELINE, "loop", str(ORVIK), camera_file, str(frames), str(period_ns)],
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise LoopFailed(f"C loop (exit {run.returncode}): {run.stderr.strip()}")
    return float(run.stdout)


def paced_ratios(camera_file):
    """Python over C per round, each side twice in the order A B B A (each side first in every
    other round), where the scheduler puts them, since a paced loop kept from its CPU loses
    frames."""
    ratios = []
    for round_ in range(ROUNDS):
        seconds = {"c": 0.0, "p": 0.0}
        for side in "pccp" if round_ % 2 else "cppc":
            rate = (c_rate if side == "c" else python_rate)(camera_file, FRAMES, PERIOD_NS)
            seconds[side] += 1 / rate
        c, p = 2 / seconds["c"], 2 / seconds["p"]
        print(f"  C {c:.1f} frames/s, Python {p:.1f} frames/s")
        ratios.append(p / c)
    return ratios


class PythonLoop:
    """The free-running Python loop on `node`, started, its first frame taken."""

    def __init__(self, camera_file, node):
        self.node, self.taken = node, 0
        self.a = BA.clsCircularAcquisition()
        self.a.Open(node, camera_file)
        try:
            self.views = self.a.BufferSetup(FREE_RING)
            for view in self.views:
                view.fill(0)
            assert lib.ZTSimSetFramePeriod(node, 0) == 0
            self.a.AqSetup(0)
            self.a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
            self.run(1)
        except BaseException:
            self.a.Close()
            raise

    def run(self, count):
        """Takes `count` frames; answers the seconds they took."""
        a, views, emit, node = self.a, self.views, lib.ZTSimEmitFrames, self.node
        try:
            begin = time.monotonic()
            for n in range(self.taken, self.taken + count):
                if n % FREE_BATCH == 0:
                    emit(node, FREE_BATCH)
                info = a.WaitForFrame(5000)
                views[info.BufferNumber][0, 0]
            seconds = time.monotonic() - begin
        except RuntimeError as e:
            raise LoopFailed(f"Python loop: {e}") from None
        self.taken += count
        return seconds

    def close(self):
        self.a.AqControl(BA.AcqCommands.Abort, BA.AcqControlOptions.Async)
        self.a.Close()


class CLoop:
    """The free-running C loop on `node` (baseline serve), started, its first frame taken. The
    other grabber of the board is set up only after that: the board takes one camera file at a
    time."""

    def __init__(self, camera_file, node):
        self.run_ = subprocess.Popen([BASELINE, "serve", str(node), camera_file],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        if self.run_.stdout.readline() != "ready\n":
            self.failed()

    def failed(self):
        self.run_.kill()
        code = self.run_.wait()
        raise LoopFailed(f"C loop (exit {code}): {self.run_.stderr.read().strip()}")

    def run(self, count):
        """Takes `count` frames; answers the seconds they took."""
        try:
            self.run_.stdin.write(f"{count}\n")
            self.run_.stdin.flush()
            line = self.run_.stdout.readline()
        except BrokenPipeError:
            line = ""
        if not line:
            self.failed()
        return float(line)

    def close(self):
        try:
            self.run_.stdin.close()
        except BrokenPipeError:
            pass
        self.run_.wait()
        self.run_.stdout.close()
        self.run_.stderr.close()


def free_ratios(camera_file, chunk):
    """Python over C per round: the two loops take turns, chunks of `chunk` frames (each side
    first in every other pair), both on one CPU, a round on each CPU in turn, as
    write_buffers.py runs them, and on each grabber in turn."""
    ratios = []
    cpus = sorted(os.sched_getaffinity(0))
    try:
        for round_ in range(FREE_ROUNDS):
            os.sched_setaffinity(0, {cpus[round_ % len(cpus)]})
            c_node, p_node = (ORVIK, ORVIK_SECOND) if round_ % 2 else (ORVIK_SECOND, ORVIK)
            c_loop = CLoop(camera_file, c_node)
            try:
                p_loop = PythonLoop(camera_file, p_node)
                try:
                    sides = {"c": c_loop, "p": p_loop}
                    pairs = []
                    for pair in range(WARM + PAIRS):
                        took = {side: sides[side].run(chunk) for side in
                                ("pc" if pair % 2 else "cp")}
                        if pair >= WARM:
                            pairs.append(took["c"] / took["p"])
                finally:
                    p_loop.close()
            finally:
                c_loop.close()
            ratio = statistics.median(pairs)
            print(f"  Python / C {ratio:.3f} (pairs {min(pairs):.3f} to {max(pairs):.3f})")
            ratios.append(ratio)
    finally:
        os.sched_setaffinity(0, cpus)
    return ratios


def main():
    """Each measure in turn; one whose loop fails (for example with "possible DMA into
    undelivered frame", an overrun: a paced loop did not take its frames in time) says so in
    its goal line, missed, and the others still run."""
    met = True
    with BoardSet() as boards:
        folder = boards.folder.name
        measures = [("WaitForFrame loop / C loop",
                     lambda: paced_ratios(frame_camera_file(folder, 1024, 1024)))]
        for size, width, height, chunk in FREE_SIZES:
            measures.append((f"free-running {size} WaitForFrame loop / C loop",
                             lambda w=width, h=height, c=chunk:
                             free_ratios(frame_camera_file(folder, w, h), c)))
        for name, measure in measures:
            try:
                met &= verdict(name, measure(), 0.9, True)
            except LoopFailed as e:
                print(f"{name}: loop failed ({e}), goal >= 0.9: MISSED")
                met = False
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
