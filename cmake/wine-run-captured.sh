#!/bin/sh
# Runs a Windows program like wine-run.sh, with its output caught in files and passed on when it ends.
# Wine's own processes (services, the desktop) start with the first program and outlive the last one by
# about 2 s, holding what it was given as output: through a pipe, ctest would wait those 2 s for every
# test case. Standard output and standard error stay apart; the exit status is the program's.
dir=$(mktemp -d "${TMPDIR:-/tmp}/vx_wine_output.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
sh "$(dirname "$0")/wine-run.sh" "$@" >"$dir/out" 2>"$dir/err"
status=$?
cat "$dir/out"
cat "$dir/err" >&2
exit $status
