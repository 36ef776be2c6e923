#!/usr/bin/env bash
# Makes the release archive, dist/vx_mistbank-VERSION-win32.zip, as an artist unzips it on Windows:
#
#   vx_mistbank-VERSION-win32/
#     README.txt             what it is, how to install it, where the guide is
#     vx_mistbank.p          the plug-in
#     SHA256SUMS             the plug-in's checksum
#     LICENSE.txt, CHANGELOG.txt (docs/release-changelog.txt: what changed, in an artist's words)
#     guide/user-guide.html  the user guide as one page, made from docs/user-guide.md
#     guide/explorer.html    the fog explorer: the plug-in's integral in the browser, one file that opens
#                            from the folder with a double-click
#     guide/pictures/        the pictures the guide shows, and no others
#
# and dist/SHA256SUMS with the archive's own checksum. The texts have Windows line endings (Notepad opens
# them). What only makes the pictures (their scene files and list) stays out, and so does the preview
# renderer: artists preview in the host, on their own scenes. Two runs from the same commit give the same
# bytes: the entries are sorted, every one carries the commit's time and the same permissions, and the DLL
# itself is built without time stamps or build paths.
#
#   scripts/release.sh [--dll FILE] [--explorer FILE] [--out FOLDER]
#
# Without --dll it builds the win32 preset and takes build/win32/vx_mistbank.p; without --explorer it builds
# the wasm preset's page and takes build/wasm/tools/explorer/explorer.html. The archive goes to --out
# (dist/ by default).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

dll="" explorer="" out="$root/dist"
while [ $# -gt 0 ]; do
  case "$1" in
    --dll) dll=$(realpath "$2"); shift 2 ;;
    --explorer) explorer=$(realpath "$2"); shift 2 ;;
    --out) out=$(realpath -m "$2"); shift 2 ;;
    *) echo "release.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

version=$(sed -n 's/^project(vx_mistbank VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release.sh: no version in CMakeLists.txt's project()" >&2; exit 1; }

if [ -z "$dll" ]; then
  bash scripts/setup.sh
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target vx_mistbank >/dev/null
  dll="$root/build/win32/vx_mistbank.p"
fi
if [ -z "$explorer" ]; then
  # Built anew, or found up to date: a page older than its sources never ships. Tests that pack releases
  # at once build it one at a time.
  explorer="$root/build/wasm/tools/explorer/explorer.html"
  mkdir -p build
  (
    flock 9
    if [ ! -f build/wasm/build.ninja ]; then
      bash scripts/setup.sh
      cmake --preset wasm >/dev/null
    fi
    cmake --build --preset wasm --target explorer_page >/dev/null
  ) 9>build/.explorer-page.lock
fi
[ -f "$explorer" ] || { echo "release.sh: no explorer page at $explorer" >&2; exit 1; }

# The commit's time; outside a git checkout the earliest time a zip can hold.
stamp=$(git log -1 --format=%ct 2>/dev/null || echo 315532800)
name="vx_mistbank-$version-win32"
mkdir -p "$out"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

# Windows line endings for the texts a person opens.
crlf() { sed 's/\r$//; s/$/\r/'; }
sed "s/@VERSION@/$version/g" docs/release-readme.txt | crlf > "$staging/README.txt"
crlf < LICENSE > "$staging/LICENSE.txt"
# The artists' changelog (the developers' one, CHANGELOG.md, speaks of the code and tools the release does
# not hold). UTF-8, which a Notepad older than 2019 reads as such only after a BOM.
{ printf '\xef\xbb\xbf'; crlf < docs/release-changelog.txt; } > "$staging/CHANGELOG.txt"
cp "$dll" "$staging/vx_mistbank.p"
(cd "$staging" && sha256sum vx_mistbank.p > SHA256SUMS)
/usr/bin/python3 tools/guide_html.py "$staging/guide" "$version" \
  ../CHANGELOG.md=../CHANGELOG.txt ../LICENSE=../LICENSE.txt explorer.html=explorer.html
cp "$explorer" "$staging/guide/explorer.html"

/usr/bin/python3 - "$out/$name.zip" "$name" "$stamp" "$staging" <<'PYTHON'
import os, sys, time, zipfile

archive, prefix, stamp, staging = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
entries = sorted(os.path.relpath(os.path.join(folder, file), staging)
                 for folder, _, files in os.walk(staging) for file in files)
# A zip stores local date and time from 1980 on, to two seconds.
date_time = time.gmtime(max(stamp, 315532800))[:6]
partial = archive + ".partial"
with zipfile.ZipFile(partial, "w") as zip:
    for entry in entries:
        info = zipfile.ZipInfo(f"{prefix}/{entry}", date_time)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 3  # Unix, so that the permissions below are read as such
        info.external_attr = 0o644 << 16
        with open(os.path.join(staging, entry), "rb") as source:
            zip.writestr(info, source.read(), compresslevel=9)
os.replace(partial, archive)
PYTHON

(cd "$out" && sha256sum "$name.zip" > SHA256SUMS)
echo "$out/$name.zip"
