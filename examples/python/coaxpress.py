#!/usr/bin/env python3
"""A simulated CoaXPress camera through the Python module: the camera's GenICam feature
DeviceVendorName read through ZTGTLUtils, then the board opened from its configuration file, the
camera's Standard register read through CXPReg, and ten frames of a circular acquisition taken
and checked.

Usage: coaxpress.py MODULE_DIR [DEVICE]
       coaxpress.py --help
The simulator's board set comes from ZENTREL_SIM, the board's configuration file (and the camera
file it names) from ZENTREL_INSTALL_DIRS (folders separated by ';'); DEVICE 7, the Hollis board's
second frame grabber, unless named."""
import ctypes
import sys

STANDARD, STANDARD_MAGIC = 0x0000, 0xC0A79AE5  # the CoaXPress bootstrap register and its value


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("--help", "-h"):
        print(__doc__)
        return
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    module_dir = sys.argv[1]
    device = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    sys.path.insert(0, module_dir)
    import ZTModule
    import hints

    BA, G = ZTModule.BufferAcquisition, ZTModule.ZTGTLUtils
    lib = ctypes.CDLL(ZTModule.__file__)
    lib.ZTSimCheckFrame.argtypes = [ctypes.c_void_p, ctypes.c_uint64,
                                    ctypes.POINTER(ctypes.c_uint32)]

    def failed(what, error, board=None):
        print(f"coaxpress.py: {what} failed: {error}", file=sys.stderr)
        hints.explain("coaxpress.py", ZTModule, error, device)
        if board is not None and board.isBoardOpen:
            board.Close()
        sys.exit(1)

    # The GenTL device opens the board itself, from its configuration file.
    gentl = G.ZTGTLDevice()
    try:
        gentl.Open(device)
    except RuntimeError as e:
        failed(f"opening /dev/video{device} as a GenTL device", e)
    vendor = G.StringNode(gentl.getNode("DeviceVendorName")).StrValue
    print(f"ZTGTLUtils: the camera on /dev/video{device} has {len(gentl.getNodeNames())} GenICam "
          f"nodes; its DeviceVendorName is '{vendor}'")
    gentl.Close()

    acq = BA.clsCircularAcquisition()
    try:
        acq.Open(device)
    except RuntimeError as e:
        failed(f"opening /dev/video{device}", e, acq)
    print(f"opened /dev/video{device} ({acq.getProperties().ModelName}) from its configuration "
          f"file: {acq.GetBoardInfo(BA.InquireParams.XSize)} x "
          f"{acq.GetBoardInfo(BA.InquireParams.YSize)} pixels, "
          f"{acq.GetBoardInfo(BA.InquireParams.BitsPerPix)} bits")

    registers = ZTModule.CXPReg.clsDevice(acq)
    registers.Open()  # takes the board over from acq; until then isCXP() is False
    standard = registers.CXPReadReg(STANDARD)
    print(f"CXPReg: the camera's Standard register (0x{STANDARD:04X}) reads 0x{standard:08X}"
          f"{'' if standard == STANDARD_MAGIC else ', NOT the CoaXPress magic number'}")
    if standard != STANDARD_MAGIC:
        sys.exit(1)

    views = acq.BufferSetup(4)
    acq.AqSetup(BA.SetupOptions.setupDefault)
    acq.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
    frame_id = ctypes.c_uint32()
    for n in range(10):
        info = acq.WaitForFrame(5000)
        view = views[info.BufferNumber]
        if (lib.ZTSimCheckFrame(view.ctypes.data, view.nbytes, ctypes.byref(frame_id)) != 0
                or frame_id.value != info.FrameCount):
            sys.exit(f"frame {info.FrameCount} in buffer {info.BufferNumber} fails its check")
        print(f"frame {info.FrameCount:2} in buffer {info.BufferNumber}: "
              f"{info.NumLinesAcquired} lines, pattern checked")
    acq.AqControl(BA.AcqCommands.Stop, BA.AcqControlOptions.Wait)
    acq.AqCleanup()
    acq.BufferCleanup()
    registers.Close()  # the board was acq's: it stays open
    acq.Close()
    print(f"closed /dev/video{device}")


if __name__ == "__main__":
    main()
