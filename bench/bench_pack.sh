#!/bin/bash
# Storing speed of `zolpack create` against `tar -cf` over the same folder.
# Usage: bench/bench_pack.sh CORPUS_DIR [ZOLPACK]
# Prints both times (best of three, warm cache) and the ratio tar/zolpack;
# the goal is a ratio of at least 0.7.
set -euo pipefail
corpus="${1:?usage: bench_pack.sh CORPUS_DIR [ZOLPACK]}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zolpack="${2:-$here/build-rel/zolpack}"
[ -x "$zolpack" ] || { echo "bench_pack: $zolpack not found (build build-rel first)" >&2; exit 2; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
parent="$(cd "$(dirname "$corpus")" && pwd)"
name="$(basename "$corpus")"

best() {  # command... -> best wall time of three runs in seconds
  local b=""
  for _ in 1 2 3; do
    local s e t
    s=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}

tar -cf "$out/warm.tar" -C "$parent" "$name"   # warm the page cache
bytes=$(du -sb "$corpus" | cut -f1)
t_tar=$(best tar -cf "$out/a.tar" -C "$parent" "$name")
t_zol=$(best "$zolpack" create -q --method store -o "$out/a.zol" -C "$parent" "$name")
ratio=$(echo "$t_tar / $t_zol" | bc -l)
printf 'corpus      %s (%d bytes)\n' "$corpus" "$bytes"
printf 'tar -cf     %.3f s\n' "$t_tar"
printf 'zolpack     %.3f s (store)\n' "$t_zol"
printf 'speed ratio %.2f (zolpack runs at %.2fx the speed of tar; goal >= 0.70)\n' "$ratio" "$ratio"
