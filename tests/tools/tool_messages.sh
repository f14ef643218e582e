#!/usr/bin/env bash
# What the tools say when asked for help or used wrongly: --help and -h print the usage on
# stdout and exit 0; an unknown command or option is named, a failure says why, on stderr.
#   tool_messages.sh <ztsim> <ztlogview> <ztm52>
set -uo pipefail
ztsim=$1
ztlogview=$2
ztm52=$3
source "$(dirname "$0")/../support/expect_cases.sh"
name="/ztsim-ctest-messages-$$"
export ZENTREL_SIM=default ZENTREL_SIM_NAME="$name"
trap '"$ztsim" destroy >/dev/null 2>&1; rm -rf "$cases_dir"' EXIT
nl=$'\n'

for tool in "$ztsim" "$ztlogview" "$ztm52"; do
	for help in --help -h; do
		expect 0 "^usage: $(basename "$tool") " '^$' "$tool" "$help"
	done
done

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

[ "$failed" -eq 0 ] && echo "every tool said what it should"
exit "$failed"
