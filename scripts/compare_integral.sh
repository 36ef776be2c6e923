#!/usr/bin/env bash
# integrateFog of this tree against another commit's, timed in turns in one program (fog_ratio_versus):
# on a shared machine, two benchmark programs run one after the other do not see the same machine.
#   bash scripts/compare_integral.sh COMMIT [PRESET] [fog_ratio options...]
# PRESET is native (default), linux32 or win32 (under Wine). Runs on one core when taskset is there; builds
# with VX_JOBS jobs when set, as test.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -ge 1 ]] || { echo "usage: compare_integral.sh COMMIT [native|linux32|win32] [fog_ratio options]" >&2; exit 2; }
commit=$1
preset=${2:-native}
shift $(( $# >= 2 ? 2 : 1 ))
case $preset in
  native | linux32) program=fog_ratio_versus ;;
  win32) program=fog_ratio_versus.exe ;;
  *) echo "compare_integral.sh: preset native, linux32 or win32, not $preset" >&2; exit 2 ;;
esac
name=$(git rev-parse --short "$commit^{commit}")

other=$(mktemp -d)
trap 'rm -rf "$other"' EXIT
git archive "$name" effect records | tar -x -C "$other"

build=build/compare-$preset
cmake --preset "$preset" -B "$build" -DVX_COMPARE_SOURCES="$other" -DVX_COMPARE_NAME="$name" >/dev/null
cmake --build "$build" --target fog_ratio_versus ${VX_JOBS:+-j "$VX_JOBS"} >/dev/null
runner=()
command -v taskset >/dev/null && runner=(taskset -c "$(( $(nproc) - 1 ))")
[[ $preset == win32 ]] && runner+=(cmake/wine-run.sh)
"${runner[@]}" "$build/bench/$program" --runs 25 "$@"
