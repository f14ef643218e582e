#!/usr/bin/env bash
# What the tools say when asked for help or used wrongly: --help and -h print the usage on
# stdout and exit 0; an unknown command or option is named, a failure says why, on stderr.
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
scripts="run-main.sh test.sh install-deps.sh check-main-job.sh soak.sh run-benchmarks.sh"
for script in $scripts; do
	for help in --help -h; do
		expect 0 "^usage: tools/$script" '^$' \
			env PATH="$cases_dir/stubs:$PATH" bash "$top/tools/$script" "$help"
	done
done
# Wrong arguments, each refused before anything runs.
for case in "run-main extra" "test extra" "install-deps extra" "check-main-job --there" \
	"check-main-job --here extra" "soak 5 build extra" "run-benchmarks 3 build extra"; do
	script=${case%% *}
	set -- ${case#* }
	expect 2 '' "^$script: unexpected argument '${*: -1}'${nl}usage: tools/$script.sh" \
		env PATH="$cases_dir/stubs:$PATH" bash "$top/tools/$script.sh" "$@"
done
expect 2 '' "^soak: the seconds are a whole number, not 'x'${nl}usage: tools/soak.sh" \
	env PATH="$cases_dir/stubs:$PATH" bash "$top/tools/soak.sh" x
expect 2 '' "^run-benchmarks: the passes are a count, not '0'${nl}usage: tools/run-benchmarks.sh" \
	env PATH="$cases_dir/stubs:$PATH" bash "$top/tools/run-benchmarks.sh" 0
if [ -e "$cases_dir/called" ]; then
	echo "FAIL: asked for help or given wrong arguments, the shell tools ran: $(tr '\n' ' ' <"$cases_dir/called")"
	failed=1
fi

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
expect 0 '' '^$' "$ztsim" destroy

expect 2 '' "^ztlogview: unexpected argument 'extra'${nl}usage: ztlogview " "$ztlogview" extra
expect 2 '' "^ztlogview: -n takes a count, not 'x'${nl}usage: ztlogview " "$ztlogview" -n x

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
expect 1 "${nl}0 +Pilar +camera file: .*${nl}6 +Hollis +camera file: " \
	"^ztsoak: node 0: the board's configuration file 'cfgPilar.0.0' was not found${nl}ztsoak: node 0: $searched${nl}ztsoak: node 0:   $cases_dir/empty${nl}ztsoak: node 6: the camera file 'CXPArea640x480x8.ztml' was not found${nl}ztsoak: node 6: $searched${nl}ztsoak: node 6:   $cases_dir/empty$" \
	"$ztsoak" --seconds 1 --nodes 0,6 --samples "$cases_dir/empty"

[ "$failed" -eq 0 ] && echo "every tool said what it should"
exit "$failed"
