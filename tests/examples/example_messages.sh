#!/usr/bin/env bash
# What the examples add to the library's error text: without boards, that ZENTREL_SIM=default
# selects the simulated ones; after a file failed, the file and every cause its code stands for,
# or the folders searched and that ZENTREL_INSTALL_DIRS separates them with ';', and that the
# library's log names the reason. --help and -h print the usage; a wrong argument, or one that
# is not a number the example can use, is named with the usage and exit status 2.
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
# Numbers the examples cannot use: refused before any board is opened.
frames_count="the frames are a count from 1 to 1000, not"
device_index="the device index is a whole number, not"
for case in "acquire-frames|$frames_count 'eight'|$frames $out eight" \
	"acquire-frames|$frames_count '0'|$frames $out 0" \
	"acquire-frames|$frames_count '1001'|$frames $out 1001" \
	"acquire-frames|$device_index 'eight'|$frames $out 2 eight" \
	"acquire-frames|$device_index '-1'|$frames $out 2 -1" \
	"acquire-frames|unexpected argument 'extra'|$frames $out 2 8 a.ztml extra" \
	"acquire-gen1|$frames_count 'abc'|$gen1 $out abc 0" \
	"acquire-gen1|$frames_count '0'|$gen1 $out 0 0" \
	"acquire-gen1|$frames_count ' 5'|$gen1 $out \ 5" \
	"acquire-gen1|$device_index '0x1'|$gen1 $out 5 0x1" \
	"acquire-gen1|unexpected argument 'extra'|$gen1 $out 5 0 extra"; do
	IFS='|' read -r name message command <<<"$case"
	eval "set -- $command"
	expect 2 '^$' "^$name: $message${nl}usage: $name " "$@"
done
for case in "acquire.py|$device_index 'eight'|$acquire $module $out eight" \
	"acquire.py|$device_index '-8'|$acquire $module $out -8" \
	"acquire.py|unexpected argument 'extra'|$acquire $module $out 8 a.ztml extra" \
	"acquire.py|MODULE_DIR and FRAMES_DIR are needed|$acquire $module" \
	"coaxpress.py|$device_index 'seven'|$coaxpress $module seven" \
	"coaxpress.py|MODULE_DIR is needed|$coaxpress"; do
	IFS='|' read -r name message command <<<"$case"
	eval "set -- $command"
	expect 2 '^$' "^$name: $message${nl}.*${nl}Usage: $name " "$python" "$@"
done
for value in x -1 nan; do
	expect 2 '^$' "^coaxpress.py: ZT_EXAMPLE_PAUSE is a number of seconds up to 3600, not '$value'${nl}" \
		env ZT_EXAMPLE_PAUSE=$value "$python" "$coaxpress" "$module"
done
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
# A board whose firmware is still to be written has switch -1, and shows it so.
expect 0 "${nl}0 +0 +Pilar +yes +0 +-1 +0000:01:00.0 +PLR-PCE-CLB${nl}" '^$' \
	env ZENTREL_SIM=gen1-noswitch ZENTREL_SIM_NAME="$ZENTREL_SIM_NAME-noswitch" "$listboards"
"$build/tools/ztsim/ztsim" --name "$ZENTREL_SIM_NAME-noswitch" destroy >/dev/null
searched="folders searched \\(ZENTREL_INSTALL_DIRS, each with its subfolders\\):"
unreadable="cannot be read or is malformed \\(not well-formed XML, or a file for another board generation\\), or a file it names \\(a camera, firmware or calibration file\\) is missing"
misfit="does not fit the board: a file for another family, or a mode or an element the board does not know \\(a misspelt one, say\\)"
logged="the library's log names the reason: start ztlogview \\(build/tools/ztlogview/, bin/ of an install\\) before the call"
# The Linux habit, ':' between folders: one folder of that name, and the separator told.
export ZENTREL_INSTALL_DIRS="$samples:/usr/share"
expect 1 '' "acquire-gen1: the board's configuration file 'cfgPilar.0.0' was not found${nl}acquire-gen1: $searched${nl}acquire-gen1:   $samples:/usr/share${nl}acquire-gen1: ZENTREL_INSTALL_DIRS separates its folders with ';', not ':'${nl}acquire-gen1: $logged$" \
	"$gen1" "$out" 1 0
# The first folder of a ';' list has the configuration file but not the camera file it names;
# the search stops at an empty folder.
echo "CameraFile PilarArea640x480x8.m52" >"$cases_dir/cfgPilar.0.0"
export ZENTREL_INSTALL_DIRS="$cases_dir;$cases_dir/empty;;$samples"
expect 1 '' "acquire-gen1: the board's configuration file is $cases_dir/cfgPilar.0.0; it or the camera file it names $unreadable${nl}acquire-gen1: $searched${nl}acquire-gen1:   $cases_dir${nl}acquire-gen1:   $cases_dir/empty${nl}acquire-gen1: $logged$" \
	"$gen1" "$out" 1 0
export ZENTREL_INSTALL_DIRS="$samples"
for program in "acquire-frames $frames $out 1 6" "acquire.py $python $acquire $module $out 8"; do
	name=${program%% *}
	expect 1 '' "$name: the camera file 'missing.ztml' was not found${nl}$name: $searched${nl}$name:   $samples${nl}$name: $logged$" \
		${program#* } "Mode@missing.ztml"
done
expect 1 '' "coaxpress.py: the board's configuration file 'cfgHlsCXP.3.1' was not found${nl}coaxpress.py: $searched${nl}coaxpress.py:   $cases_dir/empty${nl}coaxpress.py: $logged$" \
	env ZENTREL_INSTALL_DIRS=$cases_dir/empty "$python" "$coaxpress" "$module" 7
# Files that are there but fail: each cause the code stands for; the folders only where a file it
# names was searched.
echo "<zentrel_config><camera>" >"$cases_dir/broken.ztml"
sed 's/xsize>/xsise>/g' "$top/samples/orvik/OrvikArea640x480x8.ztml" >"$cases_dir/misspelt.ztml"
expect 1 '' "^acquire-frames: applying the camera file failed: error opening/reading file \\(-29988\\)${nl}acquire-frames: the camera file is $cases_dir/broken.ztml; it $unreadable${nl}acquire-frames: $logged$" \
	"$frames" "$out" 1 8 "$cases_dir/broken.ztml"
expect 1 '' "^acquire.py: opening /dev/video8 with PilarArea640x480x8.m52 failed: error opening/reading file${nl}acquire.py: the camera file is $samples/gen1/PilarArea640x480x8.m52; it $unreadable${nl}acquire.py: $searched${nl}acquire.py:   $samples${nl}acquire.py: $logged$" \
	"$python" "$acquire" "$module" "$out" 8 PilarArea640x480x8.m52
for program in "acquire-frames|$frames $out 1 8" "acquire.py|$python $acquire $module $out 8"; do
	IFS='|' read -r name command <<<"$program"
	for file in "$cases_dir/misspelt.ztml|$cases_dir/misspelt.ztml" \
		"Bogus@OrvikArea640x480x8.ztml|$samples/orvik/OrvikArea640x480x8.ztml" \
		"CXPArea640x480x8.ztml|$samples/cxp/CXPArea640x480x8.ztml"; do
		IFS='|' read -r given found <<<"$file"
		expect 1 '' "bad file format( \\(-29986\\))?${nl}$name: the camera file is $found; it $misfit${nl}$name: $logged$" \
			$command "$given"
	done
done
mkdir "$cases_dir/misfit"
cp "$cases_dir/misspelt.ztml" "$cases_dir/misfit/"
echo "CameraFile misspelt.ztml" >"$cases_dir/misfit/cfgHlsCXP.3.1"
expect 1 '' "^coaxpress.py: opening /dev/video7 as a GenTL device failed: bad file format${nl}coaxpress.py: the board's configuration file is $cases_dir/misfit/cfgHlsCXP.3.1; it or the camera file it names $misfit${nl}coaxpress.py: $logged$" \
	env ZENTREL_INSTALL_DIRS="$cases_dir/misfit" "$python" "$coaxpress" "$module" 7
# A first-generation board reads every camera file as M52 data: XML there is a bad format, and
# the hint says so beside the other causes, given by name or named by the configuration file.
m52="does not fit the board: not an M52 camera file at all \\(an XML file, say\\), a file for another family, or a mode or an element the board does not know \\(a misspelt one, say\\)"
echo "<ZTML><Camera><bad></Camera>" >"$cases_dir/xml.m52"
mkdir "$cases_dir/xmlcfg"
cp "$cases_dir/xml.m52" "$cases_dir/xmlcfg/"
echo "CameraFile xml.m52" >"$cases_dir/xmlcfg/cfgPilar.0.0"
for program in "acquire-frames|$frames $out 1 0 $cases_dir/xml.m52" \
	"acquire.py|$python $acquire $module $out 0 $cases_dir/xml.m52"; do
	IFS='|' read -r name command <<<"$program"
	expect 1 '' "bad file format( \\(-29986\\))?${nl}$name: the camera file is $cases_dir/xml.m52; it $m52${nl}$name: $logged$" \
		$command
done
expect 1 '' "^acquire-gen1: initialising the board failed: bad file format \\(-29986\\)${nl}acquire-gen1: the board's configuration file is $cases_dir/xmlcfg/cfgPilar.0.0; it or the camera file it names $m52${nl}acquire-gen1: $logged$" \
	env ZENTREL_INSTALL_DIRS="$cases_dir/xmlcfg" "$gen1" "$out" 1 0

# A node that is no Zentrel frame grabber (a gap, a foreign node, one past the set): said so, and
# where the boards are listed; coaxpress.py also names a board that is not a CoaXPress one.
for device in 5 4 42; do
	for program in "acquire-gen1|$gen1 $out 1" "acquire-frames|$frames $out 1" \
		"acquire.py|$python $acquire $module $out" "coaxpress.py|$python $coaxpress $module"; do
		IFS='|' read -r name command <<<"$program"
		expect 1 '^$' "^$name: opening .*failed: parameter out of range( \\(-29999\\))?${nl}$name: there is no Zentrel frame grabber at /dev/video$device; list-boards lists those there are$" \
			$command "$device"
	done
done
for board in "8 Orvik" "0 Pilar"; do
	expect 1 '' "^coaxpress.py: opening /dev/video${board% *} as a GenTL device failed: .*${nl}coaxpress.py: /dev/video${board% *} is not a CoaXPress board \\(family ${board#* }\\); this example takes a frame grabber of a Hollis, Ulo or Rowan board, which list-boards lists$" \
		"$python" "$coaxpress" "$module" "${board% *}"
done

# A bring-up that "could not flash, mmap(), etc.": no camera answers on the CoaXPress link, or
# another open holds the board with exclusive write; the hint names both, and the log.
holder="another open holds the board with exclusive write \\(one opened with Exclusive, in this process or another\\)"
nocamera="/dev/video%s is a CoaXPress board: most likely no camera answers on its link \\(none attached, or not powered\\), or $holder"
failure="could not flash, mmap\\(\\), etc\\."
"$build/tools/ztsim/ztsim" cxp detach 6 0
# shellcheck disable=SC2059
expect 1 '^$' "^acquire-frames: applying the camera file failed: $failure \\(-29987\\)${nl}acquire-frames: $(printf "$nocamera" 6)${nl}acquire-frames: $logged$" \
	"$frames" "$out" 1 6 CXPArea640x480x8.ztml
# shellcheck disable=SC2059
expect 1 '' "^coaxpress.py: opening /dev/video6 as a GenTL device failed: $failure${nl}coaxpress.py: $(printf "$nocamera" 6)${nl}coaxpress.py: $logged$" \
	"$python" "$coaxpress" "$module" 6
"$build/tools/ztsim/ztsim" reset
# Another process holds the board with exclusive write until its input ends: a bring-up from the
# configuration file "could not flash", one from a camera file has no write permission.
coproc exclusive {
	exec timeout 120 "$python" -c 'import ctypes, sys; sys.path.insert(0, sys.argv[1]); import ZTModule
board = ctypes.c_void_p()
rc = ctypes.CDLL(ZTModule.__file__).CiVFGopen(6, 3, ctypes.byref(board))  # 3: exclusive write
print("held" if rc == 0 else f"refused {rc}", flush=True)
sys.stdin.read()' "$module"
}
read -r -t 60 -u "${exclusive[0]}" ready
[ "${ready:-}" = held ] || { echo "FAIL: no process held /dev/video6: ${ready:-nothing}"; failed=1; }
# shellcheck disable=SC2059
expect 1 '' "^coaxpress.py: opening /dev/video6 as a GenTL device failed: $failure${nl}coaxpress.py: $(printf "$nocamera" 6)${nl}coaxpress.py: $logged$" \
	"$python" "$coaxpress" "$module" 6
expect 1 '' "^acquire.py: opening /dev/video6 with CXPArea640x480x8.ztml failed: do not have write permission${nl}acquire.py: most likely $holder${nl}acquire.py: $logged$" \
	"$python" "$acquire" "$module" "$out" 6 CXPArea640x480x8.ztml
eval "exec ${exclusive[1]}>&-"
wait "$exclusive_PID"

# Wrong folders: the folder and the reason on one line, exit status 2, before any board opens.
touch "$cases_dir/file.pgm"
for case in "acquire-gen1|save frames in '$cases_dir/file.pgm/sub': Not a directory|$gen1 $cases_dir/file.pgm/sub 1 0" \
	"acquire-gen1|save frames in '/nonexistent': No such file or directory|$gen1 /nonexistent 1 0" \
	"acquire-frames|save frames in '$cases_dir/file.pgm': Not a directory|$frames $cases_dir/file.pgm 1 8" \
	"acquire-frames|save frames in '/nonexistent': No such file or directory|$frames /nonexistent 1 8" \
	"acquire.py|save frames in '$cases_dir/file.pgm/sub': Not a directory|$python $acquire $module $cases_dir/file.pgm/sub" \
	"acquire.py|import ZTModule from the module folder '/nonexistent': No such file or directory|$python $acquire /nonexistent $out" \
	"acquire.py|import ZTModule from the module folder '$cases_dir/empty': it holds no ZTModule\\*\\.so; build the project \\(the module is build/module\\)|$python $acquire $cases_dir/empty $out" \
	"coaxpress.py|import ZTModule from the module folder '/nonexistent': No such file or directory|$python $coaxpress /nonexistent"; do
	IFS='|' read -r name message command <<<"$case"
	eval "set -- $command"
	expect 2 '^$' "^$name: cannot $message$" "$@"
done

# A camera file deeper than the example saves: the depth said, not an argument error.
for case in "2 Tessel1280x1024x12.m52 12" "1 PilarDIF1024x768x10.pdif 10"; do
	set -- $case
	expect 1 '' "^acquire-frames: this example saves 8-bit frames only; the camera file gives $3 bits$" \
		"$frames" "$out" 1 "$1" "$2"
done

unset ZENTREL_INSTALL_DIRS
expect 1 '' "acquire-frames: folders searched \\(the library's default list, ZENTREL_INSTALL_DIRS unset, each with its subfolders\\):${nl}acquire-frames:   /" \
	"$frames" "$out" 1 8 missing.ztml

[ "$failed" -eq 0 ] && echo "every example said what it should"
exit "$failed"
