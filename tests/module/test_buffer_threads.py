# Threads on one acquisition object: a file method or the acquisition set-up against a clean-up, a
# new set-up or a new Open in another thread, and set-ups against clean-ups. Each call sees one
# whole set-up or none: it answers a result or an exception, never a signal, and the object serves
# a whole set-up afterwards. In children, so that a fault fails the test instead of ending pytest.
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
    "WriteBuffer": lambda: a.WriteBuffer(os.path.join(folder, "one.tif"), 7, 0),
    "WriteBuffers": lambda: a.WriteBuffers(os.path.join(folder, "w.tif"), 0, 8),
    "ReadImageFiles": lambda: a.ReadImageFiles(os.path.join(folder, "f00000000.tif"), 8),
    "BufferCleanup": a.BufferCleanup,
    "BufferSetup": lambda: a.BufferSetup(8),
    "BufferSetupUser": lambda: a.BufferSetupUser(aligned(8), 8),
    "AqSetup": lambda: a.AqSetup(0),
    "AqCleanup": a.AqCleanup,
    "Open": lambda: reopen(a),
    "set-up again": setup,
}}
seen = collections.Counter()


def answer(name):
    try:
        CALLS[name]()
        seen[name + ": ok"] += 1
    except Exception as e:
        seen[name + ": " + type(e).__name__ + ": " + str(e)] += 1


others_done = threading.Event()


def loop(name, times, again):
    for _ in range(times):
        answer(name)
        # The set-up the other thread's calls meet again, after a clean-up or a new Open.
        if again and not a.isBufSetup:
            answer("set-up again")


def meet(name):
    # A quick call again and again for as long as the other thread runs (at most 2000 times).
    for _ in range(2000):
        if others_done.is_set():
            break
        answer(name)


for round in range({rounds}):
    if not a.isBufSetup:
        setup()
    others_done.clear()
    first = (threading.Thread(target=meet, args=({threads}[0],)) if {again} else
             threading.Thread(target=loop, args=({threads}[0], {times}, False)))
    others = [threading.Thread(target=loop, args=(name, {times}, {again}))
              for name in {threads}[1:]]
    first.start()
    time.sleep(0.002 * (round % 4))  # the other call lands early or late in the first one
    for w in others:
        w.start()
    for w in others:
        w.join(120)
        assert not w.is_alive()
    others_done.set()
    first.join(120)
    assert not first.is_alive()
# A whole set-up afterwards, and its files.
setup()
a.WriteBuffers(os.path.join(folder, "after.tif"), 0, 8)
a.ReadImageFiles(os.path.join(folder, "after00000000.tif"), 8)
a.BufferCleanup()
a.Close()
for line in sorted(seen):
    print(line)
"""

# What each call may answer when another thread set up anew, cleaned up or opened anew just
# before it.
ANSWERS = {
    "WriteBuffer: ok", "WriteBuffer: RuntimeError: Buffers not setup.",
    "WriteBuffers: ok", "WriteBuffers: RuntimeError: Buffers not setup.",
    "ReadImageFiles: ok", "ReadImageFiles: RuntimeError: Buffers not allocated.",
    "BufferCleanup: ok", "BufferCleanup: RuntimeError: Buffers not setup.",
    "BufferSetup: ok", "BufferSetupUser: ok",
    "AqSetup: ok", "AqSetup: RuntimeError: Buffers not setup.",
    "AqCleanup: ok", "AqCleanup: RuntimeError: Buffers not setup.",
    "AqCleanup: RuntimeError: Acquisition not setup.",
    "Open: ok", "set-up again: ok",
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

# A file method runs once a round; set-ups and clean-ups race each other several times.
CASES = [(board, name, threads, 8, 1 if threads[0].startswith(("Write", "Read")) else 4, False)
         for name, threads in PAIRINGS.items() for board in BOARDS]

# Quick calls, the single-buffer file method and the acquisition set-up, again and again for as
# long as another thread makes 30 clean-ups, set-ups or new Opens on the Orvik's two kinds of
# buffers, setting up again after each clean-up or Open: a call meets the object in the middle of
# the other's often. A new Open while another thread sets up or writes files (one lock for the
# object's life, so the other call sees the old board or the new one, whole) on one board of each
# generation, once a round of four: it takes longest (a CoaXPress link comes up).
QUICK = {
    "WriteBuffer against BufferCleanup": ("WriteBuffer", "BufferCleanup"),
    "WriteBuffer against BufferSetup": ("WriteBuffer", "BufferSetup"),
    "WriteBuffer against Open": ("WriteBuffer", "Open"),
    "AqSetup against AqCleanup": ("AqSetup", "AqCleanup"),
    "AqSetup against BufferCleanup": ("AqSetup", "BufferCleanup"),
    "AqSetup against BufferSetup": ("AqSetup", "BufferSetup"),
    "AqSetup against Open": ("AqSetup", "Open"),
    "BufferSetup against Open": ("BufferSetup", "Open"),
}
CASES += [(board, name, threads, 1, 30, True) for name, threads in QUICK.items()
          for board in BOARDS[:2]]
OPENS = {
    "BufferSetup against Open": (("BufferSetup", "Open"), BOARDS[2:]),
    "WriteBuffers against Open": (("WriteBuffers", "Open"), BOARDS[1:3]),
}
CASES += [(board, name, threads, 4, 1, False) for name, (threads, boards) in OPENS.items()
          for board in boards]


@pytest.mark.parametrize("board, pairing, threads, rounds, times, again", CASES,
                         ids=[f"{c[0][0]}, {c[0][1]} first-{c[1]}" for c in CASES])
def test_calls_on_two_threads_see_one_whole_setup(sim, tmp_path, board, pairing, threads, rounds,
                                                  times, again):
    family, first = board
    body = THREADS.format(folder=str(tmp_path), first=first, rounds=rounds, times=times,
                          again=again, threads=list(threads))
    lines = run(sim, family, body)
    answers = set(lines)
    assert answers <= ANSWERS, answers - ANSWERS
    # Both threads ran their calls to an answer.
    assert {line.split(":")[0] for line in lines} - {"set-up again"} == set(threads)
