#!/bin/bash
# Installers made by `zolpack create --sfx` from a folder extract, run with /s,
# to an identical tree (contents, names, modification times, read-only
# attribute) natively and under Wine; failures give their exit codes; the
# zolpack read commands agree.
# Env: ZOL_SRC, ZOL_BIN (zolpack), ZOL_REL_DIR (release zolsfx), ZOL_WIN32_DIR
# (the 32-bit zolsfx.exe; or ZOL_WIN_DIR, see lib/common.sh; Windows part
# skipped without either).
set -u
source "$(dirname "$0")/lib/common.sh"
need_installer_tools

# ---- the source tree --------------------------------------------------------
src="$work/src"
mkdir -p "$src/docs/deep/er" "$src/empty dir" "$src/Ünïcödé ✓"
printf 'hello\n' > "$src/readme.txt"
: > "$src/empty.txt"
head -c 300000 /dev/urandom > "$src/docs/deep/er/random.bin"
printf 'with spaces\n' > "$src/docs/a file with spaces.txt"
printf 'unicode\n' > "$src/Ünïcödé ✓/naïve – ünïcode.txt"
printf 'locked\n' > "$src/docs/readonly.txt"
touch -d '2019-03-04 05:06:08' "$src/readme.txt" "$src/docs/readonly.txt" "$src/empty dir"
touch -d '2001-12-31 23:59:58' "$src/docs/deep/er/random.bin"
chmod a-w "$src/docs/readonly.txt"

# Compares two trees: names, types, contents, mtimes (to 2 s) and writability.

# ---- native installer ----------------------------------------------------------
"$zolpack" create -q --sfx="$module" -o "$work/setup" -C "$src" readme.txt empty.txt docs "empty dir" "Ünïcödé ✓"
check "installer made" test -x "$work/setup" -o -f "$work/setup"
chmod +x "$work/setup"
mkdir "$work/native"
(cd "$work/native" && "$work/setup" /s >"$work/native.out" 2>&1); code=$?
check "native silent run exits 0 (got $code)" test "$code" = 0
check "native silent run prints nothing" test ! -s "$work/native.out"
check "native tree identical" same_tree "$src" "$work/native"
check "module does not hold the marker" sh -c "! LC_ALL=C grep -qaP 'Zol!\\x1a\\x07\\x00' '$module'"

# zolpack read commands over the same installer.
expect_code "zolpack test" 0 "$zolpack" test "$work/setup"
expect_code "zolpack list" 0 "$zolpack" list "$work/setup"
check "list names the unicode file" grep -q "naïve – ünïcode.txt" "$work/out.txt"
mkdir "$work/via-zolpack"
expect_code "zolpack extract -C" 0 "$zolpack" extract "$work/setup" -C "$work/via-zolpack"
check "zolpack extract tree identical" same_tree "$src" "$work/via-zolpack"

# ---- encrypted installer: password from stdin ----------------------------------
printf 'a long password for the installer test, 40+ chars\n' > "$work/pw"
"$zolpack" create -q --sfx="$module" --password-file "$work/pw" --encrypt-headers --crypt-version 36 \
  -o "$work/secret" -C "$src" readme.txt docs >/dev/null 2>&1
chmod +x "$work/secret"
mkdir "$work/enc"
(cd "$work/enc" && "$work/secret" /s < "$work/pw" >/dev/null 2>&1); code=$?
check "encrypted installer with the right password exits 0 (got $code)" test "$code" = 0
check "encrypted installer content" cmp -s "$src/docs/deep/er/random.bin" "$work/enc/docs/deep/er/random.bin"
mkdir "$work/enc-wrong"
(cd "$work/enc-wrong" && printf 'wrong\n' | "$work/secret" /s >/dev/null 2>&1); code=$?
check "wrong header password exits 3 (got $code)" test "$code" = 3
check "wrong header password extracts nothing" test -z "$(ls -A "$work/enc-wrong")"
mkdir "$work/enc-cancel"
(cd "$work/enc-cancel" && "$work/secret" /s </dev/null >/dev/null 2>&1); code=$?
check "cancelled password prompt exits 255 (got $code)" test "$code" = 255

# ---- failures ---------------------------------------------------------------------
# Offset of the random file's data inside an installer.
data_offset() {
  python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); r=open(sys.argv[2],"rb").read(); print(d.find(r[:64]))' "$1" "$src/docs/deep/er/random.bin"
}
cp "$work/setup" "$work/damaged"
at=$(data_offset "$work/setup")
check "random data found in the installer" test "$at" -gt 0
printf '\xff' | dd of="$work/damaged" bs=1 seek=$(( at + 5000 )) conv=notrunc 2>/dev/null
cmp -s "$work/setup" "$work/damaged" && printf '\x00' | dd of="$work/damaged" bs=1 seek=$(( at + 5000 )) conv=notrunc 2>/dev/null
mkdir "$work/crc"
(cd "$work/crc" && "$work/damaged" /s >/dev/null 2>&1); code=$?
check "damaged data exits 3 (got $code)" test "$code" = 3
head -c $(( at + 1000 )) "$work/setup" > "$work/truncated"; chmod +x "$work/truncated"
mkdir "$work/trunc"
(cd "$work/trunc" && "$work/truncated" /s >/dev/null 2>&1); code=$?
check "truncated installer exits 3 (got $code)" test "$code" = 3
mkdir "$work/noarc"
(cd "$work/noarc" && "$module" /s >/dev/null 2>&1); code=$?
check "module without archive is reported at once as damaged: exit 3 (got $code)" test "$code" = 3

# ---- Windows installer under Wine -------------------------------------------------------
if have_wine_build; then
  "$zolpack" create -q --sfx="$win_dir/zolsfx.exe" -o "$work/setup.exe" -C "$src" \
    readme.txt empty.txt docs "empty dir" "Ünïcödé ✓" >/dev/null 2>&1
  run_wine_in "$work/wine" "$work/setup.exe" /s; code=$?
  check "Wine silent run exits 0 (got $code)" test "$code" = 0
  check "Wine tree identical" same_tree "$src" "$work/wine"
  # Without a display no dialog can be made: /s installs all the same, a run
  # that would have asked the user fails instead of ending as a success.
  mkdir -p "$work/wine-nodisplay" "$work/wine-nodisplay-ask"
  (cd "$work/wine-nodisplay" && env -u DISPLAY "$ZOL_SRC/tools/wine-run.sh" "$work/setup.exe" /s >/dev/null 2>&1); code=$?
  check "Wine /s without a display exits 0 (got $code)" test "$code" = 0
  check "Wine /s without a display installs the tree" same_tree "$src" "$work/wine-nodisplay"
  (cd "$work/wine-nodisplay-ask" && env -u DISPLAY "$ZOL_SRC/tools/wine-run.sh" "$work/setup.exe" >/dev/null 2>&1); code=$?
  check "Wine run without /s and without a display exits 2 (got $code)" test "$code" = 2
  check "  and extracts nothing" test -z "$(ls -A "$work/wine-nodisplay-ask")"
  # A damaged installer run with /s shows the dialog with its summary and
  # waits for Close: that flow is clicked through in win_dialogs.sh.
else
  echo "skip: no Windows build (ZOL_WIN32_DIR, ZOL_WIN_DIR) or no xvfb-run"
fi
exit $fail
