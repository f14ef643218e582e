# Importing the module: documentation, submodules, the version gate, failed registrations,
# sub-interpreters, and the C entries the module keeps visible.
import os
import sys

import pytest

from conftest import BA, MODULE_DIR, ZTModule, lib, run_python

MODULE_DOC = (
    "\n      ZTModule\n      ==========\n\n      The :py:mod:`ZTModule` module consists of several "
    "sub-modules which provide interfaces for image acquisition, GenICam device control, CoaXPress "
    "register access, and CameraLink serial communication among others.\n            \n      ")
SUBMODULE_DOC = ("\n       **BufferAcquisition**\n       ------------------------\n"
                 "       Buffer Interface image acquisition library.\n\n      ")


def test_module_and_submodule_documentation():
    assert len(ZTModule.__doc__) == 270
    assert ZTModule.__doc__ == MODULE_DOC
    assert BA.__doc__ == SUBMODULE_DOC
    assert BA.__name__ == "ZTModule.BufferAcquisition"
    # The submodules in the order they were registered.
    assert [k for k, v in vars(ZTModule).items() if type(v) is type(ZTModule)] == [
        "BufferAcquisition", "ZTGTLUtils", "CLComm", "CXPReg", "Display"]


def test_build_for_another_python_refuses_to_import():
    code = ("try:\n    import ZTModule\nexcept ImportError as e:\n    print(str(e))\n"
            "print(sys.version)\nprint('ZTModule' in sys.modules)\n")
    r = run_python(code, module_dir=os.environ["ZT_MODULE_GATE312_DIR"])
    assert r.returncode == 0, r.stderr.decode()
    text, version, imported = r.stdout.decode().splitlines()
    assert version == sys.version
    assert text == ("Python version mismatch: module was compiled for Python 3.12, but the "
                    f"interpreter version is incompatible: {version}.")
    assert imported == "False"


@pytest.mark.parametrize("kind, text, cause", [
    (None, None, None),
    # A Python error becomes "initialization failed", raised from it.
    ("python", "initialization failed", "ValueError: injected registration failure"),
    # Any other exception gives its own text.
    ("other", "injected registration failure", "None"),
])
def test_failed_registration_fails_the_import(kind, text, cause):
    code = ("try:\n    import ZTModule\n    print(ZTModule.BufferAcquisition.__name__)\n"
            "except ImportError as e:\n    c = e.__cause__\n    print(e)\n"
            "    print(f'{type(c).__name__}: {c}' if c else None)\n"
            "    print('ZTModule' in sys.modules)\n")
    env = dict(os.environ)
    if kind:
        env["ZT_MODULE_FAIL_REGISTRATION"] = kind
    r = run_python(code, env=env, module_dir=os.environ["ZT_MODULE_HOOKED_DIR"])
    assert r.returncode == 0, r.stderr.decode()
    lines = r.stdout.decode().splitlines()
    if kind is None:
        assert lines == ["ZTModule.BufferAcquisition"]
    else:
        assert lines == [text, cause, "False"]


@pytest.mark.parametrize("main_first", [True, False])
def test_import_in_a_sub_interpreter_is_refused(main_first):
    pytest.importorskip("_xxsubinterpreters")  # the interpreter's own module, up to 3.12
    code = f"""
import _xxsubinterpreters as interpreters
{"import ZTModule" if main_first else ""}
sub = interpreters.create()
try:
    interpreters.run_string(sub, "import sys; sys.path.insert(0, {MODULE_DIR!r}); import ZTModule")
    print("imported")
except interpreters.RunFailedError as e:
    print(e)
interpreters.destroy(sub)
import ZTModule
print(ZTModule.BufferAcquisition.__name__)
"""
    r = run_python(code)
    assert r.returncode == 0, r.stderr.decode()
    refusal, after = r.stdout.decode().splitlines()
    # The refusal as the sub-interpreter reports it: "<class 'ImportError'>: text" on 3.11.
    assert "ImportError" in refusal
    assert refusal.endswith(": module ZTModule does not support loading in subinterpreters")
    # The main interpreter imports it all the same, before or after.
    assert after == "ZTModule.BufferAcquisition"


def test_c_entries_stay_visible_in_the_module():
    # One of each group: C interface, simulator controls, log client, CRC step, bit swap.
    for name in ["CiVFGopen", "CiSysVFGenum", "CiErrStr", "ZTSimActivate", "ZTSimRequestLogCount",
                 "ZTLogClientMessagePush", "ZTLogIOMakeMessage", "ZTCXPCRC", "BitSwap"]:
        assert hasattr(lib, name), name
    assert lib.BitSwap(0x01) == 0x80
    assert lib.CiErrStr(-29954) == b"function not available"
