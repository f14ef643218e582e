#!/usr/bin/env bash
# The main job: what a newcomer sees first. Takes the build folder.
set -euo pipefail
build=${1:-build}

roundtrip="$build/examples/log-roundtrip/log-roundtrip"
if [ ! -x "$roundtrip" ]; then
	echo "main-job: $roundtrip is missing; build the project in $build first" >&2
	exit 1
fi

echo "== Diagnostic log client: a reader in /tmp, one message pushed by the library, read back =="
"$roundtrip"
