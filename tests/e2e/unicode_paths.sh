#!/bin/bash
# Folders and file names beyond the ANSI code page: a UTF-8 script whose Path
# and Setup name Cyrillic folders and programs, an archive with Cyrillic and
# Chinese names, and an ANSI (Windows-1252) script whose Path keeps its
# Western letters. Each installer runs silently natively and, with a Windows
# build, under Wine; the names are read back from the file system itself (the
# host's listing), never through the ANSI layer.
# Env: ZOL_SRC, ZOL_BIN (zolpack), ZOL_REL_DIR (release zolsfx), ZOL_WIN32_DIR
# / ZOL_WIN_DIR (zolsfx.exe).
set -u
source "$(dirname "$0")/lib/common.sh"
need_installer_tools

src="$work/src"
mkdir -p "$src/docs/中文"
printf 'ru\n' > "$src/docs/Лицензия.txt"
printf 'zh\n' > "$src/docs/中文/说明.txt"
# The programs Setup starts: each leaves a mark beside itself.
printf '#!/bin/sh\necho ran > setup-ran.txt\n' > "$src/Запуск.sh"
chmod +x "$src/Запуск.sh"
printf '@echo ran> setup-ran.txt\r\n' > "$src/Запуск.bat"

# case | script file (bytes) | folder the files must land in | Setup's mark expected
scripts() {  # platform: native | windows
  local setup=Запуск.sh
  [ "$1" = windows ] && setup=Запуск.bat
  printf 'Path=.\\Программа 中文\r\nSilent=1\r\nOverwrite=1\r\nSetup=%s\r\n' "$setup" > "$work/utf8.script"
  printf '\xef\xbb\xbfPath=.\\Папка\r\nSilent=1\r\n' > "$work/utf8bom.script"
  printf 'Path=.\\Caf\xe9 cr\xe8me\r\nSilent=1\r\n' > "$work/ansi.script"
}
cases=(
  "utf8|Программа 中文|yes"
  "utf8bom|Папка|no"
  "ansi|Café crème|no"
)

check_case() {  # platform, installer, run folder, folder, mark
  local platform="$1" installer="$2" run="$3" folder="$4" mark="$5"
  check "$platform $installer: the folder has its characters" test -d "$run/$folder"
  check "$platform $installer: Cyrillic name" cmp -s "$src/docs/Лицензия.txt" "$run/$folder/docs/Лицензия.txt"
  check "$platform $installer: Chinese folder and name" cmp -s "$src/docs/中文/说明.txt" "$run/$folder/docs/中文/说明.txt"
  check "$platform $installer: nothing else made (no '?' names)" \
    test "$(cd "$run" && find . -mindepth 1 -maxdepth 1 | wc -l)" = 1
  if [ "$mark" = yes ]; then
    check "$platform $installer: Setup started the program of that name" test -s "$run/$folder/setup-ran.txt"
  fi
}

# ---- natively ------------------------------------------------------------------------
scripts native
for row in "${cases[@]}"; do
  IFS='|' read -r name folder mark <<< "$row"
  expect_code "zolpack create ($name)" 0 "$zolpack" create -q --sfx="$module" --script "$work/$name.script" \
    -o "$work/$name" -C "$src" docs Запуск.sh
  mkdir -p "$work/run-$name"
  expect_code "native $name: silent run" 0 bash -c "cd '$work/run-$name' && '$work/$name'"
  check_case native "$name" "$work/run-$name" "$folder" "$mark"
done

# ---- under Wine ------------------------------------------------------------------------
if have_wine_build; then
  sfx="$win_dir/zolsfx.exe"
  scripts windows
  for row in "${cases[@]}"; do
    IFS='|' read -r name folder mark <<< "$row"
    "$zolpack" create -q --sfx="$sfx" --script "$work/$name.script" -o "$work/$name.exe" -C "$src" docs Запуск.bat
    # Setup's program outlives the module: the run ends when Wine's last
    # process has ended.
    mkdir -p "$work/win-$name"
    (cd "$work/win-$name" && xvfb-run -a bash -c \
      '"$1" "$2"; code=$?; /usr/lib/wine/wineserver64 -w; exit $code' - "$ZOL_SRC/tools/wine-run.sh" "$work/$name.exe" \
      >/dev/null 2>&1)
    code=$?
    check "Wine $name: silent run exits 0 (got $code)" test "$code" = 0
    check_case Wine "$name" "$work/win-$name" "$folder" "$mark"
  done
else
  echo "note: no Windows build under Wine here; Windows runs not checked"
fi
exit $fail
