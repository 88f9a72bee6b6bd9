#!/bin/bash
# A destination that holds traps, and runs that end early. Links planted in
# the destination (a folder link, a dangling link, a link to a file, a
# read-only entry through a link, a hard link) never let `zolpack extract`
# or the module (/s) write, create or change anything outside it. A run
# killed (SIGKILL) while a file's data moves never leaves a file under the
# entry's name and keeps the old file; SIGTERM, SIGINT and SIGQUIT end the run with
# 255 and remove the partly written file as well. Runs are stopped at a
# known point: the archive's last volume is missing, so extraction waits at
# the next-volume question with the first part of the file written.
# Env: ZOL_SRC, ZOL_BIN (zolpack), ZOL_REL_DIR (release zolsfx; the module
# part is skipped without it).
set -u
source "$(dirname "$0")/lib/common.sh"
[ -x "$zolpack" ] || { echo "no zolpack in $ZOL_BIN"; exit 1; }
cd "$work"

# ---- links planted in the destination ------------------------------------------------
mkdir -p in/a out
printf 'through the folder link\n' > in/a/file.txt
for n in b c d h; do printf 'entry %s\n' "$n" > "in/$n"; done
chmod a-w in/d
"$zolpack" create -q -o links.zol -C in a/file.txt b c d h >/dev/null 2>&1
check "archive with five files made" test -f links.zol
printf 'Overwrite=1\n' > script.txt
have_module=0
if [ -n "${ZOL_REL_DIR:-}" ] && [ -x "$module" ]; then
  "$zolpack" create -q --sfx="$module" --script script.txt -o links-setup -C in a/file.txt b c d h >/dev/null 2>&1 &&
    chmod +x links-setup && have_module=1
fi

plant() {  # destination folder: the traps, and the outside they point at
  local d="$1" o="$1.outside"
  rm -rf "$d" "$o"
  mkdir -p "$d" "$o/dir"
  printf 'secret\n' > "$o/secret.txt"
  printf 'mode\n' > "$o/mode.txt"
  printf 'shared\n' > "$o/shared.txt"
  chmod 644 "$o/secret.txt" "$o/mode.txt"
  touch -d '2020-01-02 03:04:05' "$o/dir"
  ln -s "$o/dir" "$d/a"
  ln -s "$o/new.txt" "$d/b"
  ln -s "$o/secret.txt" "$d/c"
  ln -s "$o/mode.txt" "$d/d"
  ln "$o/shared.txt" "$d/h"
}

outside_untouched() {  # destination folder
  local o="$1.outside"
  [ -z "$(ls -A "$o/dir")" ] || { echo "written into the linked folder: $(ls -A "$o/dir")"; return 1; }
  [ ! -e "$o/new.txt" ] || { echo "the dangling link's target was created"; return 1; }
  [ "$(cat "$o/secret.txt")" = secret ] || { echo "the linked file was overwritten"; return 1; }
  [ "$(cat "$o/mode.txt")" = mode ] || { echo "the read-only entry's link target was overwritten"; return 1; }
  [ "$(stat -c %a "$o/secret.txt" "$o/mode.txt" | tr '\n' ' ')" = "644 644 " ] || { echo "a mode changed outside"; return 1; }
  [ "$(cat "$o/shared.txt")" = shared ] || { echo "the hard link's other name changed"; return 1; }
  [ "$(stat -c %Y "$o/dir")" = "$(date -d '2020-01-02 03:04:05' +%s)" ] || { echo "the linked folder's time changed"; return 1; }
}

replaced() {  # destination folder: the named links and the hard link became the entries
  local d="$1" n
  for n in b c d h; do
    [ -f "$d/$n" ] && [ ! -L "$d/$n" ] || { echo "$n is not a plain file"; return 1; }
    [ "$(cat "$d/$n")" = "entry $n" ] || { echo "$n has other contents"; return 1; }
  done
  [ "$(stat -c %A "$d/d" | cut -c3)" = - ] || { echo "d is not read-only"; return 1; }
}

plant "$work/z-all"
expect_code "zolpack extract, replacing all: the file below the folder link is refused" 9 \
  sh -c "printf 'A\n' | '$zolpack' extract '$work/links.zol' -C '$work/z-all'"
check "the refusal names the file" grep -q "Cannot create a.file.txt" out.txt
check "zolpack extract, replacing all: nothing outside changed" outside_untouched "$work/z-all"
check "zolpack extract, replacing all: the links were replaced themselves" replaced "$work/z-all"
check "zolpack extract: the folder link is still a link" test -L "$work/z-all/a"

plant "$work/z-never"
expect_code "zolpack extract, replacing none" 9 sh -c "printf 'V\n' | '$zolpack' extract '$work/links.zol' -C '$work/z-never'"
check "zolpack extract, replacing none: nothing outside changed" outside_untouched "$work/z-never"
check "zolpack extract, replacing none: the links stay" sh -c "test -L '$work/z-never/b' && test -L '$work/z-never/c'"

if [ "$have_module" = 1 ]; then
  plant "$work/m"
  (cd "$work/m" && "$work/links-setup" /s >"$work/module.out" 2>&1 </dev/null); code=$?
  check "module /s: the file below the folder link is refused (exit $code)" test "$code" = 9
  check "module /s: nothing outside changed" outside_untouched "$work/m"
  check "module /s: the links were replaced themselves" replaced "$work/m"
else
  echo "skipped: module part (no release module in ZOL_REL_DIR)"
fi

# ---- runs that end while a file's data moves -------------------------------------------
mkdir big
head -c $((6 * 1024 * 1024)) /dev/urandom > big/big.bin
"$zolpack" create -q --volume-size 2m --volume-naming new -o "$work/vol.zol" -C big big.bin >/dev/null 2>&1
last=$(ls "$work"/vol.part*.zol 2>/dev/null | sort -V | tail -1)
check "the archive has three or more volumes" test "$(ls "$work"/vol.part*.zol 2>/dev/null | wc -l)" -ge 3
rm -f "$last"

# Starts zolpack extract into $1 with the answer $2 for the replace
# question; returns when it waits at the next-volume question.
start_extract() {
  rm -rf "$1"; mkdir -p "$1"
  [ -n "${3:-}" ] && printf '%s' "$3" > "$1/big.bin"
  rm -f "$work/fifo" "$work/err.txt"; mkfifo "$work/fifo"
  # With job control the background run does not ignore SIGINT.
  set -m
  "$zolpack" extract "$work/vol.part1.zol" -C "$1" <"$work/fifo" 2>"$work/err.txt" &
  pid=$!
  set +m
  exec 3>"$work/fifo"
  printf '%b' "$2" >&3
  local i
  for i in $(seq 600); do
    grep -q "Next volume is required" "$work/err.txt" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "zolpack extract did not reach the volume question:"; cat "$work/err.txt"
  return 1
}

finish() {  # signal; sets code
  kill "-$1" "$pid"
  wait "$pid"; code=$?
  exec 3>&-
}

temporaries() { find "$1" -name '__zol_*' | wc -l; }

# SIGKILL with an old file of the entry's name, and without one.
if start_extract "$work/k1" 'Y\n' "old contents"; then
  check "while waiting, the old file is untouched" test "$(cat "$work/k1/big.bin")" = "old contents"
  check "while waiting, the data goes to a temporary file" test "$(temporaries "$work/k1")" = 1
  finish KILL
  check "killed: the old file is kept" test "$(cat "$work/k1/big.bin")" = "old contents"
  check "killed: only big.bin and the temporary file remain" test "$(ls -A "$work/k1" | grep -vc '^__zol_')" = 1
else
  finish KILL; fail=1
fi
if start_extract "$work/k2" ''; then
  finish KILL
  check "killed: no file under the entry's name" test ! -e "$work/k2/big.bin"
else
  finish KILL; fail=1
fi

# SIGTERM, SIGINT and SIGQUIT: the cancel path, exit 255, nothing left behind.
for sig in TERM INT QUIT; do
  if start_extract "$work/s-$sig" 'Y\n' "old contents"; then
    finish "$sig"
    check "SIG$sig: exit 255 (got $code)" test "$code" = 255
    check "SIG$sig: the old file is kept" test "$(cat "$work/s-$sig/big.bin")" = "old contents"
    check "SIG$sig: no temporary file is left" test "$(temporaries "$work/s-$sig")" = 0
  else
    finish KILL; fail=1
  fi
done
exit $fail
