#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, moved elsewhere afterwards so that nothing can come
# from the build folder or the first prefix; from there only: a C program built with
# `pkg-config zentrel` and with find_package(Zentrel), the module imported by the configured
# Python through its documented folder, the GenTL utility library found by the loader, and every
# frame grabber of the default set opened from the installed sample files alone.
#   install_prefix.sh <build folder> <python> <python module folder under the prefix>
set -uo pipefail
build=$1
python=$2
pythondir=$3
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/first" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
mv "$work/first" "$work/prefix"
P=$work/prefix
for file in lib/libZTci.so include/zentrel/ZTci.h include/zentrel/Pictora.h \
	lib/cmake/Zentrel/ZentrelConfig.cmake lib/pkgconfig/zentrel.pc lib/Zentrel/libZTGTLUtil.so \
	lib/libPictora.so.1 bin/ztsim bin/ztlogview bin/ztm52 share/zentrel/samples/gen1/cfgPilar.0.0 \
	share/zentrel/samples/orvik/cfgOrvCL.4.1 share/zentrel/samples/cxp/cfgHlsCXP.3.1; do
	[ -e "$P/$file" ] || fail "$file is not installed"
done
compgen -G "$P/$pythondir/ZTModule*.so" >/dev/null || fail "the module is not in $pythondir"
if grep -rlF "$build" "$P/lib/cmake" "$P/lib/pkgconfig" >"$work/mentions"; then
	fail "installed package files name the build folder: $(tr '\n' ' ' <"$work/mentions")"
fi
if grep -rlF "$work/first" "$P" >"$work/mentions"; then
	fail "installed files name the prefix they were installed into: $(tr '\n' ' ' <"$work/mentions")"
fi

export ZENTREL_SIM=default ZENTREL_SIM_NAME="/ztsim-ctest-install-$$"
trap '"$P/bin/ztsim" destroy >/dev/null 2>&1; rm -rf "$work"' EXIT
# The example with the hints it prints after a failure.
source="$top/examples/list-boards/list-boards.c $top/examples/hints/ZTexampleHints.c"
hints=$top/examples/hints
# Lists the boards, and runs on the installed library.
check_program() {
	local program=$1 how=$2
	LD_LIBRARY_PATH=$P/lib "$program" >"$work/out" || fail "$how: the program failed"
	grep -q "Orvik" "$work/out" || fail "$how: the program listed no boards: $(cat "$work/out")"
	# Read whole first: a grep -q that ends early would kill ldd with SIGPIPE under pipefail.
	local loaded
	loaded=$(LD_LIBRARY_PATH=$P/lib ldd "$program")
	grep -q "libZTci.so.* => $P/lib/libZTci.so" <<<"$loaded" ||
		fail "$how: the program does not load $P/lib/libZTci.so"
	echo "$how: built and ran"
}

export PKG_CONFIG_PATH=$P/lib/pkgconfig
cc $(pkg-config --cflags zentrel) -I"$hints" $source -o "$work/with-pkg-config" $(pkg-config --libs zentrel) ||
	fail "pkg-config: the C program did not build"
check_program "$work/with-pkg-config" "pkg-config zentrel"
unset PKG_CONFIG_PATH

mkdir "$work/cmake-project"
cat >"$work/cmake-project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(list_boards C)
find_package(Zentrel REQUIRED)
add_executable(list-boards $source)
target_include_directories(list-boards PRIVATE $hints)
target_link_libraries(list-boards PRIVATE Zentrel::ZTci)
CMAKE
env -u CMAKE_C_COMPILER_LAUNCHER cmake -S "$work/cmake-project" -B "$work/cmake-build" -G Ninja \
	-DCMAKE_PREFIX_PATH="$P" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/cmake.log" 2>&1 ||
	{ cat "$work/cmake.log"; fail "find_package(Zentrel): configure"; }
grep -q "^Zentrel_DIR:PATH=$P/lib/cmake/Zentrel$" "$work/cmake-build/CMakeCache.txt" ||
	fail "find_package(Zentrel) found $(grep ^Zentrel_DIR "$work/cmake-build/CMakeCache.txt")"
cmake --build "$work/cmake-build" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "find_package(Zentrel): build"; }
check_program "$work/cmake-build/list-boards" "find_package(Zentrel)"

# The module from its folder; it and the board library find the GenTL utility library by the
# bare name through their run path into <prefix>/lib/Zentrel.
PYTHONPATH=$P/$pythondir "$python" -c "
import ZTModule, sys
print(ZTModule.__file__)
print('probe', ZTModule.ZTGTLUtils.Library().isGood)
" >"$work/py" 2>&1 || { cat "$work/py"; fail "the module did not import"; }
grep -q "^$P/$pythondir/ZTModule" "$work/py" || fail "the module came from $(head -1 "$work/py")"
grep -qx "probe 1" "$work/py" || fail "the module's loader did not find libZTGTLUtil.so: $(cat "$work/py")"
echo "python: ZTModule imported from $P/$pythondir, libZTGTLUtil.so found"
for object in "$P/lib/libZTci.so" "$P"/$pythondir/ZTModule*.so; do
	runpath=$(readelf -d "$object" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
	found=
	IFS=: read -ra dirs <<<"$runpath"
	for dir in "${dirs[@]}"; do
		dir=${dir//\$ORIGIN/$(dirname "$object")}
		[ -e "$dir/libZTGTLUtil.so" ] && found=$dir
	done
	[ -n "$found" ] && [ "$(realpath "$found")" = "$(realpath "$P/lib/Zentrel")" ] ||
		fail "$object: its run path ($runpath) does not lead to $P/lib/Zentrel/libZTGTLUtil.so"
done
# The installed module, the installed sample folder and nothing else.
PYTHONPATH=$P/$pythondir ZENTREL_INSTALL_DIRS=$P/share/zentrel/samples "$python" \
	"$top/tests/install/open_every_node.py" >"$work/nodes" 2>&1 || { cat "$work/nodes"; fail "a frame grabber gave no frame from the installed sample files"; }
cat "$work/nodes"
echo "installed and used from the prefix only"
