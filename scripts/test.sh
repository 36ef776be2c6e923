#!/usr/bin/env bash
# Builds and runs every test on every target: native, native under ASan+UBSan, linux32 and win32 (Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

presets=(native native-asan linux32 win32 fuzz)
[ $# -gt 0 ] && presets=("$@")
for preset in "${presets[@]}"; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
