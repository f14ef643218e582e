#!/usr/bin/env python3
"""Resident size over many alternating CXPReadData / CXPWriteData calls.

Runs on the simulated boards: the camera on the Hollis board when its family opens, otherwise
the refusals of the Orvik board (each still takes and gives back the read buffer and the write
list). Prints the resident size after the first hundred calls (the baseline), after all of them,
and their ratio. With --check it fails when the size grew by more than --slack KiB.

Environment: ZT_MODULE_DIR (the folder of the ZTModule build), ZENTREL_INSTALL_DIRS (by default
the fixture install folder of the tests); ZENTREL_SIM and ZENTREL_SIM_NAME name a board set to
use, else the script makes a default set of its own.
"""
import argparse
import ctypes
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
HOLLIS, ORVIK = 6, 8
VENDOR = 0x6000
BLOCK = 4096
NOT_BUILT = "function not available"


def resident_kib():
    with open("/proc/self/statm") as f:
        pages = int(f.read().split()[1])
    return pages * os.sysconf("SC_PAGE_SIZE") // 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=10000)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--slack", type=int, default=2048, help="KiB of growth allowed")
    args = parser.parse_args()

    sys.path.insert(0, os.environ.get("ZT_MODULE_DIR", os.path.join(HERE, "..", "..", "build", "module")))
    own_set = "ZENTREL_SIM_NAME" not in os.environ
    if own_set:
        # It attaches its own camera: the default set without its cameras.
        os.environ["ZENTREL_SIM"] = "default-nocamera"
        os.environ["ZENTREL_SIM_NAME"] = f"/ztsim-bench-cxp-memory-{os.getpid()}"
    configs = tempfile.mkdtemp(prefix="zt-cxp-memory-")
    with open(os.path.join(configs, "cfgHlsCXP.3.0"), "w") as f:
        f.write("CameraFile cxp.ztml\nFrameBuffers 4\n")
    installs = os.environ.get("ZENTREL_INSTALL_DIRS",
                              os.path.join(HERE, "..", "..", "tests", "fixtures", "install"))
    os.environ["ZENTREL_INSTALL_DIRS"] = f"{installs};{configs}"

    import ZTModule
    BA = ZTModule.BufferAcquisition
    lib = ctypes.CDLL(ZTModule.__file__)
    lib.ZTSimActivate.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    lib.ZTSimDestroy.argtypes = [ctypes.c_char_p]
    lib.ZTSimCXPAttachCamera.argtypes = [ctypes.c_uint, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
    assert lib.ZTSimActivate(None, None) == 0
    if own_set:
        assert lib.ZTSimReset() == 0

    a = BA.clsBufferedAcquisition()
    board = "camera on the Hollis board"
    lib.ZTSimCXPAttachCamera(HOLLIS, None, (ctypes.c_int * 4)(0, -1, -1, -1))
    try:
        a.Open(HOLLIS)
        lib.ZTSimUseVirtualTime(1)
    except RuntimeError as e:
        if a.isBoardOpen:
            a.Close()
        if str(e) != NOT_BUILT:
            raise
        board = "refusals of the Orvik board (CoaXPress family not built yet)"
        a.Open(ORVIK)

    block = [(i * 7) & 0xFF for i in range(BLOCK)]
    baseline = 0
    for i in range(args.calls):
        try:
            if i % 2:
                a.CXPWriteData(VENDOR, block)
            else:
                a.CXPReadData(VENDOR, BLOCK)
        except ValueError:
            pass
        if i + 1 == 100:
            baseline = resident_kib()
    final = resident_kib()
    a.Close()
    lib.ZTSimUseVirtualTime(0)
    lib.ZTSimDeactivate()
    if own_set:
        lib.ZTSimDestroy(os.environ["ZENTREL_SIM_NAME"].encode())
    os.remove(os.path.join(configs, "cfgHlsCXP.3.0"))
    os.rmdir(configs)

    print(f"cxp_memory: {args.calls} calls of {BLOCK} bytes on the {board}")
    print(f"resident after 100 calls (baseline): {baseline} KiB")
    print(f"resident after {args.calls} calls: {final} KiB")
    print(f"ratio to baseline: {final / baseline:.4f} (growth {final - baseline} KiB)")
    if args.check and final - baseline > args.slack:
        print(f"FAIL: grew by more than {args.slack} KiB")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
