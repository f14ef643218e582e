#!/usr/bin/env bash
# The README's netpbm command for looking at 10- and 12-bit TIFF files, run as written on a frame
# of the PilarDIF (10 bits) and of the Tessel (12 bits) saved by WriteBuffer: its PNG keeps every
# level of the frame, each of the frame's distinct values a value of its own, in the same order.
#   tiff_levels.sh <build folder> <python>
set -uo pipefail
build=$1
python=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
export ZENTREL_SIM=default ZENTREL_SIM_NAME="/ztsim-ctest-tiff-levels-$$"
export ZENTREL_INSTALL_DIRS="$(cd "$build" && pwd)/samples"
trap '"$build/tools/ztsim/ztsim" destroy >/dev/null 2>&1; rm -rf "$work"' EXIT
failed=0
fail() {
	echo "FAIL: $*"
	failed=1
}

# The command as the README gives it for 10 bits, and the shift it names for 12.
command=$(grep -o '`tifftopnm[^`]*`' "$top/README.md" | head -1 | tr -d '`')
shift12=$(grep -o '`-shiftleft=[0-9]*` for 12 bits' "$top/README.md" | head -1 | grep -o 'shiftleft=[0-9]*')
[ -n "$command" ] || { echo "FAIL: the README gives no tifftopnm command"; exit 1; }
echo "the README's command: $command"

for case in "1 10 $command" "2 12 ${command/shiftleft=6/${shift12:-shiftleft=6}}"; do
	read -r node bits run <<<"$case"
	mkdir "$work/$bits"
	# One frame of the board saved as the README's file name, and its pixels as the module saw them.
	"$python" - "$build/module" "$node" "$work/$bits" <<'EOF' || { fail "no $bits-bit frame was saved"; continue; }
import sys
sys.path.insert(0, sys.argv[1])
import numpy as np
import ZTModule
BA = ZTModule.BufferAcquisition
acq = BA.clsCircularAcquisition()
acq.Open(int(sys.argv[2]))
views = acq.BufferSetup(4)
acq.AqSetup(BA.SetupOptions.setupDefault)
acq.AqControl(BA.AcqCommands.Start, BA.AcqControlOptions.Wait)
info = acq.WaitForFrame(5000)
acq.AqControl(BA.AcqCommands.Stop, BA.AcqControlOptions.Wait)
acq.WriteBuffer(sys.argv[3] + "/frame00000000.tif", info.BufferNumber)
np.save(sys.argv[3] + "/frame.npy", views[info.BufferNumber])
acq.AqCleanup()
acq.BufferCleanup()
acq.Close()
EOF
	(cd "$work/$bits" && bash -c "$run" 2>/dev/null) || { fail "the command failed on the $bits-bit frame: $run"; continue; }
	pngtopam "$work/$bits/frame.png" >"$work/$bits/shown.pgm" || { fail "no PNG of the $bits-bit frame"; continue; }
	"$python" - "$work/$bits" "$bits" <<'EOF' || failed=1
import sys
import numpy as np
folder, bits = sys.argv[1], sys.argv[2]
frame = np.load(folder + "/frame.npy").reshape(-1)
magic, size, maxval, raster = open(folder + "/shown.pgm", "rb").read().split(b"\n", 3)
maxval = int(maxval)
shown = np.frombuffer(raster, ">u2" if maxval > 255 else "u1")
# The first 48 bytes of a simulated frame are its header, not pixels.
frame, shown = frame[24:].astype(np.int64), shown[24:].astype(np.int64)
levels = np.unique(frame)
pairs = np.unique(np.stack([frame, shown]), axis=1)
# One shown value a level, rising with the level: every level stays a level of its own.
kept = pairs.shape[1] == len(levels) and len(np.unique(pairs[1])) == len(levels) and \
    bool(np.all(np.diff(pairs[1]) > 0))
print(f"{bits}-bit frame: {len(levels)} levels, the PNG (maxval {maxval}) shows "
      f"{len(np.unique(shown))}")
if not kept:
    print(f"FAIL: the PNG of the {bits}-bit frame does not keep its {len(levels)} levels")
    sys.exit(1)
EOF
done

[ "$failed" -eq 0 ] && echo "the README's command keeps every level of 10- and 12-bit frames"
exit "$failed"
