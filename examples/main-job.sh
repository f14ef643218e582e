#!/usr/bin/env bash
# The main job: what a newcomer sees first. Takes the build folder.
set -euo pipefail
build=${1:-build}

roundtrip="$build/examples/log-roundtrip/log-roundtrip"
listboards="$build/examples/list-boards/list-boards"
ztsim="$build/tools/ztsim/ztsim"
module="$build/module"
python=/usr/bin/python3
acquiregen1="$build/examples/acquire-gen1/acquire-gen1"
samples="$build/samples/gen1"
for program in "$roundtrip" "$listboards" "$ztsim" "$acquiregen1" "$python"; do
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

frames="$build/frames"
mkdir -p "$frames"
gen1boards=("Pilar" "PilarDIF" "Tessel, first frame grabber" "Tessel, second frame grabber")
for device in 0 1 2 3; do
	echo "== Frames from the simulated ${gen1boards[$device]} (/dev/video$device), initialised from its sample files in $samples =="
	ZENTREL_INSTALL_DIRS="$samples" "$acquiregen1" "$frames" 5 "$device"
done

# The camera files the project ships for its tests stand for an install folder.
export ZENTREL_INSTALL_DIRS="${ZENTREL_INSTALL_DIRS:-$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/install}"
echo "== Frames acquired in Python from the simulated Orvik board (/dev/video8) with camera file orvikCL.ztml, five saved in $frames, the last shown in a window =="
"$python" "$(dirname "$0")/python/acquire.py" "$module" "$frames" 8 orvikCL.ztml
