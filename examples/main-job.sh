#!/usr/bin/env bash
# The main job: what a newcomer sees first. Takes the build folder.
set -euo pipefail
usage() {
	echo "usage: examples/main-job.sh [build folder]"
	echo "Runs the examples of the build folder (default build) on the simulator's default"
	echo "board set: the log round trip, the board list, frames from every family and the"
	echo "CoaXPress reads."
}
case "${1:-}" in
-h | --help) usage; exit 0 ;;
esac
if [ $# -gt 1 ]; then
	echo "main-job: unexpected argument '$2'" >&2
	usage >&2
	exit 2
fi
build=${1:-build}

roundtrip="$build/examples/log-roundtrip/log-roundtrip"
listboards="$build/examples/list-boards/list-boards"
ztsim="$build/tools/ztsim/ztsim"
module="$build/module"
python=/usr/bin/python3
acquiregen1="$build/examples/acquire-gen1/acquire-gen1"
acquireframes="$build/examples/acquire-frames/acquire-frames"
python_examples="$(cd "$(dirname "$0")" && pwd)/python"
for program in "$roundtrip" "$listboards" "$ztsim" "$acquiregen1" "$acquireframes" "$python"; do
	if [ ! -x "$program" ]; then
		echo "main-job: $program is missing; build the project in $build first" >&2
		exit 1
	fi
done
if ! compgen -G "$module/ZTModule*.so" >/dev/null; then
	echo "main-job: the Python module is missing in $module; build the project in $build first" >&2
	exit 1
fi

echo "== Diagnostic log client: a reader in /tmp, one message pushed by the library, read back =="
"$roundtrip"

echo "== Boards of the simulator's default set, listed by a C program through the C interface =="
export ZENTREL_SIM=default ZENTREL_SIM_NAME="/ztsim-main-job-$$"
trap '"$ztsim" --name "$ZENTREL_SIM_NAME" destroy' EXIT
"$listboards"

# The sample files of every board, as an install holds them; the search takes the subfolders.
export ZENTREL_INSTALL_DIRS="$(cd "$build" && pwd)/samples"
frames="$build/frames"
mkdir -p "$frames"
gen1boards=("Pilar" "PilarDIF" "Tessel, first frame grabber" "Tessel, second frame grabber")
for device in 0 1 2 3; do
	echo "== Frames from the simulated ${gen1boards[$device]} (/dev/video$device), initialised from its sample files in $ZENTREL_INSTALL_DIRS =="
	"$acquiregen1" "$frames" 5 "$device"
done

# The CoaXPress boards bring their links up at the same time, each in a process of its own.
cxpcamera=CXPArea640x480x8.ztml
cxpboards=("6 Hollis" "10 Ulo" "11 Rowan")
logs=$(mktemp -d)
trap 'rm -rf "$logs"; "$ztsim" --name "$ZENTREL_SIM_NAME" destroy' EXIT
pids=()
for board in "${cxpboards[@]}"; do
	"$acquireframes" "$frames" 5 "${board%% *}" "$cxpcamera" >"$logs/${board%% *}" 2>&1 &
	pids+=($!)
done
failed=0
for k in "${!cxpboards[@]}"; do
	device=${cxpboards[$k]%% *}
	echo "== Frames from the simulated ${cxpboards[$k]#* } board (/dev/video$device) with camera file $cxpcamera, saved in $frames =="
	wait "${pids[$k]}" || failed=1
	cat "$logs/$device"
done
[ "$failed" -eq 0 ] || exit 1

echo "== Frames acquired in Python from the simulated Orvik board (/dev/video8) with camera file OrvikArea640x480x8.ztml, the frames shown live in a window for about a second, five saved in $frames =="
"$python" "$python_examples/acquire.py" "$module" "$frames" 8 OrvikArea640x480x8.ztml

echo "== A CoaXPress camera in Python: the Hollis board's second frame grabber (/dev/video7), a GenICam feature through ZTGTLUtils, a register through CXPReg, frames =="
"$python" "$python_examples/coaxpress.py" "$module" 7
