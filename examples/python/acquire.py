#!/usr/bin/env python3
"""Acquires frames from a simulated Orvik board with the Python module: a circular acquisition
into 16 buffers that goes on past late frames (ErrorMode.ErIgnore), 20 frames taken and checked,
the frames then shown live in a window for about a second (headless on SDL's dummy driver when
no display server is named; on a desktop it is a real window), and five of them saved as TIFF
files.

Usage: acquire.py MODULE_DIR FRAMES_DIR [DEVICE [CAMERA_FILE]]
       acquire.py --help
The simulator's board set comes from ZENTREL_SIM, the camera file from ZENTREL_INSTALL_DIRS
(folders separated by ';'); DEVICE 8 and OrvikArea640x480x8.ztml unless named.
ZT_EXAMPLE_PAUSE=SECONDS pauses after the third frame and after the first frame shown, so
that frames come late."""
import os
import sys
import time

import example_support as support

FRAMES = 20


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("--help", "-h"):
        print(__doc__)
        return
    program = "acquire.py"
    if len(sys.argv) < 3:
        support.usage_error(program, __doc__, "MODULE_DIR and FRAMES_DIR are needed")
    if len(sys.argv) > 5:
        support.usage_error(program, __doc__, f"unexpected argument '{sys.argv[5]}'")
    module_dir, frames_dir = sys.argv[1], sys.argv[2]
    device = support.whole_number(program, __doc__, sys.argv[3], "device index") \
        if len(sys.argv) > 3 else 8
    camera_file = sys.argv[4] if len(sys.argv) > 4 else "OrvikArea640x480x8.ztml"
    pause = support.pause_seconds(program, __doc__)
    ZTModule = support.import_module(program, module_dir)
    support.frames_folder(program, frames_dir)
    import hints

    BA = ZTModule.BufferAcquisition

    # ErIgnore: a late frame is passed over for the newest, where ErStop would end the waits.
    acq = BA.clsCircularAcquisition(BA.ErrorMode.ErIgnore)
    try:
        acq.Open(device, camera_file)
    except RuntimeError as e:
        print(f"{program}: opening /dev/video{device} with {camera_file} failed: {e}",
              file=sys.stderr)
        hints.explain(program, ZTModule, e, device, camera_file)
        if acq.isBoardOpen:
            acq.Close()
        sys.exit(1)
    props = acq.getProperties()
    print(f"opened /dev/video{device} ({props.ModelName}) with {camera_file}: "
          f"{acq.GetBoardInfo(BA.InquireParams.XSize)} x {acq.GetBoardInfo(BA.InquireParams.YSize)}"
          f" pixels, {acq.GetBoardInfo(BA.InquireParams.BitsPerPix)} bits")
    views = acq.BufferSetup(support.BUFFERS)
    print(f"set up {len(views)} buffers, each a numpy view {views[0].dtype} {views[0].shape}")
    acq.AqSetup(BA.SetupOptions.setupDefault)
    acq.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
    print("started a circular acquisition")
    info = support.take_checked_frames(acq, views, ZTModule, FRAMES, pause)
    # The window reads the frame buffers in place, so it is shown before the buffers go.
    show_live(ZTModule.Display, acq, views, info.FrameCount, pause)
    acq.AqControl(BA.AcqCommands.Stop, BA.AcqControlOptions.Wait)
    print(f"stopped after {acq.GetCaptureStatus()[0]} frames captured")

    # The last frames taken still sit in their buffers: save the five of buffers 0 to 4.
    acq.WriteBuffers(os.path.join(frames_dir, "frame.tif"), 0, 5)
    print(f"wrote buffers 0 to 4 as {os.path.join(frames_dir, 'frame0000000[0-4].tif')}")
    acq.AqCleanup()
    acq.BufferCleanup()
    print("cleaned up the acquisition and the buffers")
    acq.Close()
    print("closed the board")


def show_live(Display, acq, views, last, pause=0.0):
    """Shows the running acquisition live in a window built from the acquisition object for about
    a second: each newest frame as it comes, late ones passed over as the frame loop does (a
    `pause` after the first frame shown makes some late)."""
    disp = Display.clsDisp(acq)
    disp.Open()
    end = time.monotonic() + 5
    while not disp.isOpen:
        if time.monotonic() > end:
            disp.Close()  # raises what kept the window from coming up
            sys.exit("the display window did not come up")
        time.sleep(0.01)
    where = os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")
    print(f"showing the frames live in a window "
          f"({'on display ' + where if where else 'headless, no display server'}) for a second")
    shown, end = 0, time.monotonic() + 1
    while time.monotonic() < end:
        info = acq.WaitForFrame(5000)
        support.report_late(last, info)
        last = info.FrameCount
        disp.Update(views[info.BufferNumber])
        shown += 1
        if shown == 1 and pause:
            time.sleep(pause)
            end += pause
    disp.Close()
    print(f"closed the window after {shown} frames, the last frame {last}")


if __name__ == "__main__":
    main()
