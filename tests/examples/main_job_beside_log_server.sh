#!/usr/bin/env bash
# The main job while ztlogview serves the library's log pipe in /tmp: the log example pushes its
# message to that server, says so, and the job goes on through its C steps (the boards listed,
# five frames from each first-generation node and from the Hollis, Ulo and Rowan boards) and its
# Python steps, whose circular acquisitions go on past late frames on a loaded machine; its
# headings say what the README says the job does.
#   main_job_beside_log_server.sh <build folder> <ztlogview>
set -uo pipefail
build=$1
ztlogview=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
viewer=
cleanup() {
	[ -z "$viewer" ] || { kill -KILL "$viewer" 2>/dev/null; wait "$viewer" 2>/dev/null; }
	rm -rf "$out"
}
trap cleanup EXIT

# Its messages into a file; its stderr through a pipe held open here (read-write, so the open
# does not wait for the other side), for the line it writes once it serves.
mkfifo "$out/viewer-err"
exec 4<>"$out/viewer-err"
"$ztlogview" >"$out/viewer-out" 2>&4 &
viewer=$!
# Another server on the machine (another test run's) holding /tmp leaves nothing to show.
if read -r -t 30 -u 4 first && [[ "$first" == "ztlogview: cannot serve "* ]]; then
	echo "skipped: another log server holds /tmp"
	exit 77
fi
if [[ "${first:-}" != "ztlogview: reading "* ]]; then
	echo "FAIL: ztlogview did not start serving: ${first:-nothing}"
	exit 1
fi

bash "$top/examples/main-job.sh" "$build" >"$out/job" 2>&1
rc=$?
cat "$out/job"
grep -q "^push:     a log server runs already in /tmp: the message went to it" "$out/job" ||
	{ echo "FAIL: the log example did not say it pushed to the running server"; exit 1; }
grep -q "Orvik" "$out/job" || { echo "FAIL: the main job listed no boards after its log step"; exit 1; }
for node in 0 1 2 3 6 10 11; do
	saved=$(grep -Ec "^frame [0-9]*(: buffer [0-9]*, intact,)? saved (in|as) .*/(gen1-)?dev$node-frame[0-9]*\.pgm$" "$out/job")
	[ "$saved" -eq 5 ] || { echo "FAIL: /dev/video$node gave $saved frames, not 5"; exit 1; }
done
[ "$rc" -eq 0 ] || { echo "FAIL: the main job exited $rc"; exit 1; }
# The heading of the Orvik step says how its frames are shown, as the README's account of the job.
shown="shown live in a window for about a second"
grep -q "^== Frames acquired in Python from the simulated Orvik board .*the frames $shown" "$out/job" &&
	grep -q "the frames then ${shown/a window/a \`Display.clsDisp\` window}" "$top/README.md" ||
	{ echo "FAIL: the main job's Orvik heading and the README do not both say the frames are $shown"; exit 1; }

# The server shows the message, among any others the job's programs sent.
pid=$(sed -n 's/.*hello from process \([0-9]*\).*/\1/p' "$out/job" | head -1)
want=" pid $pid Notification User [LDB Message] log-roundtrip::main (VERB) hello from process $pid"
# Its process id and output are kept at once: bash forgets a coproc's once it has ended (on a
# busy machine the tail may time out before the loop below is done).
coproc lines { exec timeout 90 tail -n +1 -f "$out/viewer-out"; }
tailer=$lines_PID
exec {from}<&"${lines[0]}"
found=0
while read -r -u "$from" line; do
	if [[ "$line" == *"$want" ]]; then
		found=1
		break
	fi
done
kill "$tailer" 2>/dev/null
wait "$tailer" 2>/dev/null || true
exec {from}<&-
if [ "$found" -eq 1 ]; then
	echo "the running server showed the message"
	exit 0
fi
echo "FAIL: ztlogview did not show the message of process $pid"
exit 1
