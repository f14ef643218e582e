# Named fields of the board family's register table through the acquisition object, on the
# Orvik board of the default set.
import ctypes
import os

import pytest

from conftest import BA, err_str

ORVIK = 8
# The Orvik field table as the family's own tests know it: index, register, width, low bit, name.
FIELDS_FILE = os.path.join(os.path.dirname(__file__), "..", "gen2", "orvcl_fields.txt")


def field_rows():
    rows = {}
    with open(FIELDS_FILE) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                index, reg, width, low, name = line.split()
                rows[name] = (int(index), int(reg), int(width), int(low))
    return rows


FIELDS = field_rows()


@pytest.fixture
def orvik(sim):
    a = BA.clsBufferedAcquisition()
    a.Open(ORVIK)
    yield a
    if a.isBoardOpen:
        a.Close()


def register(sim, reg):
    value = ctypes.c_uint32()
    assert sim.lib.ZTSimRegisterPeek(ORVIK, reg, ctypes.byref(value)) == 0
    return value.value


@pytest.mark.parametrize("name", ["CON112", "RS232_BAUD_RATE", "SEL_ENCA", "ENCB_OPTS"])
def test_name_and_index_round_trip(orvik, name):
    index = FIELDS[name][0]
    assert orvik.RegId(name) == index
    assert orvik.RegName(index) == name
    assert orvik.RegFieldWidth(index) == FIELDS[name][2]


def test_field_width_past_the_table_is_all_ones(orvik):
    last = max(index for index, _, _, _ in FIELDS.values())
    assert orvik.RegName(last) == "ENCB_OPTS"
    assert orvik.RegFieldWidth(last) == 32
    # Not an exception: the width answers all ones, whatever the documentation says of -1.
    assert orvik.RegFieldWidth(last + 1) == 4294967295
    assert orvik.RegFieldWidth(0xFFFFFFFF) == 4294967295


# (field, value poked): the register outside the field keeps its bits, the field takes the
# value's low bits only.
POKES = [("SEL_ENCA", 0x15), ("SEL_ENCA", 0xFFFFFFFF), ("SEL_ENCA", 0), ("SEL_CC2", 0x9),
         ("CON63", 0x12345678)]


@pytest.mark.parametrize("name, value", POKES)
def test_poke_changes_the_field_bits_only(sim, orvik, name, value):
    index, reg, width, low = FIELDS[name]
    mask = (0xFFFFFFFF if width == 32 else (1 << width) - 1) << low
    before = 0xA5C3_5A3C
    assert sim.lib.ZTSimRegisterPoke(ORVIK, reg, before) == 0
    orvik.RegPoke(index, value)
    assert register(sim, reg) == (before & ~mask) | ((value << low) & mask)
    assert orvik.RegPeek(index) == (value & (mask >> low))


def test_peek_reads_the_register_behind_the_field(sim, orvik):
    index, reg, width, low = FIELDS["SEL_ENCB"]
    assert sim.lib.ZTSimRegisterPoke(ORVIK, reg, 0x2A << low | 0x3F) == 0
    assert orvik.RegPeek(index) == 0x2A


@pytest.mark.parametrize("call, text", [
    (lambda a: a.RegName(len(FIELDS)), "Invalid Register ID."),
    (lambda a: a.RegName(0xFFFFFFFF), "Invalid Register ID."),
    (lambda a: a.RegId("NO_SUCH_FIELD"), "Invalid Register name."),
    # Field names are case sensitive.
    (lambda a: a.RegId("con112"), "Invalid Register name."),
    (lambda a: a.RegId(""), "Invalid Register name."),
])
def test_unknown_fields_are_refused(orvik, call, text):
    with pytest.raises(RuntimeError) as e:
        call(orvik)
    assert str(e.value) == text


@pytest.mark.parametrize("call", [lambda a: a.RegPeek(len(FIELDS)),
                                  lambda a: a.RegPoke(len(FIELDS), 1)], ids=["RegPeek", "RegPoke"])
def test_peek_and_poke_of_a_bad_index_give_the_board_error(orvik, call):
    with pytest.raises(RuntimeError) as e:
        call(orvik)
    assert str(e.value) == err_str(-29999)  # kCIErangeErr


CALLS = {
    "RegName": lambda a: a.RegName(0),
    "RegFieldWidth": lambda a: a.RegFieldWidth(0),
    "RegId": lambda a: a.RegId("CON112"),
    "RegPeek": lambda a: a.RegPeek(0),
    "RegPoke": lambda a: a.RegPoke(0, 1),
}


@pytest.mark.parametrize("name", CALLS)
def test_closed_object_reaches_no_board(sim, name):
    never = BA.clsBufferedAcquisition()
    closed = BA.clsBufferedAcquisition()
    closed.Open(ORVIK)
    closed.Close()
    sim.lib.ZTSimRequestLogClear()
    for a in (never, closed):
        with pytest.raises(RuntimeError) as e:
            CALLS[name](a)
        assert str(e.value) == "Board not open."
    assert sim.lib.ZTSimRequestLogCount() == 0


@pytest.mark.parametrize("call", [
    lambda a: a.RegPoke(0, -1), lambda a: a.RegPeek(-1), lambda a: a.RegFieldWidth(RegId=0),
    lambda a: a.RegPoke(0, 1 << 32)], ids=["negative value", "negative id", "keyword", "wide"])
def test_binding_refuses_bad_arguments(orvik, call):
    with pytest.raises(TypeError):
        call(orvik)
