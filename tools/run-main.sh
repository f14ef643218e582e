#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job on the simulator's default board set.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DZT_PYTHON=/usr/bin/python3
# Only what the main job runs; the test command builds the rest.
cmake --build build -j "$(nproc)" --target zt_main_job
exec bash examples/main-job.sh build
