#!/bin/bash
# The demo: packs examples/demo/ into an installer with `zolpack create --sfx`,
# runs it silently natively (release module) and under Wine (Windows module),
# and shows the extracted trees. Called by ./dev.sh demo after the builds.
set -u
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
zolpack=build-rel/zolpack
[ -x "$zolpack" ] || zolpack=build/zolpack
src=examples/demo
out="$root/build-rel/demo"
rm -rf "$out"
mkdir -p "$out/native" "$out/wine"
script=()
[ -f examples/demo-script.txt ] && script=(--script examples/demo-script.txt)
inputs=()
while IFS= read -r name; do inputs+=("$name"); done < <(ls -A "$src")

show_tree() {
  (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | while IFS= read -r f; do
    if [ -d "$f" ]; then printf '  %-40s <dir>\n' "$f"; else printf '  %-40s %8s bytes  %s\n' "$f" "$(stat -c %s "$f")" "$(date -r "$f" '+%Y-%m-%d %H:%M')"; fi
  done)
}

echo "== packing $src into an installer (native module)"
"$zolpack" create --sfx=build-rel/zolsfx "${script[@]}" -o "$out/setup" -C "$src" "${inputs[@]}" || exit 1
chmod +x "$out/setup"
"$zolpack" list "$out/setup"
echo "== running ./setup /s natively in $out/native"
(cd "$out/native" && "$out/setup" /s); code=$?
echo "exit code $code"
show_tree "$out/native"
if diff -r "$src" "$out/native" >/dev/null; then echo "native: identical to $src"; else echo "native: DIFFERS from $src"; fi

wine_module=""
for d in build-win64 build-win; do [ -f "$d/zolsfx.exe" ] && { wine_module="$d/zolsfx.exe"; break; }; done
if [ -n "$wine_module" ] && command -v xvfb-run >/dev/null; then
  echo "== packing into setup.exe ($wine_module) and running setup.exe /s under Wine"
  "$zolpack" create --sfx="$wine_module" "${script[@]}" -q -o "$out/setup.exe" -C "$src" "${inputs[@]}" || exit 1
  (cd "$out/wine" && xvfb-run -a "$root/tools/wine-run.sh" "$out/setup.exe" /s); code=$?
  echo "exit code $code"
  show_tree "$out/wine"
  if diff -r "$src" "$out/wine" >/dev/null; then echo "wine: identical to $src"; else echo "wine: DIFFERS from $src"; fi
else
  echo "== no Windows module or xvfb-run: Wine part skipped"
fi
