# A stateful random test of the module on one board that several objects share: two objects of
# one process and one of a second process, driven by a Hypothesis state machine through opens
# with and without Exclusive, closes, drops, copies, driver and user set-ups (taken and refused),
# clean-ups, acquisition set-ups, starts, stops, aborts, waits, frames the simulator emits, the
# file methods, GenTL devices and their nodes, and two calls at once on two threads. Each
# process is a child (shared_board_worker.py), so a crash, a sanitizer's report or a hang is a
# finding, not the end of pytest. After every step: no call died or raised an undocumented
# exception, every frame a wait names is in the buffer it names, frames the object's own
# started set-up holds are handed out, a call that meets a new Open of its object on another
# thread finds a board open, an array the module let go is never written again, and the
# resident size stays bounded.
#
# A fixed seed and a small budget here; a long run (more steps, other seeds, shrinking) from
# tools/state-machine.sh, whose settings are these environment variables:
#   ZT_STATE_MACHINE_STEPS    steps per board (120)
#   ZT_STATE_MACHINE_RUN      steps per run, each run on a fresh board (50)
#   ZT_STATE_MACHINE_SEED     seed of the runs (4)
#   ZT_STATE_MACHINE_SHRINK   1: shrink a failing run to a short one (off here: it costs minutes)
#   ZT_STATE_MACHINE_BOARDS   families, separated by commas (Pilar,Orvik,Hollis)
#   ZT_STATE_MACHINE_VERBOSE  1: print every run's steps
#   ZT_STATE_MACHINE_TRACE    a file that gets every call and its answer, one JSON line each
#   ZT_STATE_MACHINE_LEAVE_OUT  rules, other calls or the checks "named frames" and "owed
#                             frames" left out, separated by commas (to hunt past a finding)
import ctypes
import json
import math
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

import pytest
from hypothesis import HealthCheck, Phase, Verbosity, seed, settings
from hypothesis import strategies as st
from hypothesis.stateful import (RuleBasedStateMachine, initialize, precondition, rule,
                                 run_state_machine_as_test)

from conftest import MODULE_DIR, err_str, lib
from gtl_helpers import CAMERA as GTL_TREE
from test_user_memory import CXP_HEIGHT, FAMILIES, SAMPLES

WORKER = os.path.join(os.path.dirname(__file__), "shared_board_worker.py")
STEPS = int(os.environ.get("ZT_STATE_MACHINE_STEPS", "120"))
RUN = int(os.environ.get("ZT_STATE_MACHINE_RUN", "50"))
SEED = int(os.environ.get("ZT_STATE_MACHINE_SEED", "4"))
SHRINK = os.environ.get("ZT_STATE_MACHINE_SHRINK") == "1"
LEFT_OUT = [r for r in os.environ.get("ZT_STATE_MACHINE_LEAVE_OUT", "").split(",") if r]
TRACE = os.environ.get("ZT_STATE_MACHINE_TRACE")
VERBOSE = os.environ.get("ZT_STATE_MACHINE_VERBOSE") == "1"
BOARDS = os.environ.get("ZT_STATE_MACHINE_BOARDS", "Pilar,Orvik,Hollis").split(",")
ANSWER_S = 180  # a step under the sanitizers on a loaded machine; beyond it the child hangs

kCIEtimeoutErr, kCIEaqAbortedErr, kCIEnoNewData = -29967, -29966, -29972
kCIEexclusiveFail = -29992
# Set-ups the module refuses before it touches the board: the buffers in use stay as they were.
CHECKED_FIRST = ("ValueError", "TypeError", "RuntimeError: Board not open.",
                 "RuntimeError: " + err_str(kCIEexclusiveFail))
ABORTED = "RuntimeError: Acqistion aborted."  # a frame handed out with the abort
# What a wait answers when it hands out nothing: with a frame to hand out, a fault.
NOTHING = {"RuntimeError: " + err_str(code)
           for code in (kCIEtimeoutErr, kCIEaqAbortedErr, kCIEnoNewData)}

# The objects and the process each lives in: A and B in the first, P in the second.
PROCESS = {"A": 0, "B": 0, "P": 1}
MODES = {"A": "ErStop", "B": "ErIgnore", "P": "ErIgnore"}
OBJECTS = st.sampled_from(list(PROCESS))


def some(*need):
    """A rule's precondition: some object is in every state named."""
    return lambda machine: bool(machine.fitting(need))


def objects(*need):
    """An object, one in every state named (open, setup, exclusive, closed, without buffers,
    writable) five times as often as any."""
    return st.runner().flatmap(lambda machine: st.sampled_from(machine.likely(need)))


# How each object begins: its open, and the driver buffers it sets up with an acquisition.
BEGINNINGS = st.tuples(st.sampled_from(["Initialize", "Initialize", "Exclusive"]),
                       st.sampled_from([2, None, 3]))
AQ = st.sampled_from([True, False])  # an acquisition set up with the buffers
THREAD_CALLS = st.sampled_from(["Open", "BufferSetup", "WriteBuffers", "BufferSetupUser",
                                "BufferCleanup", "ReadImageFiles", "Close", "WaitForFrame",
                                "OpenShared", "WriteBuffer", "GetAcqStatus"])
# The rarer calls: name, worker call and its arguments.
OTHER_CALLS = {
    "AqCleanup": ("aq", {"cleanup": True}),
    "AqSetup": ("aq", {"cleanup": False}),
    "drop the object": ("replace", {"mode": "ErStop"}),
    "drop the object for an ErIgnore one": ("replace", {"mode": "ErIgnore"}),
    "copy": ("copy", {}),
    "copy's CXPReadReg": ("copy_call", {"index": -1, "call": "read"}),
    "copy's Open": ("copy_call", {"index": -1, "call": "open"}),
    "copy's Close": ("copy_call", {"index": 0, "call": "close"}),
    "GenTL open": ("gtl", {"what": "open"}),
    "GenTL node": ("gtl", {"what": "node"}),
    "GenTL node read": ("gtl", {"what": "read"}),
    "GenTL node write": ("gtl", {"what": "write"}),
    "GenTL first node read": ("gtl", {"what": "first"}),
    "GenTL close": ("gtl", {"what": "close"}),
    "drop released arrays": ("forget", {}),
    "refused set-ups": ("burst", {"calls": 20}),
}


WEIGHTS = {"control": 3, "wait": 3, "setup": 2, "setup_user": 2, "cleanup": 2, "emit": 2}


class Died(AssertionError):
    pass


def sanitizer_report(log):
    """A sanitizer's report, its stacks cut to the first frames and their functions' names."""
    first = min((i for i in (log.find("ERROR: AddressSanitizer"), log.find("runtime error:"))
                 if i >= 0), default=-1)
    if first < 0:
        return None
    lines, depth = [], 0
    for line in log[first:].splitlines()[:400]:
        frame = re.match(r"\s*#(\d+) 0x[0-9a-f]+ in ([^(<\s]+)\S*\s*(.*)", line)
        if frame:
            depth = int(frame.group(1))
            if depth < 8:
                where = frame.group(3).rsplit("/", 1)[-1]
                lines.append(f"    #{depth} {frame.group(2)} {where}")
        elif line.strip() and not line.startswith("  ") and "Shadow" not in line:
            lines.append(line.strip())
        if line.startswith("SUMMARY:") or "Shadow bytes" in line:
            break
    return "\n".join(lines)


class Child:
    """One worker process; its answers one JSON line a call, its stderr kept in a file."""

    def __init__(self, index, config, env, folder):
        self.index = index
        self.folder = folder
        self.log = open(os.path.join(folder, f"worker{index}.log"), "w+b")
        self.child = subprocess.Popen([sys.executable, WORKER, json.dumps(config)],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=self.log, env=env)
        self.pending = b""

    def line(self, what):
        fd = self.child.stdout.fileno()
        while b"\n" not in self.pending:
            ready, _, _ = select.select([fd], [], [], ANSWER_S)
            if not ready:
                self.child.kill()
                self.child.wait()
                raise Died(f"process {self.index} gave no answer to {what} in {ANSWER_S} s"
                           + self.report())
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                self.child.wait()
                raise Died(f"process {self.index} died in {what}" + self.report())
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return json.loads(line)

    def report(self):
        code = self.child.returncode
        how = (f"signal {signal.Signals(-code).name}" if code is not None and code < 0
               else f"exit code {code}")
        self.log.flush()
        self.log.seek(0)
        log = self.log.read().decode(errors="replace")
        return f" ({how}):\n{sanitizer_report(log) or log[-3000:]}"

    def ask(self, op, **args):
        try:
            self.child.stdin.write((json.dumps(dict(op=op, **args)) + "\n").encode())
            self.child.stdin.flush()
        except BrokenPipeError:
            self.child.wait()
            raise Died(f"process {self.index} was gone before {op}" + self.report())
        began = time.monotonic()
        answer = self.line(op)
        if TRACE:
            with open(TRACE, "a") as f:
                f.write(json.dumps(dict(process=self.index, op=op, args=args, answer=answer,
                                        seconds=round(time.monotonic() - began, 4))) + "\n")
        return answer

    def end(self):
        if self.child.poll() is None:
            try:
                self.child.stdin.write(b'{"op": "quit"}\n')
                self.child.stdin.close()
                self.child.wait(60)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.child.kill()
                self.child.wait()
        self.log.close()


class Pool:
    """Pairs of processes started one run ahead: a run's start-up overlaps the run before."""

    def __init__(self, start):
        self.start = start
        self.spare = None

    def take(self):
        pair = self.spare or self.start()
        self.spare = self.start()
        return pair

    def end(self):
        for c in self.spare or ():
            c.end()


def prepare(family):
    """The board set back to its file's state, with what the family's opens need."""
    node = FAMILIES[family][0]
    assert lib.ZTSimReset() == 0
    if node == 6:
        assert lib.ZTSimCXPAttachCamera(6, None, (ctypes.c_int * 4)(0, 1, -1, -1)) == 0
        assert lib.ZTSimCXPPokeRegister(6, 0, CXP_HEIGHT, FAMILIES[family][2][0]) == 0
    for first_generation in (0, 1, 2):  # the sample files are those of switch 0
        assert lib.ZTSimSetStatusField(first_generation, 1, 4, 0) == 0
    # Frames come only when emitted, and every wait runs on the set's clock: none that runs
    # out costs time, however loaded the machine.
    assert lib.ZTSimSetFramePeriod(node, 0) == 0
    assert lib.ZTSimUseVirtualTime(1) == 0


def machine(sim, family, folder):
    node, camera, shape, dtype = FAMILIES[family]
    tree = os.path.join(folder, "camera.xml")
    with open(tree, "w") as f:
        f.write(GTL_TREE)
    env = sim.env(ZENTREL_INSTALL_DIRS=f"{os.environ['ZENTREL_INSTALL_DIRS']};{SAMPLES}",
                  ZENTREL_GENTL_XML=tree)
    runs = iter(range(1 << 30))

    def start_pair():
        run = os.path.join(folder, f"run{next(runs)}")
        os.makedirs(run)
        pair = []
        for index in (0, 1):
            slots = {o: MODES[o] for o in PROCESS if PROCESS[o] == index}
            config = dict(module_dir=MODULE_DIR, node=node, camera=camera.strip(", '") or None,
                          shape=shape, dtype=dtype, folder=run, slots=slots, left_out=LEFT_OUT)
            pair.append(Child(index, config, env, run))
        return pair

    pool = Pool(start_pair)

    class SharedBoard(RuleBasedStateMachine):
        def __init__(self):
            super().__init__()
            prepare(family)
            self.children = pool.take()
            for c in self.children:
                c.line("the start")
            # What the machine knows of the board: the set-up it took last, as (object, number
            # of the object's set-up), None when not known; whether an acquisition was started
            # into it since, and by which object.
            self.current = None
            self.started = False
            self.starter = None
            self.setups = dict.fromkeys(PROCESS, 0)
            self.modes = dict(MODES)
            # The last frame each object was handed since the board's last start, and the
            # one an ErIgnore object remembers (reset by its own start only).
            self.since_start = dict.fromkeys(PROCESS, -1)
            self.remembered = dict.fromkeys(PROCESS, None)
            # Each object as its process last told.
            self.states = {o: {"open": False, "setup": False, "exclusive": False}
                           for o in PROCESS}

        def fitting(self, need):
            holders = {o for o in PROCESS if self.states[o]["exclusive"]}
            kinds = {
                "closed": lambda state, o: not state["open"],
                "without buffers": lambda state, o: not state["setup"],
                # Open, and no other object holds exclusive write.
                "writable": lambda state, o: state["open"] and holders <= {o},
            }

            def fits(o):
                state = self.states[o]
                return all(kinds[n](state, o) if n in kinds else state[n] for n in need)
            return [o for o in PROCESS if fits(o)]

        def likely(self, need):
            return self.fitting(need) * 5 + list(PROCESS)

        def teardown(self):
            for c in self.children:
                c.end()
            shutil.rmtree(self.children[0].folder, ignore_errors=True)

        # Calls and the model.

        def ask(self, process, op, **args):
            answer = self.children[process].ask(op, **args)
            self.states.update(answer["state"])
            assert not answer["violations"], f"{op} {args}: {answer['violations']}"
            return answer

        def on(self, obj, op, **args):
            return self.ask(PROCESS[obj], op, slot=obj, **args)

        def emitted(self, process):
            """Frames for the other process's memory land at its next visit: it looks."""
            self.ask(1 - process, "look")

        def unknown(self):
            """A call that may have changed the board's set-up or acquisition."""
            self.current = None
            self.started = False

        def set_up(self, obj, answer):
            if answer["answer"] == "ok":
                self.setups[obj] += 1
                self.current = (obj, self.setups[obj])
                self.started = False
            elif not answer["answer"].startswith(CHECKED_FIRST):
                self.unknown()
            if "aq" in answer:
                self.started = False

        def start(self, obj):
            self.started = True
            self.starter = obj
            self.since_start = dict.fromkeys(PROCESS, -1)
            if self.modes[obj] == "ErIgnore":
                self.remembered[obj] = None
            for process in (0, 1):
                self.ask(process, "zero")

        def owed(self, obj, present):
            """The frames of present a wait of obj has to hand out: those of the set-up the
            board took last, obj's own, in an acquisition started into it since, newer than
            what obj was handed. An ErStop object's next frame is its own start's count."""
            if self.current != (obj, self.setups[obj]) or not self.started:
                return []
            if self.modes[obj] == "ErStop":
                if self.starter != obj:
                    return []
                floor = self.since_start[obj]
            else:
                floor = -1 if self.remembered[obj] is None else self.remembered[obj]
            return [f for f in present if f > floor]

        # Rules: the calls that build, use and end a set-up each a rule of its own, the rarer
        # ones (drops, copies, GenTL, bursts of refusals) sharing one.

        @initialize(a=BEGINNINGS, b=BEGINNINGS, p=BEGINNINGS)
        def open_each(self, a, b, p):
            for obj, (flags, count) in (("A", a), ("B", b), ("P", p)):
                self.on(obj, "open", flags=flags)
                if count:
                    self.set_up(obj, self.on(obj, "setup", count=count, aq=True))

        @rule(obj=objects("closed", "without buffers"),
              flags=st.sampled_from(["Initialize", "Exclusive", "Initialize", "ReadOnly"]))
        def open(self, obj, flags):
            self.on(obj, "open", flags=flags)
            self.unknown()

        @precondition(some("writable"))
        @rule(obj=objects("writable", "without buffers"),
              count=st.sampled_from([2, 3, 4, 1, 2, 0, -1, 100000]), aq=AQ)
        def setup(self, obj, count, aq):
            self.set_up(obj, self.on(obj, "setup", count=count, aq=aq))

        @precondition(some("writable"))
        @rule(obj=objects("exclusive", "writable"), count=st.sampled_from([2, 3, 1, 2, 0]), aq=AQ,
              shape=st.sampled_from(["exact", "exact", "short", "off a unit", "another type",
                                     "read-only"]))
        def setup_user(self, obj, count, shape, aq):
            self.set_up(obj, self.on(obj, "setup_user", count=count, shape=shape, aq=aq))

        @precondition(some("open"))
        @rule(obj=objects("exclusive"))
        def close(self, obj):
            self.on(obj, "close")
            self.unknown()

        @precondition(some("setup"))
        @rule(obj=objects("setup"))
        def cleanup(self, obj):
            self.on(obj, "cleanup")
            self.unknown()

        @precondition(some("setup"))
        @rule(obj=objects("setup"), cmd=st.sampled_from(["Start", "Abort", "Stop", "Start"]),
              wait=st.booleans(), aq=st.booleans())
        def control(self, obj, cmd, wait, aq):
            # A stop's wait would last until a frame that is never emitted comes.
            answer = self.on(obj, "control", cmd=cmd, wait=wait and cmd == "Start", aq=aq)
            if aq:
                self.started = False
            if cmd == "Start" and answer["answer"] == "ok":
                self.start(obj)

        @precondition(some("setup"))
        @rule(obj=objects("setup"), emit=st.sampled_from([1, 0, 2, 3]),
              timeout=st.sampled_from([200, 1000]))
        def wait(self, obj, emit, timeout):
            answer = self.on(obj, "wait", emit=emit, timeout=timeout)
            if emit:
                self.emitted(PROCESS[obj])
            owed = self.owed(obj, answer["present"])
            if TRACE:
                with open(TRACE, "a") as f:
                    f.write(json.dumps(dict(owed=owed, obj=obj, current=self.current,
                                            started=self.started, starter=self.starter)) + "\n")
            assert not (owed and answer["answer"] in NOTHING and "owed frames" not in LEFT_OUT), (
                f"frames {owed} in {obj}'s buffers, of its set-up and started, and its wait "
                f"answered {answer['answer']}")
            if "frame" in answer:
                self.since_start[obj] = max(self.since_start[obj], answer["frame"])
                if self.modes[obj] == "ErIgnore":
                    self.remembered[obj] = answer["frame"]
            elif answer["answer"] == ABORTED:
                # It handed out a frame it does not name: which ones are left is not known.
                self.since_start[obj] = 1 << 32

        @precondition(some("setup"))
        @rule(obj=objects("setup"), count=st.integers(1, 3),
              end=st.sampled_from(["Abort", "Stop", None]))
        def acquire(self, obj, count, end):
            # A short acquisition of one object: its start, frames, and its end, if any.
            self.control(obj, "Start", False, False)
            self.emit(PROCESS[obj], count)
            if end:
                self.control(obj, end, False, False)

        @rule(process=st.sampled_from([0, 1]), count=st.integers(1, 3))
        def emit(self, process, count):
            self.ask(process, "emit", count=count)
            self.emitted(process)

        @precondition(some("setup"))
        @rule(obj=objects("setup"), method=st.sampled_from(["WriteBuffer", "WriteBuffers",
                                                   "ReadImageFiles"]),
              count=st.sampled_from([1, 2, 3]))
        def files(self, obj, method, count):
            self.on(obj, "files", method=method, count=count)

        @precondition(some("open"))
        @rule(obj=OBJECTS, first=THREAD_CALLS, second=THREAD_CALLS, same=st.booleans(),
              repeat=st.sampled_from([10, 3, 30]))
        def two_threads(self, obj, first, second, same, repeat):
            other = obj if same or obj == "P" else ("B" if obj == "A" else "A")
            self.ask(PROCESS[obj], "threads", first=[obj, first], second=[other, second],
                     repeat=repeat)
            self.unknown()

        @rule(obj=OBJECTS, what=st.sampled_from([c for c in OTHER_CALLS if c not in LEFT_OUT]))
        def other(self, obj, what):
            op, args = OTHER_CALLS[what]
            if op in ("aq", "burst", "copy", "replace"):
                self.on(obj, op, **args)
            else:
                self.ask(PROCESS[obj], op, **args)
            if op == "replace":
                # A new object: the set-up the board holds is not its own.
                self.modes[obj] = args["mode"]
                self.since_start[obj] = -1
                self.remembered[obj] = None
                self.setups[obj] += 1
            elif op == "aq":
                self.started = False
            elif op == "burst" or what in ("GenTL open", "GenTL close"):
                self.unknown()

    for name in LEFT_OUT:
        if hasattr(SharedBoard, name):
            delattr(SharedBoard, name)
    # A rule named n times comes up n times as often: the calls that build and use a set-up
    # more often than those that end one.
    for name, times in WEIGHTS.items():
        for i in range(1, times):
            if hasattr(SharedBoard, name):
                setattr(SharedBoard, f"{name}_{i}", getattr(SharedBoard, name))
    SharedBoard.__name__ = SharedBoard.__qualname__ = f"SharedBoard{family}"
    return SharedBoard, pool


def budget():
    phases = [Phase.explicit, Phase.generate] + ([Phase.shrink] if SHRINK else [])
    # Hypothesis makes its first ten runs small ones.
    return settings(max_examples=10 + math.ceil(STEPS / RUN), stateful_step_count=RUN,
                    deadline=None, database=None, derandomize=False, phases=phases,
                    suppress_health_check=list(HealthCheck),
                    verbosity=Verbosity.debug if VERBOSE else Verbosity.normal,
                    print_blob=False)


@pytest.mark.parametrize("family", BOARDS)
def test_objects_and_processes_sharing_a_board_keep_frames_and_memory_sound(
        sim, tmp_path, family):
    factory, pool = machine(sim, family, str(tmp_path))
    try:
        run_state_machine_as_test(seed(SEED)(factory), settings=budget())
    finally:
        pool.end()
