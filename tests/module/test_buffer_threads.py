# Threads on one acquisition object: a file method against a clean-up or a new set-up in another
# thread, and set-ups against clean-ups. Each call sees one whole set-up or none: it answers a
# result or an exception, never a signal, and the object serves a whole set-up afterwards. In
# children, so that a fault fails the test instead of ending pytest.
import pytest

from test_user_memory import run

THREADS = """
import collections, os, threading, time
folder = {folder!r}
a = opened()
SETUPS = {{"driver": lambda: a.BufferSetup(8), "user": lambda: a.BufferSetupUser(aligned(8), 8)}}
setup = SETUPS[{first!r}]
setup()
a.WriteBuffers(os.path.join(folder, "f.tif"), 0, 8)
CALLS = {{
    "WriteBuffers": lambda: a.WriteBuffers(os.path.join(folder, "w.tif"), 0, 8),
    "ReadImageFiles": lambda: a.ReadImageFiles(os.path.join(folder, "f00000000.tif"), 8),
    "BufferCleanup": a.BufferCleanup,
    "BufferSetup": lambda: a.BufferSetup(8),
    "BufferSetupUser": lambda: a.BufferSetupUser(aligned(8), 8),
}}
seen = collections.Counter()


def answer(name):
    try:
        CALLS[name]()
        seen[name + ": ok"] += 1
    except Exception as e:
        seen[name + ": " + type(e).__name__ + ": " + str(e)] += 1


def loop(name, times):
    for _ in range(times):
        answer(name)


for round in range({rounds}):
    if not a.isBufSetup:
        setup()
    workers = [threading.Thread(target=loop, args=(name, {times})) for name in {threads}]
    workers[0].start()
    time.sleep(0.002 * (round % 4))  # the other call lands early or late in the first one
    for w in workers[1:]:
        w.start()
    for w in workers:
        w.join(120)
        assert not w.is_alive()
# A whole set-up afterwards, and its files.
setup()
a.WriteBuffers(os.path.join(folder, "after.tif"), 0, 8)
a.ReadImageFiles(os.path.join(folder, "after00000000.tif"), 8)
a.BufferCleanup()
a.Close()
for line in sorted(seen):
    print(line)
"""

# What each call may answer when another thread set up anew or cleaned up just before it.
ANSWERS = {
    "WriteBuffers: ok", "WriteBuffers: RuntimeError: Buffers not setup.",
    "ReadImageFiles: ok", "ReadImageFiles: RuntimeError: Buffers not allocated.",
    "BufferCleanup: ok", "BufferCleanup: RuntimeError: Buffers not setup.",
    "BufferSetup: ok", "BufferSetupUser: ok",
}

PAIRINGS = {
    "WriteBuffers against BufferCleanup": ("WriteBuffers", "BufferCleanup"),
    "WriteBuffers against BufferSetup": ("WriteBuffers", "BufferSetup"),
    "ReadImageFiles against BufferCleanup": ("ReadImageFiles", "BufferCleanup"),
    "ReadImageFiles against BufferSetupUser": ("ReadImageFiles", "BufferSetupUser"),
    "BufferSetup against BufferCleanup": ("BufferSetup", "BufferCleanup"),
    "BufferSetupUser against BufferCleanup": ("BufferSetupUser", "BufferCleanup"),
}


# The first set-up in driver buffers and in the caller's array on the Orvik; in the caller's array,
# whose frames the file methods take from the module's own table, on the others.
BOARDS = [("Orvik", "driver"), ("Orvik", "user"), ("Pilar", "user"), ("Hollis", "user")]


@pytest.mark.parametrize("pairing", PAIRINGS)
@pytest.mark.parametrize("family, first", BOARDS, ids=[f"{f}, {s} first" for f, s in BOARDS])
def test_calls_on_two_threads_see_one_whole_setup(sim, tmp_path, family, first, pairing):
    threads = PAIRINGS[pairing]
    # A file method runs once a round; set-ups and clean-ups race each other several times.
    setups_only = threads[0].startswith("Buffer")
    body = THREADS.format(folder=str(tmp_path), first=first, rounds=8,
                          times=4 if setups_only else 1, threads=list(threads))
    lines = run(sim, family, body)
    answers = set(lines)
    assert answers <= ANSWERS, answers - ANSWERS
    # Both threads ran their calls to an answer.
    assert {line.split(":")[0] for line in lines} == set(threads)
