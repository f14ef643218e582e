"""What the Python examples share: their arguments checked as the C examples check theirs, and
the frames of a circular acquisition taken as an application that must keep going takes them.

The acquisition runs with ErrorMode.ErIgnore: a program held up longer than its buffers last
(a busy machine) meets late frames, whose buffers the board has filled again. WaitForFrame then
passes them over and hands out the newest frame; the examples say so on a line and go on. With
ErrorMode.ErStop the same wait would end the acquisition's waits with "possible DMA into
undelivered frame".

ZT_EXAMPLE_PAUSE=SECONDS makes an example pause that long after its third frame (and acquire.py
once more in its live view), as a busy machine may hold it up, so that it meets late frames
whatever the load (the tests use it)."""
import ctypes
import errno
import glob
import os
import sys
import time

PAUSE_VARIABLE = "ZT_EXAMPLE_PAUSE"
BUFFERS = 16  # 160 ms of frames at 100 frames a second: room for a busy machine


def usage_error(program, usage, message):
    """Says what is wrong with the arguments, then the usage; exit status 2."""
    print(f"{program}: {message}", file=sys.stderr)
    print(usage, file=sys.stderr)
    sys.exit(2)


def whole_number(program, usage, text, what):
    """`text` as a whole number from 0 (decimal digits only), else a usage error naming it."""
    if not text.isascii() or not text.isdigit() or int(text) > 0x7FFFFFFF:
        usage_error(program, usage, f"the {what} is a whole number, not '{text}'")
    return int(text)


def import_module(program, module_dir):
    """ZTModule from the folder `module_dir`, else a line naming the folder and the reason; exit
    status 2."""
    reason = None
    if not os.path.isdir(module_dir):
        reason = os.strerror(errno.ENOENT if not os.path.exists(module_dir) else errno.ENOTDIR)
    elif not glob.glob(os.path.join(glob.escape(module_dir), "ZTModule*.so")):
        reason = "it holds no ZTModule*.so; build the project (the module is build/module)"
    if reason is None:
        sys.path.insert(0, module_dir)
        try:
            import ZTModule
            return ZTModule
        except ImportError as e:
            reason = str(e)
    print(f"{program}: cannot import ZTModule from the module folder '{module_dir}': {reason}",
          file=sys.stderr)
    sys.exit(2)


def frames_folder(program, folder):
    """Makes the folder `folder` the frames go into, as `mkdir -p` would, before any board is
    opened; a folder that cannot be made or written is named with the reason; exit status 2."""
    try:
        os.makedirs(folder, exist_ok=True)
        if not os.access(folder, os.W_OK | os.X_OK):
            raise PermissionError(errno.EACCES, os.strerror(errno.EACCES))
    except OSError as e:
        print(f"{program}: cannot save frames in '{folder}': {e.strerror}", file=sys.stderr)
        sys.exit(2)


def pause_seconds(program, usage):
    """The pause of ZT_EXAMPLE_PAUSE in seconds, 0 when unset."""
    text = os.environ.get(PAUSE_VARIABLE, "")
    if not text:
        return 0.0
    try:
        seconds = float(text)
    except ValueError:
        seconds = -1.0
    if not 0 <= seconds <= 3600:
        usage_error(program, usage,
                    f"{PAUSE_VARIABLE} is a number of seconds up to 3600, not '{text}'")
    return seconds


def report_late(last, info):
    """A line for the frames between frame `last` (None: no frame yet) and the one of `info`,
    which ErIgnore passed over."""
    if last is None or info.FrameCount == last + 1:
        return
    late = f"frame {last + 1}" if info.FrameCount == last + 2 else \
        f"frames {last + 1} to {info.FrameCount - 1}"
    print(f"late: {late} came while this program was held up; passed over for the newest, "
          f"frame {info.FrameCount}")


def _library(module):
    """The module's own copy of the board library, whose frame check is the simulator's."""
    lib = ctypes.CDLL(module.__file__)
    lib.ZTSimCheckFrame.argtypes = [ctypes.c_void_p, ctypes.c_uint64,
                                    ctypes.POINTER(ctypes.c_uint32)]
    return lib


def take_checked_frames(acq, views, module, count, pause=0.0, timeout_ms=5000):
    """Takes `count` frames of the started acquisition `acq` (ErIgnore) whose pattern checks,
    printing a line for each and one for every run of late frames passed over; returns the
    BufferInfo of the last. A frame whose buffer the board may have filled again while it was
    checked is late too; any other frame that fails its check ends the program. The check is
    that of `module`'s copy of the library."""
    lib = _library(module)
    frame_id = ctypes.c_uint32()
    kept, last, info = 0, None, None
    while kept < count:
        info = acq.WaitForFrame(timeout_ms)
        report_late(last, info)
        last = info.FrameCount
        view = views[info.BufferNumber]
        rc = lib.ZTSimCheckFrame(view.ctypes.data, view.nbytes, ctypes.byref(frame_id))
        if rc != 0 or frame_id.value != info.FrameCount:
            # Frame f's buffer takes frame f + buffers next: once the board has captured that
            # far, the check may have met the newer frame.
            if acq.GetCaptureStatus()[0] >= info.FrameCount + len(views):
                print(f"late: frame {info.FrameCount} in buffer {info.BufferNumber} was filled "
                      "again while it was checked; going on with the newest")
                continue
            sys.exit(f"frame {info.FrameCount} in buffer {info.BufferNumber} fails its check "
                     f"({os.strerror(rc) if rc else f'it holds frame {frame_id.value}'})")
        print(f"frame {info.FrameCount:2} in buffer {info.BufferNumber}: "
              f"{info.NumLinesAcquired} lines, pattern checked")
        kept += 1
        if kept == 3 and pause:
            time.sleep(pause)
    return info
