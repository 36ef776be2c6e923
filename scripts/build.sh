#!/usr/bin/env bash
# Builds the plug-in on every target and shows what a host sees of it: the Windows DLL checked under Wine,
# a preview picture rendered through it (and the same bytes from the module compiled to WebAssembly), and
# the release archive.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

for preset in native linux32 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target vx_mistbank mistbank-inspect mistbank-render
done
# WebAssembly: the renderer with the module linked in, and the explorer page that has it too.
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target mistbank-render explorer_page

echo
echo "=== The Windows plug-in, as LightWave 3D loads it (under Wine)"
cmake/wine-run.sh build/win32/tools/mistbank-inspect.exe build/win32/vx_mistbank.p
echo
echo "=== The native module file"
build/native/tools/mistbank-inspect build/native/vx_mistbank.p
echo
echo "=== A preview through the Windows plug-in (under Wine)"
preview=build/win32/preview.png
cmake/wine-run.sh build/win32/tools/mistbank_render/mistbank-render.exe build/win32/vx_mistbank.p \
  --scene docs/pictures/hero.toml -o "$preview"
echo
echo "=== The same preview through the module compiled to WebAssembly (under node)"
wasm_preview=build/wasm/preview.png
cmake/node-run.sh build/wasm/tools/mistbank_render/mistbank-render.js build/wasm/vx_mistbank.p \
  --scene docs/pictures/hero.toml -o "$wasm_preview"
if cmp -s "$preview" "$wasm_preview"; then
  echo "$wasm_preview: the same bytes as the Windows plug-in's preview"
else
  echo "$wasm_preview differs from the Windows plug-in's preview $preview" >&2
  exit 1
fi
echo
echo "=== The release archive"
archive=$(bash scripts/release.sh --dll build/win32/vx_mistbank.p)
echo
echo "Module files:"
for preset in native linux32 win32; do
  file "build/$preset/vx_mistbank.p" | sed 's/^/  /'
done
echo
echo "The Windows plug-in for LightWave 3D: $(pwd)/build/win32/vx_mistbank.p"
echo "A preview rendered through it:       $(pwd)/$preview"
echo "The fog explorer, a page to open:    $(pwd)/build/wasm/tools/explorer/explorer.html"
echo "The release archive:                 $archive"
echo "                                     $(dirname "$archive")/SHA256SUMS"
