#!/usr/bin/env bash
# Builds and runs every test on every target: native, native under ASan+UBSan and under TSan, linux32,
# win32 (Wine), fuzz and wasm (node), or only the presets named. First every preset is configured and
# built, one after another; then the presets' tests run, one preset after another, each preset's own tests
# in parallel (ctest -j, one ctest entry per GoogleTest case). Stops at the first preset that fails to
# build or test.
#   bash scripts/test.sh [presets...]      VX_JOBS=n: build and test jobs (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

presets=(native native-asan native-tsan linux32 win32 fuzz wasm)
[ $# -gt 0 ] && presets=("$@")
jobs=${VX_JOBS:-$(nproc)}  # build and test jobs: every core unless told otherwise

for preset in "${presets[@]}"; do
  echo "=== configure and build $preset"
  # Quiet when it works; the whole output when it does not.
  if ! configure_output=$(cmake --preset "$preset" 2>&1); then
    printf '%s\n' "$configure_output" >&2
    echo "configure of $preset failed" >&2
    exit 1
  fi
  cmake --build --preset "$preset" -j "$jobs"
done

# gcc 12's ThreadSanitizer wants its shadow memory where a kernel with more than 28 bits of mmap
# randomisation may already have mapped something: run its tests without randomisation there.
tsan_runner=()
if [ "$(sysctl -n vm.mmap_rnd_bits 2>/dev/null || echo 28)" -gt 28 ]; then
  tsan_runner=(setarch "$(uname -m)" -R)
fi

for preset in "${presets[@]}"; do
  echo "=== test $preset"
  runner=()
  [ "$preset" = native-tsan ] && runner=("${tsan_runner[@]}")
  # The Wine prefix is made here, in view, rather than by whichever test comes first.
  [ "$preset" = win32 ] && sh cmake/wine-run.sh
  "${runner[@]}" ctest --preset "$preset" -j "$jobs"
done
