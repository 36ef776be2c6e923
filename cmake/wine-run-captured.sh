#!/bin/sh
# Runs a Windows program like wine-run.sh, with its output caught in files and passed on when it ends.
# Wine's own processes (services, the desktop) start with the first program and outlive the last one by
# about 2 s, holding what it was given as output: through a pipe, ctest would wait those 2 s for every
# test case. Standard output and standard error stay apart; the exit status is the program's.
#
# A program started just as Wine's server goes away after the one before never runs: Wine says "wine
# client error" and nothing else. That start alone is made again, up to twice.
dir=$(mktemp -d "${TMPDIR:-/tmp}/vx_wine_output.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
for attempt in 1 2 3; do
  sh "$(dirname "$0")/wine-run.sh" "$@" >"$dir/out" 2>"$dir/err"
  status=$?
  [ "$status" -ne 0 ] && [ ! -s "$dir/out" ] && grep -q '^wine client error' "$dir/err" || break
  sleep 1
done
cat "$dir/out"
cat "$dir/err" >&2
exit $status
