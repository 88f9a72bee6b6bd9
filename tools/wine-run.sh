#!/bin/bash
# Runs a Windows program under Wine with the project's own prefix, quietly.
#
#   tools/wine-run.sh PROGRAM ARGS...   run it (exit code is the program's)
#   tools/wine-run.sh --can-run EXE     exit 0 when this machine runs EXE
#   tools/wine-run.sh --init [EXE]      make the prefix now (for EXE's kind)
#
# Every program starts through wine64: it runs x86-64 programs itself and
# hands 32-bit ones to Wine's 32-bit loader (wine32:i386). Where the kernel
# runs no 32-bit code, that loader runs through qemu-user registered with
# binfmt_misc (./dev.sh setup): the 32-bit module works, only slower. Starting
# an x86-64 program through the 32-bit loader works too but pays for a start
# under qemu, hence wine64 for everything.
#
# The prefix: $WINEPREFIX when set, else build-win/wineprefix for 32-bit
# programs and build-win64/wineprefix for the rest. It is made on first use
# (about a minute), once, under a lock; `--init` makes it ahead of a test run.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEARCH
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64
loader32=/usr/lib/wine/wine

# True when the file is a PE image for i386.
is_32bit() {
  [ -f "$1" ] || return 1
  local pe; pe=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$pe" ] && [ "$(od -An -tx1 -j "$((pe + 4))" -N2 "$1" | tr -d ' ')" = "4c01" ]
}

# True when Wine's 32-bit side is installed and its loader runs here.
runs_32bit() {
  [ -x "$loader32" ] && [ -d /usr/lib/i386-linux-gnu/wine/i386-windows ] && "$loader32" --version >/dev/null 2>&1
}

can_run() {
  [ -x "$wine" ] || { echo "wine-run: $wine not found (./dev.sh setup)" >&2; return 127; }
  if is_32bit "${1:-}" && ! runs_32bit; then
    echo "wine-run: ${1:-} is a 32-bit program and Wine's 32-bit side does not run here (./dev.sh setup installs wine32 and qemu-user)" >&2
    return 126
  fi
  return 0
}

# Makes the prefix (or brings it up to date) unless it is ready. A 32-bit
# program needs the prefix's 32-bit system folder, made only when wine32 was
# there. Parallel runs wait on the lock instead of making it twice.
init_prefix() {  # 32|64
  local ready="$WINEPREFIX/.zol-ready"
  [ "$1" = 32 ] && ready="$WINEPREFIX/.zol-ready32"
  [ -f "$ready" ] && return 0
  mkdir -p "$WINEPREFIX" || return 1
  (
    flock 9
    if [ ! -f "$ready" ]; then
      "$wine" wineboot -u </dev/null >/dev/null 2>&1
      "$server" -w
      [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run: could not make the prefix $WINEPREFIX" >&2; exit 1; }
      touch "$WINEPREFIX/.zol-ready"
      [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ] && touch "$WINEPREFIX/.zol-ready32"
      [ -f "$ready" ] || { echo "wine-run: $WINEPREFIX has no 32-bit system folder (made before wine32 was installed?)" >&2; exit 1; }
    fi
  ) 9>"$WINEPREFIX/.zol-lock"
}

mode=run
case "${1:-}" in
  --can-run) can_run "${2:-}"; exit ;;
  --init) mode=init; shift ;;
esac
bits=64
is_32bit "${1:-}" && bits=32
if [ -z "${WINEPREFIX:-}" ]; then
  if [ "$bits" = 32 ]; then WINEPREFIX="$here/build-win/wineprefix"; else WINEPREFIX="$here/build-win64/wineprefix"; fi
fi
export WINEPREFIX
can_run "${1:-}" || exit
init_prefix "$bits" || exit 1
[ "$mode" = init ] && exit 0
exec "$wine" "$@"
