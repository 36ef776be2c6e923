#!/bin/sh
# Runs a Windows program under Wine with a prefix of the build's own, quietly. The first run prepares the
# prefix once, under a lock, so that tests started in parallel do not race to create it. Without a program
# it prepares the prefix and starts Wine's server to stay up for 30 s after its last program: a run of
# many short programs then never starts one just as the server goes away.
: "${WINEPREFIX:=${TMPDIR:-/tmp}/vx_mistbank-wine-$(id -u)}"
export WINEPREFIX WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "wine-run.sh: preparing the Wine prefix $WINEPREFIX (first run only, takes a while)" >&2
      # No Mono or Gecko: the tests need neither, and their installers would ask.
      WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
if [ $# -eq 0 ]; then
  wineserver -p30 </dev/null >/dev/null 2>&1 || true  # one already up serves as well
  exit 0
fi
exec wine "$@"
