#!/bin/bash
# Renders the Windows module's dialogs under Wine into docs/screenshots/ (PNG):
# runs the dialog flows of tests/e2e/win_dialogs.sh and of the multilingual
# installers of tests/e2e/unicode_text.sh (start, licence, pane, password,
# replace, rename, HTML), which save a picture of each dialog they meet, and
# converts the pictures. Then the native module's terminal screens of a
# multilingual installer, in a UTF-8 and in a C locale, captured from tmux
# into docs/screenshots/terminal-*.txt.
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
ZOL_SRC="$root" ZOL_BIN="$native" ZOL_REL_DIR="$native" ZOL_WIN_DIR= ZOL_WIN32_DIR="$win" ZOL_SHOT_DIR="$shots" \
  bash "$root/tests/e2e/unicode_text.sh" || echo "screenshots: some multilingual flows failed (pictures kept)" >&2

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

# ---- terminal screens of a multilingual installer ---------------------------------
if command -v tmux >/dev/null && [ -x "$native/zolsfx" ]; then
  term="$shots/term"
  mkdir -p "$term/src/docs/中文" "$term/home"
  printf 'ru\n' > "$term/src/docs/Лицензия.txt"
  printf 'zh\n' > "$term/src/docs/中文/说明.txt"
  printf 'el\n' > "$term/src/docs/Οδηγός.txt"
  cat > "$term/ml.script" <<'EOF'
Title=Установка — Ελληνικά — 中文 — Café
Text
{
<h2>Добро пожаловать</h2>
<p>Ελληνικά: <b>Καλώς ήρθατε</b>. 中文：欢迎安装。 Français : « bienvenue ».</p>
<ul><li>Лицензия</li><li>说明</li></ul>
}
License=Лицензия
{
Лицензионное соглашение & terms

  1. You may copy it.
  2. If not, see <https://www.gnu.org/licenses/>.
}
Path=Программа
EOF
  "$native/zolpack" create -q --sfx="$native/zolsfx" --script "$term/ml.script" -o "$term/setup" -C "$term/src" .
  socket="zolshot$$"
  # screen LOCALE NAME: runs the installer in a 100x40 tmux pane, answers it
  # and saves the whole screen (with what scrolled off) at the end.
  term_screen() {
    local pane="$term/$2.pane"
    tmux -L "$socket" new-session -d -s shot -x 100 -y 40 \
      "cd '$term' && env -i PATH=/usr/bin:/bin HOME='$term/home' TERM=xterm LANG=$1 ./setup; sleep 600"
    waitfor() {
      for _ in $(seq 600); do
        tmux -L "$socket" capture-pane -p -t shot -S -200 > "$pane" 2>/dev/null
        grep -qF -- "$1" "$pane" && return 0
        sleep 0.1
      done
      echo "screenshots: terminal ($2): no '$1'" >&2
      return 1
    }
    waitfor '[y/N]' && tmux -L "$socket" send-keys -t shot y Enter
    waitfor 'Destination folder' && tmux -L "$socket" send-keys -t shot "$term/run-$2" Enter
    waitfor '[Y/n]' && tmux -L "$socket" send-keys -t shot Enter
    waitfor 'Installation complete.'
    { echo "\$ LANG=$1 ./setup"; sed -e 's/[[:space:]]*$//' "$pane" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; } \
      | sed "s|$term|/home/user|g" > "$out/$2.txt"
    echo "docs/screenshots/$2.txt"
    tmux -L "$socket" kill-session -t shot 2>/dev/null || true
  }
  term_screen C.UTF-8 terminal-multilingual
  term_screen C terminal-multilingual-c
  tmux -L "$socket" kill-server 2>/dev/null || true
fi
