#!/bin/bash
# Compressed installers: LZ at several levels, PPM, automatic choice, solid
# and not, with and without filters, over text, x86 code, a picture, a sound
# and odd data. Each installer runs with /s natively and (the 32-bit Windows
# module) under Wine and must give back the identical tree. The filters must pay off
# on the picture and the sound.
# Env: ZOL_SRC, ZOL_BIN (zolpack), ZOL_REL_DIR (release zolsfx), ZOL_WIN32_DIR
# (or ZOL_WIN_DIR; see lib/common.sh).
set -u
source "$(dirname "$0")/lib/common.sh"
need_installer_tools

# ---- the source tree --------------------------------------------------------
src="$work/src"
mkdir -p "$src/text" "$src/code" "$src/media" "$src/odd"
for h in vector string algorithm bits/stl_tree.h bits/basic_string.h bits/stl_algo.h; do
  cp "/usr/include/c++/12/$h" "$src/text/$(basename "$h").txt"
done
cp "$module" "$src/code/module.elf"
[ -n "$win_dir" ] && cp "$win_dir/zolsfx.exe" "$src/code/module.exe"
python3 - "$src/media" <<'PY'
import struct, sys
out = sys.argv[1]
w, h = 320, 200
row = (w * 3 + 3) & ~3
pix = bytearray()
for y in range(h):
    line = bytearray()
    for x in range(w):
        line += bytes(((x + y) & 0xFF, (x * 3 // 4) & 0xFF, (y * 5 // 4 + x // 8) & 0xFF))
    pix += line + bytes(row - len(line))
open(out + '/picture.bmp', 'wb').write(struct.pack('<2sIHHI', b'BM', 54 + len(pix), 0, 0, 54) +
    struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pix), 2835, 2835, 0, 0) + pix)
rate, n = 22050, 22050 * 4
frames = bytearray()
p = 0
for i in range(n):
    p = (p + 300 * 65536 // rate + (i >> 12)) & 0xFFFF
    t = (p if p < 32768 else 65535 - p) - 16384
    frames += struct.pack('<hh', t, t // 2)
fmt = struct.pack('<4sIHHIIHH', b'fmt ', 16, 1, 2, rate, rate * 4, 4, 16)
data = struct.pack('<4sI', b'data', len(frames)) + frames
open(out + '/sound.wav', 'wb').write(struct.pack('<4sI4s', b'RIFF', 4 + len(fmt) + len(data), b'WAVE') + fmt + data)
PY
head -c 200000 /dev/zero > "$src/odd/zeros.bin"
head -c 150000 /dev/urandom > "$src/odd/random.bin"
: > "$src/odd/empty.txt"
printf 'x' > "$src/odd/one.txt"
yes 'a line that repeats itself' | head -c 5000000 > "$src/odd/runs.txt"   # larger than the window
find "$src" -exec touch -d '2024-05-06 07:08:10' {} +

# ---- one installer per setting ------------------------------------------------
configs=(
  "lz3:--method lz --no-solid"
  "lz1-solid:--method lz --level 1 --solid"
  "lz5-nofilters:--method lz --level 5 --no-filters --no-solid"
  "ppm8-solid:--method ppm --ppm-order 8 --solid"
  "ppm2-1mb:--method ppm --ppm-order 2 --ppm-memory 1 --no-solid"
  "auto:--method auto --no-solid"
  "default:"
  "auto-solid-encrypted:--method auto --solid --password-file $work/pw --crypt-version 36"
)
printf 'a password of more than thirty characters, for AES\n' > "$work/pw"
for c in "${configs[@]}"; do
  name="${c%%:*}"; opts="${c#*:}"
  # shellcheck disable=SC2086
  "$zolpack" create -q --sfx="$module" $opts -o "$work/$name" -C "$src" text code media odd
  check "$name: installer made" test -f "$work/$name"
  chmod +x "$work/$name"
  mkdir "$work/out-$name"
  (cd "$work/out-$name" && "$work/$name" /s < "$work/pw" >"$work/$name.log" 2>&1); code=$?
  check "$name: native run exits 0 (got $code)" test "$code" = 0
  check "$name: native tree identical" same_content "$src" "$work/out-$name"
  if have_wine_build; then
    # shellcheck disable=SC2086
    "$zolpack" create -q --sfx="$win_dir/zolsfx.exe" $opts -o "$work/$name.exe" -C "$src" text code media odd
    case "$opts" in *password*) continue ;; esac   # the Windows prompt is a dialog
    run_wine_in "$work/wine-$name" "$work/$name.exe" /s; code=$?
    check "$name: Wine run exits 0 (got $code)" test "$code" = 0
    check "$name: Wine tree identical" same_content "$src" "$work/wine-$name"
  fi
done

# ---- the filters pay off -----------------------------------------------------
"$zolpack" create -q --method lz -o "$work/media-f.zol" -C "$src" media
"$zolpack" create -q --method lz --no-filters -o "$work/media-n.zol" -C "$src" media
with=$(stat -c %s "$work/media-f.zol"); without=$(stat -c %s "$work/media-n.zol")
echo "media: $with bytes with filters, $without without"
check "filters make the picture and sound smaller" test $(( with * 10 )) -lt $(( without * 9 ))
"$zolpack" create -q --method lz -o "$work/code-f.zol" -C "$src" code
"$zolpack" create -q --method lz --no-filters -o "$work/code-n.zol" -C "$src" code
with=$(stat -c %s "$work/code-f.zol"); without=$(stat -c %s "$work/code-n.zol")
echo "code: $with bytes with filters, $without without"
check "filters make x86 code smaller" test "$with" -lt "$without"

# ---- explicit security descriptor and stream sub-blocks ------------------------
printf '\x01\x00\x04\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' > "$work/sd.bin"
printf 'stream bytes' > "$work/stream.bin"
"$zolpack" create -q --acl odd/one.txt="$work/sd.bin" --stream "odd/one.txt:extra=$work/stream.bin" \
  -o "$work/subs.zol" -C "$src" odd
"$zolpack" list "$work/subs.zol" > "$work/subs.txt" 2>&1
check "list shows the ACL and STM sub-blocks" sh -c "grep -q ' ACL' '$work/subs.txt' && grep -q ' STM' '$work/subs.txt'"
mkdir "$work/subs"
check "sub-blocks are read past natively" "$zolpack" extract "$work/subs.zol" -C "$work/subs"
check "tree with sub-blocks identical" same_content "$src/odd" "$work/subs/odd"
"$zolpack" create -q --acl missing.txt="$work/sd.bin" -o "$work/nosuch.zol" -C "$src" odd 2>/dev/null; code=$?
check "an --acl for no entry fails (got $code)" test "$code" -ne 0
check "and leaves no output" test ! -e "$work/nosuch.zol"

exit $fail
