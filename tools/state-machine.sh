#!/usr/bin/env bash
# The long run of the Python module's shared-board state machine
# (tests/module/test_shared_board_machine.py): round after round, each with a seed of its own,
# until the minutes given have passed or a round fails. A failing round is shrunk to a short
# sequence of calls, which it prints with the finding. The rounds take turns at short runs (12
# steps, each on a fresh board: more beginnings) and long ones (50 steps: deeper states). Its
# ZT_STATE_MACHINE_* settings (steps, run length, boards, rules left out) are taken from the
# environment; see the test's head.
#   tools/state-machine.sh [minutes] [build folder]
set -euo pipefail
usage() {
	echo "usage: tools/state-machine.sh [minutes] [build folder]"
	echo "Runs the module's shared-board state machine for the minutes given (default 20) on the"
	echo "module of the build folder (default build-asan, else build), a new seed each round"
	echo "(from ZT_STATE_MACHINE_SEED, default 1), ZT_STATE_MACHINE_STEPS steps a board (default"
	echo "2000) in runs of 12 and 50 steps by turns (or ZT_STATE_MACHINE_RUN); stops at the first"
	echo "finding, shrunk."
}
case "${1:-}" in
-h | --help) usage; exit 0 ;;
esac
if ! [[ "${1:-20}" =~ ^[1-9][0-9]*$ ]]; then
	echo "state-machine: the minutes are a whole number, not '$1'" >&2
	usage >&2
	exit 2
elif [ $# -gt 2 ]; then
	echo "state-machine: unexpected argument '$3'" >&2
	usage >&2
	exit 2
fi
cd "$(dirname "$0")/.."
minutes=${1:-20}
build=${2:-}
if [ -z "$build" ]; then
	build=build-asan
	[ -d "$build/module" ] || build=build
fi
cache="$build/CMakeCache.txt"
if ! ls "$build"/module/ZTModule*.so >/dev/null 2>&1 || [ ! -f "$cache" ]; then
	echo "state-machine: build the project with the module in $build first" >&2
	exit 1
fi
setting() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
python=$(setting ZT_PYTHON)
python=${python:-/usr/bin/python3}

# As CTest runs it: the fixture install folder, the module under test, and in a sanitizer build
# the sanitizers' runtimes loaded before the interpreter.
export PYTHONDONTWRITEBYTECODE=1 ZENTREL_INSTALL_DIRS="$PWD/tests/fixtures/install"
export ZT_MODULE_DIR="$PWD/$build/module"
capture=()
if [ "$(setting ZT_SANITIZE)" = ON ]; then
	compiler=$(setting CMAKE_CXX_COMPILER)
	LD_PRELOAD="$("$compiler" -print-file-name=libasan.so) $("$compiler" -print-file-name=libubsan.so)"
	export LD_PRELOAD ASAN_OPTIONS=detect_leaks=0
	capture=(--capture=sys)
fi
export ZT_STATE_MACHINE_STEPS=${ZT_STATE_MACHINE_STEPS:-2000}
export ZT_STATE_MACHINE_SHRINK=${ZT_STATE_MACHINE_SHRINK:-1}
seed=${ZT_STATE_MACHINE_SEED:-1}
end=$((SECONDS + minutes * 60))
rounds=0
while [ "$SECONDS" -lt "$end" ]; do
	run=${ZT_STATE_MACHINE_RUN:-$(((rounds % 2) ? 50 : 12))}
	echo "state-machine: round $((rounds + 1)), seed $seed, $ZT_STATE_MACHINE_STEPS steps a board" \
		"in runs of $run"
	if ! ZT_STATE_MACHINE_SEED=$seed ZT_STATE_MACHINE_RUN=$run "$python" -m pytest -q -rs \
		-p no:cacheprovider "${capture[@]}" --rootdir=tests/module \
		tests/module/test_shared_board_machine.py; then
		echo "state-machine: round $((rounds + 1)) (ZT_STATE_MACHINE_SEED=$seed" \
			"ZT_STATE_MACHINE_RUN=$run) found the above" >&2
		exit 1
	fi
	rounds=$((rounds + 1))
	seed=$((seed + 1))
done
echo "state-machine: $rounds rounds in $minutes minutes found nothing"
