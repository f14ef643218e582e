#!/usr/bin/env bash
# Runs every benchmark of a build folder (default build/, configured with benchmarks and the
# module) a number of times (default 3), one program at a time, and prints each pass's goal
# lines, then for every goal how many passes met it, and met it with a tenth of margin. Each
# goal line is already the median of the program's own rounds. Exits 1 when a goal was missed
# or met without margin in any pass, or a benchmark failed without saying which goal it missed.
# Run it on a quiet machine: no build or test beside it.
#   tools/run-benchmarks.sh [passes] [build folder]
set -uo pipefail
usage() {
	echo "usage: tools/run-benchmarks.sh [passes] [build folder]"
	echo "Runs every benchmark of the build folder (default build) the number of passes given"
	echo "(default 3) and says, per goal, how many passes met it, and met it with a tenth of margin."
}
case "${1:-}" in
-h | --help) usage; exit 0 ;;
esac
if ! [[ "${1:-3}" =~ ^[1-9][0-9]*$ ]]; then
	echo "run-benchmarks: the passes are a count, not '$1'" >&2
	usage >&2
	exit 2
elif [ $# -gt 2 ]; then
	echo "run-benchmarks: unexpected argument '$3'" >&2
	usage >&2
	exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
# A folder given is taken from where the caller stands; the default is the repository's.
build=$(realpath -m -- "${2:-$top/build}")
cd "$top"
if ! compgen -G "$build/bench/*/bench_*" >/dev/null; then
	echo "run-benchmarks: $build holds no benchmark programs (bench/*/bench_*); configure it" \
		"with the benchmarks and the module and build it: cmake -S $top -B $build -G Ninja" \
		"-DZT_PYTHON=/usr/bin/python3 -DZT_BUILD_BENCH=ON -DZT_BUILD_MODULE=ON &&" \
		"cmake --build $build" >&2
	exit 1
fi

passes=${1:-3}
python=${ZT_PYTHON:-/usr/bin/python3}
log=$(mktemp)
failed=$(mktemp)
trap 'rm -f "$log" "$failed"' EXIT

# The goal lines of every benchmark's output: those naming a goal and its verdict.
goals() {
	sed 's/\x1b\[[0-9;]*m//g' | grep -a -E "goal.*(met|MISSED)"
}

# Runs a benchmark (its name, then the command) and logs its goal lines; one that fails without
# saying which goal it missed is noted as failed, its goals unchecked.
run() {
	local name=$1 out rc
	shift
	out=$("$@" 2>&1)
	rc=$?
	printf '%s\n' "$out" | goals | sed "s|^|$name: |" | tee -a "$log"
	if [ "$rc" -ne 0 ] && ! printf '%s\n' "$out" | goals | grep -q MISSED; then
		echo "$name: failed (exit $rc) without a goal line that says so" | tee -a "$failed"
	fi
}

for pass in $(seq 1 "$passes"); do
	echo "== pass $pass of $passes"
	for program in "$build"/bench/*/bench_*; do
		[ -x "$program" ] && [ -f "$program" ] || continue
		case "$(basename "$program")" in
		bench_python_baseline) continue ;; # the Python scripts' C loops
		esac
		run "$(basename "$program")" "$program"
	done
	for script in frame_rate.py write_buffers.py; do
		run "$script" env ZT_BUILD="$build" "$python" "bench/python/$script"
	done
done

# Per goal (its line up to its figures), the passes that met it, and met it with margin: a goal
# holds when most passes met it.
echo "== goals met (with margin), of $passes passes"
sed -E -e 's/ = [0-9].*| +[0-9.]+ ms .*| ratio [0-9].*|: (slow-down|how late) .*|: [0-9]+ lost.*//' \
	-e 's/: (loop failed|not counted) .*//' "$log" |
	paste -d '\t' - "$log" |
	awk -F '\t' '{ n[$1]++; if ($2 !~ /MISSED/) met[$1]++; if ($2 !~ /MISSED|under 10 %/) good[$1]++ }
		END { for (k in n) printf "%d (%d) of %d  %s\n", met[k], good[k], n[k], k }' | sort -k5
if [ -s "$failed" ]; then
	echo "== benchmarks that failed"
	cat "$failed"
fi
! grep -q -E "MISSED|under 10 %" "$log" && ! [ -s "$failed" ]
