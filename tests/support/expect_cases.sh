# The case runner of the command-line tests (sourced): runs one command and checks its exit
# status and what it printed. Each pattern is an extended regular expression (bash's =~) over
# the whole of its stream, newlines included, less the last newline ('^' its start, '$' its end);
# an empty pattern checks nothing.
#   expect STATUS STDOUT_PATTERN STDERR_PATTERN COMMAND...
# Sets failed=1 on a mismatch and says which; cases_dir holds the outputs of the last case.
failed=0
cases_dir=$(mktemp -d)
trap 'rm -rf "$cases_dir"' EXIT

expect() {
	local status=$1 out=$2 err=$3
	shift 3
	"$@" >"$cases_dir/out" 2>"$cases_dir/err" </dev/null
	local rc=$?
	local problem=
	[ "$rc" -eq "$status" ] || problem="exited $rc, not $status"
	local printed
	printed=$(<"$cases_dir/out")
	[ -z "$out" ] || [[ "$printed" =~ $out ]] || problem="$problem; stdout is not /$out/"
	printed=$(<"$cases_dir/err")
	[ -z "$err" ] || [[ "$printed" =~ $err ]] || problem="$problem; stderr is not /$err/"
	if [ -n "$problem" ]; then
		echo "FAIL: $* ${problem#; }"
		sed 's/^/  stdout: /' "$cases_dir/out" | head -20
		sed 's/^/  stderr: /' "$cases_dir/err" | head -20
		failed=1
	fi
}
