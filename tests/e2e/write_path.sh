#!/bin/bash
# The write path through the shipped programs: names with '?' and '*' packed
# by zolpack create, kept by the native module and repaired by the Windows
# module (exit code 9); an output name that is a FIFO (natively) or a DOS
# device (under Wine) ends the run with the write error (exit code 5) and
# nothing is written there; an installer run again with Overwrite=2 ends
# with a warning but no error line, so Setup runs; a file size limit
# (SIGXFSZ) and a closed output pipe (SIGPIPE) take the error paths and
# leave no temporary file.
# Env: ZOL_SRC, ZOL_BIN (zolpack), ZOL_REL_DIR (release zolsfx), ZOL_WIN32_DIR
# or ZOL_WIN_DIR (the Windows part is skipped without them).
set -u
source "$(dirname "$0")/lib/common.sh"
need_installer_tools

temporaries() { find "$1" -name '__zol_*' | wc -l; }

# A Windows installer run with /s and no display: the windowless loop, which
# ends after a failed run instead of keeping its dialog open.  dir, program
run_wine_silent() {
  mkdir -p "$1"
  (cd "$1" && env -u DISPLAY "$ZOL_SRC/tools/wine-run.sh" "$2" /s >/dev/null 2>&1)
}

# Runs a program with standard output and error on a pipe whose reading end
# is already closed; exits with the program's code (128 + signal when killed).
closed_pipe_run() {
  python3 - "$@" <<'EOF'
import os, subprocess, sys
r, w = os.pipe()
os.close(r)
p = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=w, stderr=w)
sys.exit(p.returncode if p.returncode >= 0 else 128 - p.returncode)
EOF
}

# ---- names with '?' and '*' ---------------------------------------------------------
names="$work/names"
mkdir -p "$names/sub"
printf 'question\n' > "$names/a?txt"
printf 'star\n' > "$names/b*c.txt"
printf 'plain\n' > "$names/sub/plain.txt"
expect_code "zolpack create packs names with ? and *" 0 \
  "$zolpack" create -q --sfx="$module" -o "$work/names-setup" -C "$names" .
expect_code "zolpack list" 0 "$zolpack" list "$work/names-setup"
check "the list names a?txt" grep -qF 'a?txt' "$work/out.txt"
mkdir "$work/n-native"
(cd "$work/n-native" && "$work/names-setup" /s >/dev/null 2>&1 </dev/null); code=$?
check "native module: exit 0 (got $code)" test "$code" = 0
check "native module keeps the names" same_content "$names" "$work/n-native"

if have_wine_build; then
  "$zolpack" create -q --sfx="$win_dir/zolsfx.exe" -o "$work/names-setup.exe" -C "$names" . ||
    { echo "FAILED: Windows installer"; fail=1; }
  run_wine_silent "$work/n-wine" "$work/names-setup.exe"; code=$?
  check "Windows module: the names it cannot create give exit 9 (got $code)" test "$code" = 9
  check "Windows module: a?txt made as a_txt" test "$(cat "$work/n-wine/a_txt" 2>/dev/null)" = question
  check "Windows module: b*c.txt made as b_c.txt" test "$(cat "$work/n-wine/b_c.txt" 2>/dev/null)" = star
  check "Windows module: the other files" test "$(cat "$work/n-wine/sub/plain.txt" 2>/dev/null)" = plain
  check "Windows module: no temporary file" test "$(temporaries "$work/n-wine")" = 0

  # A DOS device name: the write error before any data, the run ends.
  mkdir -p "$work/dev"
  printf 'to the device\n' > "$work/dev/NUL.t"
  printf 'after\n' > "$work/dev/after.txt"
  # Replacing agreed (the name of a device exists, and a silent run keeps what exists).
  printf 'Overwrite=1\n' > "$work/dev-overwrite.txt"
  "$zolpack" create -q --sfx="$win_dir/zolsfx.exe" --script "$work/dev-overwrite.txt" -o "$work/dev-setup.exe" \
    -C "$work/dev" NUL.t after.txt ||
    { echo "FAILED: Windows installer"; fail=1; }
  run_wine_silent "$work/d-wine" "$work/dev-setup.exe"; code=$?
  check "Windows module: NUL.t is the write error, exit 5 (got $code)" test "$code" = 5
  check "Windows module: the run ended there" test ! -e "$work/d-wine/after.txt"
  check "Windows module: no temporary file" test "$(temporaries "$work/d-wine")" = 0
else
  echo "skipped: Windows part (no Windows build or no xvfb-run)"
fi

# ---- a FIFO of the entry's name (natively) --------------------------------------------
mkdir -p "$work/fifo-src"
printf 'data\n' > "$work/fifo-src/pipe.txt"
printf 'after\n' > "$work/fifo-src/z-after.txt"
printf 'Overwrite=1\n' > "$work/overwrite.txt"
"$zolpack" create -q --sfx="$module" --script "$work/overwrite.txt" -o "$work/fifo-setup" -C "$work/fifo-src" . ||
  { echo "FAILED: create"; fail=1; }
mkdir "$work/f-native"
mkfifo "$work/f-native/pipe.txt"
(cd "$work/f-native" && "$work/fifo-setup" /s >"$work/fifo.out" 2>&1 </dev/null); code=$?
check "FIFO of the entry's name: exit 5 (got $code)" test "$code" = 5
check "FIFO: the write error is shown" grep -qF 'Write error in the file pipe.txt. Probably the disk is full' "$work/fifo.out"
check "FIFO: still a FIFO" test -p "$work/f-native/pipe.txt"
check "FIFO: the run ended there" test ! -e "$work/f-native/z-after.txt"
check "FIFO: no temporary file" test "$(temporaries "$work/f-native")" = 0

# ---- Overwrite=2 run twice: nothing new is a warning, and Setup runs ------------------
mkdir -p "$work/keep-src"
printf 'v1\n' > "$work/keep-src/data.txt"
printf '#!/bin/sh\necho ran >> "$ZOL_E2E_MARK"\n' > "$work/keep-src/setup.sh"
chmod +x "$work/keep-src/setup.sh"
printf 'Path=%%ZOL_E2E_DEST%%\nOverwrite=2\nSetup=setup.sh\n' > "$work/keep-script.txt"
"$zolpack" create -q --sfx="$module" --script "$work/keep-script.txt" -o "$work/keep-setup" -C "$work/keep-src" . ||
  { echo "FAILED: create"; fail=1; }
wait_lines() {  # file, count: waits up to 20 s for the Setup program's line
  local i; for i in $(seq 1 200); do [ "$(wc -l < "$1" 2>/dev/null || echo 0)" -ge "$2" ] && return 0; sleep 0.1; done; return 1
}
keep_run() {
  (cd "$work" && env ZOL_E2E_DEST="$work/keep-dest" ZOL_E2E_MARK="$work/mark.txt" HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home/.config" "$work/keep-setup" /s >"$work/keep.out" 2>&1 </dev/null)
}
keep_run; code=$?
check "first run: exit 0 (got $code)" test "$code" = 0
check "first run: Setup ran" wait_lines "$work/mark.txt" 1
keep_run; code=$?
check "second run (nothing new): exit 1 (got $code)" test "$code" = 1
check "second run: no error shown" test ! -s "$work/keep.out"
check "second run: Setup ran again" wait_lines "$work/mark.txt" 2

# ---- SIGXFSZ and SIGPIPE --------------------------------------------------------------
mkdir -p "$work/big-src"
head -c 400000 /dev/urandom > "$work/big-src/a-big.bin"
printf 'good\n' > "$work/big-src/b-good.txt"
"$zolpack" create -q --sfx="$module" --method store -o "$work/big-setup" -C "$work/big-src" . ||
  { echo "FAILED: create"; fail=1; }
mkdir "$work/x-limit"
(cd "$work/x-limit" && ulimit -f 100 && "$work/big-setup" /s >"$work/limit.out" 2>&1 </dev/null); code=$?
check "file size limit: the write error, exit 5 (got $code)" test "$code" = 5
check "file size limit: the write error is shown" grep -qF 'Write error in the file a-big.bin' "$work/limit.out"
check "file size limit: no partial file" test ! -e "$work/x-limit/a-big.bin"
check "file size limit: no temporary file" test "$(temporaries "$work/x-limit")" = 0
mkdir "$work/z-limit"
(cd "$work/z-limit" && ulimit -f 100 && "$zolpack" extract "$work/big-setup" </dev/null >"$work/zlimit.out" 2>&1); code=$?
check "zolpack extract with a file size limit: exit 5 (got $code)" test "$code" = 5
check "zolpack extract with a file size limit: no temporary file" test "$(temporaries "$work/z-limit")" = 0

# A damaged file: its CRC error line goes to a closed pipe while the file
# is still open under its temporary name.
cp "$work/big-setup" "$work/damaged-setup"
at=$(python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); r=open(sys.argv[2],"rb").read(); print(d.find(r[:64]))' \
  "$work/big-setup" "$work/big-src/a-big.bin")
check "the big file's data found in the installer" test "$at" -gt 0
printf '\x55' | dd of="$work/damaged-setup" bs=1 seek=$(( at + 1000 )) conv=notrunc 2>/dev/null
cmp -s "$work/big-setup" "$work/damaged-setup" &&
  printf '\xaa' | dd of="$work/damaged-setup" bs=1 seek=$(( at + 1000 )) conv=notrunc 2>/dev/null
mkdir "$work/p-closed"
(cd "$work/p-closed" && closed_pipe_run "$work/damaged-setup" /s); code=$?
check "closed output pipe: the CRC error's exit code 3 (got $code)" test "$code" = 3
check "closed output pipe: the damaged file is not left" test ! -e "$work/p-closed/a-big.bin"
check "closed output pipe: no temporary file" test "$(temporaries "$work/p-closed")" = 0
check "closed output pipe: the run went on" test "$(cat "$work/p-closed/b-good.txt" 2>/dev/null)" = good
exit $fail
