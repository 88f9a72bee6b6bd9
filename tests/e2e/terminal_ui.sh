#!/bin/bash
# The native installer in a terminal, driven through a pseudo-terminal
# (lib/pty_drive.py): the first screen, the licence accepted and declined, an
# edited destination, the password without echo, the replace answers, Ctrl-C
# and SIGTERM during a large extraction (exit 255, no partial file, the
# temporary folder gone), the progress line at 40 and 200 columns, NO_COLOR
# and TERM=dumb, and the same installers without a terminal (plain lines,
# answers from standard input, errors of a silent run on standard error).
# Env: ZOL_SRC, ZOL_BIN (zolpack), ZOL_REL_DIR (release zolsfx).
set -u
source "$(dirname "$0")/lib/common.sh"
need_installer_tools
command -v python3 >/dev/null || { echo "skipped: no python3"; exit 77; }
drive="$(dirname "$0")/lib/pty_drive.py"

mkdir -p "$work/home" "$work/tmp"
# Every run: a clean environment, this scratch folder as home and temp.
base_env=(env -i "PATH=$PATH" "HOME=$work/home" "TMPDIR=$work/tmp" "LANG=C.UTF-8"
          "ASAN_OPTIONS=${ASAN_OPTIONS:-}")

# Runs a program on a terminal: name, columns, cwd, steps file, extra
# VAR=value..., --, program and arguments. Transcript in $work/<name>.log,
# the driver's "exit=N" and "echo=N" lines in $work/<name>.result.
on_terminal() {
  local name="$1" cols="$2" dir="$3" steps="$4"; shift 4
  local vars=()
  while [ "$1" != "--" ]; do vars+=("$1"); shift; done
  shift
  mkdir -p "$dir"
  "${base_env[@]}" "TERM=xterm" "${vars[@]}" python3 "$drive" "$cols" 24 "$dir" "$steps" \
    "$work/$name.log" "$@" > "$work/$name.result" 2>&1
  [ "$(grep -c '^exit=\|^signal=' "$work/$name.result")" = 1 ] || cat "$work/$name.result"
}
result() { grep -o "^$2=[0-9]*" "$work/$1.result" | cut -d= -f2; }
seen() { grep -qaF -- "$2" "$work/$1.log"; }
seen_re() { grep -qaE -- "$2" "$work/$1.log"; }
steps() { cat > "$work/$1.steps"; echo "$work/$1.steps"; }

# ---- the installers -------------------------------------------------------------
src="$work/src"
mkdir -p "$src/docs"
printf 'Hello from the example.\n' > "$src/readme.txt"
printf 'notes\n' > "$src/docs/notes.txt"
cat > "$work/script.txt" <<'EOF'
Title=Example Tool 1.0 Setup
Path=.\example
Text
{
<p>This installs <b>Example Tool</b> and its documentation into the folder below.</p>
<p>Nothing else on the system changes.</p>
}
License=Example licence
{
Permission is granted to use this software for any purpose.
It comes without any warranty.
}
EOF
"$zolpack" create -q --sfx="$module" --script "$work/script.txt" -o "$work/setup" -C "$src" readme.txt docs
chmod +x "$work/setup"

# ---- first screen, licence accepted, destination edited ----------------------------
s=$(steps accept <<'EOF'
expect Do you accept the license\?.*\[y/N\] $
send y\n
expect Destination folder \[example\]: $
send edited/place\n
expect Install to /.*/accept/edited/place\? \[Y/n\] $
send \n
expect Installation complete\.
EOF
)
on_terminal accept 80 "$work/accept" "$s" -- "$work/setup"
check "accepted run exits 0" test "$(result accept exit)" = 0
check "title in bold, underlined" seen accept $'\e[1mExample Tool 1.0 Setup\e[0m\r\n======================'
check "script text with its bold words" seen accept $'This installs \e[1mExample Tool\e[0m and its documentation into the folder below.'
check "no tags on the screen" sh -c "! grep -qa '<p>\|<b>' '$work/accept.log'"
check "licence caption and text" seen accept $'Example licence\r\n---------------\r\nPermission is granted'
check "files in the edited destination" cmp -s "$src/readme.txt" "$work/accept/edited/place/readme.txt"
check "nothing in the default destination" test ! -e "$work/accept/example"
check "progress line drawn" seen_re accept $'\r *[0-9]+% \\[#+\\.*\\]'
check "the bar ends full" seen_re accept $'\r *100% \\[#+\\][^\r]*\r$'

# ---- licence declined: Enter takes the default No ------------------------------------
s=$(steps decline <<'EOF'
expect \[y/N\] $
send \n
expect Installation cancelled\.
EOF
)
on_terminal decline 80 "$work/decline" "$s" -- "$work/setup"
check "declined licence exits 255" test "$(result decline exit)" = 255
check "declined licence extracts nothing" test -z "$(ls -A "$work/decline")"
check "no destination question after a decline" sh -c "! grep -qa 'Destination folder' '$work/decline.log'"

# ---- password without echo -----------------------------------------------------
printf 'sesame-%s\n' "terminal" > "$work/pw"
"$zolpack" create -q --sfx="$module" --password-file "$work/pw" -o "$work/secret" -C "$src" readme.txt
chmod +x "$work/secret"
s=$(steps password <<'EOF'
expect Destination folder \[.*\]: $
send \n
expect \[Y/n\] $
send \n
expect Enter password: $
send sesame-terminal\n
expect Installation complete\.
EOF
)
on_terminal password 80 "$work/password" "$s" -- "$work/secret"
check "right password exits 0" test "$(result password exit)" = 0
check "password prompt names the file" seen password "Enter password for the encrypted file: readme.txt"
check "password not echoed" sh -c "! grep -qa 'sesame-terminal' '$work/password.log'"
check "echo on again after the password" test "$(result password echo)" = 1
check "encrypted file extracted" cmp -s "$src/readme.txt" "$work/password/readme.txt"
s=$(steps password-break <<'EOF'
expect Destination folder \[.*\]: $
send \n
expect \[Y/n\] $
send \n
expect Enter password: $
send sesa
intr
EOF
)
on_terminal password-break 80 "$work/password-break" "$s" -- "$work/secret"
check "Ctrl-C at the password exits 255" test "$(result password-break exit)" = 255
check "echo on again after Ctrl-C at the password" test "$(result password-break echo)" = 1
check "nothing extracted after Ctrl-C at the password" test ! -e "$work/password-break/readme.txt"

# ---- replace answers -------------------------------------------------------------
mkdir -p "$work/rsrc"
for f in a b c; do printf 'new %s\n' "$f" > "$work/rsrc/$f.txt"; done
"$zolpack" create -q --sfx="$module" -o "$work/replace" -C "$work/rsrc" a.txt b.txt c.txt
chmod +x "$work/replace"
old_files() { mkdir -p "$1"; for f in a b c; do printf 'old %s\n' "$f" > "$1/$f.txt"; done; }
replace_run() {  # name, answers (one per line; "=" starts a typed rename)
  local name="$1"; shift
  old_files "$work/$name"
  {
    echo 'expect Destination folder \[.*\]: $'
    echo 'send \n'
    echo 'expect \[Y/n\] $'
    echo 'send \n'
    for a in "$@"; do
      case "$a" in
        =*) echo 'expect to: $'; echo "send ${a#=}\\n" ;;
        *) echo 'expect \[C\]ancel: $'; echo "send $a\\n" ;;
      esac
    done
  } > "$work/$name.steps"
  on_terminal "$name" 80 "$work/$name" "$work/$name.steps" -- "$work/replace"
}
content() { cat "$work/$1/$2" 2>/dev/null; }
replace_run replace-each r =a-renamed.txt n y
check "replace: answers exit 0" test "$(result replace-each exit)" = 0
check "replace: renamed copy written, original kept" \
  test "$(content replace-each a-renamed.txt)" = "new a" -a "$(content replace-each a.txt)" = "old a"
check "replace: No keeps, Yes replaces" \
  test "$(content replace-each b.txt)" = "old b" -a "$(content replace-each c.txt)" = "new c"
check "replace: keys shown" seen replace-each "[Y]es  Yes to [A]ll  [R]ename  [N]o  No to A[l]l  [C]ancel: "
replace_run replace-all a
check "replace: Yes to All asks once and replaces all" \
  test "$(grep -ac 'already exists' "$work/replace-all.log")" = 1 -a "$(cat "$work/replace-all/"*.txt | tr -d '\n')" = "new anew bnew c"
replace_run replace-none l
check "replace: No to All asks once and keeps all" \
  test "$(grep -ac 'already exists' "$work/replace-none.log")" = 1 -a "$(cat "$work/replace-none/"*.txt | tr -d '\n')" = "old aold bold c"
replace_run replace-cancel c
check "replace: Cancel exits 255 and keeps the files" \
  test "$(result replace-cancel exit)" = 255 -a "$(cat "$work/replace-cancel/"*.txt | tr -d '\n')" = "old aold bold c"

# ---- breaks during a large extraction -----------------------------------------------
# A slow file between two small ones: slow_archive runs every block of them
# through a filter program that spends most of the filter machine's operation
# budget, so big.bin (4096 blocks) takes long to extract on any machine. The
# output is held (XOFF) as soon as the big file's line appears, so the program
# waits at its next progress write while the break arrives; then the output
# goes on and the break is noticed.
mkdir -p "$work/bsrc"
yes first | head -n 200 > "$work/bsrc/a-first.txt"
head -c 1048576 /dev/zero > "$work/bsrc/big.bin"
yes last | head -n 200 > "$work/bsrc/z-last.txt"
printf 'Silent=2\n' > "$work/s2.txt"
printf 'TempMode\n' > "$work/temp.txt"
"$ZOL_BIN/slow_archive" --sfx="$module" --block 256 --script "$work/s2.txt" -o "$work/big" -C "$work/bsrc" a-first.txt big.bin z-last.txt
"$ZOL_BIN/slow_archive" --sfx="$module" --block 256 --script "$work/temp.txt" -o "$work/bigtemp" -C "$work/bsrc" a-first.txt big.bin z-last.txt
rm -f "$work/bsrc/big.bin"
chmod +x "$work/big" "$work/bigtemp"
for how in intr term; do
  s=$(steps "break-$how" <<EOF
expect Extracting big\.bin
stop
$how
go
expect Installation cancelled\.
EOF
)
  on_terminal "break-$how" 80 "$work/break-$how" "$s" -- "$work/big"
  check "$how during extraction exits 255" test "$(result "break-$how" exit)" = 255
  check "$how: no partial big file" test ! -e "$work/break-$how/big.bin"
  check "$how: later file not extracted" test ! -e "$work/break-$how/z-last.txt"
  check "$how: no temporary file left" test -z "$(find "$work/break-$how" -name '__zol_*')"
  check "$how: earlier file complete" cmp -s "$work/bsrc/a-first.txt" "$work/break-$how/a-first.txt"
done
rm -rf "$work/tmp"/*
s=$(steps break-temp <<'EOF'
expect Extracting big\.bin
stop
intr
go
expect Installation cancelled\.
EOF
)
on_terminal break-temp 80 "$work/break-temp" "$s" -- "$work/bigtemp"
check "Ctrl-C in temporary mode exits 255" test "$(result break-temp exit)" = 255
check "temporary folder removed after Ctrl-C" test -z "$(ls -A "$work/tmp")"
rm -f "$work/big" "$work/bigtemp"

# ---- widths, colours, dumb terminals -----------------------------------------------
mkdir -p "$work/wsrc/a folder with a rather long name/and another one below it"
long="a folder with a rather long name/and another one below it/the file with the longest name of all.txt"
head -c 3000000 /dev/urandom > "$work/wsrc/$long"
printf 'x\n' > "$work/wsrc/short.txt"
"$zolpack" create -q --sfx="$module" --script "$work/s2.txt" -o "$work/wide" -C "$work/wsrc" short.txt "a folder with a rather long name"
chmod +x "$work/wide"
printf 'expect Installation complete\\.\n' > "$work/done.steps"
# Every state of the bottom line fits the width; at 200 columns the whole
# name is there. (States follow a carriage return; "\e[K" ends each.)
fits() {  # name, columns
  python3 - "$work/$1.log" "$2" <<'EOF'
import re, sys
data = open(sys.argv[1], "rb").read().decode("utf-8")
width = int(sys.argv[2])
states = [s for s in re.findall(r"\r([^\r\n]*?)\x1b\[K", data) if s]
sys.exit(0 if states and all(len(s) <= width - 1 for s in states) else 1)
EOF
}
for cols in 40 200; do
  on_terminal "width-$cols" "$cols" "$work/width-$cols" "$work/done.steps" -- "$work/wide"
  check "width $cols: exit 0" test "$(result "width-$cols" exit)" = 0
  check "width $cols: every progress state fits" fits "width-$cols" "$cols"
done
check "width 40: the name cut at its front" seen_re width-40 $'\r *[0-9]+% \\[[#.]{10}\\]  \\.\\.\\.[^\r]*all\\.txt\e'
check "width 200: whole name, bytes and bar" seen_re width-200 "\\[[#.]{30}\\]  [0-9.]+ [KM]B / [0-9.]+ [KM]B  .*${long//\//[/\\\\]}"

# A damaged file: its error line is bold dark red, but not with NO_COLOR or on
# a dumb terminal (there no progress line either).
cp "$work/wide" "$work/damaged"
at=$(python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); r=open(sys.argv[2],"rb").read(); print(d.find(r[:64]))' "$work/wide" "$work/wsrc/$long")
printf '\xff' | dd of="$work/damaged" bs=1 seek=$(( at + 5000 )) conv=notrunc 2>/dev/null
cmp -s "$work/wide" "$work/damaged" && printf '\x00' | dd of="$work/damaged" bs=1 seek=$(( at + 5000 )) conv=notrunc 2>/dev/null
printf 'expect Some installation files are corrupt\n' > "$work/corrupt.steps"
on_terminal colour 80 "$work/colour" "$work/corrupt.steps" -- "$work/damaged"
on_terminal nocolour 80 "$work/nocolour" "$work/corrupt.steps" NO_COLOR=1 -- "$work/damaged"
on_terminal dumb 80 "$work/dumb" "$work/corrupt.steps" TERM=dumb -- "$work/damaged"
for name in colour nocolour dumb; do
  check "$name: damaged file exits 3" test "$(result $name exit)" = 3
done
check "colour: error line bold dark red" seen colour $'\e[1;31mError: CRC failed in '
check "colour: summary under a red caption" seen colour $'\e[1;31mError:\e[0m\r\nSome installation files are corrupt.'
check "NO_COLOR: plain error line" seen nocolour "Error: CRC failed in "
check "NO_COLOR: no colour codes" sh -c "! grep -qa $'\e\\[1;31m' '$work/nocolour.log'"
check "NO_COLOR: progress line still there" seen_re nocolour $'\r *[0-9]+% \\['
check "dumb: no escape sequences at all" sh -c "! grep -qa $'\e' '$work/dumb.log'"
check "dumb: plain file lines" seen dumb $'Extracting short.txt\r\n'

# ---- translations: the message block changes the terminal's texts too ---------------
printf '%s\t%s\t%s\t%s\n' \
  '$' STARTDLG '&Destination folder' '&Zielordner' \
  '$' TERMINAL 'Install to %s?' 'Nach %s installieren?' \
  '$' REPLACEFILEDLG '&Yes' '&Ja' \
  s '' 'Extracting %s' 'Entpacke %s' \
  '$' TERMINAL 'Installation complete.' 'Fertig.' > "$work/messages.txt"
"$zolpack" create -q --sfx="$module" --messages "$work/messages.txt" -o "$work/setup-de" -C "$src" readme.txt
chmod +x "$work/setup-de"
s=$(steps german <<'EOF'
expect Zielordner \[.*\]: $
send \n
expect Nach /.*/german installieren\? \[Y/n\] $
send j\n
expect Fertig\.
EOF
)
on_terminal german 80 "$work/german" "$s" -- "$work/setup-de"
check "translated run exits 0" test "$(result german exit)" = 0
check "translated progress line" seen german "Entpacke readme.txt"
check "translated key answers the question" test -f "$work/german/readme.txt"

# ---- an unusable destination, then a good one; "n" asks for another folder -----------------
mkdir -p "$work/dflow"
printf 'x' > "$work/dflow/afile"
s=$(steps dflow <<'EOF'
expect \[y/N\] $
send y\n
expect Destination folder \[example\]: $
send afile/x\n
expect Install to /.*/dflow/afile/x\? \[Y/n\] $
send \n
expect Not a directory
expect Destination folder \[afile/x\]: $
send first\n
expect Install to /.*/dflow/first\? \[Y/n\] $
send n\n
expect Destination folder \[first\]: $
send second\n
expect Install to /.*/dflow/second\? \[Y/n\] $
send \n
expect Installation complete\.
EOF
)
on_terminal dflow 80 "$work/dflow" "$s" -- "$work/setup"
check "corrected destination exits 0 (got $(result dflow exit))" test "$(result dflow exit)" = 0
check "the message names the folder and the reason" seen dflow "folder is not accessible"
check "files in the corrected folder" test -f "$work/dflow/second/readme.txt"
check "nothing in the refused folder" test ! -e "$work/dflow/first"

# ---- without a terminal ----------------------------------------------------------------
mkdir -p "$work/pipe"
(cd "$work/pipe" && printf 'y\npiped\n\n' | "${base_env[@]}" "$work/setup" > "$work/pipe.out" 2>&1); code=$?
check "piped answers install (exit $code)" test "$code" = 0 -a -f "$work/pipe/piped/readme.txt"
check "piped run shows plain lines" grep -q '^Extracting readme.txt$' "$work/pipe.out"
check "piped run has no escapes or carriage returns" sh -c "! grep -qa $'[\e\r]' '$work/pipe.out'"
mkdir -p "$work/pipe-bad"
printf 'x' > "$work/pipe-bad/afile"
(cd "$work/pipe-bad" && printf 'y\nafile/x\n\n' | "${base_env[@]}" "$work/setup" > "$work/pipe-bad.out" 2>&1); code=$?
check "piped answers that run out at a bad folder end with 1 (got $code)" test "$code" = 1
check "piped bad folder: the reason is shown" grep -q 'Not a directory' "$work/pipe-bad.out"
mkdir -p "$work/pipe-eof"
(cd "$work/pipe-eof" && "${base_env[@]}" "$work/setup" < /dev/null > "$work/pipe-eof.out" 2>&1); code=$?
check "end of input declines the licence (exit $code)" test "$code" = 255 -a -z "$(ls -A "$work/pipe-eof")"
mkdir -p "$work/silent-fail"
(cd "$work/silent-fail" && "${base_env[@]}" "$work/damaged" /s > "$work/silent.out" 2> "$work/silent.err"); code=$?
check "silent damaged run exits 3 (got $code)" test "$code" = 3
check "silent run: nothing on standard output" test ! -s "$work/silent.out"
check "silent run: the error line on standard error" grep -q '^Error: CRC failed in ' "$work/silent.err"
check "silent run: the summary on standard error" grep -q '^Error: Some installation files are corrupt.' "$work/silent.err"
check "no \"Error:\" line without its text" sh -c "! grep -q '^Error: *\$' '$work/silent.err'"
check "silent run: no file lines" sh -c "! grep -q '^Extracting' '$work/silent.err'"

exit $fail
