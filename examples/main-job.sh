#!/usr/bin/env bash
# The main job: what a newcomer sees first. Takes the build folder.
set -euo pipefail
build=${1:-build}
echo "Zentrel SDK built in $build; the main job grows with the project."
