#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job on the simulator's default board set.
set -euo pipefail
usage() {
	echo "usage: tools/run-main.sh"
	echo "Installs the Debian packages the build needs (tools/install-deps.sh), builds what the"
	echo "main job runs in build/ and runs it (examples/main-job.sh) on the simulated boards."
}
case "${1:-}" in
-h | --help) usage; exit 0 ;;
esac
if [ $# -gt 0 ]; then
	echo "run-main: unexpected argument '$1'" >&2
	usage >&2
	exit 2
fi
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DZT_PYTHON=/usr/bin/python3
# Only what the main job runs; the test command builds the rest.
cmake --build build -j "$(nproc)" --target zt_main_job
exec bash examples/main-job.sh build
