#!/usr/bin/env bash
# The Python examples held up longer than their buffers last, whatever the load: paused a second
# after their third frame (ZT_EXAMPLE_PAUSE; acquire.py once more in its live view), as a busy
# machine may hold them, at 100 frames a second into 16 buffers, they meet late frames that the
# board has written over. Each says so on a line, goes on with the newest frames, keeps only
# frames whose pattern checks, each newer than the one before, as many as it keeps without a
# pause, and exits 0.
#   late_frames.sh <build folder> <python>
set -uo pipefail
build=$1
python=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
export ZENTREL_SIM=default ZENTREL_SIM_NAME="/ztsim-ctest-late-frames-$$"
export ZENTREL_INSTALL_DIRS="$(cd "$build" && pwd)/samples" SDL_VIDEODRIVER=dummy ZT_EXAMPLE_PAUSE=1
trap '"$build/tools/ztsim/ztsim" destroy >/dev/null 2>&1; rm -rf "$work"' EXIT
failed=0
fail() {
	echo "FAIL: $*"
	failed=1
}

for case in "acquire.py 20 $build/module $work/frames 8" "coaxpress.py 10 $build/module 7"; do
	set -- $case
	example=$1
	kept=$2
	shift 2
	out=$work/$example.out
	"$python" "$top/examples/python/$example" "$@" >"$out" 2>&1
	rc=$?
	sed "s/^/$example: /" "$out"
	[ "$rc" -eq 0 ] || fail "$example exited $rc after late frames"
	# The pause lasts 100 frames: more than the 16 buffers hold, so the ring was written over.
	awk '/^late: frames [0-9]+ to [0-9]+ came while this program was held up; passed over for the newest, frame [0-9]+$/ {
		if ($5 - $3 + 1 >= 16) lapped = 1 } END { exit !lapped }' "$out" ||
		fail "$example did not report the frames its buffers could not hold as late"
	checked=$(grep -c "^frame *[0-9]* in buffer [0-9]*: 480 lines, pattern checked$" "$out")
	[ "$checked" -eq "$kept" ] || fail "$example kept $checked checked frames, not $kept"
	awk '/^frame / { n = $2 + 0; if (seen && n <= last) bad = 1; last = n; seen = 1 }
		/^frame / && !/: 480 lines, pattern checked$/ { bad = 1 } END { exit bad }' "$out" ||
		fail "$example kept a frame that is not checked or not newer than the one before"
done
# acquire.py's live view met late frames too, and went on.
sed -n '/^showing the frames live /,$p' "$work/acquire.py.out" | grep -q "^late: frames " ||
	fail "acquire.py's live view met no late frame"
grep -q "^closed the window after [0-9]* frames, the last frame [0-9]*$" "$work/acquire.py.out" ||
	fail "acquire.py's live view did not end"
[ "$(ls "$work/frames" 2>/dev/null | grep -c '^frame0000000[0-4]\.tif$')" -eq 5 ] ||
	fail "acquire.py did not write its five TIFF files after the late frames"

[ "$failed" -eq 0 ] && echo "each example went on past its late frames"
exit "$failed"
