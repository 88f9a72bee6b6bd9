#!/bin/bash
# The demo: packs examples/demo/ into an installer with `zolpack create --sfx`
# and its installer script, runs it silently natively (release module) and
# under Wine (Windows module), and shows what it installed. The scripts'
# "Path=Zol Demo" (under the program-files folder) becomes a folder of the
# demo's own here, and the native run gets a home folder of its own, so the
# demo leaves nothing outside build-rel/demo. Called by ./dev.sh demo.
set -u
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
zolpack=build-rel/zolpack
[ -x "$zolpack" ] || zolpack=build/zolpack
src=examples/demo
out="$root/build-rel/demo"
rm -rf "$out"
mkdir -p "$out/native" "$out/wine"
sed 's/^Path=Zol Demo$/Path=.\\Zol Demo/' examples/demo-script-linux.txt > "$out/script-linux.txt"
sed 's/^Path=Zol Demo$/Path=.\\Zol Demo/' examples/demo-script.txt > "$out/script.txt"
inputs=()
while IFS= read -r name; do inputs+=("$name"); done < <(ls -A "$src")

show_tree() {
  (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | while IFS= read -r f; do
    if [ -d "$f" ]; then printf '  %-40s <dir>\n' "$f"; else printf '  %-40s %8s bytes  %s\n' "$f" "$(stat -c %s "$f")" "$(date -r "$f" '+%Y-%m-%d %H:%M')"; fi
  done)
}

echo "== packing $src into an installer (native module)"
"$zolpack" create --sfx=build-rel/zolsfx --method lz --script "$out/script-linux.txt" -o "$out/setup" -C "$src" "${inputs[@]}" || exit 1
"$zolpack" list "$out/setup"
echo "== running ./setup /s natively in $out/native"
mkdir -p "$out/home"
(cd "$out/native" && HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config" XDG_DATA_HOME="$out/home/.local/share" "$out/setup" /s); code=$?
echo "exit code $code"
sleep 1  # the Setup program is not waited for
show_tree "$out/native"
echo "shortcuts and saved destination:"
show_tree "$out/home"
if diff -r -x installed.txt "$src" "$out/native/Zol Demo" >/dev/null; then echo "native: identical to $src"; else echo "native: DIFFERS from $src"; fi

wine_module=""
# The module we ship (32-bit) when this machine runs it, else the x86-64 build.
for d in build-win build-win64; do
  [ -f "$d/zolsfx.exe" ] && tools/wine-run.sh --can-run "$d/zolsfx.exe" 2>/dev/null && { wine_module="$d/zolsfx.exe"; break; }
done
if [ -n "$wine_module" ] && command -v xvfb-run >/dev/null; then
  echo "== packing into setup.exe ($wine_module) and running setup.exe /s under Wine"
  "$zolpack" create --sfx="$wine_module" --method lz --script "$out/script.txt" -q -o "$out/setup.exe" -C "$src" "${inputs[@]}" || exit 1
  (cd "$out/wine" && xvfb-run -a "$root/tools/wine-run.sh" "$out/setup.exe" /s); code=$?
  echo "exit code $code"
  sleep 2
  show_tree "$out/wine"
  if diff -r -x installed.txt "$src" "$out/wine/Zol Demo" >/dev/null; then echo "wine: identical to $src"; else echo "wine: DIFFERS from $src"; fi
else
  echo "== no Windows module or xvfb-run: Wine part skipped"
fi
