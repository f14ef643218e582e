#!/usr/bin/env python3
"""A simulated CoaXPress camera through the Python module: the camera's GenICam feature
DeviceVendorName read through ZTGTLUtils, then the board opened from its configuration file, the
camera's Standard register read through CXPReg, and ten frames of a circular acquisition into 16
buffers taken and checked, going on past late frames (ErrorMode.ErIgnore).

Usage: coaxpress.py MODULE_DIR [DEVICE]
       coaxpress.py --help
The simulator's board set comes from ZENTREL_SIM, the board's configuration file (and the camera
file it names) from ZENTREL_INSTALL_DIRS (folders separated by ';'); DEVICE 7, the Hollis board's
second frame grabber, unless named. ZT_EXAMPLE_PAUSE=SECONDS pauses after the third frame, so
that frames come late."""
import sys

import example_support as support

STANDARD, STANDARD_MAGIC = 0x0000, 0xC0A79AE5  # the CoaXPress bootstrap register and its value
FRAMES = 10


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("--help", "-h"):
        print(__doc__)
        return
    program = "coaxpress.py"
    if len(sys.argv) < 2:
        support.usage_error(program, __doc__, "MODULE_DIR is needed")
    if len(sys.argv) > 3:
        support.usage_error(program, __doc__, f"unexpected argument '{sys.argv[3]}'")
    module_dir = sys.argv[1]
    device = support.whole_number(program, __doc__, sys.argv[2], "device index") \
        if len(sys.argv) > 2 else 7
    pause = support.pause_seconds(program, __doc__)
    ZTModule = support.import_module(program, module_dir)
    import hints

    BA, G = ZTModule.BufferAcquisition, ZTModule.ZTGTLUtils

    def failed(what, error, board=None):
        print(f"{program}: {what} failed: {error}", file=sys.stderr)
        hints.explain(program, ZTModule, error, device, coaxpress=True)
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

    # ErIgnore: a late frame is passed over for the newest, where ErStop would end the waits.
    acq = BA.clsCircularAcquisition(BA.ErrorMode.ErIgnore)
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

    views = acq.BufferSetup(support.BUFFERS)
    acq.AqSetup(BA.SetupOptions.setupDefault)
    acq.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
    support.take_checked_frames(acq, views, ZTModule, FRAMES, pause)
    acq.AqControl(BA.AcqCommands.Stop, BA.AcqControlOptions.Wait)
    acq.AqCleanup()
    acq.BufferCleanup()
    registers.Close()  # the board was acq's: it stays open
    acq.Close()
    print(f"closed /dev/video{device}")


if __name__ == "__main__":
    main()
