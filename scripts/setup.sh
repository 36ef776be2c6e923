#!/usr/bin/env bash
# Installs the Debian packages that the builds, tests and benchmarks need.
# Does nothing when everything is present; safe to run again.
set -euo pipefail

packages=(
  cmake ninja-build g++ g++-multilib          # native and linux32
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686   # win32 module and tests
  g++-mingw-w64-i686-win32                    # win32 module files (win32 thread model)
  googletest libbenchmark-dev                 # test and benchmark frameworks
  python3 python3-mpmath                      # high-precision reference
  binutils file                               # export and import checks
  libcli11-dev libtomlplusplus-dev libstb-dev # mistbank-render: command line, scene files, PNG
  python3-pefile python3-pil zip              # version resource, picture and release checks
  clang-14 libclang-rt-14-dev                 # fuzz targets: libFuzzer and the sanitizers' runtimes
)
i386_packages=(wine wine32:i386 libbenchmark-dev:i386)

missing=()
for p in "${packages[@]}" "${i386_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
