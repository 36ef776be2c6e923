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
  libcli11-dev libtomlplusplus-dev libstb-dev # mistbank-render: command line, scene files, PNG, labels
  fonts-dejavu-core                           # mistbank-render: the labels' font, compiled in
  python3-pefile python3-pil zip              # version resource, picture and release checks
  clang-14 libclang-rt-14-dev                 # fuzz targets: libFuzzer and the sanitizers' runtimes
  python3-matplotlib fonts-dejavu-core        # the guide's density plot
  python3-markdown                            # the release's HTML guide
  chromium python3-websocket                  # the HTML guide checked in a headless browser
  emscripten                                  # wasm: the integral, the renderer and the explorer in a browser
  firefox-esr                                 # the explorer checked in a second browser engine
  gcovr                                       # branch coverage of the module's layers
)
i386_packages=(wine wine32:i386 libbenchmark-dev:i386)

missing=()
for p in "${packages[@]}" "${i386_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# A fresh machine often runs its own package update at first boot. A package command that finds the
# package manager's lock held by another apt or dpkg is tried again every 5 s, for VX_APT_LOCK_WAIT
# seconds at most (default 600); then setup stops and says so. Any other failure stops it at once.
lock_wait=${VX_APT_LOCK_WAIT:-600}
with_package_lock() {
  local waited=0 output
  while ! output=$("$@" 2>&1); do
    if ! grep -qE 'Could not get lock|is another process using it|locked by another process' <<<"$output"; then
      printf '%s\n' "$output" >&2
      return 1
    fi
    if [ "$waited" -ge "$lock_wait" ]; then
      echo "setup: the package manager's lock is still held after ${lock_wait} s: another apt or dpkg is" \
           "running (see 'ps -C apt-get,apt,dpkg,unattended-upgr'); let it finish, then run scripts/setup.sh again" >&2
      return 1
    fi
    [ "$waited" -eq 0 ] && echo "setup: another apt or dpkg holds the package manager's lock; waiting up to ${lock_wait} s" >&2
    sleep 5
    waited=$((waited + 5))
  done
}

echo "setup: installing ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  with_package_lock "${sudo[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
with_package_lock "${sudo[@]}" apt-get update -qq
with_package_lock "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
