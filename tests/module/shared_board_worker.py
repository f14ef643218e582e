# One process of the shared-board state machine (test_shared_board_machine.py): it holds the
# module's objects of this process on one board and runs one call a line from its parent (JSON
# on stdin), answering each on stdout with the call's outcome and every invariant the call
# broke. A crash, a sanitizer's report or a hang ends it; the parent reports that as the
# finding. Started as: python3 shared_board_worker.py '<JSON configuration>'.
import ctypes
import gc
import json
import os
import sys
import threading
import weakref

CONFIG = json.loads(sys.argv[1])
sys.path.insert(0, CONFIG["module_dir"])
# The answers go out on the standard output as it was; what the libraries print goes to the
# standard error with the rest of the log.
ANSWERS = os.fdopen(os.dup(1), "w")
os.dup2(2, 1)

import numpy as np  # noqa: E402
import ZTModule  # noqa: E402

BA = ZTModule.BufferAcquisition
G = ZTModule.ZTGTLUtils
lib = ctypes.CDLL(ZTModule.__file__)
lib.CiErrStr.restype = ctypes.c_char_p
lib.ZTSimEmitFrames.argtypes = [ctypes.c_uint, ctypes.c_uint32]
lib.ZTSimCheckFrameNode.argtypes = [ctypes.c_void_p, ctypes.c_uint64,
                                    ctypes.POINTER(ctypes.c_uint32),
                                    ctypes.POINTER(ctypes.c_uint32)]

NODE = CONFIG["node"]
CAMERA = CONFIG["camera"]  # the camera file the family opens with, or None
H, W = CONFIG["shape"]
DTYPE = np.dtype(CONFIG["dtype"])
FRAME = H * W * DTYPE.itemsize  # a whole number of pages on every family here
UNIT = 4096
FOLDER = CONFIG["folder"]
# The memory a sanitizer keeps of freed blocks counts as resident.
SLACK = (384 if "asan" in os.environ.get("LD_PRELOAD", "") else 128) << 20
CANARY = {1: 0xA5, 2: 0xA5A5}  # by item size
# What a call may raise: the module's documented exception types. Any other is a finding.
ALLOWED = (RuntimeError, ValueError, TypeError, IndexError)
FLAGS = {"ReadOnly": BA.BoardOpenOptions.ReadOnly, "Initialize": BA.BoardOpenOptions.Initialize,
         "Exclusive": BA.BoardOpenOptions.Exclusive}
COMMANDS = {"Start": BA.AcqCommands.Start, "Stop": BA.AcqCommands.Stop,
            "Abort": BA.AcqCommands.Abort}
DEVICE_CLOSED = "RuntimeError: ZTGTL device not open."
BOARD_NOT_OPEN = "RuntimeError: Board not open."
UNKNOWN = "unknown"  # the state of a device whose Close failed


def text(e):
    return f"{type(e).__name__}: {e}"


def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def frame_in(view):
    """The frame ID of the picture a view holds whole, of this node; None for none."""
    frame_id, node = ctypes.c_uint32(0), ctypes.c_uint32(0)
    if lib.ZTSimCheckFrameNode(view.ctypes.data, view.nbytes, ctypes.byref(frame_id),
                               ctypes.byref(node)) != 0 or node.value != NODE:
        return None
    return frame_id.value


def aligned(count, lead=0, less=0, dtype=DTYPE):
    """An array of count frames on a mapping unit (plus lead bytes), less elements short."""
    items = count * FRAME // dtype.itemsize
    block = np.zeros(items + 2 * UNIT, dtype)
    start = (-block.ctypes.data % UNIT + lead) // dtype.itemsize
    return block[start:start + items - less]


def opening(flags):
    return (NODE, CAMERA, FLAGS[flags]) if CAMERA else (NODE, FLAGS[flags])


class Slot:
    """One acquisition object of this process, and what the machine knows of its set-up."""

    def __init__(self, mode):
        self.obj = BA.clsCircularAcquisition(getattr(BA.ErrorMode, mode))
        self.views = None  # the views of the set-up the object holds; None: not known
        self.tainted = False  # frames read from files into the views since the last start
        self.given = []  # arrays the module may hold for this object: the board may write there
        self.flags = None  # of the open the object holds


class Worker:
    def __init__(self):
        self.slots = {name: Slot(mode) for name, mode in CONFIG["slots"].items()}
        self.released = []  # arrays the module let go, each filled with the canary
        self.forever = []  # arrays of dropped objects: the board may go on writing there
        self.arrays = []  # a weak reference to every array made, for the resident bound
        self.copies = []
        self.device = G.ZTGTLDevice()
        self.device_serial = None  # which open of the device is current; None: closed
        self.device_opens = 0
        self.nodes = []  # (serial of the device's open, node)
        self.violations = []
        self.baseline = resident()

    # Bookkeeping.

    def array(self, make):
        a = make()
        self.arrays.append(weakref.ref(a))
        return a

    def release(self, slot):
        """The module let go of the slot's arrays: each is the caller's again."""
        for a in slot.given:
            a.fill(CANARY[a.itemsize])
            self.released.append(a)
        slot.given = []
        slot.views = None

    def fresh_views(self, slot, views):
        slot.views = list(views)
        slot.tainted = False
        # Zero before any start into them: a frame found later is one of this set-up.
        for v in slot.views:
            v[...] = 0

    def call(self, what, f):
        """The outcome of f(): 'ok' or the exception's type and text, and its result."""
        try:
            return "ok", f()
        except ALLOWED as e:
            return text(e), None
        except Exception as e:  # noqa: BLE001 (an undocumented exception is a finding)
            self.violations.append(f"{what} raised {text(e)}")
            return text(e), None

    def check(self):
        # Frames the simulator owes this process's memory land at its next visit of the node:
        # an emission of none is one, and changes nothing else.
        lib.ZTSimEmitFrames(NODE, 0)
        for a in self.released:
            if np.any(a != CANARY[a.itemsize]):
                memory = a.view(np.uint8)
                frames = [frame_in(memory[i:i + FRAME]) for i in range(0, memory.size, FRAME)]
                self.violations.append(
                    f"an array the module let go was written (frames {frames} in it)")
                a.fill(CANARY[a.itemsize])
        for s in self.slots.values():
            if not s.obj.isBufSetup:
                s.views = None  # whatever the views were of is gone
        self.arrays = [r for r in self.arrays if r() is not None]
        held = sum(r().nbytes for r in self.arrays if r() is not None)
        rss = resident()
        if rss > self.baseline + held + SLACK:
            self.violations.append(
                f"resident size {rss >> 20} MiB beyond {self.baseline >> 20} MiB at the start "
                f"and {held >> 20} MiB of arrays alive")

    def state(self):
        # An object keeps its set-up's flags when its board closes: set up means on an open.
        return {name: {"open": s.obj.isBoardOpen,
                       "setup": s.obj.isBoardOpen and s.obj.isBufSetup,
                       "exclusive": s.obj.isBoardOpen and s.flags == "Exclusive"}
                for name, s in self.slots.items()}

    # The calls, by the name of the parent's message.

    def do_open(self, slot, flags):
        s = self.slots[slot]
        answer, _ = self.call("Open", lambda: s.obj.Open(*opening(flags)))
        s.flags = flags
        if answer == "ok":
            self.release(s)  # the board opened before was closed first
        return {"answer": answer}

    def letting_go(self, slot, what, f):
        """The outcome of a call that lets the object's arrays go when it succeeds."""
        answer, _ = self.call(what, f)
        if answer == "ok":
            self.release(self.slots[slot])
        return answer

    def do_close(self, slot):
        return {"answer": self.letting_go(slot, "Close", self.slots[slot].obj.Close)}

    def do_replace(self, slot, mode):
        # Dropping the object closes nothing: the board may go on writing into its arrays.
        s = self.slots.pop(slot)
        self.forever.extend(s.given)
        del s
        gc.collect()
        self.slots[slot] = Slot(mode)
        return {"answer": "ok"}

    def do_copy(self, slot):
        from ZTModule import CXPReg
        a = self.slots[slot].obj
        # A copy of an object without a board would open one through the console dialog.
        taken_over = a.isBoardOpen
        answer, copy = self.call("clsDevice", lambda: CXPReg.clsDevice(a))
        if copy is not None:
            self.copies.append((copy, taken_over))
        return {"answer": answer}

    def do_copy_call(self, index, call):
        if not self.copies:
            return {"answer": "no copy"}
        copy, taken_over = self.copies[index % len(self.copies)]
        calls = {"read": lambda: copy.CXPReadReg(0), "close": copy.Close, "isCXP": copy.isCXP}
        if taken_over:
            calls["open"] = copy.Open
        answer, _ = self.call("clsDevice." + call, calls.get(call, copy.isCXP))
        return {"answer": answer}

    def after_setup(self, slot, answer, views, aq):
        s = self.slots[slot]
        if answer == "ok":
            self.fresh_views(s, views)
        result = {"answer": answer}
        if aq:
            result["aq"], _ = self.call("AqSetup", lambda: s.obj.AqSetup(0))
        return result

    def do_setup(self, slot, count, aq):
        s = self.slots[slot]
        answer, views = self.call("BufferSetup", lambda: s.obj.BufferSetup(count))
        if answer == "ok":
            self.release(s)
        return self.after_setup(slot, answer, views, aq)

    def user_array(self, shape):
        wide = np.dtype(np.uint16 if DTYPE.itemsize == 1 else np.uint8)
        makes = {
            "exact": lambda: aligned(3),
            "short": lambda: aligned(3, less=1),
            "off a unit": lambda: aligned(3, lead=16),
            "another type": lambda: aligned(3, dtype=wide),
            "read-only": lambda: aligned(3),
        }
        a = self.array(makes[shape])
        if shape == "read-only":
            a.flags.writeable = False
        return a

    def do_setup_user(self, slot, count, shape, aq):
        s = self.slots[slot]
        arr = self.user_array(shape)
        # Held from here: the module may keep it whatever it answers.
        if arr.flags.writeable:
            s.given.append(arr)
        answer, views = self.call("BufferSetupUser", lambda: s.obj.BufferSetupUser(arr, count))
        if answer == "ok":
            kept = s.given.pop()
            self.release(s)
            s.given.append(kept)
        return self.after_setup(slot, answer, views, aq)

    def do_burst(self, slot, calls):
        # Set-ups the board refuses for their window, each with an array of its own that the
        # caller drops at once: the module keeps none of those it refused.
        s = self.slots[slot]
        refused = []

        def attempt():
            arr = self.array(lambda: aligned(2))
            answer, views = self.call("BufferSetupUser",
                                      lambda: s.obj.BufferSetupUser(arr, 2, W, 0, 0, 0))
            if answer == "ok":
                self.release(s)
                s.given.append(arr)
                self.fresh_views(s, views)
            else:
                refused.append(weakref.ref(arr))
            return answer

        answers = {attempt() for _ in range(calls)}
        gc.collect()
        kept = sum(r() is not None for r in refused)
        if kept:
            self.violations.append(f"{kept} of {len(refused)} refused user arrays kept")
        return {"answer": " | ".join(sorted(answers))}

    def do_cleanup(self, slot):
        return {"answer": self.letting_go(slot, "BufferCleanup",
                                          self.slots[slot].obj.BufferCleanup)}

    def do_aq(self, slot, cleanup):
        a = self.slots[slot].obj
        answer, _ = self.call("AqCleanup" if cleanup else "AqSetup",
                              a.AqCleanup if cleanup else lambda: a.AqSetup(0))
        return {"answer": answer}

    def do_control(self, slot, cmd, wait, aq):
        a = self.slots[slot].obj
        result = {}
        if aq:
            result["aq"], _ = self.call("AqSetup", lambda: a.AqSetup(0))
        options = BA.AcqControlOptions.Wait if wait else BA.AcqControlOptions.Async
        result["answer"], _ = self.call("AqControl", lambda: a.AqControl(COMMANDS[cmd], options))
        return result

    def present(self, s):
        """Frame IDs the views of the object's set-up hold, frames read from files aside."""
        if s.views is None or s.tainted:
            return []
        return sorted({f for f in map(frame_in, s.views) if f is not None})

    def do_wait(self, slot, emit, timeout):
        s = self.slots[slot]
        result = {"emitted": lib.ZTSimEmitFrames(NODE, emit) if emit else None}
        result["present"] = self.present(s)
        answer, info = self.call("WaitForFrame", lambda: s.obj.WaitForFrame(timeout))
        result["answer"] = answer
        if info is None:
            return result
        n, frame = info.BufferNumber, info.FrameCount
        result["frame"] = frame
        if s.views is None or s.tainted or "named frames" in CONFIG["left_out"]:
            return result
        if n >= len(s.views):
            self.violations.append(f"frame {frame} named in buffer {n} of {len(s.views)}")
        else:
            held = frame_in(s.views[n])
            # A frame the ring wrapped onto since, where no overrun is reported (idle, done).
            wrapped = held is not None and held > frame and (held - frame) % len(s.views) == 0
            if held != frame and not wrapped:
                self.violations.append(f"frame {frame} named in buffer {n}, which holds "
                                       + ("no frame" if held is None else f"frame {held}"))
        return result

    def do_emit(self, count):
        return {"answer": str(lib.ZTSimEmitFrames(NODE, count))}

    def file_call(self, a, method, count, stem="f"):
        name = os.path.join(FOLDER, f"{stem}.tif")
        calls = {
            "WriteBuffer": lambda: a.WriteBuffer(os.path.join(FOLDER, f"{stem}w.tif"), count - 1),
            "WriteBuffers": lambda: a.WriteBuffers(name, 0, count),
            "ReadImageFiles": lambda: a.ReadImageFiles(
                os.path.join(FOLDER, f"{stem}00000000.tif"), count),
        }
        return calls[method]

    def do_files(self, slot, method, count):
        s = self.slots[slot]
        answer, _ = self.call(method, self.file_call(s.obj, method, count))
        if method == "ReadImageFiles":
            s.tainted = True  # pictures of earlier frames in the buffers now
        return {"answer": answer}

    def do_gtl(self, what):
        d = self.device
        if what == "open":
            answer, _ = self.call("ZTGTLDevice.Open", lambda: d.Open(NODE))
            self.device_opens += 1
            # Open closes an open device first; when it fails, that close may have failed too.
            if answer == "ok":
                self.device_serial = self.device_opens
            elif self.device_serial is not None:
                self.device_serial = UNKNOWN
            return {"answer": answer}
        if what == "close":
            answer, _ = self.call("ZTGTLDevice.Close", d.Close)
            if answer == "ok":
                self.device_serial = None
            elif self.device_serial is not None:
                self.device_serial = UNKNOWN
            return {"answer": answer}
        if what == "node":
            answer, node = self.call("getNode", lambda: G.IntegerNode(d.getNode("Width")))
            if node is not None:
                # A node from a device the machine took for closed: its state is not known.
                self.nodes.append((self.device_serial or UNKNOWN, node))
            return {"answer": answer}
        if not self.nodes:
            return {"answer": "no node"}
        serial, node = self.nodes[-1 if what == "read" else 0]
        answer, _ = self.call("IntegerNode", lambda: node.IntValue if what == "read"
                              else setattr(node, "IntValue", 640))
        # A node of a device open that has ended since refuses.
        gone = UNKNOWN not in (serial, self.device_serial) and serial != self.device_serial
        if gone and answer != DEVICE_CLOSED:
            self.violations.append(f"a node of a closed device answered {answer}")
        return {"answer": answer}

    def do_threads(self, first, second, repeat):
        # Two calls on two threads at once, each repeated: every call ends with an answer of
        # its own, neither thread hangs, and the objects close afterwards.
        answers = set()
        barrier = threading.Barrier(2)

        def thread_call(slot, op, tag):
            s = self.slots[slot]
            a = s.obj
            if op == "BufferSetupUser":
                arr = self.array(lambda: aligned(2))
                s.given.append(arr)
                return lambda: a.BufferSetupUser(arr, 2)
            calls = {
                "Open": lambda: a.Open(*opening("Exclusive")),
                "OpenShared": lambda: a.Open(*opening("Initialize")),
                "Close": a.Close,
                "BufferSetup": lambda: a.BufferSetup(2),
                "BufferCleanup": a.BufferCleanup,
                "WaitForFrame": lambda: a.WaitForFrame(20),
                "GetAcqStatus": a.GetAcqStatus,
            }
            if op in calls:
                return calls[op]
            return self.file_call(a, op, 1, stem=f"t{tag}")

        each = ([], [])

        def run(slot, op, tag):
            barrier.wait(30)
            for _ in range(repeat):
                answer, _ = self.call(op, thread_call(slot, op, tag))
                each[tag].append(answer)
                answers.add(f"{op}: {answer}")

        was_open = self.slots[first[0]].obj.isBoardOpen
        threads = [threading.Thread(target=run, args=(slot, op, tag), daemon=True)
                   for tag, (slot, op) in enumerate((first, second))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
            if t.is_alive():
                self.violations.append(f"a thread of {first} and {second} hangs")
        # An object open anew on one thread while the other uses it: the other call sees the
        # board before the new Open or after it, open either way, as long as every Open took.
        # A wait holds the object only slice by slice: a new Open between two slices closes the
        # board it waits on.
        opens = ("Open", "OpenShared")
        for tag, (slot, op) in enumerate((first, second)):
            other_slot, other_op = (second, first)[tag]
            reopened = (was_open and slot == other_slot and op in opens
                        and other_op not in opens + ("Close", "WaitForFrame")
                        and set(each[tag]) == {"ok"})
            if reopened and BOARD_NOT_OPEN in each[1 - tag]:
                self.violations.append(f"{other_op} answered '{BOARD_NOT_OPEN}' while "
                                       f"another thread opened its object anew")
        # Whichever set-up and open came last, the objects close and open anew with driver
        # buffers and an acquisition: the machine goes on from a state that does not hang on
        # how the threads met.
        for slot in sorted({first[0], second[0]}):
            s = self.slots[slot]
            if s.obj.isBoardOpen:
                answers.add("Close after: " + self.letting_go(slot, "Close", s.obj.Close))
            s.views = None
            answer = self.do_open(slot, "Initialize")["answer"]
            if answer == "ok":
                answer = self.do_setup(slot, 2, True)["answer"]
            answers.add(f"open and set up after: {answer}")
        return {"answer": " | ".join(sorted(answers))}

    def do_forget(self):
        # The caller drops the arrays the module let go: a write into one now is a write
        # into freed memory, for the sanitizer to see.
        self.released = []
        gc.collect()
        return {"answer": "ok"}

    def do_look(self):
        return {"answer": "ok"}

    def do_zero(self):
        # A start: frames count from 0 again, into zeroed buffers.
        for s in self.slots.values():
            if s.views is not None:
                for v in s.views:
                    v[...] = 0
            s.tainted = False
        return {"answer": "ok"}


def main():
    worker = Worker()
    print(json.dumps({"ready": os.getpid()}), file=ANSWERS, flush=True)
    for line in sys.stdin:
        message = json.loads(line)
        op = message.pop("op")
        if op == "quit":
            break
        worker.violations = []
        result = getattr(worker, "do_" + op)(**message)
        worker.check()
        result["violations"] = worker.violations
        result["state"] = worker.state()
        print(json.dumps(result), file=ANSWERS, flush=True)


main()
