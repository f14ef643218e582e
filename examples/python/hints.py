"""What the Python examples add after a failure that the library's error text alone does not
explain, as the C examples do (examples/hints): which file failed and what its failure may mean,
the folders searched, where the library's reason is, or that no board was found at all. Through
the C entries of the module's own copy of the board library."""
import ctypes
import os
import sys

NO_ACCESS = -30000  # kCIEnoAccessibleVideo
BAD_FORMAT = -29986  # kCIEbadFileFormat
# kCIEfileNotFound, kCIEfileError, kCIEbadFileFormat, kCIEnoEnvVar, kCIEbadInstallErr
FILE_FAILURES = (-29983, -29988, BAD_FORMAT, -29982, -29980)
# Default configuration-file stems by family code, as the board library names them.
STEMS = {1: "cfgPilar", 2: "cfgPilarDIF", 3: "cfgTessel", 6: "cfgHlsCXP", 7: "cfgOrvCL",
         8: "cfgUloCXP", 9: "cfgRwnCXP"}


def _library(module):
    lib = ctypes.CDLL(module.__file__)
    lib.CiErrStr.restype = ctypes.c_char_p
    lib.CiGetZTdefault.restype = ctypes.c_char_p
    return lib


def _code(lib, error, codes):
    """The code among `codes` whose text the RuntimeError carries, else None."""
    return next((c for c in codes if lib.CiErrStr(c).decode() == str(error)), None)


def _config_name(lib, device):
    """The configuration file the board at `device` starts from, <stem>.<switch>.<frame grabber>.
    The frame grabber's number on its board is, on the first generation, bits 8-9 of its
    information word, as the library reads it; on the others the count of its board's nodes
    (those of its bus) enumerated before it, as the driver numbers them."""
    count = ctypes.c_uint32()
    if lib.CiSysVFGenum(ctypes.byref(count)) != 0:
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
        grabber = (words[4].value >> 8) & 3 if family in (1, 2, 3) else buses[:-1].count(bus.value)
        switch = ctypes.c_int32(words[1].value).value
        return f"{STEMS[family]}.{switch}.{grabber}" if family in STEMS else None
    return None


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


def _print_causes(program, code, what, path, subject):
    if code == BAD_FORMAT:
        print(f"{program}: the {what} is {path}; {subject} does not fit the board: a file for "
              "another family, or a mode or an element the board does not know (a misspelt one, "
              "say)", file=sys.stderr)
    else:
        print(f"{program}: the {what} is {path}; {subject} cannot be read or is malformed (not "
              "well-formed XML, or a file for another board generation), or a file it names (a "
              "camera, firmware or calibration file) is missing", file=sys.stderr)


def explain(program, module, error, device, camera_file=None):
    """After the RuntimeError `error` of an Open of `device` (with `camera_file`, or from its
    configuration file when None), prints what the library's text leaves out."""
    lib = _library(module)
    if _code(lib, error, (NO_ACCESS,)) is not None:
        count = ctypes.c_uint32()
        if lib.CiSysVFGenum(ctypes.byref(count)) != 0 or count.value == 0:
            print(f"{program}: no board was found; ZENTREL_SIM=default selects the simulated "
                  "boards", file=sys.stderr)
        return
    code = _code(lib, error, FILE_FAILURES)
    if code is None:
        return
    what, wanted, subject = "camera file", None, "it"
    if camera_file is not None:
        wanted = camera_file.split("@", 1)[-1]  # "mode@file" names a mode of the file
    else:
        what, wanted = "board's configuration file", _config_name(lib, device)
        subject = "it or the camera file it names"
    if wanted and "/" in wanted:  # a name with a folder is not searched
        _print_causes(program, code, what, wanted, subject)
    else:
        found = False
        if wanted:
            found_name = ctypes.create_string_buffer(1024)
            found_path = ctypes.create_string_buffer(1024)
            found = lib.CiFindFileFromEnvCI(ctypes.create_string_buffer(wanted.encode(), 1024),
                                            found_name, found_path) == 0
            if found:
                _print_causes(program, code, what, found_path.value.decode(), subject)
            else:
                print(f"{program}: the {what} '{wanted}' was not found", file=sys.stderr)
        # Where the files it names were searched; a file that does not fit names none.
        if not found or code != BAD_FORMAT:
            _print_folders(program, lib)
    print(f"{program}: the library's log names the reason: start ztlogview "
          "(build/tools/ztlogview/, bin/ of an install) before the call", file=sys.stderr)
