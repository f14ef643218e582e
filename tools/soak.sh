#!/usr/bin/env bash
# The acquisition soak: ztsoak's eight processes on the simulated boards for five minutes (or the
# seconds given) with every CPU kept busy by stress-ng beside them; exits with ztsoak's verdict.
# Not part of the tests: it loads the whole machine for minutes.
#   tools/soak.sh [seconds] [build folder]
set -euo pipefail
usage() {
	echo "usage: tools/soak.sh [seconds] [build folder]"
	echo "Runs ztsoak of the build folder (default build) for the seconds given (default 300),"
	echo "with every CPU kept busy by stress-ng, which it installs when missing."
}
case "${1:-}" in
-h | --help) usage; exit 0 ;;
esac
if ! [[ "${1:-300}" =~ ^[1-9][0-9]*$ ]]; then
	echo "soak: the seconds are a whole number, not '$1'" >&2
	usage >&2
	exit 2
elif [ $# -gt 2 ]; then
	echo "soak: unexpected argument '$3'" >&2
	usage >&2
	exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
# A folder given is taken from where the caller stands; the default is the repository's.
build=$(realpath -m -- "${2:-$top/build}")
cd "$top"

if ! command -v stress-ng >/dev/null; then
	sudo=""
	[ "$(id -u)" -eq 0 ] || sudo=sudo
	$sudo apt-get install -y stress-ng
fi
# What the soaked nodes read: each board's configuration at its switch, the camera files they
# name and the first generation's firmware.
needed="gen1/cfgPilar.0.0 gen1/cfgPilarDIF.1.0 gen1/cfgTessel.2.0 gen1/cfgTessel.2.1
	gen1/PilarArea640x480x8.m52 gen1/PilarDIF1024x768x10.pdif gen1/Tessel1280x1024x12.m52
	gen1/PlrBase.fsh gen1/PlrMux.fsh gen1/PlrDifBase.fsh gen1/Tsl2DBase.fsh
	orvik/OrvikArea640x480x8.ztml cxp/CXPArea640x480x8.ztml"
missing=""
for f in $needed; do
	[ -f "$build/samples/$f" ] || missing="$missing $f"
done
if [ ! -x "$build/tools/ztsoak/ztsoak" ] || [ -n "$missing" ]; then
	echo "soak: build the project in $build first (missing:${missing:- ztsoak})" >&2
	exit 1
fi

stress-ng --cpu "$(nproc)" --timeout "$((seconds + 60))s" --quiet &
load=$!
trap 'kill "$load" 2>/dev/null || true; wait "$load" 2>/dev/null || true' EXIT
sleep 5
uptime
"$build/tools/ztsoak/ztsoak" --seconds "$seconds" --samples "$build/samples"
