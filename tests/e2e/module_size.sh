#!/bin/bash
# The archive must start within the first 524,279 bytes of an installer, so
# the modules stay well below that, stripped: the shipped 32-bit Windows
# module at most 200 KiB, the native build of the tests under 400 KiB (the
# static Linux modules are checked by static_modules.sh).
set -u
status=0
check() {
  local f="$1" limit="$2"
  if [ ! -f "$f" ]; then echo "missing: $f"; status=1; return; fi
  local size; size=$(stat -c %s "$f")
  echo "$f: $size bytes (limit $limit)"
  [ "$size" -le "$limit" ] || { echo "too large: $f"; status=1; }
}
[ -n "${ZOL_REL_DIR:-}" ] && check "$ZOL_REL_DIR/zolsfx" $((400 * 1024 - 1))
[ -n "${ZOL_WIN32_DIR:-}" ] && check "$ZOL_WIN32_DIR/zolsfx.exe" $((200 * 1024))
# The x86-64 Windows build is not shipped: its size is shown only.
if [ -n "${ZOL_WIN_DIR:-}" ] && [ -f "$ZOL_WIN_DIR/zolsfx.exe" ]; then
  echo "$ZOL_WIN_DIR/zolsfx.exe: $(stat -c %s "$ZOL_WIN_DIR/zolsfx.exe") bytes (not shipped)"
fi
if [ -z "${ZOL_REL_DIR:-}${ZOL_WIN32_DIR:-}" ]; then echo "skipped: no release builds given (./dev.sh build sets them)"; exit 77; fi
exit $status
