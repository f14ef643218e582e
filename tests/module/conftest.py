# Shared fixtures of the module's tests: the module under test, a private simulated board set per
# test, child interpreters, and the skip for families that are not built yet.
import contextlib
import ctypes
import itertools
import os
import subprocess
import sys

import pytest

MODULE_DIR = os.environ.get("ZT_MODULE_DIR")
if not MODULE_DIR:
    raise RuntimeError("ZT_MODULE_DIR names the folder of the ZTModule build under test")
sys.path.insert(0, MODULE_DIR)

import ZTModule  # noqa: E402

BA = ZTModule.BufferAcquisition
kCIEnotImplemented = -29954

# The simulator's controls and the C entries are those of the module's own copy of the library.
lib = ctypes.CDLL(ZTModule.__file__)
lib.CiErrStr.restype = ctypes.c_char_p
lib.ZTSimActivate.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
lib.ZTSimDestroy.argtypes = [ctypes.c_char_p]
lib.ZTSimInjectFault.argtypes = [ctypes.c_uint, ctypes.c_char_p, ctypes.c_int, ctypes.c_int]
lib.ZTSimSetStateBits.argtypes = [ctypes.c_uint, ctypes.c_uint32, ctypes.c_uint32]
lib.ZTSimSetStatusField.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint32]


def err_str(code):
    return lib.CiErrStr(code).decode()


_names = itertools.count()


class Sim:
    """A board set of its own for one test, shared with the children it starts."""

    def __init__(self, spec_file, name):
        self.spec = spec_file
        self.name = name
        self.lib = lib
        # Boards that an earlier, failed test left open do not count against this one.
        self.base = lib.ZTSimOpenDescriptorCount()

    def env(self, **extra):
        env = dict(os.environ, ZENTREL_SIM=self.spec, ZENTREL_SIM_NAME=self.name)
        env.update(extra)
        return env

    def open_descriptors(self):
        """Descriptors this process holds on simulated nodes, opened during this test."""
        return lib.ZTSimOpenDescriptorCount() - self.base


def pytest_configure(config):
    config.addinivalue_line("markers", "board_set(text): the simulated board set of a test")


@pytest.fixture
def sim(request, tmp_path, monkeypatch):
    marker = request.node.get_closest_marker("board_set")
    # Tests attach the cameras they need: the default set without its cameras.
    spec = "default-nocamera"
    if marker:
        spec = str(tmp_path / "boards.set")
        with open(spec, "w") as f:
            f.write(marker.args[0])
    name = f"/ztsim-py-{os.getpid()}-{next(_names)}"
    # A set under this name is left by a dead test process whose process id was ours.
    lib.ZTSimDestroy(name.encode())
    monkeypatch.setenv("ZENTREL_SIM", spec)
    monkeypatch.setenv("ZENTREL_SIM_NAME", name)
    assert lib.ZTSimActivate(spec.encode(), name.encode()) == 0
    assert lib.ZTSimReset() == 0
    yield Sim(spec, name)
    lib.ZTSimDeactivate()
    lib.ZTSimDestroy(name.encode())


def orvik_configs(monkeypatch, folder, *names):
    """Board configuration files `names` in folder, each naming the fixture camera file, searched
    after the fixture install folder."""
    for name in names:
        (folder / name).write_text("CameraFile orvikCL.ztml\nFrameBuffers 4\n")
    monkeypatch.setenv("ZENTREL_INSTALL_DIRS", f"{os.environ.get('ZENTREL_INSTALL_DIRS', '')};{folder}")


def skip_if_not_built(error):
    """Skips the test when a failure is the C interface's kCIEnotImplemented: the family or the
    operation has not been built yet."""
    if str(error) == err_str(kCIEnotImplemented):
        pytest.skip("not built yet")


@contextlib.contextmanager
def _not_built():
    try:
        yield
    except RuntimeError as e:
        skip_if_not_built(e)
        raise


@pytest.fixture
def not_built():
    """Skips the test with "not built yet" when the family or the operation under test answers
    kCIEnotImplemented."""
    return _not_built


def run_python(code, stdin=b"", env=None, timeout=30, module_dir=MODULE_DIR):
    """Runs code in a child interpreter that imports ZTModule from module_dir."""
    prelude = f"import sys; sys.path.insert(0, {module_dir!r})\n"
    return subprocess.run([sys.executable, "-c", prelude + code], input=stdin, env=env,
                          capture_output=True, timeout=timeout)
