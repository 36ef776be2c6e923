#!/bin/bash
# Starts one Windows program many times under Wine, some at a time, each through cmake/wine-run-captured.sh
# as ctest starts a case, and counts the runs by how they ended. A run that dies of a signal, or whose
# output says Wine met an unhandled exception, is a crash; nothing is started again.
#
#   bash scripts/wine_start_exit_soak.sh RUNS PARALLEL PROGRAM [ARGS...]
#   e.g. bash scripts/wine_start_exit_soak.sh 600 15 build/win32/tests/vx_tests.exe --gtest_filter=NoSuchTest
#
# The counts go to stdout ("runs 600 ok 600 crashed 0 other 0") and the exit status is 1 if any run crashed
# or failed. With VX_SOAK_KEEP=DIR, each failed run's output and status are kept in DIR. VX_SOAK_LOAD=N
# loads the machine with N busy loops while the runs last (a shared machine: keep N and the runs small).
#
# A crash at exit shows with a case that starts a thread just before it ends, as GoogleTest does at a
# case's first SCOPED_TRACE:
#   VX_SOAK_LOAD=10 bash scripts/wine_start_exit_soak.sh 3000 15 build/win32/tests/vx_tests.exe \
#     --gtest_filter=FogIntegral.DepthIsAdditiveAlongTheRay
set -u
if [ $# -lt 3 ]; then
  echo "usage: $0 RUNS PARALLEL PROGRAM [ARGS...]" >&2
  exit 2
fi
runs=$1 parallel=$2
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vx_wine_soak.XXXXXX") || exit 2
load=()
trap 'kill "${load[@]}" 2>/dev/null; rm -rf "$work"' EXIT
for ((i = 0; i < ${VX_SOAK_LOAD:-0}; i++)); do
  (while :; do :; done) &
  load+=($!)
done
keep=${VX_SOAK_KEEP:-}
[ -n "$keep" ] && mkdir -p "$keep"
export here work keep
# The server up first, as scripts/test.sh starts it before the win32 cases.
sh "$here/cmake/wine-run.sh"
one() {
  n=$1
  shift
  sh "$here/cmake/wine-run-captured.sh" "$@" >"$work/$n.out" 2>"$work/$n.err"
  status=$?
  if [ "$status" -ge 128 ] || grep -q 'wine: Unhandled' "$work/$n.out" "$work/$n.err"; then
    kind=crashed
  elif [ "$status" -ne 0 ]; then
    kind=other
  else
    kind=ok
  fi
  echo "$kind $status" >"$work/$n.kind"
  if [ "$kind" != ok ] && [ -n "$keep" ]; then
    cp "$work/$n.out" "$keep/$n.out"
    cp "$work/$n.err" "$keep/$n.err"
    echo "$status" >"$keep/$n.status"
  fi
  rm -f "$work/$n.out" "$work/$n.err"
}
export -f one
seq "$runs" | xargs -P "$parallel" -I{} bash -c 'one "$@"' _ {} "$@"
ok=$(cat "$work"/*.kind | grep -c '^ok ')
crashed=$(cat "$work"/*.kind | grep -c '^crashed ')
other=$(cat "$work"/*.kind | grep -c '^other ')
statuses=$(cat "$work"/*.kind | grep -v '^ok ' | cut -d' ' -f2 | sort | uniq -c | tr -s ' ' | tr '\n' ',')
echo "runs $runs ok $ok crashed $crashed other $other${statuses:+ (statuses:$statuses)}"
[ "$crashed" -eq 0 ] && [ "$other" -eq 0 ]
