#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job on the simulator's default board set.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DZT_PYTHON=/usr/bin/python3
cmake --build build -j "$(nproc)"
exec bash examples/main-job.sh build
