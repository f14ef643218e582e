#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages; skips what is present.
set -euo pipefail
usage() {
	echo "usage: tools/install-deps.sh"
	echo "Installs every Debian package the build and the tests need that is not installed yet."
}
case "${1:-}" in
-h | --help) usage; exit 0 ;;
esac
if [ $# -gt 0 ]; then
	echo "install-deps: unexpected argument '$1'" >&2
	usage >&2
	exit 2
fi

packages=(
	g++ cmake ninja-build pkg-config
	libgtest-dev libgmock-dev libbenchmark-dev
	pybind11-dev python3-dev python3-numpy python3-pytest python3-hypothesis
	libtinyxml2-dev libtiff-dev zlib1g-dev
	libsdl2-dev xvfb xauth
	netpbm
	clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
	dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
	exit 0
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
