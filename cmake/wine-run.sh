#!/bin/sh
# Runs a Windows program under Wine with a prefix of the build's own, quietly.
: "${WINEPREFIX:=${TMPDIR:-/tmp}/vx_mistbank-wine-$(id -u)}"
export WINEPREFIX WINEDEBUG=-all
exec wine "$@"
