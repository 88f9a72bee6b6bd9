#!/bin/bash
# Time from start to the first dialog on screen under Wine (virtual display),
# for the 32-bit module and for NSIS's welcome page in the same prefix:
#   - the example installer (examples/demo-script.txt: an HTML text and a
#     licence; the licence dialog comes first),
#   - a multilingual script with a text and a licence (UTF-8, Russian, Greek,
#     Chinese, Arabic),
#   - NSIS: a Modern UI welcome page (makensis from the distribution).
# Each is started RUNS times (default 3) by tests/win32/dialog_driver, which
# reports the seconds from the process start to the dialog's window; the
# table shows the best and the median run. Two Wine set-ups: the one the
# tests use (no browser engine: WINEDLLOVERRIDES="mscoree,mshtml,ieframe=")
# and the prefix's defaults (the browser control present, its engine not).
# Usage: bench/first_dialog.sh [WINDOWS-BUILD-DIR [NATIVE-BUILD-DIR [RUNS]]]
#   (defaults build-win, the 32-bit module with dialog_driver.exe, and
#   build-rel for zolpack)
set -u
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
win="$(cd "${1:-$root/build-win}" && pwd)"
native="$(cd "${2:-$root/build-rel}" && pwd)"
runs="${3:-3}"
if [ -z "${ZOL_BENCH_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  export ZOL_BENCH_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$win" "$native" "$runs"
fi
[ -f "$win/zolsfx.exe" ] && [ -f "$win/dialog_driver.exe" ] || { echo "first_dialog: build zolsfx.exe and dialog_driver.exe in $win" >&2; exit 1; }
[ -x "$native/zolpack" ] || { echo "first_dialog: no zolpack in $native" >&2; exit 1; }
wine=/usr/lib/wine/wine64
export WINEPREFIX="${WINEPREFIX:-$win/wineprefix}" WINEDEBUG=-all
unset WINEARCH
[ -f "$WINEPREFIX/system.reg" ] || WINEDLLOVERRIDES="mscoree,mshtml=" "$root/tools/wine-run.sh" --init "$win/zolsfx.exe"
work="$(mktemp -d)"
trap 'rm -rf "$work"; /usr/lib/wine/wineserver64 -k 2>/dev/null' EXIT
winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }

# The installers.
mkdir -p "$work/ml/docs"
printf 'readme\n' > "$work/ml/docs/Лицензия.txt"
cat > "$work/ml.script" <<'EOF'
Title=Установка — Ελληνικά — 中文 — عربي
Text
{
<h2>Добро пожаловать</h2>
<p>Ελληνικά: Καλώς ήρθατε. 中文：欢迎安装。 عربي: مرحبا</p>
}
License=Лицензия
{
Лицензионное соглашение & terms

  1. Use it.
  2. See <https://www.gnu.org/licenses/>.
}
EOF
"$native/zolpack" create -q --sfx="$win/zolsfx.exe" --script "$root/examples/demo-script.txt" \
  -o "$work/demo.exe" -C "$root/examples/demo" . || exit 1
"$native/zolpack" create -q --sfx="$win/zolsfx.exe" --script "$work/ml.script" -o "$work/ml.exe" -C "$work/ml" . || exit 1
have_nsis=0
if command -v makensis >/dev/null; then
  cat > "$work/welcome.nsi" <<'EOF'
Unicode true
!include "MUI2.nsh"
Name "Peer Demo"
OutFile "welcome.exe"
RequestExecutionLevel user
InstallDir "$TEMP\peer-demo"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
Section
SectionEnd
EOF
  (cd "$work" && makensis -V1 welcome.nsi >/dev/null) && have_nsis=1
fi

# seconds NAME PROGRAM CAPTION: one run, the driver's time to the window.
seconds() {
  printf 'wait %s\nclose\n' "$3" > "$work/$1.steps"
  # The driver's output goes to a file: Wine's helper processes outlive the
  # run and would hold a pipe open, so a command substitution would never end.
  "$wine" "$win/dialog_driver.exe" "$(winpath "$work/$1.steps")" "$(winpath "$work")" "$(winpath "$2")" \
    > "$work/$1.out" 2>&1 </dev/null
  # (Wine's C library ends the driver's lines with CR LF)
  tr -d '\r' < "$work/$1.out" | sed -n 's/^ok: window.*\[\([0-9.]*\) s\]$/\1/p' | head -1
}

# row LABEL NAME PROGRAM CAPTION: best and median of the runs, after one
# run that is not counted (Wine's first start of a program loads its
# libraries from disk).
row() {
  local times=() t
  seconds "$2" "$3" "$4" >/dev/null
  for _ in $(seq "$runs"); do
    t="$(seconds "$2" "$3" "$4")"
    times+=("${t:-fail}")
  done
  local sorted; sorted="$(printf '%s\n' "${times[@]}" | sort -g | tr '\n' ' ')"
  local best; best="$(printf '%s\n' $sorted | head -1)"
  local median; median="$(printf '%s\n' $sorted | sed -n "$(( (runs + 1) / 2 ))p")"
  printf '| %-44s | %8s | %8s | %s\n' "$1" "$best" "$median" "$sorted"
}

echo "first dialog under Wine, $runs runs each (seconds from start; $(nproc) processors)"
for setup in tests default; do
  if [ "$setup" = tests ]; then
    export WINEDLLOVERRIDES="mscoree,mshtml,ieframe="
  else
    unset WINEDLLOVERRIDES
  fi
  # One Wine server for the runs of a set-up, as on a desktop where Wine is
  # already running.
  /usr/lib/wine/wineserver64 -k 2>/dev/null; /usr/lib/wine/wineserver64 -w 2>/dev/null
  /usr/lib/wine/wineserver64 -p 120 </dev/null >/dev/null 2>&1
  echo
  echo "Wine set-up: $setup (WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-unset})"
  printf '| %-44s | %8s | %8s | %s\n' "installer" "best" "median" "all runs"
  row "example installer (licence first)" demo "$work/demo.exe" "Licence agreement"
  row "multilingual text and licence" ml "$work/ml.exe" "Лицензия"
  [ $have_nsis = 1 ] && row "NSIS welcome page" nsis "$work/welcome.exe" "Peer Demo"
done
