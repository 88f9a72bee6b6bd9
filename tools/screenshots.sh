#!/bin/bash
# Renders the Windows module's dialogs under Wine into docs/screenshots/ (PNG):
# runs the dialog flows of tests/e2e/win_dialogs.sh, which save a picture of
# each dialog they meet, and converts the pictures.
# Usage: tools/screenshots.sh [WINDOWS-BUILD-DIR [NATIVE-BUILD-DIR]]
#   (defaults: build-win, the 32-bit module, and build-rel; zolpack comes
#   from the native build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
win="$(cd "${1:-$root/build-win}" && pwd)"
native="$(cd "${2:-$root/build-rel}" && pwd)"
out="$root/docs/screenshots"
shots="$(mktemp -d)"
trap 'rm -rf "$shots"' EXIT
[ -f "$win/zolsfx.exe" ] && [ -f "$win/dialog_driver.exe" ] || { echo "screenshots: build $win first (zolsfx.exe, dialog_driver.exe)" >&2; exit 1; }
[ -x "$native/zolpack" ] || { echo "screenshots: no zolpack in $native" >&2; exit 1; }

ZOL_SRC="$root" ZOL_BIN="$native" ZOL_WIN_DIR="$win" ZOL_WIN32_DIR= ZOL_SHOT_DIR="$shots" \
  bash "$root/tests/e2e/win_dialogs.sh" || echo "screenshots: some dialog flows failed (pictures kept)" >&2

mkdir -p "$out"
python3 - "$shots" "$out" <<'PY'
import os, struct, sys, zlib

def read_bmp(path):
    d = open(path, "rb").read()
    offset = struct.unpack_from("<I", d, 10)[0]
    _, w, h, _, bpp = struct.unpack_from("<IiiHH", d, 14)
    if bpp != 24:
        raise ValueError("24-bit pictures only")
    stride = ((w * 3 + 3) // 4) * 4
    rows = []
    for y in range(abs(h)):
        row = d[offset + y * stride: offset + y * stride + w * 3]
        rgb = bytearray(row)
        rgb[0::3], rgb[2::3] = row[2::3], row[0::3]  # BGR to RGB
        rows.append(bytes(rgb))
    if h > 0:
        rows.reverse()
    return w, abs(h), rows

def write_png(path, w, h, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)

source, target = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(source)):
    if name.endswith(".bmp"):
        w, h, rows = read_bmp(os.path.join(source, name))
        write_png(os.path.join(target, name[:-4] + ".png"), w, h, rows)
        print("docs/screenshots/" + name[:-4] + ".png", "%dx%d" % (w, h))
PY
