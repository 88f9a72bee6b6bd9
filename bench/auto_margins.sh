#!/bin/bash
# What `--method auto`'s PPM margin costs: size, packing CPU and unpacking
# CPU of solid archives of the benchmark corpus (bench/corpus.sh), beside
# plain `lz` at its default level and `lz --level 5`.
#
#   bench/auto_margins.sh [--corpus DIR] [--rel DIR] [--parts text,exe,media]
#                         [--margins 3,10,20] [--levels 3,5] [--runs N]
#
# Unpacking = `zolpack test` (every file decoded and checked, nothing
# written), user+sys CPU, best of --runs (default 3). Packing CPU is one run.
# The table ends with each auto row against lz (unpacking CPU) and against
# lz --level 5 (size): the margin may be the default when it unpacks at most
# 2x slower than lz and is smaller than lz --level 5.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
corpus="$root/build-rel/corpus"
rel="$root/build-rel"
parts="text,exe,media"
margins="3,10,20"
levels="3,5"
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --corpus) corpus="$2"; shift ;;
    --rel) rel="$2"; shift ;;
    --parts) parts="$2"; shift ;;
    --margins) margins="$2"; shift ;;
    --levels) levels="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "auto_margins: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
case "$runs" in ''|*[!0-9]*|0) echo "auto_margins: --runs takes a positive number" >&2; exit 2 ;; esac
zolpack="$rel/zolpack"
[ -x "$zolpack" ] || { echo "auto_margins: $zolpack missing (build build-rel)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "auto_margins: /usr/bin/time missing" >&2; exit 2; }
[ -f "$corpus/.complete" ] || bash "$root/bench/corpus.sh" "$corpus" >/dev/null || exit 1
names=()
for p in ${parts//,/ }; do
  [ -d "$corpus/$p" ] || { echo "auto_margins: no part $p in $corpus" >&2; exit 2; }
  names+=("$p")
done
work="$(mktemp -d "${TMPDIR:-/tmp}/margins.XXXXXX")"
trap 'rm -rf "$work"' EXIT

cpu() {  # FILE command... -> user+sys of the command into FILE; its exit code
  local f="$1"; shift
  /usr/bin/time -f '%U %S' -o "$f.raw" "$@" >/dev/null 2>&1
  local rc=$?
  tail -n1 "$f.raw" | awk '{ printf "%.2f\n", $1 + $2 }' > "$f"
  return $rc
}

rows=()  # label|options
rows+=("lz|--method lz")
rows+=("lz --level 5|--method lz --level 5")
for l in ${levels//,/ }; do
  for m in ${margins//,/ }; do
    lv=""; [ "$l" != 3 ] && lv=" --level $l"
    rows+=("auto$lv --ppm-margin $m|--method auto --level $l --ppm-margin $m")
  done
done

results="$work/results"
: > "$results"
for r in "${rows[@]}"; do
  label="${r%%|*}"; opts="${r#*|}"
  echo "auto_margins: $label" >&2
  # shellcheck disable=SC2086
  if ! cpu "$work/pack.t" "$zolpack" create -q --solid $opts -o "$work/a.zol" -C "$corpus" "${names[@]}"; then
    echo "auto_margins: packing failed: $label" >&2; continue
  fi
  size=$(stat -c %s "$work/a.zol")
  best=""
  for i in $(seq "$runs"); do
    cpu "$work/test.t" "$zolpack" test "$work/a.zol" || { best="failed"; break; }
    t=$(cat "$work/test.t")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  printf '%s\t%s\t%s\t%s\n' "$label" "$size" "$(cat "$work/pack.t")" "$best" >> "$results"
  rm -f "$work/a.zol"
done

echo
echo "Solid, parts: ${parts//,/, } ($(du -sb "${names[@]/#/$corpus/}" | awk '{ s += $1 } END { printf "%.1f MB", s / 1e6 }'))"
echo
echo "| method | size MB | packing CPU s | unpacking CPU s | unpacking × lz | size × lz --level 5 |"
echo "|---|---:|---:|---:|---:|---:|"
awk -F'\t' '
  { l[NR] = $1; s[NR] = $2; p[NR] = $3; u[NR] = $4; if ($1 == "lz") { lu = $4 } if ($1 == "lz --level 5") { l5 = $2 } }
  END {
    for (i = 1; i <= NR; i++) {
      ux = (lu > 0 && u[i] > 0) ? sprintf("%.2f", u[i] / lu) : "–"
      sx = (l5 > 0) ? sprintf("%.3f", s[i] / l5) : "–"
      printf "| `%s` | %.3f | %s | %s | %s | %s |\n", l[i], s[i] / 1e6, p[i], u[i], ux, sx
    }
  }' "$results"
