# The console board-selection dialog of Open without a board number, in a child interpreter with
# scripted standard input.
import os
import select
import signal
import subprocess
import sys
import time

import pytest

from conftest import MODULE_DIR, orvik_configs, skip_if_not_built, run_python

# A Camera Link board (ordinal 0, /dev/video0) and a CoaXPress board (ordinal 1, /dev/video2).
TWO_BOARDS = """\
video0 zentrel board=0 switch=0 type=7 pci=0x801E config=0x0 fgbits=0x0 fg=0 master=1 bus="0000:04:00.0" name="ORV-PC2-1xE, VFG0 (master)"
video2 zentrel board=1 switch=1 type=11 pci=0xA001 config=0x0 fgbits=0x0 fg=0 master=1 bus="0000:05:00.0" name="ULO-PC2-CXP1, VFG0 (master)"
"""
LINES = ["Bd(0) - ORV-PC2-1xE, VFG0 (master) - video0", "Bd(1) - ULO-PC2-CXP1, VFG0 (master) - video2"]
PROMPT = "Enter the Board number to open: "
INVALID = "\n\nInvalid Choice! Try again.\n"

DIALOG = """
import ZTModule
a = ZTModule.BufferAcquisition.clsBufferedAcquisition()
try:
    a.Open({clonly})
    result = "opened"
except RuntimeError as e:
    result = str(e)
print("---")
print(result)
print(a.isBoardOpen, a.GetBoardNumber())
print(repr(sys.stdin.read()))
"""

# (CLonly, standard input, ordinals listed, invalid choices, result, device chosen, input left)
CASES = {
    "choice": (False, "1\n", [0, 1], 0, None, 2, ""),
    # The CoaXPress board is not listed, but it can be chosen.
    "CLonly": (True, "1\n", [0], 0, None, 2, ""),
    "re-prompt": (False, "7\n1\n", [0, 1], 1, None, 2, ""),
    "re-prompt on one line": (False, "7 0\n", [0, 1], 1, None, 0, ""),
    "not a number": (False, "abc\n", [0, 1], 0, None, 0, ""),
    "the next line stays": (False, "  1 and more\nnext line\n", [0, 1], 0, None, 2, "next line\n"),
    "end of input": (False, "", [0, 1], 0, "No board chosen: end of input.", 4294967295, ""),
    "end of input after a re-prompt": (True, "9\n", [0], 1, "No board chosen: end of input.",
                                       4294967295, ""),
}


@pytest.mark.board_set(TWO_BOARDS)
@pytest.mark.parametrize("case", CASES)
def test_dialog(sim, case):
    clonly, stdin, listed, invalid, error, device, left = CASES[case]
    r = run_python(DIALOG.format(clonly=clonly), stdin=stdin.encode(), env=sim.env())
    assert r.returncode == 0, r.stderr.decode()
    dialog, result = r.stdout.decode().split("---\n")
    expected = "".join(LINES[i] + "\n" for i in listed) + (PROMPT + INVALID) * invalid + PROMPT
    assert dialog == expected
    text, state, rest = result.splitlines()
    if error:
        assert text == error
        assert state == f"False {device}"
    else:
        # The choice was made all the same; the board opens when its family is built, and stays
        # open when only its initialisation fails.
        opened = state.split()[0] == "True"
        assert state == f"{opened} {device}"
        if not opened:
            assert text == "function not available"
    assert eval(rest) == left


@pytest.mark.board_set(TWO_BOARDS)
def test_dialog_opens_the_chosen_camera_link_board(sim, tmp_path, monkeypatch):
    orvik_configs(monkeypatch, tmp_path, "cfgOrvCL.0.0")
    r = run_python(DIALOG.format(clonly=True) + "print(a.isBoardOpen and (a.getProperties().ModelName, a.isGn2))",
                   stdin=b"0\n", env=sim.env())
    assert r.returncode == 0, r.stderr.decode()
    text, state, _, props = r.stdout.decode().split("---\n")[1].splitlines()
    skip_if_not_built(text)
    assert (text, state) == ("opened", "True 0")
    # isGn2 is the library's trait, true for the CoaXPress families only.
    assert props == "('ORV-PC2-1xE, VFG0 (master)', False)"


@pytest.mark.board_set(TWO_BOARDS)
def test_ctrl_c_at_the_prompt_raises_keyboard_interrupt(sim):
    code = (f"import sys; sys.path.insert(0, {MODULE_DIR!r})\n" "import ZTModule\n"
            "a = ZTModule.BufferAcquisition.clsBufferedAcquisition()\n"
            "try:\n    a.Open()\nexcept KeyboardInterrupt:\n"
            "    print('interrupted', a.isBoardOpen, a.GetBoardNumber(), flush=True)\n    raise\n")
    child = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=sim.env())
    try:
        seen = b""
        deadline = time.monotonic() + 20
        while not seen.endswith(PROMPT.encode()):
            assert time.monotonic() < deadline, seen
            if select.select([child.stdout], [], [], 0.1)[0]:
                chunk = os.read(child.stdout.fileno(), 4096)
                assert chunk, seen
                seen += chunk
        # The child is in the dialog's read, with standard input open and empty.
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        # Standard input stays open: the interrupt alone must end the read.
        child.wait(timeout=30)
        elapsed = time.monotonic() - sent
        out, err = child.stdout.read(), child.stderr.read()
    finally:
        child.kill()
        child.wait()
        child.stdin.close()
    assert b"KeyboardInterrupt" in err
    assert child.returncode == -signal.SIGINT
    # Nothing was opened, and the interrupted read did not count as a choice of board 0.
    assert out.decode() == "interrupted False 4294967295\n"
    # A read that let the interrupt pass would last until the time-out above; load adds far less.
    assert elapsed < 5
