#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the main job on a clean checkout
# (tools/check-main-job.sh), the main build (C++ tests, Python tests), a second build of the C++
# tests and of the module under AddressSanitizer and UBSan (with the module's tests of buffers,
# serial ports and exposure), and the fuzz targets of the parsers (clang's libFuzzer, about 10 s
# each). Every build treats a compiler warning as an error.
set -euo pipefail
usage() {
	echo "usage: tools/test.sh"
	echo "Installs the Debian packages the build and the tests need, checks the main job,"
	echo "builds and runs every test in build/, build-asan/ (ASan and UBSan) and build-fuzz/"
	echo "(the fuzz targets)."
}
case "${1:-}" in
-h | --help) usage; exit 0 ;;
esac
if [ $# -gt 0 ]; then
	echo "test: unexpected argument '$1'" >&2
	usage >&2
	exit 2
fi
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
jobs=$(nproc)
df -h . | tail -1 # the disk left, for a failed build to explain itself

# Every configure of this run, the main job's included, treats warnings as errors.
export ZT_WERROR=ON

# The README's main-job command first, checked: on this checkout while it has no build folder
# (CI's), which the main build below then completes; else on a fresh clone.
if [ -e build ]; then
	bash tools/check-main-job.sh
else
	bash tools/check-main-job.sh --here
fi

cmake -S . -B build -G Ninja -DZT_PYTHON=/usr/bin/python3 -DZT_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF -DZT_BUILD_MODULE=ON \
	-DCMAKE_BUILD_TYPE=Debug -DZT_WERROR=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -G Ninja -DZT_WERROR=ON
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz --output-on-failure -j "$jobs"
