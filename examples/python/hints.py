"""What the Python examples add after a failure that the library's error text alone does not
explain, as the C examples do (examples/hints): which file failed and what its failure may mean,
the folders searched, where the library's reason is, that no board was found at all or none at
the index given, what else may refuse a bring-up. Through the C entries of the module's own copy
of the board library."""
import ctypes
import os
import sys

NO_ACCESS = -30000  # kCIEnoAccessibleVideo
NO_WRITE = -29989  # kCIEnoWrPermission
FAILURE = -29987  # kCIEfailureErr
BAD_FORMAT = -29986  # kCIEbadFileFormat
# kCIEfileNotFound, kCIEfileError, kCIEbadFileFormat, kCIEnoEnvVar, kCIEbadInstallErr
FILE_FAILURES = (-29983, -29988, BAD_FORMAT, -29982, -29980)
# Default configuration-file stems by family code, as the board library names them.
STEMS = {1: "cfgPilar", 2: "cfgPilarDIF", 3: "cfgTessel", 6: "cfgHlsCXP", 7: "cfgOrvCL",
         8: "cfgUloCXP", 9: "cfgRwnCXP"}
FAMILIES = {1: "Pilar", 2: "PilarDIF", 3: "Tessel", 6: "Hollis", 7: "Orvik", 8: "Ulo", 9: "Rowan"}
FIRST_GENERATION = (1, 2, 3)
COAXPRESS = (6, 8, 9)


def _library(module):
    lib = ctypes.CDLL(module.__file__)
    lib.CiErrStr.restype = ctypes.c_char_p
    lib.CiGetZTdefault.restype = ctypes.c_char_p
    return lib


def _code(lib, error, codes):
    """The code among `codes` whose text the RuntimeError carries, else None."""
    return next((c for c in codes if lib.CiErrStr(c).decode() == str(error)), None)


def _board_at(lib, device):
    """The board at `device` as the driver lists it: (family code, switch setting, number of its
    frame grabber on its board); False when the driver lists boards but none at `device`, None
    when it lists none (or the list cannot be read). The frame grabber's number on its board is,
    on the first generation, bits 8-9 of its information word, as the library reads it; on the
    others the count of its board's nodes (those of its bus) enumerated before it, as the driver
    numbers them."""
    count = ctypes.c_uint32()
    if lib.CiSysVFGenum(ctypes.byref(count)) != 0 or count.value == 0:
        return None
    buses = []
    for ordinal in range(count.value):
        words = [ctypes.c_uint32() for _ in range(6)]  # type, switch, index, infoHi, infoLo, numa
        bus, name = ctypes.create_string_buffer(64), ctypes.create_string_buffer(64)
        if lib.CiSysVFGinfo2(ordinal, *map(ctypes.byref, words[:3]), bus, ctypes.byref(words[3]),
                             ctypes.byref(words[4]), name, ctypes.byref(words[5])) != 0:
            return None
        buses.append(bus.value)
        if words[2].value != device:
            continue
        family = words[0].value & 31
        grabber = (words[4].value >> 8) & 3 if family in FIRST_GENERATION \
            else buses[:-1].count(bus.value)
        return family, ctypes.c_int32(words[1].value).value, grabber
    return False


def _config_name(board):
    """The configuration file the board of `_board_at` starts from, <stem>.<switch>.<frame
    grabber>."""
    if not board or board[0] not in STEMS:
        return None
    family, switch, grabber = board
    return f"{STEMS[family]}.{switch}.{grabber}"


def _print_folders(program, lib):
    env = os.environ.get("ZENTREL_INSTALL_DIRS")
    listed = env if env is not None else (lib.CiGetZTdefault(0) or b"").decode()
    where = "ZENTREL_INSTALL_DIRS" if env is not None else \
        "the library's default list, ZENTREL_INSTALL_DIRS unset"
    print(f"{program}: folders searched ({where}, each with its subfolders):", file=sys.stderr)
    folders = []
    for folder in listed.split(";"):
        if not folder:
            break  # an empty folder ends the list
        folders.append(folder)
        print(f"{program}:   {folder}", file=sys.stderr)
    if any(":" in f for f in folders):
        print(f"{program}: ZENTREL_INSTALL_DIRS separates its folders with ';', not ':'",
              file=sys.stderr)


def _print_log_hint(program):
    print(f"{program}: the library's log names the reason: start ztlogview "
          "(build/tools/ztlogview/, bin/ of an install) before the call", file=sys.stderr)


def _print_causes(program, code, board, what, path, subject):
    # A first-generation board reads its camera file as M52 data, so anything else there, XML
    # included, is a bad format rather than a malformed file.
    if code == BAD_FORMAT:
        other = "not an M52 camera file at all (an XML file, say), " \
            if board and board[0] in FIRST_GENERATION else ""
        print(f"{program}: the {what} is {path}; {subject} does not fit the board: {other}a file "
              "for another family, or a mode or an element the board does not know (a misspelt "
              "one, say)", file=sys.stderr)
    else:
        print(f"{program}: the {what} is {path}; {subject} cannot be read or is malformed (not "
              "well-formed XML, or a file for another board generation), or a file it names (a "
              "camera, firmware or calibration file) is missing", file=sys.stderr)


def _print_board_causes(program, code, board, device):
    """After kCIEfailureErr or kCIEnoWrPermission, what most likely refused the bring-up of the
    board at `device`."""
    holder = "another open holds the board with exclusive write (one opened with Exclusive, in " \
        "this process or another)"
    if code == FAILURE and board and board[0] in COAXPRESS:
        print(f"{program}: /dev/video{device} is a CoaXPress board: most likely no camera answers "
              f"on its link (none attached, or not powered), or {holder}", file=sys.stderr)
    else:
        print(f"{program}: most likely {holder}", file=sys.stderr)
    _print_log_hint(program)


def explain(program, module, error, device, camera_file=None, coaxpress=False):
    """After the RuntimeError `error` of an Open of `device` (with `camera_file`, or from its
    configuration file when None), prints what the library's text leaves out; `coaxpress`: the
    program takes CoaXPress boards only."""
    lib = _library(module)
    board = _board_at(lib, device)
    if _code(lib, error, (NO_ACCESS,)) is not None and board is None:
        print(f"{program}: no board was found; ZENTREL_SIM=default selects the simulated "
              "boards", file=sys.stderr)
        return
    if board is False:
        print(f"{program}: there is no Zentrel frame grabber at /dev/video{device}; list-boards "
              "lists those there are", file=sys.stderr)
        return
    if board and coaxpress and board[0] not in COAXPRESS:
        print(f"{program}: /dev/video{device} is not a CoaXPress board (family "
              f"{FAMILIES.get(board[0], 'unknown')}); this example takes a frame grabber of a "
              "Hollis, Ulo or Rowan board, which list-boards lists", file=sys.stderr)
        return
    code = _code(lib, error, (FAILURE, NO_WRITE))
    if code is not None:
        _print_board_causes(program, code, board, device)
        return
    code = _code(lib, error, FILE_FAILURES)
    if code is None:
        return
    what, wanted, subject = "camera file", None, "it"
    if camera_file is not None:
        wanted = camera_file.split("@", 1)[-1]  # "mode@file" names a mode of the file
    else:
        what, wanted = "board's configuration file", _config_name(board)
        subject = "it or the camera file it names"
    if wanted and "/" in wanted:  # a name with a folder is not searched
        _print_causes(program, code, board, what, wanted, subject)
    else:
        found = False
        if wanted:
            found_name = ctypes.create_string_buffer(1024)
            found_path = ctypes.create_string_buffer(1024)
            found = lib.CiFindFileFromEnvCI(ctypes.create_string_buffer(wanted.encode(), 1024),
                                            found_name, found_path) == 0
            if found:
                _print_causes(program, code, board, what, found_path.value.decode(), subject)
            else:
                print(f"{program}: the {what} '{wanted}' was not found", file=sys.stderr)
        # Where the files it names were searched; a file that does not fit names none.
        if not found or code != BAD_FORMAT:
            _print_folders(program, lib)
    _print_log_hint(program)
