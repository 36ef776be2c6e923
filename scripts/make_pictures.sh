#!/usr/bin/env bash
# Regenerates the user guide's pictures (docs/pictures) from their recorded settings, through the native
# module file. Look at them before committing them: the picture test compares against what is committed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target mistbank-render vx_mistbank
/usr/bin/python3 tools/mistbank_pictures.py make build/native/tools/mistbank_render/mistbank-render \
  build/native/vx_mistbank.p
/usr/bin/python3 tools/density_plot.py make
