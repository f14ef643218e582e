#!/usr/bin/env bash
# Runs the README's main-job command (tools/run-main.sh) on a clean checkout and checks it: the
# build makes nothing of the tests or the benchmarks, and every first-generation node of the
# default set gives frames from its sample files.
#
#   check-main-job.sh          on a fresh clone of this repository's HEAD, in a temporary folder
#   check-main-job.sh --here   on this checkout, which must have no build folder yet (CI's)
set -euo pipefail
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

# Node, geometry of its sample camera file.
for expected in "0 640x480, 8" "1 1024x768, 10" "2 1280x1024, 12" "3 1280x1024, 12"; do
	node=${expected%% *}
	geometry=${expected#* }
	if ! grep -q "^device $node: [0-9]* buffers of $geometry bits per pixel$" "$log"; then
		echo "check-main-job: /dev/video$node was not initialised from its sample files" >&2
		failed=1
	fi
	saved=$(grep -c "^frame [0-9]* saved in .*/gen1-dev$node-frame[0-9]*\.pgm$" "$log" || true)
	if [ "$saved" -ne 5 ]; then
		echo "check-main-job: /dev/video$node gave $saved frames, not 5" >&2
		failed=1
	fi
done
[ "$failed" -eq 0 ] && echo "check-main-job: the main job built only what it runs, and every first-generation node gave frames"
exit "$failed"
