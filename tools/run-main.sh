#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job on the simulator's default board set.
set -euo pipefail
usage() {
	echo "usage: tools/run-main.sh"
	echo "Installs the Debian packages the build needs (tools/install-deps.sh), builds what the"
	echo "main job runs in build/ and runs it (examples/main-job.sh) on the simulated boards."
	echo "CMAKE_BUILD_PARALLEL_LEVEL=N builds with N jobs, not one for every core."
}
case "${1:-}" in
-h | --help) usage; exit 0 ;;
esac
if [ $# -gt 0 ]; then
	echo "run-main: unexpected argument '$1'" >&2
	usage >&2
	exit 2
fi
# CMAKE_BUILD_PARALLEL_LEVEL caps the build's jobs (every core otherwise).
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
	echo "run-main: CMAKE_BUILD_PARALLEL_LEVEL is a count of build jobs, not '$jobs'" >&2
	usage >&2
	exit 2
fi
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DZT_PYTHON=/usr/bin/python3
# Only what the main job runs; the test command builds the rest.
cmake --build build -j "$jobs" --target zt_main_job
exec bash examples/main-job.sh build
