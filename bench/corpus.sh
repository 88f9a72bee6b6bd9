#!/bin/bash
# Assembles the benchmark corpus in DIR (default build-rel/corpus), the same
# bytes on every machine of this kind after `./dev.sh setup`:
#   text/   C++ and Linux headers from /usr/include, and the module's own design text
#   exe/    32-bit Windows DLLs that Wine installs (about 60 MB, sorted order) and cc1plus
#   media/  a generated 24-bit BMP picture and a 16-bit stereo WAV sound
# Re-running is quick when the corpus is complete (a stamp file records it).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-$root/build-rel/corpus}"
# Absolute: the text part is copied from inside /usr/include.
case "$dir" in /*) ;; *) dir="$PWD/$dir" ;; esac
[ -f "$dir/.complete" ] && exit 0
rm -rf "$dir"
mkdir -p "$dir/text" "$dir/exe" "$dir/media"

# Text: headers of the C++ library and of the kernel interface.
(cd /usr/include && find c++/12 linux -type f | LC_ALL=C sort | cpio -pdm --quiet "$dir/text")
# The project's own design text, kept in the shared folder beside the checkout.
for design in "$root"/../shared/*.md; do
  [ -f "$design" ] && cp "$design" "$dir/text/design.md" && break
done

# x86 code: Wine's 32-bit DLLs in name order until about 60 MB, then cc1plus.
dlls=/usr/lib/i386-linux-gnu/wine/i386-windows
if [ ! -d "$dlls" ]; then
  echo "corpus: $dlls missing (apt-get install wine32:i386 after dpkg --add-architecture i386)" >&2
  exit 1
fi
total=0
for f in $(cd "$dlls" && ls | LC_ALL=C sort); do
  case "$f" in *.dll) ;; *) continue ;; esac
  size=$(stat -c %s "$dlls/$f")
  cp "$dlls/$f" "$dir/exe/$f"
  total=$((total + size))
  [ $total -ge 62914560 ] && break
done
cp "$(g++ -print-prog-name=cc1plus)" "$dir/exe/cc1plus"

# Media, generated with integer arithmetic only (identical everywhere).
python3 - "$dir/media" <<'PY'
import struct, sys
out = sys.argv[1]
# 24-bit BMP, 1600 x 1200: smooth gradients, rings and a little noise.
w, h = 1600, 1200
row = (w * 3 + 3) & ~3
seed = 12345
def rnd():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7fffffff
    return seed >> 16
pix = bytearray()
for y in range(h):
    line = bytearray()
    for x in range(w):
        dx, dy = x - 800, y - 600
        ring = ((dx * dx + dy * dy) >> 9) & 0xFF
        n = rnd() & 7
        line += bytes(((x * 255 // w + n) & 0xFF, (y * 255 // h + ring // 4) & 0xFF, (ring + n) & 0xFF))
    line += bytes(row - len(line))
    pix += line
hdr = struct.pack('<2sIHHI', b'BM', 54 + len(pix), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pix), 2835, 2835, 0, 0)
open(out + '/picture.bmp', 'wb').write(hdr + info + pix)
# 16-bit stereo WAV, 44.1 kHz, 60 s: two triangle tones with a slow sweep and noise.
rate, secs = 44100, 60
frames = bytearray()
pa = pb = 0
for i in range(rate * secs):
    pa = (pa + 440 * 65536 // rate + (i >> 14)) & 0xFFFF
    pb = (pb + 660 * 65536 // rate) & 0xFFFF
    ta = (pa if pa < 32768 else 65535 - pa) - 16384
    tb = (pb if pb < 32768 else 65535 - pb) - 16384
    na = (rnd() & 255) - 128
    frames += struct.pack('<hh', max(-32768, min(32767, ta + na)), max(-32768, min(32767, tb // 2 + ta // 4 + na)))
fmt = struct.pack('<4sIHHIIHH', b'fmt ', 16, 1, 2, rate, rate * 4, 4, 16)
data = struct.pack('<4sI', b'data', len(frames)) + frames
open(out + '/sound.wav', 'wb').write(struct.pack('<4sI4s', b'RIFF', 4 + len(fmt) + len(data), b'WAVE') + fmt + data)
PY

# Uniform times so that archives of the corpus are reproducible.
find "$dir" -exec touch -h -d '2026-01-01 00:00:00 UTC' {} +
touch "$dir/.complete"
du -sh "$dir"/* | sed 's|'"$dir"'/||'
