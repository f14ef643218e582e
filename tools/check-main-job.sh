#!/usr/bin/env bash
# Runs the README's main-job command (tools/run-main.sh) on a clean checkout and checks it: the
# build makes nothing of the tests or the benchmarks; frames came from every family (each
# first-generation node and the Hollis, Ulo and Rowan from their sample files, the Orvik and the
# Hollis's second frame grabber in Python, every frame they kept checked); the Python job read a
# GenICam feature and a register of a CoaXPress camera; and netpbm reads every PGM file the job
# wrote.
#
#   check-main-job.sh          on a fresh clone of this repository's HEAD, in a temporary folder
#   check-main-job.sh --here   on this checkout, which must have no build folder yet (CI's)
set -euo pipefail
usage() {
	echo "usage: tools/check-main-job.sh [--here]"
	echo "Runs the main-job command (tools/run-main.sh) and checks what it did: on a fresh"
	echo "clone of this repository's HEAD in a temporary folder, or with --here on this"
	echo "checkout, which must have no build folder yet."
}
case "${1:-}" in
-h | --help) usage; exit 0 ;;
esac
if [ $# -gt 0 ] && { [ "$1" != "--here" ] || [ $# -gt 1 ]; }; then
	[ "$1" != "--here" ] || shift
	echo "check-main-job: unexpected argument '$1'" >&2
	usage >&2
	exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = "--here" ]; then
	tree=$top
	if [ -e "$tree/build" ]; then
		echo "check-main-job: $tree/build exists; the check needs a checkout without one" >&2
		exit 1
	fi
else
	work=$(mktemp -d)
	trap 'rm -rf "$work"' EXIT
	tree=$work/zentrel
	git clone -q --no-hardlinks "$top" "$tree"
fi

log=$(mktemp)
trap 'rm -f "$log"; [ -z "${work:-}" ] || rm -rf "$work"' EXIT
if ! bash "$tree/tools/run-main.sh" 2>&1 | tee "$log"; then
	echo "check-main-job: the main job failed" >&2
	exit 1
fi

failed=0
# Every output the build made, from ninja's log: none may be a test's or a benchmark's.
if grep -v '^#' "$tree/build/.ninja_log" | cut -f4 | grep -E '^(tests|bench)/' >"$log.extra"; then
	echo "check-main-job: the main job built test or benchmark outputs:" >&2
	head -20 "$log.extra" >&2
	failed=1
fi
rm -f "$log.extra"

# The lines of the job's step whose heading holds $1, up to the next heading.
step() { awk -v h="$1" 'index($0, "== ") == 1 { on = index($0, h) > 0 } on' "$log"; }
fail() {
	echo "check-main-job: $*" >&2
	failed=1
}

# First generation: node, geometry of its sample camera file.
for expected in "0 640x480, 8" "1 1024x768, 10" "2 1280x1024, 12" "3 1280x1024, 12"; do
	node=${expected%% *}
	geometry=${expected#* }
	grep -q "^device $node: [0-9]* buffers of $geometry bits per pixel$" "$log" ||
		fail "/dev/video$node was not initialised from its sample files"
	saved=$(grep -c "^frame [0-9]* saved in .*/gen1-dev$node-frame[0-9]*\.pgm$" "$log" || true)
	[ "$saved" -eq 5 ] || fail "/dev/video$node gave $saved frames, not 5"
done
# Hollis, Ulo and Rowan in C, from the sample camera file.
for node in 6 10 11; do
	grep -q "^node /dev/video$node, camera file 'CXPArea640x480x8.ztml': [0-9]* buffers of 640x480, 8 bits per pixel$" "$log" ||
		fail "/dev/video$node did not take the sample camera file"
	saved=$(grep -c "^frame [0-9]*: buffer [0-9]*, intact, saved as .*/dev$node-frame[0-9]*\.pgm$" "$log" || true)
	[ "$saved" -eq 5 ] || fail "/dev/video$node gave $saved intact frames, not 5"
done
# Python: the Orvik, and the Hollis's second frame grabber with the two reads. Each example
# passes late frames over (a line "late: ..." each time) and keeps checked frames only, newer
# each than the one before.
checked() { grep -c "^frame *[0-9]* in buffer [0-9]*: 480 lines, pattern checked$" <<<"$1" || true; }
in_order() {
	awk '/^frame / { n = $2 + 0; if (seen && n <= last) bad = 1; last = n; seen = 1 }
		/^frame / && !/: 480 lines, pattern checked$/ { bad = 1 } END { exit bad }' <<<"$1"
}
late=0
python_cxp=
for python_step in "the simulated Orvik board 20" "A CoaXPress camera in Python 10"; do
	heading=${python_step% *}
	want=${python_step##* }
	lines=$(step "$heading") # once a heading, whole: grep -q may stop reading early
	[ "$(checked "$lines")" -eq "$want" ] ||
		fail "the step '$heading' did not give $want checked frames"
	in_order "$lines" || fail "the step '$heading' kept a frame that is not checked or not newer"
	late=$((late + $(grep -c "^late: " <<<"$lines" || true)))
	[ "$heading" != "A CoaXPress camera in Python" ] || python_cxp=$lines
done
grep -q "^ZTGTLUtils: .* its DeviceVendorName is 'Zentrel'$" <<<"$python_cxp" ||
	fail "no GenICam feature was read through ZTGTLUtils"
grep -q "^CXPReg: the camera's Standard register (0x0000) reads 0xC0A79AE5$" <<<"$python_cxp" ||
	fail "no register was read through CXPReg"

# Every PGM file is valid for netpbm: no sample above the maxval, the whole raster there.
pgms=0
for pgm in "$tree"/build/frames/*.pgm; do
	[ -e "$pgm" ] || continue
	pgms=$((pgms + 1))
	pnmtopng "$pgm" 2>"$log.pnm" >/dev/null || fail "netpbm refuses $pgm: $(cat "$log.pnm")"
done
rm -f "$log.pnm"
[ "$pgms" -eq 35 ] || fail "the job wrote $pgms PGM files, not 35"

[ "$failed" -eq 0 ] && echo "check-main-job: the main job built only what it runs, every family gave frames, the CoaXPress reads answered, and every PGM file is valid ($late late-frame lines in Python)"
exit "$failed"
