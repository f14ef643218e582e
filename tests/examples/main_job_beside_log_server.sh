#!/usr/bin/env bash
# The main job while ztlogview serves the library's log pipe in /tmp: the log example pushes its
# message to that server, says so, and the job goes on to the end.
#   main_job_beside_log_server.sh <build folder> <ztlogview>
set -uo pipefail
build=$1
ztlogview=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
viewer=
cleanup() {
	[ -z "$viewer" ] || { kill "$viewer" 2>/dev/null; wait "$viewer" 2>/dev/null; }
	rm -rf "$out"
}
trap cleanup EXIT

# Its output in pipes held open here (read-write, so neither open waits for the other side).
mkfifo "$out/viewer-out" "$out/viewer-err"
exec 3<>"$out/viewer-out" 4<>"$out/viewer-err"
"$ztlogview" >&3 2>&4 &
viewer=$!
# It says so on stderr once it serves.
if ! read -r -t 30 -u 4 first || [[ "$first" != "ztlogview: reading "* ]]; then
	echo "FAIL: ztlogview did not start serving: ${first:-nothing}"
	exit 1
fi

bash "$top/examples/main-job.sh" "$build" >"$out/job" 2>&1
rc=$?
cat "$out/job"
[ "$rc" -eq 0 ] || { echo "FAIL: the main job exited $rc beside a running log server"; exit 1; }
grep -q "^push:     a log server runs already in /tmp: the message went to it" "$out/job" ||
	{ echo "FAIL: the log example did not say it pushed to the running server"; exit 1; }
pid=$(sed -n 's/.*hello from process \([0-9]*\).*/\1/p' "$out/job" | head -1)
# The server shows the message among any others the job's programs sent.
want=" pid $pid Notification User [LDB Message] log-roundtrip::main (VERB) hello from process $pid"
while read -r -t 30 -u 3 line; do
	echo "ztlogview: $line"
	if [[ "$line" == *"$want" ]]; then
		echo "the running server showed the message"
		exit 0
	fi
done
echo "FAIL: ztlogview did not show the message of process $pid"
exit 1
