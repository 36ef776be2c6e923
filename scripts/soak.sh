#!/usr/bin/env bash
# A longer night of rendering than CI's: the soak test with more cycles on one target, its figures printed.
#   bash scripts/soak.sh [cycles, default 1000000] [preset, default native]
set -euo pipefail
cd "$(dirname "$0")/.."
cycles=${1:-1000000}
preset=${2:-native}
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
runner=()
[ "$preset" = win32 ] && runner=(cmake/wine-run.sh)
binary=build/$preset/tests/vx_tests
[ "$preset" = win32 ] && binary=$binary.exe
VX_SOAK_CYCLES=$cycles "${runner[@]}" "$binary" --gtest_filter='Soak.*'
