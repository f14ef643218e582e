# GenTL nodes after their device's Close: each read and write raises RuntimeError instead of
# reaching a closed device, a node stays usable while its device is open (also after the device
# object is gone), and a thread using a node while the device closes gets a value or the error.
# In children, so that a fault fails the test instead of ending pytest.
import pytest

from conftest import run_python
from gtl_helpers import ORVIK, tree  # noqa: F401

CLOSED = "RuntimeError: ZTGTL device not open."

PRELUDE = f"""
import gc, threading, ZTModule
G = ZTModule.ZTGTLUtils


def outcome(call):
    try:
        result = call()
        return "ok" if result is None else repr(result)
    except Exception as e:
        return type(e).__name__ + ": " + str(e)


def opened():
    d = G.ZTGTLDevice()
    d.Open({ORVIK})
    return d
"""

# Each kind of node, one read and one write (or the command) of each.
ACCESSES = {
    "an integer read": ("G.IntegerNode(d.getNode('Width'))", "n.IntValue"),
    "an integer write": ("G.IntegerNode(d.getNode('Width'))", "setattr(n, 'IntValue', 320)"),
    "an integer's range": ("G.IntegerNode(d.getNode('Width'))", "n.Maximum"),
    "a float write": ("G.FloatNode(d.getNode('ExposureTime'))", "setattr(n, 'FloatValue', 20.0)"),
    "a boolean read": ("G.BooleanNode(d.getNode('ReverseX'))", "n.BooleanValue"),
    "a string write": ("G.StringNode(d.getNode('DeviceUserID'))", "setattr(n, 'StrValue', 'x')"),
    "a command": ("G.CommandNode(d.getNode('AcquisitionStart'))", "n.Execute()"),
    "an enumeration read": ("G.EnumerationNode(d.getNode('PixelFormat'))", "n.EntrySymbolic"),
    "an enumeration's entries": ("G.EnumerationNode(d.getNode('PixelFormat'))", "n.Entries"),
    "a category's features": ("G.CategoryNode(d.getNode('Root'))", "n.getFeatures"),
    "a value node's text": ("G.ValueNode(d.getNode('Width'))", "n.StrValue"),
    "a copy made after the close": ("G.IntegerNode(d.getNode('Width'))", "G.IntegerNode(n).IntValue"),
}

AFTER_CLOSE = PRELUDE + """
d = opened()
n = {node}
print(outcome(lambda: {access}))
d.Close()
print(outcome(lambda: {access}))
# Neither a new open of the device object nor another device brings the old node back.
d.Open({orvik})
print(outcome(lambda: {access}))
print(outcome(lambda: G.IntegerNode(d.getNode('Width')).IntValue))
d.Close()
"""


@pytest.mark.parametrize("access", ACCESSES)
def test_a_node_refuses_after_its_device_closed(tree, sim, access):
    node, call = ACCESSES[access]
    r = run_python(AFTER_CLOSE.format(node=node, access=call, orvik=ORVIK), env=sim.env())
    out = r.stdout.decode().splitlines()
    assert r.returncode == 0 and len(out) == 4, r.stderr.decode()[-3000:]
    assert not out[0].startswith(("RuntimeError", "ValueError", "TypeError")), out[0]
    assert out[1:3] == [CLOSED, CLOSED]
    assert out[3].isdigit(), out[3]  # a node of the new open reaches the device


OUTLIVES = PRELUDE + """
d = opened()
n = G.IntegerNode(d.getNode('Width'))
# Dropping the device object closes nothing: its nodes still reach the open device.
del d
gc.collect()
n.IntValue = 320
print(n.IntValue)
"""


def test_a_node_outlives_its_device_object(tree, sim):
    r = run_python(OUTLIVES, env=sim.env())
    assert r.returncode == 0 and r.stdout.decode().split() == ["320"], r.stderr.decode()[-3000:]


THREADED = PRELUDE + """
d = opened()
n = G.IntegerNode(d.getNode('Width'))
answers = set()
started = threading.Event()


def use():
    started.set()
    for _ in range(2000):
        answers.add(outcome(lambda: n.IntValue))
        answers.add(outcome(lambda: setattr(n, 'IntValue', 640)))


t = threading.Thread(target=use)
t.start()
started.wait()
d.Close()
t.join()
print(sorted(answers))
print(outcome(lambda: n.IntValue))
"""


def test_a_node_used_while_its_device_closes(tree, sim):
    r = run_python(THREADED, env=sim.env(), timeout=120)
    out = r.stdout.decode().splitlines()
    assert r.returncode == 0 and len(out) == 2, r.stderr.decode()[-3000:]
    # Each call a value or the refusal, however the two threads met.
    assert set(eval(out[0])) <= {"640", "ok", CLOSED}
    assert out[1] == CLOSED
