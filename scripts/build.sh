#!/usr/bin/env bash
# Builds the plug-in on every target and shows what a host sees of it: the Windows DLL under Wine, and the
# native module file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

for preset in native linux32 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target vx_mistbank mistbank-inspect
done

echo
echo "=== The Windows plug-in, as LightWave 3D loads it (under Wine)"
cmake/wine-run.sh build/win32/tools/mistbank-inspect.exe build/win32/vx_mistbank.p
echo
echo "=== The native module file"
build/native/tools/mistbank-inspect build/native/vx_mistbank.p
echo
echo "Module files:"
for preset in native linux32 win32; do
  file "build/$preset/vx_mistbank.p" | sed 's/^/  /'
done
echo
echo "The Windows plug-in for LightWave 3D: $(pwd)/build/win32/vx_mistbank.p"
