#!/usr/bin/env bash
# What the tools say when asked for help or used wrongly: --help and -h print the usage on
# stdout and exit 0; an unknown command or option is named, a failure says what is wrong, on
# stderr, with a non-zero exit.
# The shell tools answer --help without doing anything else: whatever they would install,
# build or run is a stub here that notes it was called.
#   tool_messages.sh <ztsim> <ztlogview> <ztm52> <ztsoak>
set -uo pipefail
ztsim=$1
ztlogview=$2
ztm52=$3
ztsoak=$4
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tests/support/expect_cases.sh"
name="/ztsim-ctest-messages-$$"
export ZENTREL_SIM=default ZENTREL_SIM_NAME="$name"
trap '"$ztsim" destroy >/dev/null 2>&1; rm -rf "$cases_dir"' EXIT
nl=$'\n'

for tool in "$ztsim" "$ztlogview" "$ztm52" "$ztsoak"; do
	for help in --help -h; do
		expect 0 "^usage: $(basename "$tool") " '^$' "$tool" "$help"
	done
done

mkdir "$cases_dir/stubs"
for command in apt-get sudo dpkg-query cmake ctest ninja git stress-ng; do
	printf '#!/bin/sh\necho %s >>"%s"\n' "$command" "$cases_dir/called" >"$cases_dir/stubs/$command"
	chmod +x "$cases_dir/stubs/$command"
done
scripts="run-main.sh test.sh install-deps.sh check-main-job.sh soak.sh run-benchmarks.sh
	state-machine.sh"
for script in $scripts; do
	for help in --help -h; do
		expect 0 "^usage: tools/$script" '^$' \
			env PATH="$cases_dir/stubs:$PATH" bash "$top/tools/$script" "$help"
	done
done
# Wrong arguments, each refused before anything runs.
for case in "run-main extra" "test extra" "install-deps extra" "check-main-job --there" \
	"check-main-job --here extra" "soak 5 build extra" "run-benchmarks 3 build extra" \
	"state-machine 5 build extra"; do
	script=${case%% *}
	set -- ${case#* }
	expect 2 '' "^$script: unexpected argument '${*: -1}'${nl}usage: tools/$script.sh" \
		env PATH="$cases_dir/stubs:$PATH" bash "$top/tools/$script.sh" "$@"
done
expect 2 '' "^soak: the seconds are a whole number, not 'x'${nl}usage: tools/soak.sh" \
	env PATH="$cases_dir/stubs:$PATH" bash "$top/tools/soak.sh" x
expect 2 '' "^run-benchmarks: the passes are a count, not '0'${nl}usage: tools/run-benchmarks.sh" \
	env PATH="$cases_dir/stubs:$PATH" bash "$top/tools/run-benchmarks.sh" 0
expect 2 '' "^state-machine: the minutes are a whole number, not '0'${nl}usage: tools/state-machine.sh" \
	env PATH="$cases_dir/stubs:$PATH" bash "$top/tools/state-machine.sh" 0
expect 2 '' "^run-main: CMAKE_BUILD_PARALLEL_LEVEL is a count of build jobs, not 'all'${nl}usage: tools/run-main.sh" \
	env PATH="$cases_dir/stubs:$PATH" CMAKE_BUILD_PARALLEL_LEVEL=all bash "$top/tools/run-main.sh"
if [ -e "$cases_dir/called" ]; then
	echo "FAIL: asked for help or given wrong arguments, the shell tools ran: $(tr '\n' ' ' <"$cases_dir/called")"
	failed=1
fi

# A build folder is taken from where the caller stands; one without benchmark programs is refused
# with how to build them, before anything runs.
mkdir -p "$cases_dir/here/rel/bench/stub" "$cases_dir/here/none"
printf '#!/bin/sh\necho ran >"%s"\necho "stub goal: ratio 2.00, met"\n' "$cases_dir/bench-ran" \
	>"$cases_dir/here/rel/bench/stub/bench_stub"
chmod +x "$cases_dir/here/rel/bench/stub/bench_stub"
printf '#!/bin/sh\n' >"$cases_dir/nopython" # the Python benchmarks are not this test's
chmod +x "$cases_dir/nopython"
for folder in /nonexistent "$cases_dir/here/none|none"; do
	given=${folder#*|}
	expect 1 '' "^run-benchmarks: ${folder%|*} holds no benchmark programs \\(bench/\\*/bench_\\*\\); configure it with the benchmarks and the module and build it: cmake -S $top -B ${folder%|*} -G Ninja -DZT_PYTHON=/usr/bin/python3 -DZT_BUILD_BENCH=ON -DZT_BUILD_MODULE=ON && cmake --build ${folder%|*}$" \
		bash -c 'cd "$1" && shift && exec "$@"' - "$cases_dir/here" env PATH="$cases_dir/stubs:$PATH" \
		ZT_PYTHON="$cases_dir/nopython" bash "$top/tools/run-benchmarks.sh" 1 "$given"
done
(cd "$cases_dir/here" && PATH="$cases_dir/stubs:$PATH" ZT_PYTHON="$cases_dir/nopython" \
	bash "$top/tools/run-benchmarks.sh" 1 rel >"$cases_dir/bench-out" 2>&1)
[ -e "$cases_dir/bench-ran" ] && grep -q "^bench_stub: stub goal" "$cases_dir/bench-out" ||
	{ echo "FAIL: run-benchmarks did not run the benchmark of the folder given from where it was called"; sed 's/^/  /' "$cases_dir/bench-out"; failed=1; }
expect 1 '' "^soak: build the project in $cases_dir/here/none first \\(missing: " \
	bash -c 'cd "$1" && shift && exec "$@"' - "$cases_dir/here" env PATH="$cases_dir/stubs:$PATH" \
	bash "$top/tools/soak.sh" 1 none

expect 2 '^$' "^ztsim: unknown command 'bogus'${nl}usage: ztsim " "$ztsim" bogus
expect 2 '' "^ztsim: no command given${nl}usage: ztsim " "$ztsim"
expect 2 '' "^ztsim: --set needs a value${nl}usage: ztsim " "$ztsim" --set
expect 2 '' "^ztsim: bad arguments for 'show'${nl}usage: ztsim " "$ztsim" show
expect 2 '' "^ztsim: unknown command 'cxp bogus'${nl}usage: ztsim " "$ztsim" cxp bogus
expect 1 '' "^ztsim: destroy: there is no set $name$" "$ztsim" destroy
expect 0 '' '' "$ztsim" reset
expect 1 '' "^ztsim: frames: video8 is not acquiring, so it captures no frames$" "$ztsim" frames 8 3
expect 1 '' "^ztsim: frames: video4 is not a zentrel frame grabber$" "$ztsim" frames 4 3
expect 1 '' "^ztsim: fire: video5 is not a zentrel frame grabber$" "$ztsim" fire 5 1
# What is wrong, named, with a non-zero exit: the register range, the fault point and where the
# names are, the host link, the camera, the node, the set file.
expect 1 '^$' "^ztsim: regs: video8 has registers 0 to 2047; 99999 is not one of them$" "$ztsim" regs 8 99999 2
expect 1 '^$' "^ztsim: regs: video8 has registers 0 to 2047; -1 is not one of them$" "$ztsim" regs 8 -1
expect 0 "^CON2046 +0x[0-9A-F]{8}${nl}CON2047 +0x[0-9A-F]{8}$" '^$' "$ztsim" regs 8 2046 5
# The first register past the last, and the last, on a board of each generation: the edge holds.
for node in 0 6 8 10; do
	"$ztsim" regs "$node" 99999 2>"$cases_dir/regs-err"
	last=$(sed -n 's/.* has registers 0 to \([0-9]*\);.*/\1/p' "$cases_dir/regs-err")
	if [ -z "$last" ]; then
		echo "FAIL: ztsim regs $node 99999 named no last register: $(cat "$cases_dir/regs-err")"
		failed=1
		continue
	fi
	expect 1 '^$' "^ztsim: regs: video$node has registers 0 to $last; $((last + 1)) is not one of them$" \
		"$ztsim" regs "$node" $((last + 1))
	expect 0 "^CON$last +0x[0-9A-F]{8}$" '^$' "$ztsim" regs "$node" "$last" 3
done
for wrong in "regs 8 x" "regs 8 0 0" "regs 8 0 4 extra" "fault 8 open 5 x"; do
	expect 2 '^$' "^ztsim: bad arguments for '${wrong%% *}'${nl}usage: ztsim " "$ztsim" $wrong
done
expect 1 '^$' "^ztsim: fault: no fault point 'nosuch'; \`ztsim faults\` lists them$" "$ztsim" fault 8 nosuch 5
expect 1 '^$' "^ztsim: fault: ERRNO is an error number from 1 to 4095, not 0$" "$ztsim" fault 8 open 0
expect 1 '^$' "^ztsim: fault: COUNT is -1 \\(always\\), 0 \\(off\\) or a count, not -2$" "$ztsim" fault 8 open 5 -2
expect 1 '^$' "^ztsim: fault: the set has no node 40$" "$ztsim" fault 40 open 5
expect 0 '^$' '^$' "$ztsim" fault 8 open 5 0
expect 1 '^$' "^ztsim: cxp detach: the board of video6 has host links 0 to 1, not 9$" "$ztsim" cxp detach 6 9
expect 1 '^$' "^ztsim: cxp detach: video8 is not a CoaXPress frame grabber$" "$ztsim" cxp detach 8 0
expect 1 '^$' "^ztsim: cxp fault: the board of video10 has host links 0 to 0, not 1$" \
	"$ztsim" cxp fault 10 1 "$("$ztsim" cxp faults | head -1)" 1
expect 1 '^$' "^ztsim: cxp fault: no camera fault 'nosuch'; \`ztsim cxp faults\` lists them$" "$ztsim" cxp fault 6 0 nosuch 1
expect 0 '^$' '^$' "$ztsim" cxp detach 6 0
expect 1 '^$' "^ztsim: cxp detach: no camera on host link 0 of the board of video6$" "$ztsim" cxp detach 6 0
expect 0 '' '^$' "$ztsim" destroy
mkdir "$cases_dir/unreadable"
for set in "/nonexistent|No such file or directory" "$cases_dir/unreadable|Is a directory"; do
	expect 1 '^$' "^ztsim: cannot read the board-set file ${set%%|*}: ${set#*|}$" "$ztsim" --set "${set%%|*}" list
done
expect 1 '^$' "^ztsim: nosuchset: cannot read \\(No such file or directory\\)$" "$ztsim" --set nosuchset list

expect 2 '' "^ztlogview: unexpected argument 'extra'${nl}usage: ztlogview " "$ztlogview" extra
# A count below 1 is no count: refused at once, not taken as "run until killed" (the time-out only
# bounds a wrong run), and never serving /tmp.
for count in x 0 -1 +1 '' 99999999999999999999999; do
	expect 2 '' "^ztlogview: -n takes a count, not '${count//+/\\+}'${nl}usage: ztlogview " \
		timeout 20 "$ztlogview" -d "$cases_dir" -n "$count"
done
# A folder that is not there, or not a folder, is said so, not blamed on another server.
touch "$cases_dir/plain"
expect 1 '^$' "^ztlogview: cannot serve /nonexistent: the folder does not exist$" \
	timeout 20 "$ztlogview" -d /nonexistent
expect 1 '^$' "^ztlogview: cannot serve $cases_dir/plain: Not a directory$" \
	timeout 20 "$ztlogview" -d "$cases_dir/plain"

expect 2 '' "^ztm52: no directory given${nl}usage: ztm52 " "$ztm52"
expect 2 '' "^ztm52: unknown option '--out'${nl}usage: ztm52 " "$ztm52" --out
expect 2 '' "^ztm52: one directory, not 2 arguments${nl}usage: ztm52 " "$ztm52" a b
expect 1 '' "^ztm52: $cases_dir/none is not a directory$" "$ztm52" "$cases_dir/none"
mkdir "$cases_dir/samples"
expect 0 '^$' '^$' "$ztm52" "$cases_dir/samples"
[ "$(ls "$cases_dir/samples" | wc -l)" -eq 14 ] || { echo "FAIL: ztm52 wrote $(ls "$cases_dir/samples" | wc -l) files, not 14"; failed=1; }

expect 2 '' "^ztsoak: unknown option 'bogus'${nl}usage: ztsoak " "$ztsoak" bogus
expect 2 '' "^ztsoak: --seconds needs a value${nl}usage: ztsoak " "$ztsoak" --seconds
expect 2 '' "^ztsoak: --seconds takes a number of seconds, not 'x'${nl}usage: ztsoak " "$ztsoak" --seconds x
expect 2 '' "^ztsoak: --nodes takes node numbers separated by ',', not '0,,6'${nl}usage: ztsoak " "$ztsoak" --nodes 0,,6
expect 2 '' "^ztsoak: no node 5 to acquire on${nl}usage: ztsoak " "$ztsoak" --nodes 0,5
# Sample files that are not there: the row says the set-up failed, the hint which file and where.
mkdir "$cases_dir/empty"
searched="folders searched \\(ZENTREL_INSTALL_DIRS, each with its subfolders\\):"
logged="the library's log names the reason: start ztlogview \\(build/tools/ztlogview/, bin/ of an install\\) before the call"
expect 1 "${nl}0 +Pilar +camera file: .*${nl}6 +Hollis +camera file: " \
	"^ztsoak: node 0: the board's configuration file 'cfgPilar.0.0' was not found${nl}ztsoak: node 0: $searched${nl}ztsoak: node 0:   $cases_dir/empty${nl}ztsoak: node 0: $logged${nl}ztsoak: node 6: the camera file 'CXPArea640x480x8.ztml' was not found${nl}ztsoak: node 6: $searched${nl}ztsoak: node 6:   $cases_dir/empty${nl}ztsoak: node 6: $logged$" \
	"$ztsoak" --seconds 1 --nodes 0,6 --samples "$cases_dir/empty"

[ "$failed" -eq 0 ] && echo "every tool said what it should"
exit "$failed"
