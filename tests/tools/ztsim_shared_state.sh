#!/usr/bin/env bash
# ztsim: asking for help, listing faults and listing or showing a set leave nothing in /dev/shm
# that was not there; destroy without --name removes the set the other commands use by default.
#   ztsim_shared_state.sh <ztsim>
set -uo pipefail
ztsim=$1
name="ztsim-ctest-shm-$$"
export ZENTREL_SIM=default ZENTREL_SIM_NAME="/$name"
failed=0
segments() { ls /dev/shm | grep -c "^$name" || true; }
fail() { echo "FAIL: $*"; failed=1; }

# Each command and the exit status it gives.
for run in "0 --help" "0 -h" "0 faults" "0 cxp faults" "0 list" "0 show 0" "0 regs 0 0 4" "2 no-such-command"; do
	want=${run%% *}
	args=${run#* }
	"$ztsim" $args >/dev/null 2>&1
	rc=$?
	[ "$rc" -eq "$want" ] || fail "ztsim $args exited $rc, not $want"
	[ "$(segments)" -eq 0 ] || fail "ztsim $args left $(ls /dev/shm | grep "^$name")"
done
grep -q "^usage: ztsim" <<<"$("$ztsim" --help)" || fail "ztsim --help prints no usage on stdout"

# A set that exists stays after a look at it; destroy without a name removes it, buffers too.
"$ztsim" reset || fail "ztsim reset failed"
[ "$(segments)" -ge 1 ] || fail "ztsim reset made no set"
"$ztsim" list >/dev/null || fail "ztsim list failed"
[ "$(segments)" -ge 1 ] || fail "ztsim list removed a set it did not make"
"$ztsim" destroy || fail "ztsim destroy failed"
[ "$(segments)" -eq 0 ] && echo "nothing left" || fail "ztsim destroy left $(ls /dev/shm | grep "^$name")"

# Without ZENTREL_SIM_NAME: the per-user name of the spec, the same for reset and destroy.
unset ZENTREL_SIM_NAME
spec=$(mktemp)
trap 'rm -f "$spec"' EXIT
echo 'video0 zentrel board=0 type=1 master=1 name="ctest-'$$'"' >"$spec"
# The per-user name: FNV-1a of the spec text.
hash=2166136261
for ((k = 0; k < ${#spec}; k++)); do
	printf -v byte '%d' "'${spec:k:1}"
	hash=$(((hash ^ byte) * 16777619 & 0xFFFFFFFF))
done
printf -v own 'ztsim-u%u-%08x' "$(id -u)" "$hash"
"$ztsim" --set "$spec" reset || fail "ztsim --set reset failed"
[ -e "/dev/shm/$own" ] || fail "ztsim --set reset made no $own"
"$ztsim" --set "$spec" destroy || fail "ztsim --set destroy failed"
[ ! -e "/dev/shm/$own" ] || fail "ztsim --set destroy left $own"
exit $failed
