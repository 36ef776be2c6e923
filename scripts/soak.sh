#!/usr/bin/env bash
# A longer night of rendering than CI's: the soak tests with more cycles and loads on one target, their
# figures printed. Cycles: create, save, load, copy, evaluate and destroy through the module file; loads:
# the module file loaded and unloaded, each time with create, evaluate and destroy (on win32 the real
# plug-in under Wine, about 6 ms a load).
#   bash scripts/soak.sh [cycles, default 1000000] [preset, default native] [loads, default 100000]
set -euo pipefail
cd "$(dirname "$0")/.."
cycles=${1:-1000000}
preset=${2:-native}
loads=${3:-100000}
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
runner=()
[ "$preset" = win32 ] && runner=(cmake/wine-run.sh)
binary=build/$preset/tests/vx_tests
[ "$preset" = win32 ] && binary=$binary.exe
VX_SOAK_CYCLES=$cycles VX_SOAK_LOADS=$loads "${runner[@]}" "$binary" --gtest_filter='Soak.*:*/LoadSoak.*'
