#!/usr/bin/env bash
# What the examples add to the library's error text: without boards, that ZENTREL_SIM=default
# selects the simulated ones; after a file was not found, the file and the folders searched, and
# that ZENTREL_INSTALL_DIRS separates them with ';'. --help and -h print the usage; a wrong
# argument is named.
#   example_messages.sh <build folder> <python>
set -uo pipefail
build=$1
python=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tests/support/expect_cases.sh"
listboards=$build/examples/list-boards/list-boards
gen1=$build/examples/acquire-gen1/acquire-gen1
frames=$build/examples/acquire-frames/acquire-frames
roundtrip=$build/examples/log-roundtrip/log-roundtrip
acquire=$top/examples/python/acquire.py
coaxpress=$top/examples/python/coaxpress.py
module=$build/module
samples=$build/samples
out=$cases_dir/frames
mkdir -p "$out" "$cases_dir/empty"
nl=$'\n'

for help in --help -h; do
	expect 0 '^usage: list-boards' '^$' "$listboards" "$help"
	expect 0 '^usage: log-roundtrip' '^$' "$roundtrip" "$help"
	expect 0 '^usage: examples/main-job.sh ' '^$' bash "$top/examples/main-job.sh" "$help"
	expect 0 '^usage: acquire-gen1 ' '^$' "$gen1" "$help"
	expect 0 '^usage: acquire-frames ' '^$' "$frames" "$help"
	expect 0 'Usage: acquire.py ' '^$' "$python" "$acquire" "$help"
	expect 0 'Usage: coaxpress.py ' '^$' "$python" "$coaxpress" "$help"
done

expect 2 '' "^list-boards: unexpected argument 'extra'${nl}usage: list-boards" "$listboards" extra
expect 2 '' "^log-roundtrip: unexpected argument 'extra'${nl}usage: log-roundtrip" "$roundtrip" extra
expect 2 '' "^main-job: unexpected argument 'extra'${nl}usage: examples/main-job.sh " \
	bash "$top/examples/main-job.sh" "$build" extra

# No boards: the library probes /dev/video<n>, where this machine has no Zentrel board.
cure="no board was found; ZENTREL_SIM=default selects the simulated boards$"
unset ZENTREL_SIM ZENTREL_INSTALL_DIRS
expect 1 '' "^list-boards: no frame grabber: no access to Zentrel /dev/video<n>${nl}list-boards: $cure" "$listboards"
expect 1 '' "${nl}acquire-gen1: $cure" "$gen1" "$out" 1 0
expect 1 '' "${nl}acquire-frames: $cure" "$frames" "$out" 1 8
expect 1 '' "${nl}acquire.py: $cure" "$python" "$acquire" "$module" "$out"
expect 1 '' "${nl}coaxpress.py: $cure" "$python" "$coaxpress" "$module"

export ZENTREL_SIM=default ZENTREL_SIM_NAME="/ztsim-ctest-example-messages-$$"
trap '"$build/tools/ztsim/ztsim" destroy >/dev/null 2>&1; rm -rf "$cases_dir"' EXIT
searched="folders searched \\(ZENTREL_INSTALL_DIRS, each with its subfolders\\):"
# The Linux habit, ':' between folders: one folder of that name, and the separator told.
export ZENTREL_INSTALL_DIRS="$samples:/usr/share"
expect 1 '' "acquire-gen1: the board's configuration file 'cfgPilar.0.0' was not found${nl}acquire-gen1: $searched${nl}acquire-gen1:   $samples:/usr/share${nl}acquire-gen1: ZENTREL_INSTALL_DIRS separates its folders with ';', not ':'$" \
	"$gen1" "$out" 1 0
# The first folder of a ';' list has the configuration file but not the camera file it names;
# the search stops at an empty folder.
echo "CameraFile PilarArea640x480x8.m52" >"$cases_dir/cfgPilar.0.0"
export ZENTREL_INSTALL_DIRS="$cases_dir;$cases_dir/empty;;$samples"
expect 1 '' "acquire-gen1: the board's configuration file is $cases_dir/cfgPilar.0.0; a file it names \\(a camera, firmware or calibration file\\) is missing${nl}acquire-gen1: $searched${nl}acquire-gen1:   $cases_dir${nl}acquire-gen1:   $cases_dir/empty$" \
	"$gen1" "$out" 1 0
export ZENTREL_INSTALL_DIRS="$samples"
for program in "acquire-frames $frames $out 1 6" "acquire.py $python $acquire $module $out 8"; do
	name=${program%% *}
	expect 1 '' "$name: the camera file 'missing.ztml' was not found${nl}$name: $searched${nl}$name:   $samples$" \
		${program#* } "Mode@missing.ztml"
done
expect 1 '' "coaxpress.py: the board's configuration file 'cfgHlsCXP.3.1' was not found${nl}coaxpress.py: $searched${nl}coaxpress.py:   $cases_dir/empty$" \
	env ZENTREL_INSTALL_DIRS=$cases_dir/empty "$python" "$coaxpress" "$module" 7
unset ZENTREL_INSTALL_DIRS
expect 1 '' "acquire-frames: folders searched \\(the library's default list, ZENTREL_INSTALL_DIRS unset, each with its subfolders\\):${nl}acquire-frames:   /" \
	"$frames" "$out" 1 8 missing.ztml

[ "$failed" -eq 0 ] && echo "every example said what it should"
exit "$failed"
