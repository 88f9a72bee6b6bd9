# Shared by the end-to-end scripts: the programs under test, a scratch folder,
# result checks and tree comparisons. Sourced, never run on its own.
# Env: ZOL_SRC, ZOL_BIN (zolpack), ZOL_REL_DIR (release zolsfx), ZOL_WIN32_DIR
# (the shipped 32-bit Windows build), ZOL_WIN_DIR (the x86-64 Windows build).

zolpack="$ZOL_BIN/zolpack"
module="${ZOL_REL_DIR:-}/zolsfx"
fail=0
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"

# Installer scripts need zolpack and the release module; without the module
# the script is skipped (exit 77).
need_installer_tools() {
  [ -x "$zolpack" ] || { echo "no zolpack in $ZOL_BIN"; exit 1; }
  [ -n "${ZOL_REL_DIR:-}" ] && [ -x "$module" ] || { echo "skipped: no release module (ZOL_REL_DIR)"; exit 77; }
}

# A scratch folder removed on exit, read-only entries included.
work="$(mktemp -d)"
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT

check() {  # description, command...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}

expect_code() {  # description, expected code, command...  (output in $work/out.txt)
  local what="$1" want="$2"; shift 2
  "$@" >"$work/out.txt" 2>&1
  local got=$?
  if [ "$got" = "$want" ]; then echo "ok: $what (exit $got)"; else echo "FAILED: $what: exit $got, want $want"; cat "$work/out.txt"; fail=1; fi
}

# Same names and contents.
same_content() { diff -r "$1" "$2" >/dev/null; }

# Same names, contents, modification times (2-second precision) and read-only
# state (the owner's write permission stands for the attribute).
same_tree() {
  local a="$1" b="$2"
  diff <(cd "$a" && find . | LC_ALL=C sort) <(cd "$b" && find . | LC_ALL=C sort) || return 1
  same_content "$a" "$b" || return 1
  local f
  while IFS= read -r f; do
    [ -d "$a/$f" ] && [ -n "$(ls -A "$a/$f")" ] && continue  # a folder's time changes as it fills
    local ta tb; ta=$(stat -c %Y "$a/$f"); tb=$(stat -c %Y "$b/$f")
    [ $(( ta / 2 )) = $(( tb / 2 )) ] || { echo "time differs: $f ($ta $tb)"; return 1; }
    [ "$(stat -c %A "$a/$f" | cut -c3)" = "$(stat -c %A "$b/$f" | cut -c3)" ] || { echo "read-only differs: $f"; return 1; }
  done < <(cd "$a" && find . -mindepth 1 | LC_ALL=C sort)
  return 0
}

# The Windows build whose installers run under Wine: the shipped 32-bit module
# (ZOL_WIN32_DIR), or the x86-64 build (ZOL_WIN_DIR) with a note where this
# machine runs no 32-bit Windows programs (./dev.sh setup makes it run them).
# Its Wine prefix is the build's own, made once by ./dev.sh test.
win_dir=""
if [ -n "${ZOL_WIN32_DIR:-}" ] && [ -f "$ZOL_WIN32_DIR/zolsfx.exe" ]; then
  if "$ZOL_SRC/tools/wine-run.sh" --can-run "$ZOL_WIN32_DIR/zolsfx.exe"; then
    win_dir="$ZOL_WIN32_DIR"
  else
    echo "note: the 32-bit module does not run here; Wine runs the x86-64 build instead"
  fi
fi
if [ -z "$win_dir" ] && [ -n "${ZOL_WIN_DIR:-}" ] && [ -f "$ZOL_WIN_DIR/zolsfx.exe" ]; then
  win_dir="$ZOL_WIN_DIR"
fi
[ -n "$win_dir" ] && export WINEPREFIX="${WINEPREFIX:-$win_dir/wineprefix}"

# True when a Windows build and a headless display are there to run it.
have_wine_build() {
  [ -n "$win_dir" ] && command -v xvfb-run >/dev/null
}

# The Wine prefix of the dialog tests, in a Windows build folder: no browser
# engine (every text view takes its own renderer), window frames drawn by
# Wine, and fonts for the scripts the dialog fonts lack. Sets WINEPREFIX,
# WINEDEBUG, WINEDLLOVERRIDES and `wine`.  dialogs_prefix WINDOWS-BUILD-DIR
dialogs_prefix() {
  export WINEPREFIX="$1/wineprefix-dialogs" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,ieframe="
  unset WINEARCH
  wine=/usr/lib/wine/wine64
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot -i >/dev/null 2>&1
    # Wine draws the window frames itself (there is no window manager), so the
    # pictures show captions.
    "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    /usr/lib/wine/wineserver64 -w
  fi
  # Fonts for the scripts the dialog font lacks (Chinese, Arabic): linked
  # behind the dialog fonts, as a Windows system links them.
  if [ ! -f "$WINEPREFIX/.zol-fontlinks" ]; then
    links='wqy-microhei.ttc,WenQuanYi Micro Hei\0NotoSansArabic-Regular.ttf,Noto Sans Arabic\0NotoSans-Regular.ttf,Noto Sans'
    for face in "MS Sans Serif" "Microsoft Sans Serif" "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Arial"; do
      "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
        /t REG_MULTI_SZ /d "$links" /f >/dev/null 2>&1
    done
    /usr/lib/wine/wineserver64 -w
    touch "$WINEPREFIX/.zol-fontlinks"
  fi
}

# Runs a Windows program under Wine inside a new folder; prints nothing,
# returns the program's exit code.  dir, program, args...
run_wine_in() {
  local dir="$1"; shift
  mkdir -p "$dir"
  (cd "$dir" && xvfb-run -a "$ZOL_SRC/tools/wine-run.sh" "$@" >/dev/null 2>&1)
}
