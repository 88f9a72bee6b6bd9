#!/bin/bash
# Runs a Windows program under Wine with the project's own prefix, quietly.
#
# This machine's kernel cannot execute 32-bit code at all, so Wine here is the
# 64-bit Wine and runs x86-64 Windows programs only: the Windows tests run from
# the x86-64 cross build (build-win64/), built from the same sources as the
# 32-bit module in build-win/. A 32-bit program is refused with a clear message.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$here/build-win64/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEARCH
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64
[ -x "$wine" ] || { echo "wine-run: $wine not found (apt-get install wine64)" >&2; exit 127; }
if [ -f "$1" ] && [ "$(od -An -tx1 -j "$(( $(od -An -tu4 -j60 -N4 "$1") + 4 ))" -N2 "$1" | tr -d ' ')" = "4c01" ]; then
  echo "wine-run: $1 is a 32-bit program; this machine runs only 64-bit Windows programs (use build-win64)" >&2
  exit 126
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1
  "$server" -w
fi
exec "$wine" "$@"
