# The module's methods that take a file name, given what is no file of its kind: a FIFO without a
# writer, /dev/zero, a directory, a sparse file past every bound and a file removed while open.
# Each case runs in a child interpreter, watched: the call answers its error at once and in
# bounded memory (a FIFO once held the open for ever, with the board held; a device or a
# sparse file was read whole).
import json
import os
import subprocess
import sys
import time

import pytest

from conftest import MODULE_DIR

ORVIK = 8
# Past every bound, the image files' (4 GiB) too; sparse, so it takes no room.
SPARSE_BYTES = 5 << 30
GARBAGE = b"\x01 no file of any kind\n"
# Margins no loaded machine reaches: the faults caught wait for ever or read gigabytes.
WALL_SECONDS = 30
CPU_SECONDS = 5
RSS_GROWTH_KIB = 200 * 1024
MEMORY_LIMIT_KIB = 1024 * 1024

# The child: the call is measured alone, what it raised is the answer.
CHILD = r"""
import json, os, resource, sys, time
sys.path.insert(0, {module_dir!r})
import ZTModule
BA = ZTModule.BufferAcquisition

def rss_kib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])

a = BA.clsBufferedAcquisition()
{prepare}
before, start = rss_kib(), time.process_time()
try:
    {call}
    answer = "no error"
except Exception as e:
    answer = type(e).__name__ + ": " + str(e)
cpu = time.process_time() - start
growth = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
print(json.dumps({{"answer": answer, "cpu": cpu, "growth": growth}}))
"""


def rss_of(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run_watched(sim, prepare, call, keep_fd):
    """Runs one call in a child interpreter; a child that outlives the wall time or takes more
    memory than the limit is ended, and the case fails with why."""
    code = CHILD.format(module_dir=MODULE_DIR, prepare=prepare, call=call)
    child = subprocess.Popen([sys.executable, "-c", code], env=sim.env(), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, pass_fds=(keep_fd,))
    deadline = time.monotonic() + WALL_SECONDS
    ended = None
    while child.poll() is None:
        if time.monotonic() > deadline:
            ended = f"no answer in {WALL_SECONDS} s"
        elif rss_of(child.pid) > MEMORY_LIMIT_KIB:
            ended = "memory past 1 GiB"
        if ended:
            child.kill()
            break
        time.sleep(0.05)
    out, err = child.communicate()
    assert ended is None, ended
    assert child.returncode == 0, err.decode()
    return json.loads(out.decode().splitlines()[-1])


@pytest.fixture
def inputs(tmp_path):
    """A function that makes the input of a kind under a name; the file removed while open is
    reached through a descriptor the children inherit."""
    removed = tmp_path / "removed-content"
    removed.write_bytes(GARBAGE)
    fd = os.open(removed, os.O_RDONLY)
    removed.unlink()
    def make(kind, leaf):
        # No digit before the leaf's: a frame file's number is the first run of digits.
        path = tmp_path / f"{kind}-{leaf}"
        if kind == "fifo":
            os.mkfifo(path)
        elif kind == "zero":
            path.symlink_to("/dev/zero")
        elif kind == "directory":
            path.mkdir()
        elif kind == "sparse":
            with open(path, "wb") as f:
                f.truncate(SPARSE_BYTES)
        elif kind == "removed":
            path.symlink_to(f"/proc/self/fd/{fd}")
        else:
            path.write_bytes(GARBAGE)
        return str(path)

    make.fd = fd
    yield make
    os.close(fd)


# Method, the leaf name of its input, the set-up before it and the call.
ENTRIES = [
    ("Open", "camera.ztml", "", f"a.Open({ORVIK}, PATH)"),
    ("ReadImageFiles", "frame00000000.tif", f"a.Open({ORVIK}, 'orvikCL.ztml'); a.BufferSetup(1)",
     "a.ReadImageFiles(PATH, 1)"),
]
REFUSED = {
    "Open": "RuntimeError: error opening/reading file",
    "ReadImageFiles": "RuntimeError: Unable to open TIFF file.",
}


@pytest.mark.parametrize("method, leaf, prepare, call", ENTRIES, ids=[e[0] for e in ENTRIES])
def test_a_name_that_is_no_file_of_its_kind_is_refused_at_once(sim, inputs, method, leaf, prepare,
                                                              call):
    def answer(kind):
        path = inputs(kind, leaf)
        got = run_watched(sim, prepare, call.replace("PATH", repr(path)), inputs.fd)
        assert got["cpu"] < CPU_SECONDS, (kind, got)
        assert got["growth"] < RSS_GROWTH_KIB, (kind, got)
        return got["answer"]

    garbage = answer("garbage")
    for kind in ("fifo", "zero", "directory", "sparse"):
        assert answer(kind) == REFUSED[method], kind
    # A file removed while open is read as the same bytes under a name are.
    assert answer("removed") == garbage
