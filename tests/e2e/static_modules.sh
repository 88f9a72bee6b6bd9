#!/bin/bash
# The static Linux modules (zolsfx-linux-x86_64, zolsfx-linux-arm64): fully
# static, at most 200 KiB, and installers made with them run in an empty root
# (nothing but the installer and the folders it writes to: no /lib, /etc,
# /usr or /proc), keep the modes, and end with the right exit codes. arm64
# runs through qemu-aarch64 (registered with binfmt_misc by ./dev.sh setup).
source "$(dirname "$0")/lib/common.sh"
[ -x "$zolpack" ] || { echo "no zolpack in $ZOL_BIN"; exit 1; }
[ -n "${ZOL_REL_DIR:-}" ] || { echo "skipped: no release tree (ZOL_REL_DIR)"; exit 77; }
limit=$((200 * 1024))
chroot_cmd="$(command -v chroot || echo /usr/sbin/chroot)"

# The tree every installer carries: modes 0600, 0755 and 0644, a subfolder.
src="$work/src"
mkdir -p "$src/bin" "$src/doc"
printf 'secret\n' > "$src/key.txt"; chmod 600 "$src/key.txt"
printf '#!/bin/sh\necho run\n' > "$src/bin/run.sh"; chmod 755 "$src/bin/run.sh"
head -c 100000 /dev/zero | tr '\0' 'z' > "$src/doc/long.txt"; chmod 644 "$src/doc/long.txt"
printf 'Path=/dest\nSavePath\nOverwrite=1\n' > "$work/script.txt"

modes() { (cd "$1" && find . -mindepth 1 -printf '%P %m\n' | LC_ALL=C sort); }

# Can an arm64 program start inside a root that holds no emulator?
arm64_in_chroot() {
  local entry=/proc/sys/fs/binfmt_misc/qemu-aarch64
  [ -f "$entry" ] && grep -q '^enabled' "$entry" && grep -q '^flags:.*F' "$entry"
}

ran=0
for arch in x86_64 arm64; do
  module="$ZOL_REL_DIR/zolsfx-linux-$arch"
  echo "== $arch"
  if [ ! -f "$module" ]; then echo "not built: $module"; continue; fi
  ran=1
  size=$(stat -c %s "$module")
  # A shipped module stays within 200 KiB (the archive must start within the
  # first 524,279 bytes; the rest is room for the messages block and growth).
  echo "size: $size bytes ($(( size * 100 / limit ))% of the $limit-byte limit)"
  check "$arch: at most 200 KiB" test "$size" -le "$limit"
  check "$arch: file says statically linked" bash -c "file -b '$module' | grep -q 'statically linked'"
  check "$arch: ldd finds no libraries" bash -c "! ldd '$module' 2>&1 | grep -q '=>'"
  check "$arch: no program interpreter" bash -c "! LC_ALL=C readelf -lW '$module' | grep -q INTERP"

  root="$work/root-$arch"
  mkdir -p "$root/home"
  "$zolpack" create -q --sfx="$module" --method lz --script "$work/script.txt" -o "$root/installer" -C "$src" . \
    || { echo "FAILED: create with $module"; fail=1; continue; }
  if [ "$(id -u)" != 0 ]; then echo "skipped: the empty root needs root (chroot)"; continue; fi
  if [ "$arch" = arm64 ] && ! arm64_in_chroot; then
    echo "skipped: qemu-aarch64 is not registered with binfmt_misc (flag F): ./dev.sh setup"
    continue
  fi
  check "$arch: the root holds nothing but the installer and a home folder" test "$(ls -A "$root")" = "home
installer"
  # No HOME at all, then HOME with SavePath writing there.
  expect_code "$arch: silent install without HOME, passwd or locale" 0 env -i "$chroot_cmd" "$root" /installer /s
  check "$arch: files and modes" test "$(modes "$root/dest")" = "$(modes "$src")"
  check "$arch: contents" same_content "$root/dest" "$src"
  rm -rf "$root/dest"
  expect_code "$arch: silent install, SavePath under HOME" 0 env -i HOME=/home "$chroot_cmd" "$root" /installer /s
  check "$arch: saved destination" grep -q '/dest' "$root/home/.config/zolsfx/destinations"
  check "$arch: files again" same_content "$root/dest" "$src"
  # Answers from standard input: a terminal-less run with UTF-8 output.
  rm -rf "$root/dest"
  expect_code "$arch: interactive run answered from standard input" 0 \
    bash -c "printf '\n\n' | env -i LANG=C.UTF-8 TERM=xterm '$chroot_cmd' '$root' /installer"
  check "$arch: files after the interactive run" same_content "$root/dest" "$src"

  # On a terminal of 40 columns (its size read with no /proc, no terminfo):
  # the questions, then a progress bar of 10 cells.
  rm -rf "$root/dest"
  printf 'expect Destination folder\nsend \\n\nexpect Install to\nsend y\\n\nexpect Installation complete\n' > "$work/tty.steps"
  env -i TERM=xterm LANG=C.UTF-8 python3 "$(dirname "$0")/lib/pty_drive.py" 40 24 "$work" "$work/tty.steps" \
    "$work/tty-$arch.log" "$chroot_cmd" "$root" /installer > "$work/tty-$arch.result" 2>&1
  check "$arch: terminal run exit 0" grep -qx 'exit=0' "$work/tty-$arch.result"
  check "$arch: progress bar sized to the terminal" grep -qaE $'\r *[0-9]+% \\[[#.]{10}\\]' "$work/tty-$arch.log"
  check "$arch: files after the terminal run" same_content "$root/dest" "$src"

  # A damaged archive: one byte of the stored text changed.
  rm -rf "$root/dest"
  "$zolpack" create -q --sfx="$module" --method store --script "$work/script.txt" -o "$root/installer" -C "$src" . \
    || { echo "FAILED: create (store)"; fail=1; continue; }
  offset=$(grep -obUa 'zzzzzzzzzz' "$root/installer" | head -1 | cut -d: -f1)
  printf 'y' | dd of="$root/installer" bs=1 seek=$((offset + 5000)) conv=notrunc status=none
  expect_code "$arch: damaged data ends with code 3" 3 env -i "$chroot_cmd" "$root" /installer /s
  check "$arch: no damaged file left" test ! -e "$root/dest/doc/long.txt"
done
[ "$ran" = 1 ] || { echo "skipped: no static module built (./dev.sh setup installs musl and the cross compiler)"; exit 77; }
exit $fail
