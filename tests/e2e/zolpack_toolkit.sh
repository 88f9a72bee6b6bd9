#!/bin/bash
# zolpack as an installed tool: cmake --install into a scratch prefix, an
# installer made from there by module name, --version; the script check
# (warnings with line numbers, --strict writes nothing, check-script); an
# unreadable input stopped before any packing, with the system's reason;
# test/list/extract of a file that is not an archive; zolpack.exe under Wine
# makes the same installer as the native zolpack, byte for byte.
source "$(dirname "$0")/lib/common.sh"
[ -x "$zolpack" ] || { echo "no zolpack in $ZOL_BIN"; exit 1; }

src="$work/src"
mkdir -p "$src/bin" "$src/docs"
printf '#!/bin/sh\necho set up\n' > "$src/setup.sh"; chmod 755 "$src/setup.sh"
printf 'read me\n' > "$src/docs/readme.txt"
printf 'tool\n' > "$src/bin/tool"

echo "== installed toolkit"
if [ -n "${ZOL_REL_DIR:-}" ] && [ -f "$ZOL_REL_DIR/zolsfx-linux-x86_64" ] && [ "$(uname -m)" = x86_64 ]; then
  prefix="$work/prefix"
  expect_code "cmake --install into a scratch prefix" 0 cmake --install "$ZOL_REL_DIR" --prefix "$prefix"
  check "zolpack in bin" test -x "$prefix/bin/zolpack"
  for m in zolsfx-linux-x86_64 zolsfx-linux-arm64; do
    check "$m in share/zolsfx" test -x "$prefix/share/zolsfx/$m"
  done
  check "--version prints the version" bash -c "'$prefix/bin/zolpack' --version | grep -Eqx 'zolpack [0-9]+\.[0-9]+\.[0-9]+'"
  printf 'Path=%%ZOL_E2E_DEST%%\nOverwrite=1\n' > "$work/path.txt"
  expect_code "installer made by module name" 0 "$prefix/bin/zolpack" create -q --sfx=linux-x86_64 \
    --script "$work/path.txt" -o "$work/setup" -C "$src" .
  check "the installer starts with the installed module" \
    cmp -n "$(stat -c %s "$prefix/share/zolsfx/zolsfx-linux-x86_64")" "$work/setup" "$prefix/share/zolsfx/zolsfx-linux-x86_64"
  expect_code "the installer installs" 0 env ZOL_E2E_DEST="$work/dest" "$work/setup" /s
  check "installed files" same_content "$work/dest" "$src"
  rm "$prefix/share/zolsfx/zolsfx-linux-arm64"
  expect_code "a missing module fails" 1 "$prefix/bin/zolpack" create -q --sfx=linux-arm64 -o "$work/x" -C "$src" .
  check "and names where it looked" grep -q "looked for $prefix/bin/zolsfx-linux-arm64, $prefix/share/zolsfx/zolsfx-linux-arm64" "$work/out.txt"
  check "nothing written" test ! -e "$work/x"
else
  echo "skipped: no static x86-64 module in ZOL_REL_DIR"
fi

echo "== script check"
cat > "$work/script.txt" <<'EOF'
Title=Demo
Licence=Terms
Setup=setup.sh /quiet
Presetup=old-version.sh
Shortcut=D,docs/readme.txt,,Read me
Shortcut=X,docs/missing.txt
EOF
expect_code "create warns and packs" 0 "$zolpack" create -q --script "$work/script.txt" -o "$work/warned.zol" -C "$src" .
for want in "script.txt:2: warning: Licence: did you mean License?" \
            "script.txt:4: warning: Presetup: old-version.sh is not in the archive" \
            "script.txt:6: warning: Shortcut: the kind \"X\" is not D, P, S or T" \
            "script.txt:6: warning: Shortcut: docs/missing.txt is not in the archive"; do
  check "warning: $want" grep -qF "$want" "$work/out.txt"
done
check "four warnings, no more" test "$(grep -c warning: "$work/out.txt")" = 4
check "the archive was written" test -s "$work/warned.zol"
mkdir -p "$work/strict"
expect_code "--strict ends the run" 2 "$zolpack" create -q --strict --script "$work/script.txt" -o "$work/strict/out.zol" -C "$src" .
check "--strict writes nothing" test -z "$(ls -A "$work/strict")"
expect_code "check-script alone" 1 "$zolpack" check-script "$work/script.txt" -C "$src" .
check "check-script gives the same warnings" test "$(grep -c warning: "$work/out.txt")" = 4
expect_code "check-script --strict" 2 "$zolpack" check-script --strict "$work/script.txt"
printf 'Title=Demo\nLicense=Terms\n{\nUse it.\n}\nSetup=setup.sh /quiet\n' > "$work/sound.txt"
expect_code "a sound script passes" 0 "$zolpack" check-script --strict "$work/sound.txt" -C "$src" .

echo "== inputs checked before packing"
mkdir -p "$work/locked/in" "$work/locked/out"
head -c 300000 /dev/urandom > "$work/locked/in/a-first.bin"
printf 'secret\n' > "$work/locked/in/z-last.txt"
chmod 000 "$work/locked/in/z-last.txt"
chmod 777 "$work/locked/out"
chmod 755 "$work" "$work/locked" "$work/locked/in"
as_user=()
if [ "$(id -u)" = 0 ]; then
  # root reads any file: the run is made as nobody.
  if command -v setpriv >/dev/null; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
fi
if [ "$(id -u)" = 0 ] && [ ${#as_user[@]} = 0 ]; then
  echo "skipped: no setpriv to run as another user"
else
  expect_code "an unreadable input" 1 "${as_user[@]}" "$zolpack" create -q -o "$work/locked/out/x.zol" -C "$work/locked/in" .
  check "named with the system's reason" grep -q "cannot open .*z-last.txt: Permission denied" "$work/out.txt"
  check "nothing written, no temporary file" test -z "$(ls -A "$work/locked/out")"
fi

echo "== reading commands"
printf 'not an archive\n' > "$work/plain.txt"
for cmd in list test extract; do
  expect_code "$cmd of a file that is not an archive" 1 "$zolpack" $cmd "$work/plain.txt"
  check "$cmd says so" grep -q "plain.txt is not an archive" "$work/out.txt"
done
expect_code "test of an archive" 0 "$zolpack" test "$work/warned.zol"
check "test says Testing" grep -q "^Testing docs/readme.txt\|^Testing docs.readme.txt" "$work/out.txt"
check "and never Extracting" bash -c "! grep -q Extracting '$work/out.txt'"
echo "== zolpack.exe under Wine"
if have_wine_build && [ -f "$win_dir/zolpack.exe" ]; then
  chmod 444 "$src/docs/readme.txt"  # a read-only attribute on both sides
  printf 'Title=Demo\nSetup=setup.sh /quiet\nShortcut=D,docs\\readme.txt\n' > "$work/win-script.txt"
  for method in lz store; do
    "$zolpack" create -q --sfx="$win_dir/zolsfx.exe" --method $method --script "$work/win-script.txt" \
      -o "$work/native-$method.exe" -C "$src" . || { echo "FAILED: native create"; fail=1; }
    run_wine_in "$work/wine-$method" "$win_dir/zolpack.exe" create -q --sfx="$win_dir/zolsfx.exe" --method $method \
      --script "$work/win-script.txt" -o installer.exe -C "$src" .
    check "zolpack.exe ($method) exit 0" test $? = 0
    check "zolpack.exe ($method) makes the same bytes" cmp "$work/native-$method.exe" "$work/wine-$method/installer.exe"
  done
else
  echo "skipped: no Windows build with zolpack.exe (ZOL_WIN32_DIR / ZOL_WIN_DIR) or no xvfb-run"
fi

"$zolpack" --help > "$work/help.txt"
check "--help lists the commands only" bash -c "grep -q check-script '$work/help.txt' && ! grep -q -- '--level' '$work/help.txt'"
exit $fail
