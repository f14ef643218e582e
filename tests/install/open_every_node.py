# Every frame grabber of the simulator's default set opened from the installed sample files
# alone, from its configuration file (Open(n)) and with its camera file (Open(n, file)), gives a
# whole frame of its camera. Run with the installed module on PYTHONPATH and ZENTREL_INSTALL_DIRS
# naming the installed sample folder; on virtual time, so that the CoaXPress links' waits cost
# nothing.
import ctypes
import os
import sys

import ZTModule

BA = ZTModule.BufferAcquisition
CXP, ORVIK = "CXPArea640x480x8.ztml", "OrvikArea640x480x8.ztml"
# Node, its sample camera file, the geometry the camera gives (width, height, bits).
NODES = [
    (0, "PilarArea640x480x8.m52", 640, 480, 8),
    (1, "PilarDIF1024x768x10.pdif", 1024, 768, 10),
    (2, "Tessel1280x1024x12.m52", 1280, 1024, 12),
    (3, "Tessel1280x1024x12.m52", 1280, 1024, 12),
    (6, CXP, 640, 480, 8),
    (7, CXP, 640, 480, 8),
    (8, ORVIK, 640, 480, 8),
    (9, ORVIK, 640, 480, 8),
    (10, CXP, 640, 480, 8),
    (11, CXP, 640, 480, 8),
]

lib = ctypes.CDLL(ZTModule.__file__)
lib.ZTSimActivate.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
lib.ZTSimDestroy.argtypes = [ctypes.c_char_p]
lib.ZTSimCheckFrame.argtypes = [ctypes.c_void_p, ctypes.c_uint64, ctypes.POINTER(ctypes.c_uint32)]


def one_frame(node, camera_file, width, height, bits):
    """What is wrong with the first frame of node opened this way, or None."""
    a = BA.clsCircularAcquisition()
    try:
        if camera_file:
            a.Open(node, camera_file)
        else:
            a.Open(node)
        got = tuple(a.GetBoardInfo(q) for q in (BA.InquireParams.XSize, BA.InquireParams.YSize,
                                                BA.InquireParams.BitsPerPix))
        if got != (width, height, bits):
            return f"the board took {got}, not {(width, height, bits)}"
        views = a.BufferSetup(2)
        a.AqSetup(BA.SetupOptions.setupDefault)
        a.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
        info = a.WaitForFrame(5000)
        stamped = ctypes.c_uint32(0xFFFFFFFF)
        view = views[info.BufferNumber]
        if lib.ZTSimCheckFrame(view.ctypes.data, view.nbytes, ctypes.byref(stamped)) != 0:
            return f"frame {info.FrameCount} fails its check"
        if stamped.value != info.FrameCount:
            return f"frame {info.FrameCount} holds frame {stamped.value}"
        # An abort ends at once: a stop would wait for a frame end that virtual time brings
        # only to a poll.
        a.AqControl(BA.AcqCommands.Abort, BA.AcqControlOptions.Wait)
        a.AqCleanup()
        a.BufferCleanup()
        return None
    except RuntimeError as e:
        return str(e)
    finally:
        if a.isBoardOpen:
            a.Close()


def main():
    name = f"/ztsim-install-nodes-{os.getpid()}".encode()
    os.environ.update(ZENTREL_SIM="default", ZENTREL_SIM_NAME=name.decode())
    assert lib.ZTSimActivate(b"default", name) == 0
    assert lib.ZTSimUseVirtualTime(1) == 0
    failures = 0
    try:
        for node, camera_file, width, height, bits in NODES:
            for how in (None, camera_file):
                why = one_frame(node, how, width, height, bits)
                opened = f"Open({node}, {how!r})" if how else f"Open({node})"
                print(f"{opened}: {'a checked frame' if why is None else 'FAIL: ' + why}")
                failures += why is not None
    finally:
        lib.ZTSimUseVirtualTime(0)
        lib.ZTSimDeactivate()
        lib.ZTSimDestroy(name)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
