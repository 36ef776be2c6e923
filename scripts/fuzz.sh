#!/usr/bin/env bash
# Fuzzes every target for longer than CI does, from the committed seeds, and reports the executions and
# findings of each. The corpus grows in build/fuzz/long/<target>; findings (crash-*, leak-*, timeout-*)
# land beside it, each to become a test case.
#   bash scripts/fuzz.sh [seconds per target, default 600] [parallel jobs per target, default 4] [targets...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=${2:-4}
targets=(module_load_fuzz fog_integral_fuzz scene_file_fuzz)
[ $# -gt 2 ] && targets=("${@:3}")
bash scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

root=$PWD
found=0
for target in "${targets[@]}"; do
  dictionary=blocks.dict
  options=()
  case $target in
    fog_integral_fuzz) dictionary=fog_values.dict options=(-max_len=80) ;;
    module_load_fuzz) options=(-detect_leaks=0) ;; # see tests/fuzz/CMakeLists.txt
    scene_file_fuzz) dictionary=scene.dict ;;
  esac
  out=build/fuzz/long/$target
  rm -rf "$out/logs" "$out/findings"
  mkdir -p "$out/corpus" "$out/logs" "$out/findings"
  echo "=== $target: $jobs jobs of ${seconds}s"
  (cd "$out/logs" && "$root/build/fuzz/tests/fuzz/$target" -jobs="$jobs" -workers="$jobs" \
      -max_total_time="$seconds" -print_final_stats=1 "${options[@]}" \
      -dict="$root/tests/fuzz/$dictionary" -artifact_prefix="$root/$out/findings/" \
      "$root/$out/corpus" "$root/tests/fuzz/corpus/$target" >/dev/null 2>&1) || true
  executions=$(cat "$out"/logs/fuzz-*.log | awk '/^stat::number_of_executed_units:/ {n += $2} END {print n + 0}')
  findings=$(find "$out/findings" -type f | wc -l)
  echo "$target: $executions executions, $findings findings"
  find "$out/findings" -type f -printf '  %p\n'
  found=$((found + findings))
done
[ "$found" -eq 0 ]
