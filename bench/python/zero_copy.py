#!/usr/bin/env python3
"""Zero copy: each view's data pointer beside the frame pointer computed from the buffer
segment's mapping in this process's memory map (segment start + i x mapped frame size); fails
when any differs."""
import sys

from benchsupport import BA, ORVIK, BoardSet

BUFFERS = 8


def segment_of(address):
    with open("/proc/self/maps") as maps:
        for line in maps:
            fields = line.split()
            start, end = (int(x, 16) for x in fields[0].split("-"))
            if start <= address < end and len(fields) >= 6 and fields[5].startswith("/dev/shm/"):
                return start, end, fields[5]
    return None


def main():
    with BoardSet():
        a = BA.clsCircularAcquisition()
        a.Open(ORVIK, "orvikCL.ztml")
        views = a.BufferSetup(BUFFERS)
        found = segment_of(views[0].ctypes.data)
        if not found:
            print("view 0 lies in no shared segment: FAILED")
            return 1
        start, end, path = found
        frame_size = (end - start) // BUFFERS
        print(f"segment {path}: {start:#x}-{end:#x}, mapped frame size {frame_size}")
        ok = True
        for i, v in enumerate(views):
            expected = start + i * frame_size
            same = v.ctypes.data == expected
            ok &= same
            print(f"  view {i}: {v.ctypes.data:#x}  frame {expected:#x}  {'same' if same else 'DIFFERENT'}")
        a.BufferCleanup()
        a.Close()
    print("zero copy:", "met" if ok else "MISSED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
