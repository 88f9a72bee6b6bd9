#!/bin/bash
# The Windows module's dialogs, used as a person uses them: installers made by
# zolpack run under Wine on a virtual display while tests/win32/dialog_driver
# waits for their windows, reads controls, types, clicks and answers prompts,
# and saves a picture of each dialog. Each flow checks the installer's exit
# code and the files on disk.
# Env: ZOL_SRC, ZOL_BIN (zolpack), ZOL_WIN32_DIR / ZOL_WIN_DIR (zolsfx.exe,
# dialog_driver.exe: the 32-bit build we ship when this machine runs it, else
# the x86-64 one); ZOL_SHOT_DIR: where the pictures
# go (default: $ZOL_BIN/win-dialog-shots); ZOL_FLOWS: names of the flows to
# run (default: all).
set -u
if [ -z "${ZOL_DIALOGS_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  export ZOL_DIALOGS_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
source "$(dirname "$0")/lib/common.sh"
[ -x "$zolpack" ] || { echo "no zolpack in $ZOL_BIN"; exit 1; }
ZOL_WIN_DIR="$win_dir"  # the Windows build common.sh chose
echo "module: ${ZOL_WIN_DIR:-none}/zolsfx.exe"
have_wine_build && [ -f "$ZOL_WIN_DIR/dialog_driver.exe" ] || { echo "skipped: no Windows build with dialog_driver.exe (ZOL_WIN_DIR)"; exit 77; }
[ -x /usr/lib/wine/wine64 ] || { echo "skipped: no wine64"; exit 77; }

sfx="$ZOL_WIN_DIR/zolsfx.exe"
driver="$ZOL_WIN_DIR/dialog_driver.exe"
shots="${ZOL_SHOT_DIR:-$ZOL_BIN/win-dialog-shots}"
mkdir -p "$shots"
# Wine here has no browser engine: only the help flow creates the browser
# control (and falls back to the rendered text after its short wait); the
# others go straight to the rendered text.
dialogs_prefix "$ZOL_WIN_DIR"
/usr/lib/wine/wineserver64 -p 60 2>/dev/null &
trap 'chmod -R u+w "$work"; rm -rf "$work"; /usr/lib/wine/wineserver64 -k 2>/dev/null' EXIT

winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }

wanted() { [ -z "${ZOL_FLOWS:-}" ] || [[ " $ZOL_FLOWS " == *" $1 "* ]]; }

# flow NAME DIR INSTALLER [ARGS...] < steps: runs the installer in DIR under
# the driver; the driver's verdict is one check.
flow() {
  local name="$1" dir="$2"; shift 2
  local program; program="$(winpath "$1")"; shift
  mkdir -p "$dir"
  cat > "$work/$name.steps"
  (cd "$dir" && "$wine" "$driver" "$(winpath "$work/$name.steps")" "$(winpath "$shots")" "$program" "$@") \
    > "$work/$name.log" 2>&1
  local code=$?
  [ -n "${ZOL_FLOW_LOGS:-}" ] && cp "$work/$name.log" "$ZOL_FLOW_LOGS/"
  if [ $code = 0 ]; then
    echo "ok: flow $name ($(grep -c '^ok:' "$work/$name.log") steps)"
  else
    echo "FAILED: flow $name"; grep -v '^control' "$work/$name.log" | sed 's/^/    /'; fail=1
  fi
}

# make NAME SCRIPT-TEXT [zolpack options...] -- INPUTS relative to $work/src
make_installer() {
  local name="$1" script="$2"; shift 2
  local opts=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do opts+=("$1"); shift; done
  shift
  local args=()
  if [ -n "$script" ]; then printf '%s\r\n' "$script" > "$work/$name.script"; args+=(--script "$work/$name.script"); fi
  "$zolpack" create -q --sfx="$sfx" "${args[@]}" "${opts[@]}" -o "$work/$name.exe" -C "$work/src" "$@" >/dev/null \
    || { echo "FAILED: making $name"; fail=1; }
}

start="Varnel self-extracting archive"
mkdir -p "$work/src"
printf 'first file\n' > "$work/src/a.txt"
printf 'second file\n' > "$work/src/b.txt"
for i in 1 2 3 4 5 6; do printf 'new %s\n' $i > "$work/src/f$i.txt"; done

# ---- Install with the built-in help text --------------------------------------
if wanted help; then
  make_installer help "" -- a.txt b.txt
  WINEDLLOVERRIDES="mscoree,mshtml=" flow help "$work/help" "$work/help.exe" <<EOF
wait $start
contains 103 Press Install button to start extraction.
contains 103 If the destination folder does not exist
expect 101 $(winpath "$work/help")
expect 1 Install
expect 2 Cancel
enabled 101 1
enabled 102 1
visible 103 1
shot start-help
click 1
exit 0
EOF
  check "help: files extracted" cmp -s "$work/src/b.txt" "$work/help/b.txt"
fi

# ---- A script text, title and destination ----------------------------------------
if wanted text; then
  make_installer text "Title=Demo setup
Path=$(winpath "$work/text-dest")
Text
{
<b>Demo 1.0</b><br>This installs the demo.
}" -- a.txt
  flow text "$work/text" "$work/text.exe" <<EOF
wait Demo setup
contains 103 Demo 1.0
contains 103 This installs the demo.
expect 101 $(winpath "$work/text-dest")
shot start-script-text
click 1
exit 0
EOF
  check "text: extracted into the script's folder" cmp -s "$work/src/a.txt" "$work/text-dest/a.txt"
fi

# ---- The example installer: licence, script text, destination, Install -----------
if wanted example; then
  D="$(winpath "$work/example-dest")" awk '{ if ($0 == "Path=Zol Demo") print "Path=" ENVIRON["D"]; else print }' \
    "$ZOL_SRC/examples/demo-script.txt" > "$work/example.script"
  "$zolpack" create -q --sfx="$sfx" --method lz --script "$work/example.script" -o "$work/example.exe" \
    -C "$ZOL_SRC/examples/demo" . >/dev/null || { echo "FAILED: making example"; fail=1; }
  flow example "$work/example" "$work/example.exe" <<EOF
wait Licence agreement
contains 101 Zol Demo 1.0 licence
click 1
wait Zol Demo 1.0 setup
contains 103 This installs the demo files into the folder below.
expect 101 $(winpath "$work/example-dest")
shot start-example
click 1
exit 0
EOF
  check "example: installed" cmp -s "$ZOL_SRC/examples/demo/readme.txt" "$work/example-dest/readme.txt"
fi

# ---- Licence accepted and declined ---------------------------------------------------
if wanted license; then
  make_installer license "License=Licence agreement
{
Demo licence

You may copy the demo freely. Press Accept to go on.
}" -- a.txt
  flow license-accept "$work/lic-yes" "$work/license.exe" <<EOF
wait Licence agreement
contains 101 Demo licence
contains 101 You may copy the demo freely.
expect 1 Accept
expect 2 Decline
shot license
click 1
wait $start
click 1
exit 0
EOF
  check "licence accepted: installed" test -f "$work/lic-yes/a.txt"
  flow license-decline "$work/lic-no" "$work/license.exe" <<EOF
wait Licence agreement
click 2
exit 255
EOF
  check "licence declined: nothing installed" test ! -e "$work/lic-no/a.txt"
fi

# ---- Browse sets the destination ----------------------------------------------------
if wanted browse; then
  make_installer browse "" -- a.txt
  flow browse "$work/browse" "$work/browse.exe" <<EOF
wait $start
click 102
wait Browse
shot browse-folder
click 1
wait $start
dump
click 2
exit 255
EOF
  check "browse: the chosen folder is in the box" sh -c "grep '^control id=101 ' '$work/browse.log' | grep -vq 'text=\"$(winpath "$work/browse" | sed 's/\\/\\\\/g')\"'"
fi

# ---- Password: asked once for two files; Cancel ---------------------------------------
if wanted password; then
  printf 'pw-of-the-test\n' > "$work/pw"
  make_installer password "" --password-file "$work/pw" -- a.txt b.txt
  flow password "$work/pw-ok" "$work/password.exe" <<EOF
wait $start
click 1
wait Enter password
contains 102 a.txt
shot password
set 101 pw-of-the-test
click 1
exit 0
EOF
  check "password: both files extracted" sh -c "cmp -s '$work/src/a.txt' '$work/pw-ok/a.txt' && cmp -s '$work/src/b.txt' '$work/pw-ok/b.txt'"
  check "password: asked once" test "$(grep -c 'window "Enter password"' "$work/password.log")" = 1
  flow password-cancel "$work/pw-cancel" "$work/password.exe" <<EOF
wait $start
click 1
wait Enter password
click 2
wait Error
contains msg Errors encountered while performing the operation
click 1
sleep 300
wait $start
expect 1 Close
contains 103 Wrong password for a.txt
click 1
exit 1
EOF
  check "password cancelled: nothing extracted" test ! -e "$work/pw-cancel/b.txt"
fi

# ---- Replace: Yes, No, Rename (and Cancel back), Yes to All, No to All, Cancel ----------
old_files() {  # dir
  mkdir -p "$1"
  for i in 1 2 3 4 5 6; do printf 'old %s\n' $i > "$1/f$i.txt"; done
  touch -d '2020-01-02 03:04:00' "$1"/f*.txt
}
if wanted replace; then
  make_installer replace "" -- f1.txt f2.txt f3.txt f4.txt f5.txt f6.txt
  old_files "$work/rep1"
  flow replace "$work/rep1" "$work/replace.exe" <<EOF
wait $start
click 1
wait Confirm file replace
contains 101 f1.txt
contains 104 bytes
contains 105 bytes
contains 106 modified on
contains 107 modified on
shot replace
click 108
sleep 300
wait Confirm file replace
contains 101 f2.txt
click 109
sleep 300
wait Confirm file replace
contains 101 f3.txt
click 110
wait Rename
expect 101 f3.txt
expect 102 f3.txt
shot rename
set 102 f3-renamed.txt
click 1
sleep 300
wait Confirm file replace
contains 101 f4.txt
click 110
wait Rename
click 2
sleep 300
wait Confirm file replace
contains 101 f4.txt
click 111
exit 0
EOF
  check "replace: Yes replaced f1" grep -q 'new 1' "$work/rep1/f1.txt"
  check "replace: No kept f2" grep -q 'old 2' "$work/rep1/f2.txt"
  check "replace: Rename wrote f3-renamed.txt and kept f3" sh -c "grep -q 'new 3' '$work/rep1/f3-renamed.txt' && grep -q 'old 3' '$work/rep1/f3.txt'"
  check "replace: Yes to All replaced f4 to f6" sh -c "grep -q 'new 4' '$work/rep1/f4.txt' && grep -q 'new 6' '$work/rep1/f6.txt'"
  old_files "$work/rep2"
  rm "$work/rep2/f6.txt"  # one file is new, so the run creates something
  flow replace-never "$work/rep2" "$work/replace.exe" <<EOF
wait $start
click 1
wait Confirm file replace
click 112
exit 0
EOF
  check "replace: No to All kept every existing file" sh -c "cat '$work/rep2'/f*.txt | grep -c old | grep -qx 5"
  check "replace: No to All still created the new file" grep -q 'new 6' "$work/rep2/f6.txt"
  old_files "$work/rep3"
  rm "$work/rep3/f1.txt"  # created before the first question
  flow replace-cancel "$work/rep3" "$work/replace.exe" <<EOF
wait $start
click 1
wait Confirm file replace
contains 101 f2.txt
click 113
sleep 300
wait $start
expect 1 Close
click 1
exit 255
EOF
  check "replace: Cancel kept f2 and stopped" sh -c "grep -q 'old 2' '$work/rep3/f2.txt' && grep -q 'old 3' '$work/rep3/f3.txt'"
fi

# ---- Next volume: found after Browse; Cancel ------------------------------------------
if wanted volume; then
  head -c 300000 /dev/urandom > "$work/src/big.bin"
  mkdir -p "$work/vol"
  module_size=$(stat -c %s "$sfx")
  "$zolpack" create -q --method store --sfx="$sfx" --volume-size $(( module_size + 200000 )) -o "$work/vol/set.exe" -C "$work/src" big.bin >/dev/null
  ls "$work/vol" > "$work/vol.list"
  first="$(grep -E 'part0*1[.]|^set.exe$' "$work/vol.list" | head -1)"
  part2="$(grep -v -x -F "$first" "$work/vol.list" | head -1)"
  mkdir -p "$work/vol/elsewhere"
  mv "$work/vol/$part2" "$work/vol/elsewhere/"
  flow volume "$work/vol-out" "$work/vol/$first" <<EOF
wait $start
click 1
wait Next volume is required
contains 101 $part2
shot next-volume
click 102
waitis Next volume
shot next-volume-browse
set 1148 $(winpath "$work/vol/elsewhere/$part2")
click 1
sleep 500
wait Next volume is required
contains 101 elsewhere
click 1
exit 0
EOF
  check "volume: file complete" cmp -s "$work/src/big.bin" "$work/vol-out/big.bin"
  flow volume-cancel "$work/vol-cancel" "$work/vol/$first" <<EOF
wait $start
click 1
wait Next volume is required
click 2
wait Error
dump
click 1
sleep 300
wait $start
expect 1 Close
click 1
exit 3
EOF
  check "volume cancelled: no complete file" sh -c "! cmp -s '$work/src/big.bin' '$work/vol-cancel/big.bin'"
fi

# ---- Cancel during a long extraction ---------------------------------------------------
# The installers come from slow_archive: every block of their files passes
# through a filter program that spends most of the filter machine's operation
# budget, so their extraction lasts long on any machine (a run of the program
# costs the same number of operations everywhere), and a cancel is noticed at
# the next write.
if wanted cancel; then
  slow="$ZOL_BIN/slow_archive"
  # 1500 files, each one block that runs through the program 4 times before
  # the file is written.
  mkdir -p "$work/many"
  python3 -c '
import sys
for i in range(1, 1501):
    open("%s/m%d.txt" % (sys.argv[1], i), "w").write(("file %d\n" % i) * 100)' "$work/many"
  "$slow" --sfx="$sfx" --runs 4 -o "$work/many.exe" -C "$work" many || { echo "FAILED: making many.exe"; fail=1; }
  flow cancel-between-files "$work/cancel1" "$work/many.exe" <<EOF
wait $start
click 1
waittext 103 Extracting many
shot extracting
click 2
exit 255
EOF
  extracted=$(ls "$work/cancel1/many" 2>/dev/null | wc -l)
  check "cancel between files: extraction stopped early ($extracted of 1500 files)" test "$extracted" -lt 1500
  check "cancel between files: the files left are whole" \
    sh -c 'for f in "$1"/*; do [ -e "$f" ] || continue; cmp -s "$f" "$2/${f##*/}" || exit 1; done' - "$work/cancel1/many" "$work/many"
  check "cancel between files: no temporary file left" test -z "$(find "$work/cancel1" -name '__zol_*')"
  # One file of 4096 blocks, each run once: the file is written block by block.
  head -c 1048576 /dev/zero > "$work/huge.bin"
  "$slow" --sfx="$sfx" --block 256 -o "$work/huge.exe" -C "$work" huge.bin || { echo "FAILED: making huge.exe"; fail=1; }
  flow cancel-while-writing "$work/cancel2" "$work/huge.exe" <<EOF
wait $start
click 1
waittext 103 Extracting huge.bin
click 2
exit 255
EOF
  check "cancel while writing: the partial file is removed" test ! -e "$work/cancel2/huge.bin"
  check "cancel while writing: no temporary file left" test -z "$(ls -A "$work/cancel2")"
  rm -f "$work/huge.bin" "$work/huge.exe"
fi

# ---- Errors, then Close with the summary --------------------------------------------------
if wanted errors; then
  head -c 200000 /dev/urandom > "$work/src/data.bin"
  make_installer crc "" -- a.txt data.bin
  at=$(python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); r=open(sys.argv[2],"rb").read(); print(d.find(r[:64]))' "$work/crc.exe" "$work/src/data.bin")
  printf '\x5a' | dd of="$work/crc.exe" bs=1 seek=$(( at + 5000 )) conv=notrunc 2>/dev/null
  flow errors-crc "$work/err-crc" "$work/crc.exe" <<EOF
wait $start
click 1
wait Error
contains msg Some installation files are corrupt.
shot summary-crc
click 1
sleep 300
wait $start
expect 1 Close
contains 103 Extracting a.txt
contains 103 CRC failed in data.bin
progress 50
shot start-errors
click 1
exit 3
EOF
  # Fully silent with errors: the dialog shows itself with the summary and
  # waits for Close.
  flow errors-silent "$work/err-silent" "$work/crc.exe" /s <<EOF
wait Error
contains msg Some installation files are corrupt.
click 1
sleep 300
wait $start
expect 1 Close
contains 103 CRC failed in data.bin
click 1
exit 3
EOF
  # Overwrite=1 answers Yes for a.txt, but a folder holds that name.
  make_installer create "Overwrite=1" -- a.txt b.txt
  mkdir -p "$work/err-create/a.txt/inside"
  flow errors-create "$work/err-create" "$work/create.exe" <<EOF
wait $start
click 1
wait Error
contains msg Some files could not be created.
click 1
sleep 300
wait $start
contains 103 Cannot create
click 1
exit 9
EOF
  check "create error: the other file is there" test -f "$work/err-create/b.txt"
  # Another code with the general summary: the refused password (exit 1),
  # in the password flow above.
fi

# ---- Inaccessible destination -----------------------------------------------------------
if wanted inaccessible; then
  make_installer blocked "" -- a.txt
  mkdir -p "$work/blocked"
  printf 'x' > "$work/blocked/file"
  # The message names the folder and the reason, and the dialog stays with
  # the box editable: a file in the way, the file itself, then a good folder.
  flow inaccessible "$work/blocked" "$work/blocked.exe" <<EOF
wait $start
set 101 $(winpath "$work/blocked/file/sub")
click 1
wait Error
contains msg folder is not accessible
shot inaccessible
click 1
wait $start
enabled 101 1
enabled 1 1
set 101 $(winpath "$work/blocked/file")
click 1
wait Error
contains msg folder is not accessible
click 1
wait $start
set 101 $(winpath "$work/blocked/good")
click 1
exit 0
EOF
  check "inaccessible: installed into the corrected folder" test -f "$work/blocked/good/a.txt"
fi

# ---- Silent=2: visible, starts by itself ------------------------------------------------
if wanted silent2; then
  # An existing file holds the run at the replace question, with the start
  # dialog on screen and no click on Install.
  make_installer silent2 "Silent=2" -- a.txt b.txt
  mkdir -p "$work/silent2"; printf 'old\n' > "$work/silent2/b.txt"
  flow silent2 "$work/silent2" "$work/silent2.exe" <<EOF
wait Confirm file replace
wait $start
enabled 101 0
contains 103 Extracting a.txt
waitis Confirm file replace
click 108
exit 0
EOF
  check "silent 2: extracted without a click" cmp -s "$work/src/b.txt" "$work/silent2/b.txt"
fi

# ---- Temporary mode: box and Browse disabled -----------------------------------------------
if wanted tempmode; then
  make_installer temp "TempMode
Silent=0" -- a.txt
  flow tempmode "$work/temp" "$work/temp.exe" <<EOF
wait $start
enabled 101 0
enabled 102 0
contains 101 ZolSFX
shot start-tempmode
click 1
exit 0
EOF
fi

# ---- Translated: scale 150*100, texts; and right to left -------------------------------------
if wanted translated; then
  make_installer plain "" -- a.txt
  printf '$\tSTARTDLG\t\t150*100\n$\tSTARTDLG\tInstall\tInstallieren\n$\tSTARTDLG\tCancel\tAbbrechen\n$\tSTARTDLG\tVarnel self-extracting archive\tSelbstentpackendes Archiv\n$\tSTARTDLG\t&Destination folder\t&Zielordner\n$\tSTARTDLG\tInstallation progress\tFortschritt\n$\tSTARTDLG\tBro&wse...\t&Durchsuchen...\n' > "$work/de.txt"
  "$zolpack" create -q --sfx="$sfx" --messages "$work/de.txt" -o "$work/de.exe" -C "$work/src" a.txt >/dev/null
  flow untranslated "$work/plain" "$work/plain.exe" <<EOF
wait $start
dump
click 2
exit 255
EOF
  flow translated "$work/de" "$work/de.exe" <<EOF
wait Selbstentpackendes Archiv
expect 1 Installieren
expect 2 Abbrechen
expect 102 &Durchsuchen...
dump
shot start-translated
click 1
exit 0
EOF
  # Every control of the scaled dialog stands where the layout rule puts it,
  # computed from the untranslated dialog's measures.
  check "translated: controls scaled 150*100" python3 - "$work/untranslated.log" "$work/translated.log" <<'PY'
import re, sys
def read(path):
    dialog, controls = None, []
    for line in open(path, errors="replace"):
        m = re.match(r"dialog .* outer=(\d+),(\d+) client=(\d+),(\d+) dlgframe=(\d+)", line)
        if m: dialog = [int(v) for v in m.groups()]
        m = re.match(r"control id=(\d+) class=(\S+) .* window=(-?\d+),(-?\d+),(\d+),(\d+) placed=(-?\d+),(-?\d+),(\d+),(\d+)", line)
        if m: controls.append((int(m.group(1)), m.group(2)) + tuple(int(v) for v in m.groups()[2:]))
    return dialog, controls
(ow, oh, cw, ch, frame), base = read(sys.argv[1])
(tow, toh, tcw, tch, _), scaled = read(sys.argv[2])
fx, fy = ow + 1 - cw, oh + 1 - ch - frame
bad = []
# The frame measure fx, fy counts one pixel more than the frame.
if (tcw, tch) != (cw * 150 // 100 + 1, ch + 1): bad.append("client %dx%d, want %dx%d" % (tcw, tch, cw * 150 // 100 + 1, ch + 1))
if len(base) != len(scaled): bad.append("control counts differ")
for b, s in zip(base, scaled):
    ident, cls, wl, wt, w, h = b[:6]
    x, y = (wl - fx // 2) * 150 // 100, (wt - fy)
    width, height = (w + 1) * 150 // 100, h + 1
    got = s[6:10]
    if ident in (103, 105, 101):  # pane rebuilt, picture fitted, box height of its list
        want, got = (x, y, width), got[:3]
        if ident == 103: want = (x, y, w * 150 // 100 + 1)  # rebuilt one pixel wider from the scaled edit
        if ident == 105: want, got = (x, y), got[:2]
    else:
        want = (x, y, width, height)
    if tuple(got) != tuple(want): bad.append("control %d %s: %s, want %s" % (ident, cls, got, want))
print("\n".join(bad))
sys.exit(1 if bad else 0)
PY
  printf '$\tLTR\tLTR\tRTL\n' > "$work/rtl.txt"
  "$zolpack" create -q --sfx="$sfx" --messages "$work/rtl.txt" -o "$work/rtl.exe" -C "$work/src" a.txt >/dev/null
  flow rtl "$work/rtl" "$work/rtl.exe" <<EOF
wait $start
dump
shot start-rtl
click 2
exit 255
EOF
  check "rtl: the dialog is mirrored" grep -q 'rtl=1' "$work/rtl.log"
  check "rtl: Install stands left of Cancel's mirror place" python3 - "$work/rtl.log" <<'PY'
import re, sys
pos = {}
for line in open(sys.argv[1], errors="replace"):
    m = re.match(r"control id=(\d+) .* window=(-?\d+),", line)
    if m: pos[int(m.group(1))] = int(m.group(2))
# Mirrored on screen: Cancel, right-most in the template, stands left of Install.
sys.exit(0 if pos.get(2, 1 << 30) < pos.get(1, -1) else 1)
PY
fi

exit $fail
