#!/bin/bash
# The example installer's whole run, silently: licence skipped by /s, Path +
# SavePath, Overwrite, Presetup on an upgrade, Delete, extraction, Setup with
# the command tail and "sfxname", two shortcuts. Natively (config file,
# .desktop files) and under Wine (registry value, .lnk files).
source "$(dirname "$0")/lib/common.sh"
need_installer_tools
src="$ZOL_SRC/examples/demo"

# Waits for a file that a started (not waited-for) program writes; the two
# minutes are a guard against a program that never writes it, not a measure
# (a setup program under Wine through qemu on a busy machine takes seconds).
wait_for() { local i; for i in $(seq 1 1200); do [ -s "$1" ] && return 0; sleep 0.1; done; return 1; }

# Every file of the example arrived unchanged.
has_all_files() {  # destination
  local f
  while IFS= read -r f; do cmp -s "$src/$f" "$1/$f" || { echo "missing or different: $f"; return 1; }; done \
    < <(cd "$src" && find . -type f | LC_ALL=C sort)
}

echo "== native module"
home="$work/home"
programs="$work/programs"
mkdir -p "$home" "$programs" "$work/run"
# The realistic script installs under the program-files folder; the test
# points it at a scratch folder through the environment expansion of values.
sed 's/^Path=Zol Demo$/Path=%ZOL_E2E_PROGRAMS%\\Zol Demo/' "$ZOL_SRC/examples/demo-script-linux.txt" > "$work/script.txt"
check "the test script names the scratch programs folder" grep -q 'ZOL_E2E_PROGRAMS' "$work/script.txt"
"$zolpack" create --sfx="$module" --method lz --script "$work/script.txt" -q -o "$work/setup" -C "$src" . \
  || { echo "FAILED: create"; exit 1; }
run_native() {
  (cd "$work/run" && env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    ZOL_E2E_PROGRAMS="$programs" "$work/setup" "$@")
}
dest="$programs/Zol Demo"
expect_code "silent install" 0 run_native /s /quick
check "files in the destination" has_all_files "$dest"
check "modes kept: setup.sh executable" test -x "$dest/setup.sh"
check "setup program ran" wait_for "$dest/installed.txt"
check "setup got the command tail" grep -q '^installed with arguments: /s /quick$' "$dest/installed.txt"
check "setup saw sfxname" grep -q "^installer: $work/setup\$" "$dest/installed.txt"
check "no pre-setup on a first install" test ! -e "$dest/upgraded.txt"
check "destination saved" grep -rqF "$dest" "$home/.config"
desk="$home/Desktop/Zol Demo readme.desktop"
menu="$home/.local/share/applications/Zol Demo/Hello.desktop"
check "desktop link" test -f "$desk"
check "programs link in its subfolder" test -f "$menu"
check "desktop link names the target" grep -qF "$dest/readme.txt" "$desk"
check "link comment is the description" grep -q '^Comment=Says hello$' "$menu"
# The upgrade: the pre-setup program of the first install runs before the
# extraction, and Delete removes the stale files.
rm -f "$dest/installed.txt"
echo stale > "$dest/stale.old"
expect_code "silent upgrade" 0 run_native /s
check "pre-setup ran on the upgrade" test -f "$dest/upgraded.txt"
check "Delete removed *.old" test ! -e "$dest/stale.old"
check "setup ran again" wait_for "$dest/installed.txt"

# /D= natively: the destination with a blank, silent, the tail without it.
expect_code "silent install to /D=" 0 run_native /s /quick /D="$work/given dir"
check "files in the /D= folder" has_all_files "$work/given dir"
check "setup got the tail without /D=" grep -q '^installed with arguments: /s /quick$' "$work/given dir/installed.txt"

# Wine: the build common.sh chose (the shipped 32-bit module when this
# machine runs it, else x86-64).
if ! have_wine_build; then
  echo "skipped: no Windows build for Wine"
  /usr/lib/wine/wineserver64 -k 2>/dev/null || wineserver -k 2>/dev/null || true
exit $fail
fi
echo "== Windows module under Wine"
winmod="$win_dir/zolsfx.exe"
echo "module: $winmod"
# A prefix of this test's own (its registry and program-files folder start
# clean), copied from the build's prefix when there is one: faster than a new one.
export WINEPREFIX="$work/wineprefix"
[ -f "$(dirname "$winmod")/wineprefix/system.reg" ] && cp -a "$(dirname "$winmod")/wineprefix" "$WINEPREFIX"
"$zolpack" create --sfx="$winmod" --method lz --script "$ZOL_SRC/examples/demo-script.txt" -q -o "$work/setup.exe" -C "$src" . \
  || { echo "FAILED: create setup.exe"; exit 1; }
expect_code "silent install under Wine" 0 run_wine_in "$work/wrun" "$work/setup.exe" /s /quick
wdest="$(find "$WINEPREFIX/drive_c" -maxdepth 3 -type d -name 'Zol Demo' | head -1)"
check "destination under the program-files folder" test -n "$wdest"
check "files in the destination" has_all_files "$wdest"
check "setup program ran" wait_for "$wdest/installed.txt"
check "setup got the command tail" grep -q 'installed with arguments: */s /quick' "$wdest/installed.txt"
check "setup saw sfxname" grep -qi 'installer: .*setup.exe' "$wdest/installed.txt"
"$ZOL_SRC/tools/wine-run.sh" reg query 'HKCU\Software\Varnel SFX' > "$work/reg.txt" 2>&1
check "registry value saved" grep -q 'Zol Demo' "$work/reg.txt"
# Wine maps the desktop to the user's own folder when there is one (a link
# out of the prefix): look at that one path only.
desklnk="$WINEPREFIX/drive_c/users/$(id -un)/Desktop/Zol Demo readme.lnk"
check "desktop link" test -f "$desklnk"
rm -f "$desklnk"
check "programs link in its subfolder" test -n "$(find "$WINEPREFIX/drive_c" -path '*Zol Demo/Hello.lnk' | head -1)"
echo stale > "$wdest/stale.old"
expect_code "silent upgrade under Wine" 0 run_wine_in "$work/wrun" "$work/setup.exe" /s
check "pre-setup ran on the upgrade" test -f "$wdest/upgraded.txt"
check "Delete removed *.old" test ! -e "$wdest/stale.old"
# /D= as the last argument, blanks and all, never quoted (the words as typed).
expect_code "silent install to /D= under Wine" 0 run_wine_in "$work/wrun" "$work/setup.exe" /s /quick /D=C:\\zol e2e\\given dir
check "files in the /D= folder" has_all_files "$WINEPREFIX/drive_c/zol e2e/given dir"
check "setup program ran in the /D= folder" wait_for "$WINEPREFIX/drive_c/zol e2e/given dir/installed.txt"
check "setup got the tail without /D=" grep -q 'installed with arguments: */s /quick[[:space:]]*$' "$WINEPREFIX/drive_c/zol e2e/given dir/installed.txt"
/usr/lib/wine/wineserver64 -k 2>/dev/null || wineserver -k 2>/dev/null || true
exit $fail
