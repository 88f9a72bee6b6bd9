#!/bin/bash
# Texts that read right, end to end: installers made by zolpack create
# --script from UTF-8, UTF-8 with a byte-order mark, UTF-16 (both byte
# orders) and ANSI script files with Russian, Greek, Chinese and Arabic text
# and file names; a licence with angle-bracketed addresses, '&', numbered and
# blank lines; an HTML text with every element of the subset. Checked in
# `zolpack list`, on a terminal (pseudo-terminal, native module) and in the
# Windows module's dialogs under Wine (tests/win32/dialog_driver reads the
# window texts back through the wide-character interfaces).
# Env: ZOL_SRC, ZOL_BIN (zolpack), ZOL_REL_DIR (release zolsfx), ZOL_WIN32_DIR
# / ZOL_WIN_DIR (zolsfx.exe and dialog_driver.exe); ZOL_SHOT_DIR: where the
# dialog pictures go (default: $ZOL_BIN/unicode-shots).
set -u
if [ -z "${ZOL_DIALOGS_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  export ZOL_DIALOGS_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
source "$(dirname "$0")/lib/common.sh"
need_installer_tools
command -v python3 >/dev/null || { echo "skipped: no python3"; exit 77; }
command -v iconv >/dev/null || { echo "skipped: no iconv"; exit 77; }
drive="$(dirname "$0")/lib/pty_drive.py"

# ---- the texts ------------------------------------------------------------------
title='Установка — Ελληνικά — 中文 — عربي'
text_ru='Добро пожаловать'
text_el='Καλώς ήρθατε'
text_zh='欢迎安装'
text_ar='مرحبا بكم'
src="$work/src"
mkdir -p "$src/docs/Ελληνικά"
printf 'ru\n' > "$src/docs/Лицензия.txt"
printf 'el\n' > "$src/docs/Ελληνικά/Οδηγός.txt"
printf 'zh\n' > "$src/docs/中文说明.txt"
printf 'ar\n' > "$src/docs/اقرأني.txt"
# The GPL's closing lines and a numbered list, as written (LF line ends).
licence='Лицензионное соглашение & terms

  1. You may copy it.
  2. If not, see <https://www.gnu.org/licenses/>.


Contact: <mail@example.org> & 中文 & عربي'
cat > "$work/ml.utf8" <<EOF
Title=$title
Text
{
<h2>$text_ru</h2>
<p>$text_el. <b>$text_zh</b>. $text_ar.</p>
}
License=Лицензия
{
$licence
}
Path=ml
Overwrite=1
EOF
# The same script with a byte-order mark, as UTF-16 of both byte orders, and
# a Western-only one in Windows-1252 (ANSI, no mark).
printf '\xef\xbb\xbf' | cat - "$work/ml.utf8" > "$work/ml.utf8bom"
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$work/ml.utf8"; } > "$work/ml.utf16le"
{ printf '\xfe\xff'; iconv -f UTF-8 -t UTF-16BE "$work/ml.utf8"; } > "$work/ml.utf16be"
printf 'Title=Caf\xe9 cr\xe8me\r\nText=Gr\xfc\xdfe & <Stra\xdfe>\r\nPath=ansi\r\n' > "$work/ansi.txt"

# ---- zolpack create: encodings ---------------------------------------------------
for kind in utf8 utf8bom utf16le utf16be; do
  expect_code "zolpack create --script ($kind)" 0 "$zolpack" create -q --sfx="$module" \
    --script "$work/ml.$kind" -o "$work/ml-$kind" -C "$src" .
  "$zolpack" list "$work/ml-$kind" > "$work/list-$kind.txt" 2>&1
  check "zolpack list shows the title's characters ($kind)" grep -qF "Title=$title" "$work/list-$kind.txt"
  check "no byte-order mark in the stored script ($kind)" sh -c "! grep -qa \$'\\xef\\xbb\\xbf' '$work/list-$kind.txt'"
done
check "the four encodings store the same script" sh -c \
  "cmp -s '$work/list-utf8.txt' '$work/list-utf8bom.txt' && cmp -s '$work/list-utf8.txt' '$work/list-utf16le.txt' && cmp -s '$work/list-utf8.txt' '$work/list-utf16be.txt'"
check "zolpack list shows file names as their characters" sh -c \
  "grep -qF 'Лицензия.txt' '$work/list-utf8.txt' && grep -qF 'Οδηγός.txt' '$work/list-utf8.txt' && grep -qF '中文说明.txt' '$work/list-utf8.txt' && grep -qF 'اقرأني.txt' '$work/list-utf8.txt'"
expect_code "an ANSI script is taken with a warning" 0 "$zolpack" create --sfx="$module" \
  --script "$work/ansi.txt" -o "$work/ansi" -C "$src" docs/Лицензия.txt
check "the warning names the encoding" grep -q "taken as ANSI" "$work/out.txt"
"$zolpack" list "$work/ansi" > "$work/list-ansi.txt" 2>&1
check "ANSI text shown converted" grep -qF 'Title=Café crème' "$work/list-ansi.txt"
expect_code "--script-encoding ansi: no warning" 0 "$zolpack" create --sfx="$module" --script-encoding ansi \
  --script "$work/ansi.txt" -o "$work/ansi2" -C "$src" docs/Лицензия.txt
check "no warning when the encoding is given" sh -c "! grep -q 'taken as ANSI' '$work/out.txt'"
iconv -f UTF-8 -t UTF-16LE "$work/ml.utf8" > "$work/ml.nomark"
expect_code "UTF-16 without a mark is refused" 1 "$zolpack" create -q --sfx="$module" \
  --script "$work/ml.nomark" -o "$work/refused" -C "$src" .
check "the refusal says what to do" grep -q "script-encoding utf-16" "$work/out.txt"
expect_code "... and taken with --script-encoding utf-16" 0 "$zolpack" create -q --sfx="$module" \
  --script-encoding utf-16 --script "$work/ml.nomark" -o "$work/ml-nomark" -C "$src" .
expect_code "an unknown encoding is a usage error" 2 "$zolpack" create -q --sfx="$module" \
  --script-encoding latin9 --script "$work/ml.utf8" -o "$work/refused" -C "$src" .

# ---- the native module on a terminal ---------------------------------------------
# PYTHONCOERCECLOCALE=0: the driver must not turn LANG=C into LC_CTYPE=C.UTF-8
# for the program it starts.
base_env=(env -i "PATH=$PATH" "HOME=$work/home" "TMPDIR=$work/tmp" "ASAN_OPTIONS=${ASAN_OPTIONS:-}" "TERM=xterm"
  PYTHONCOERCECLOCALE=0)
mkdir -p "$work/home" "$work/tmp"
term_run() {  # name, locale, installer: accepts the licence, installs into $work/name/ml
  mkdir -p "$work/$1"
  cat > "$work/$1.steps" <<EOF
expect \\[y/N\\] \$
send y\\n
expect Destination folder .*: \$
send $work/$1/ml\\n
expect \\[Y/n\\] \$
send \\n
expect Installation complete\\.
EOF
  "${base_env[@]}" "LANG=$2" NO_COLOR=1 python3 "$drive" 100 40 "$work/$1" "$work/$1.steps" "$work/$1.log" "$3" \
    > "$work/$1.result" 2>&1
  grep -q '^exit=0' "$work/$1.result" || { cat "$work/$1.result"; return 1; }
}
check "terminal run (UTF-8 locale) exits 0" term_run term C.UTF-8 "$work/ml-utf16le"
tr -d '\r' < "$work/term.log" > "$work/term.txt"
check "terminal: title, heading and text in their characters" sh -c \
  "grep -qF '$title' '$work/term.txt' && grep -qF '$text_ru' '$work/term.txt' && grep -qF '$text_el' '$work/term.txt' && grep -qF '$text_zh' '$work/term.txt' && grep -qF '$text_ar' '$work/term.txt'"
check "terminal: the heading has its rule" grep -qF -- '----------------' "$work/term.txt"
printf '%s\n' "$licence" > "$work/licence.want"
check "terminal: the licence as written (addresses, &, numbers, blank lines)" \
  python3 -c 'import sys; want=open(sys.argv[1]).read(); got=open(sys.argv[2]).read(); sys.exit(0 if want in got else 1)' \
  "$work/licence.want" "$work/term.txt"
check "terminal: names with / between folders" sh -c \
  "grep -qF 'docs/Ελληνικά/Οδηγός.txt' '$work/term.txt' && grep -qF 'docs/中文说明.txt' '$work/term.txt'"
check "terminal: no escapes for printable characters" sh -c "test -s '$work/term.txt' && ! grep -qF '\\u' '$work/term.txt'"
check "terminal: files written under their names" cmp -s "$src/docs/中文说明.txt" "$work/term/ml/docs/中文说明.txt"

# Terminals that cannot show UTF-8: LANG=C gets ASCII only ('?' for what it
# lacks, ASCII look-alikes for dashes and quotes); a Latin-1 locale gets the
# Western letters as its own bytes. The files keep their names either way.
check "terminal run (LANG=C) exits 0" term_run term-c C "$work/ml-utf16le"
tr -d '\r' < "$work/term-c.log" > "$work/term-c.txt"
check "LANG=C: no byte beyond ASCII on the screen" sh -c "test -s '$work/term-c.txt' && ! LC_ALL=C grep -q '[^[:print:][:space:][:cntrl:]]' '$work/term-c.txt' && ! LC_ALL=C grep -qP '[\x80-\xff]' '$work/term-c.txt'"
check "LANG=C: the title with '?' for each column of a character and '-' for the dashes" \
  grep -qF '????????? - ???????? - ???? - ????' "$work/term-c.txt"
check "LANG=C: the licence's ASCII lines as written" sh -c \
  "grep -qF '  1. You may copy it.' '$work/term-c.txt' && grep -qF '  2. If not, see <https://www.gnu.org/licenses/>.' '$work/term-c.txt'"
check "LANG=C: files written under their names" cmp -s "$src/docs/Лицензия.txt" "$work/term-c/ml/docs/Лицензия.txt"
cat > "$work/latin.script" <<'EOF'
Title=Café crème — Grüße
License=Lizenz
{
Größe: 1 € « ok »
}
Path=latin
EOF
"$zolpack" create -q --sfx="$module" --script "$work/latin.script" -o "$work/latin" -C "$src" docs/Лицензия.txt
check "terminal run (ISO-8859-1 locale) exits 0" term_run term-latin de_DE.ISO-8859-1 "$work/latin"
tr -d '\r' < "$work/term-latin.log" > "$work/term-latin.txt"
check "Latin-1: the Western letters as Latin-1 bytes" sh -c \
  "grep -qF \"\$(printf 'Caf\\351 cr\\350me - Gr\\374\\337e')\" '$work/term-latin.txt' && grep -qF \"\$(printf 'Gr\\366\\337e: 1 EUR \\253 ok \\273')\" '$work/term-latin.txt'"
check "Latin-1: no UTF-8 sequence on the screen" sh -c "! grep -qF \"\$(printf '\\303')\" '$work/term-latin.txt'"

# The HTML subset: every element, with attributes on a terminal that has them.
cat > "$work/html.script" <<'EOF'
Title=HTML subset
Text
{
<h1>Heading one</h1><h2>Heading two</h2><h3>Heading three</h3>
<p>Plain, <b>bold</b>, <strong>strong</strong>, <i>italic</i>, <em>em</em>, <u>under</u>.<br>After a break.</p>
<ul><li>bullet one</li><li>bullet two</li></ul>
<ol><li>number one</li><li>number two</li></ol>
<p>See <a href="https://example.org/docs">the manual</a> &amp; &lt;tags&gt; &quot;q&quot; a&nbsp;b &#1051;&#x3A9;.</p>
<pre>  kept   as
    written</pre>
}
Path=html
EOF
"$zolpack" create -q --sfx="$module" --script "$work/html.script" -o "$work/html" -C "$src" docs/Лицензия.txt
cat > "$work/html.steps" <<EOF
expect Destination folder .*: \$
send $work/html-run/html\\n
expect \\[Y/n\\] \$
send \\n
expect Installation complete\\.
EOF
mkdir -p "$work/html-run"
"${base_env[@]}" "LANG=C.UTF-8" python3 "$drive" 100 40 "$work/html-run" "$work/html.steps" "$work/html.log" \
  "$work/html" > "$work/html.result" 2>&1
check "HTML on a terminal: run exits 0" grep -q '^exit=0' "$work/html.result" || cat "$work/html.result"
tr -d '\r' < "$work/html.log" > "$work/html.txt"
check "HTML: headings bold" bash -c "grep -qF \$'\\e[1mHeading one' '$work/html.txt' && grep -qF \$'\\e[1mHeading three' '$work/html.txt'"
check "HTML: bold, italic, underline" bash -c \
  "grep -qF \$'\\e[1mbold' '$work/html.txt' && grep -qF \$'\\e[3mitalic' '$work/html.txt' && grep -qF \$'\\e[4munder' '$work/html.txt'"
check "HTML: a break starts a line" grep -q '^After a break\.' "$work/html.txt"
check "HTML: bullets and numbers" sh -c \
  "grep -qF '• bullet one' '$work/html.txt' && grep -qF '• bullet two' '$work/html.txt' && grep -qF '1. number one' '$work/html.txt' && grep -qF '2. number two' '$work/html.txt'"
check "HTML: link underlined with its address" grep -qF $'\e[4mthe manual\e[0m <https://example.org/docs>' "$work/html.txt"
check "HTML: entities" grep -qF $'& <tags> "q" a\xc2\xa0b ЛΩ.' "$work/html.txt"
check "HTML: pre as written" sh -c "grep -qF '  kept   as' '$work/html.txt' && grep -qF '    written' '$work/html.txt'"
check "HTML: no tags on the screen" sh -c "test -s '$work/html.txt' && ! grep -qE '<(p|b|li|h1|pre)>' '$work/html.txt'"

# ---- the Windows module's dialogs ----------------------------------------------------
if have_wine_build && [ -f "$win_dir/dialog_driver.exe" ] && [ -x /usr/lib/wine/wine64 ]; then
  sfx="$win_dir/zolsfx.exe"
  shots="${ZOL_SHOT_DIR:-$ZOL_BIN/unicode-shots}"
  mkdir -p "$shots"
  dialogs_prefix "$win_dir"
  winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
  dialogs() {  # name, installer: runs the steps in $work/name.steps
    mkdir -p "$work/$1-win"
    (cd "$work/$1-win" && "$wine" "$win_dir/dialog_driver.exe" "$(winpath "$work/$1.steps")" "$(winpath "$shots")" \
      "$(winpath "$2")") > "$work/$1-win.log" 2>&1
    local code=$?
    tr -d '\r' < "$work/$1-win.log" > "$work/$1-win.txt"
    if [ $code != 0 ]; then grep -v '^control' "$work/$1-win.txt" | sed 's/^/    /'; fi
    return $code
  }
  # The licence in the dialog, line for line; the start dialog's caption and
  # text; the file names in the pane.
  for kind in utf8 utf16le; do
    "$zolpack" create -q --sfx="$sfx" --script "$work/ml.$kind" -o "$work/ml-$kind.exe" -C "$src" .
    {
      echo "wait Лицензия"
      echo "save 101 licence-$kind"
      echo "shot unicode-licence-$kind"
      echo "click 1"
      echo "gone"
      echo "waitis $title"
      echo "set 101 $(winpath "$work/ml-$kind-win/ml")"
      echo "contains 103 $text_ru"
      echo "contains 103 $text_el. $text_zh. $text_ar."
      echo "shot unicode-start-$kind"
      echo "click 1"
      echo "exit 0"
    } > "$work/ml-$kind.steps"
    check "dialogs show every character ($kind script)" dialogs "ml-$kind" "$work/ml-$kind.exe"
    check "the licence in the dialog as written ($kind script)" python3 -c \
      'import sys; got=open(sys.argv[2], encoding="utf-8").read().replace("\r\n", "\n").replace("\r", "\n"); sys.exit(0 if got.strip("\n") == open(sys.argv[1], encoding="utf-8").read().strip("\n") else 1)' \
      "$work/licence.want" "$shots/licence-$kind.txt"
  done
  check "files written under their names" cmp -s "$src/docs/Ελληνικά/Οδηγός.txt" "$work/ml-utf8-win/ml/docs/Ελληνικά/Οδηγός.txt"
  # The pane names the files as they are on disk (a Text-less run keeps the pane for the lines).
  # The run stops at a replace question for a last file: every line before
  # it is in the pane then.
  # The replace and rename prompts show and take names beyond the ANSI page:
  # the last file (Chinese) exists; it is renamed to a Cyrillic name.
  printf 'Title=%s\r\nPath=names\r\n' "$title" > "$work/names.script"
  printf 'last\n' > "$src/zz-最后.txt"
  "$zolpack" create -q --sfx="$sfx" --script "$work/names.script" -o "$work/names.exe" -C "$src" .
  mkdir -p "$work/names-win/names"
  printf 'old\n' > "$work/names-win/names/zz-最后.txt"
  cat > "$work/names.steps" <<EOF
waitis $title
set 101 names
click 1
wait Confirm file replace
wait $title
contains 103 docs\\Ελληνικά\\Οδηγός.txt
contains 103 docs\\Лицензия.txt
contains 103 docs\\中文说明.txt
contains 103 docs\\اقرأني.txt
shot unicode-names
wait Confirm file replace
expect 101 zz-最后.txt
shot unicode-replace
click 110
wait Rename
expect 101 zz-最后.txt
set 102 Последний.txt
shot unicode-rename
click 1
exit 0
EOF
  check "pane lines and the replace and rename prompts name the files in their characters" \
    dialogs names "$work/names.exe"
  check "the renamed file is written under the typed Cyrillic name" \
    cmp -s "$src/zz-最后.txt" "$work/names-win/names/Последний.txt"
  check "the existing file is kept" grep -qx old "$work/names-win/names/zz-最后.txt"
  # The password prompt names the encrypted file in its characters.
  printf 'pw-of-the-test\n' > "$work/pw"
  printf 'Title=%s\r\nPath=pw\r\n' "$title" > "$work/pw.script"
  "$zolpack" create -q --sfx="$sfx" --script "$work/pw.script" --password-file "$work/pw" -o "$work/pw.exe" \
    -C "$src" docs/Лицензия.txt
  cat > "$work/pw.steps" <<EOF
waitis $title
set 101 pw
click 1
wait Enter password
contains 102 Лицензия.txt
shot unicode-password
set 101 pw-of-the-test
click 1
exit 0
EOF
  check "the password prompt names the file in its characters" dialogs pw "$work/pw.exe"
  check "the encrypted file is written under its name" cmp -s "$src/docs/Лицензия.txt" "$work/pw-win/pw/docs/Лицензия.txt"
  # The HTML subset without a browser: the rich-edit text holds the subset's
  # rendering (bullets, numbers, link address, entities, pre).
  "$zolpack" create -q --sfx="$sfx" --script "$work/html.script" -o "$work/html.exe" -C "$src" docs/Лицензия.txt
  cat > "$work/html.steps" <<'EOF'
waitis HTML subset
contains 103 Heading one
contains 103 • bullet one
contains 103 2. number two
contains 103 the manual <https://example.org/docs>
contains 103 & <tags> "q" a
contains 103 b ЛΩ.
contains 103   kept   as
shot unicode-html
close
exit 255
EOF
  check "HTML subset in the dialog without a browser" dialogs html "$work/html.exe"
else
  echo "note: no Windows build with dialog_driver.exe under Wine here; dialogs not checked"
fi
exit $fail
