#!/bin/bash
# Our installers side by side with other self-extracting installers over the
# benchmark corpus (bench/corpus.sh): size, packing CPU time, silent install
# time, peak memory and whether the installed tree is identical.
#
#   bench/peers.sh [--parts text,exe,media,whole] [--quick] [--runs N]
#                  [--corpus DIR] [--rel DIR] [--win DIR] [--ref 'METHOD[ solid]']
#                  [--wine-methods store,lz,lz5,ppm,auto] [--only native|wine]
#                  [--rows ID,...]
#
# Native: zolpack create --sfx with the native module (every method, solid and
# not), 7-Zip's console SFX (-mx9, -mx5) and makeself (gzip, xz, zstd).
# Under Wine: NSIS (LZMA solid, zlib) and the same zolpack settings with the
# 32-bit Windows module (--wine-methods: which of ours run under Wine, where
# emulated x86 makes PPM slow). Windows runs use a copy of the corpus without the
# second name of each pair of names that differ only in case.
#
# Figures: packing CPU = user+sys of the packer and its children; install
# wall and CPU = the installer process and its children (for Wine runs the
# CPU of the prefix's wineserver during the run is added and shown apart);
# peak RSS = largest resident set among them (under Wine: Wine's process,
# under qemu-user where the kernel runs no 32-bit code). Ratios are against
# our default settings (zolpack create's default method, solid) or --ref:
# sizes against the native row, install CPU against the row of the same
# runner. One run per figure unless --runs (best of N). Times on a shared
# machine are noisy: the CPU columns are the steadier ones.
#
# After the table, the goals as ratios measured in the same run: LZ and PPM
# decoding against gzip -dc and bzip2 -dc (a tar of the text part), sizes and
# packing wall time against 7-Zip -mx9 and NSIS LZMA, install wall time
# against 7-Zip's SFX and makeself zstd, auto against lz, our Windows module
# against NSIS under Wine, and the native install's peak memory.
#
# Env: WINEPREFIX (default build-rel/wineprefix-peers, made on first use),
# TMPDIR (where installers and installed trees go; about 3x the largest part).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
parts="text,exe,media,whole"
quick=0
runs=1
corpus="$root/build-rel/corpus"
rel="$root/build-rel"
win="$root/build-win"
ref=""
wine_methods="store,lz,ppm,auto"
only=""
rows=""

usage() { sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
  case "$1" in
    --parts) parts="$2"; shift ;;
    --parts=*) parts="${1#*=}" ;;
    --quick) quick=1 ;;
    --runs) runs="$2"; shift ;;
    --corpus) corpus="$2"; shift ;;
    --rel) rel="$2"; shift ;;
    --win) win="$2"; shift ;;
    --ref) ref="$2"; shift ;;
    --wine-methods) wine_methods="$2"; shift ;;
    --only) only="$2"; shift ;;
    --rows) rows="$2"; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "peers: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done
[ "$quick" = 1 ] && parts="text"
case "$runs" in ''|*[!0-9]*|0) echo "peers: --runs takes a positive number" >&2; exit 2 ;; esac
for p in ${parts//,/ }; do
  case "$p" in text|exe|media|whole) ;; *) echo "peers: unknown part $p" >&2; exit 2 ;; esac
done
for m in ${wine_methods//,/ }; do
  case "$m" in store|lz|lz5|ppm|auto) ;; *) echo "peers: unknown method $m" >&2; exit 2 ;; esac
done

zolpack="$rel/zolpack"
native_module="$rel/zolsfx"
win_module="$win/zolsfx.exe"
sfx7=/usr/lib/p7zip/7zCon.sfx
wine=/usr/lib/wine/wine64
# The installers are 32-bit: started through Wine's 32-bit loader they run in
# the process /usr/bin/time waits for (wine64 would hand them to a new one).
loader32=/usr/lib/wine/wine
server=/usr/lib/wine/wineserver64
[ -x "$zolpack" ] && [ -x "$native_module" ] || { echo "peers: $zolpack or $native_module missing (./dev.sh build)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "peers: /usr/bin/time missing (./dev.sh setup)" >&2; exit 2; }

# What this machine can run; rows it cannot are left out with a note.
notes=()
have() { command -v "$1" >/dev/null 2>&1; }
can_7z=1; { have 7z && [ -f "$sfx7" ]; } || { can_7z=0; notes+=("7-Zip rows left out: 7z or $sfx7 missing (p7zip-full)"); }
can_mk=1; have makeself || { can_mk=0; notes+=("makeself rows left out: makeself missing"); }
can_wine=1
if [ ! -f "$win_module" ] || [ ! -x "$wine" ] || [ ! -x "$loader32" ] || ! have Xvfb || ! "$root/tools/wine-run.sh" --can-run "$win_module" 2>/dev/null; then
  can_wine=0; notes+=("Wine rows left out: $win_module, Wine's 32-bit side or Xvfb missing")
fi
can_nsis=$can_wine; have makensis || { can_nsis=0; notes+=("NSIS rows left out: makensis missing (nsis)"); }

# Our default settings: the method zolpack create uses without --method.
# (The help is read whole first: under pipefail, grep -q ending the pipe
# early would fail the packer with SIGPIPE and the test with it.)
create_help=$("$zolpack" create --help)
default_method=$(printf '%s\n' "$create_help" | sed -n 's/.*--method METHOD.*(default: \([a-z]*\)).*/\1/p')
[ -n "$default_method" ] || default_method=store
# Solid by default where zolpack create has --no-solid.
default_solid=""
case "$create_help" in *--no-solid*) default_solid=" solid" ;; esac
[ -n "$ref" ] || ref="$default_method$default_solid"

# The rows: id|runner|label. zol-METHOD[-solid] native, win-... under Wine.
entries=()
methods=(store lz lz5 ppm auto)
if [ "$quick" = 1 ]; then
  # Our default and the rows every ratio below needs.
  for c in "$ref" "lz solid" "lz5 solid" "auto solid"; do
    id="${c// /-}"
    case " ${entries[*]-} " in *" zol-$id|"*) continue ;; esac
    entries+=("zol-$id|native|ours, ${c}")
  done
  [ $can_7z = 1 ] && entries+=("7z-9|native|7-Zip SFX, -mx9")
  [ $can_mk = 1 ] && entries+=("mk-zstd|native|makeself, zstd")
  [ $can_nsis = 1 ] && entries+=("nsis-lzma|wine|NSIS, LZMA solid" "nsis-zlib|wine|NSIS, zlib")
  if [ $can_wine = 1 ]; then
    for c in "$ref" "lz solid"; do
      id="${c// /-}"
      case " ${entries[*]} " in *" win-$id|"*) continue ;; esac
      entries+=("win-$id|wine|ours (Windows), ${c}")
    done
  fi
else
  for m in "${methods[@]}"; do
    entries+=("zol-$m|native|ours, $m" "zol-$m-solid|native|ours, $m solid")
  done
  [ $can_7z = 1 ] && entries+=("7z-9|native|7-Zip SFX, -mx9" "7z-5|native|7-Zip SFX, -mx5")
  [ $can_mk = 1 ] && entries+=("mk-gzip|native|makeself, gzip" "mk-xz|native|makeself, xz" "mk-zstd|native|makeself, zstd")
  [ $can_nsis = 1 ] && entries+=("nsis-lzma|wine|NSIS, LZMA solid" "nsis-zlib|wine|NSIS, zlib")
  if [ $can_wine = 1 ]; then
    for m in ${wine_methods//,/ }; do
      entries+=("win-$m|wine|ours (Windows), $m" "win-$m-solid|wine|ours (Windows), $m solid")
    done
  fi
fi
ref_id="${ref// /-}"
# --only RUNNER: just the rows of that runner (native or wine), e.g. to measure
# a new Windows module again beside NSIS.
if [ -n "$only" ]; then
  kept=()
  for e in "${entries[@]}"; do
    r="${e#*|}"; r="${r%%|*}"
    [ "$r" = "$only" ] && kept+=("$e")
  done
  entries=("${kept[@]}")
fi
# --rows ID,...: just these rows (ids as zol-lz-solid, 7z-9, mk-zstd, nsis-zlib,
# win-lz), e.g. to measure the peers of one ratio again on a large part.
if [ -n "$rows" ]; then
  kept=()
  for e in "${entries[@]}"; do
    case ",$rows," in *",${e%%|*},"*) kept+=("$e") ;; esac
  done
  entries=("${kept[@]}")
fi

[ -f "$corpus/.complete" ] || bash "$root/bench/corpus.sh" "$corpus" >/dev/null || exit 1
corpus="$(cd "$corpus" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/peers.XXXXXX")"
xvfb_pid=""
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then "$server" -k >/dev/null 2>&1; wait "$server_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- the trees to pack: hard-linked copies, one folder per part --------------
stage() {  # part -> $work/src-PART holding the part's folders
  local p="$1" d="$work/src-$1" f
  mkdir -p "$d"
  local dirs=("$p"); [ "$p" = whole ] && dirs=(text exe media)
  for f in "${dirs[@]}"; do
    cp -al "$corpus/$f" "$d/$f" 2>/dev/null || cp -a "$corpus/$f" "$d/$f"
  done
}
# The Windows copy: of names equal but for case, the first in byte order goes.
stage_windows() {  # part
  local p="$1" d="$work/win-$1" f
  mkdir -p "$d"
  cp -al "$work/src-$p/." "$d/" 2>/dev/null || cp -a "$work/src-$p/." "$d/"
  (cd "$d" && find . -mindepth 1 | LC_ALL=C sort -r | awk '{ k = tolower($0); if (k in seen) print; seen[k] = 1 }') > "$work/dropped-$p"
  while IFS= read -r f; do rm -rf "${d:?}/$f"; done < "$work/dropped-$p"
}

# ---- Wine: one display and one wineserver for every run -----------------------
wine_ready=0
server_ticks() {  # CPU ticks of our wineserver so far (user+sys)
  [ -n "$server_pid" ] && [ -r "/proc/$server_pid/stat" ] || { echo 0; return; }
  sed 's/.*) //' "/proc/$server_pid/stat" | awk '{ print $12 + $13 }'
}
start_wine() {
  [ $wine_ready = 1 ] && return 0
  export WINEPREFIX="${WINEPREFIX:-$root/build-rel/wineprefix-peers}"
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset WINEARCH
  "$root/tools/wine-run.sh" --init "$win_module" || return 1
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 7>&- 8>&- &
  xvfb_pid=$!
  local i
  for i in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "peers: Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
  # Our own server, to read its CPU time; when one already serves this
  # prefix, the server column stays empty.
  "$server" -f -p >/dev/null 2>&1 7>&- 8>&- &
  server_pid=$!
  sleep 1
  if ! kill -0 "$server_pid" 2>/dev/null; then
    server_pid=""
    notes+=("wineserver CPU not counted: a server was already running for $WINEPREFIX")
  fi
  # A first small run starts Wine's own services outside the measurements.
  mkdir -p "$work/warm/src" "$work/warm/out"
  echo warm > "$work/warm/src/warm.txt"
  "$zolpack" create -q --sfx="$win_module" -o "$work/warm/warm.exe" -C "$work/warm/src" warm.txt
  (cd "$work/warm/out" && timeout 600 "$loader32" "$work/warm/warm.exe" /s >/dev/null 2>&1 7>&- 8>&-)
  wine_ready=1
}
winpath() { local p="$1"; echo "Z:${p//\//\\}"; }

# ---- measuring ---------------------------------------------------------------
# timed FILE command...: /usr/bin/time's "wall user sys maxrss_kb" go to FILE.
timed() {
  local f="$1"; shift
  /usr/bin/time -f '%e %U %S %M' -o "$f.raw" "$@" 7>&- 8>&-
  local rc=$?
  tail -n1 "$f.raw" > "$f"
  return $rc
}

pack() {  # id src out -> packs; prints nothing; exit code of the packer
  local id="$1" src="$2" out="$3" names
  names=$(cd "$src" && ls)
  case "$id" in
    zol-*|win-*)
      local module="$native_module" opts=() rest="${id#*-}"
      [ "${id%%-*}" = win ] && module="$win_module"
      case "$rest" in
        *-solid) opts+=(--solid); rest="${rest%-solid}" ;;
        *) opts+=(--no-solid) ;;
      esac
      if [ "$rest" = lz5 ]; then opts+=(--method lz --level 5)   # the best LZ level
      elif [ "$rest" != "$default_method" ]; then opts+=(--method "$rest"); fi
      # shellcheck disable=SC2086
      timed "$work/pack.t" "$zolpack" create -q --sfx="$module" "${opts[@]}" -o "$out" -C "$src" $names ;;
    7z-*)
      # shellcheck disable=SC2086
      (cd "$src" && timed "$work/pack.t" 7z a -bd -bso0 -bsp0 "-mx${id#7z-}" "$out.7z" $names) || return
      cat "$sfx7" "$out.7z" > "$out" && rm -f "$out.7z" && chmod +x "$out" ;;
    mk-*)
      timed "$work/pack.t" makeself --quiet --nox11 "--${id#mk-}" "$src" "$out" peers true >/dev/null ;;
    nsis-*)
      local solid=""
      [ "$id" = nsis-lzma ] && solid="/SOLID "
      cat > "$work/peers.nsi" <<EOF
Unicode true
Name "peers"
OutFile "$out"
SetCompressor ${solid}${id#nsis-}
RequestExecutionLevel user
SilentInstall silent
InstallDir "\$TEMP\\peers"
Section
SetOutPath "\$INSTDIR"
File /r "$src/*"
SectionEnd
EOF
      timed "$work/pack.t" makensis -V1 "$work/peers.nsi" >/dev/null ;;
  esac
}

install() {  # id installer dest -> runs it silently into dest
  local id="$1" inst="$2" dest="$3"
  mkdir -p "$dest"
  case "$id" in
    zol-*) (cd "$dest" && timed "$work/run.t" timeout 3600 "$inst" /s </dev/null >/dev/null 2>&1) ;;
    7z-*) timed "$work/run.t" timeout 3600 "$inst" -y "-o$dest" </dev/null >/dev/null 2>&1 ;;
    mk-*) timed "$work/run.t" timeout 3600 "$inst" --quiet --noexec --target "$dest" </dev/null >/dev/null 2>&1 ;;
    nsis-*) timed "$work/run.t" timeout 3600 "$loader32" "$inst" /S "/D=$(winpath "$dest")" </dev/null >/dev/null 2>&1 ;;
    win-*) (cd "$dest" && timed "$work/run.t" timeout 3600 "$loader32" "$inst" /s </dev/null >/dev/null 2>&1) ;;
  esac
}

results="$work/results.tsv"
: > "$results"
ticks=$(getconf CLK_TCK)
measure() {  # part id runner label
  local p="$1" id="$2" runner="$3" label="$4" src="$work/src-$1"
  [ "$runner" = wine ] && src="$work/win-$1"
  local inst="$work/inst-$id" size packcpu
  [ "$id" != "${id#win-}" ] || [ "$id" != "${id#nsis-}" ] && inst="$inst.exe"
  if ! pack "$id" "$src" "$inst" 2>"$work/pack.err" || [ ! -f "$inst" ]; then
    printf '%s\t%s\t%s\t%s\tpack failed\n' "$p" "$id" "$runner" "$label" >> "$results"
    echo "peers: $p/$label: packing failed: $(head -c 300 "$work/pack.err")" >&2
    rm -f "$inst"; return
  fi
  chmod +x "$inst"
  size=$(stat -c %s "$inst")
  packcpu=$(awk '{ printf "%.2f", $2 + $3 }' "$work/pack.t")
  packwall=$(awk '{ printf "%.2f", $1 }' "$work/pack.t")
  local best_wall="" best_cpu="" best_srv="" rss=0 rc=0 same="yes" r
  for r in $(seq "$runs"); do
    local dest="$work/out-$id" s0 s1 wall cpu srv m
    chmod -R u+w "$dest" 2>/dev/null; rm -rf "$dest"
    s0=$(server_ticks)
    install "$id" "$inst" "$dest"; rc=$?
    s1=$(server_ticks)
    read -r wall u s m < "$work/run.t"
    cpu=$(echo "$u $s" | awk '{ printf "%.2f", $1 + $2 }')
    srv=""
    [ "$runner" = wine ] && [ -n "$server_pid" ] && srv=$(awk -v a="$s0" -v b="$s1" -v t="$ticks" 'BEGIN { printf "%.2f", (b - a) / t }')
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then best_wall=$wall; fi
    local total="$cpu"; [ -n "$srv" ] && total=$(awk -v a="$cpu" -v b="$srv" 'BEGIN { printf "%.2f", a + b }')
    if [ -z "$best_cpu" ] || awk -v a="$total" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then best_cpu=$total; best_srv=$srv; fi
    [ "${m:-0}" -gt "$rss" ] && rss=$m
    if [ "$rc" != 0 ]; then
      same="exit $rc"
    elif ! diff -rq "$src" "$dest" > "$work/diff.txt" 2>&1; then
      same="NO ($(wc -l < "$work/diff.txt") differences)"
      echo "peers: $p/$label: installed tree differs:" >&2; head -n5 "$work/diff.txt" >&2
    fi
    chmod -R u+w "$dest" 2>/dev/null; rm -rf "$dest"
  done
  rm -f "$inst"
  printf '%s\t%s\t%s\t%s\tok\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$p" "$id" "$runner" "$label" \
    "$size" "$packcpu" "$best_wall" "$best_cpu" "$best_srv" "$rss" "$same" "$packwall" >> "$results"
  echo "peers:   $size bytes, packing CPU $packcpu s, install $best_wall s wall, $best_cpu s CPU${best_srv:+ (server $best_srv)}, ${rss} KB, identical: $same" >&2
}

# ---- stub sizes: each kind's installer of one small file -------------------------
mkdir -p "$work/stub/src"
printf 'x\n' > "$work/stub/src/x.txt"
stub() {  # id -> size of a one-file installer
  local out="$work/stub/$1"
  pack "$1" "$work/stub/src" "$out" >/dev/null 2>&1 && stat -c %s "$out" || echo "?"
}
stubs="ours native $(stub zol-lz)"
[ $can_wine = 1 ] && stubs+=", ours i686 $(stub win-lz)"
[ $can_7z = 1 ] && stubs+=", 7-Zip console SFX $(stub 7z-9)"
[ $can_mk = 1 ] && stubs+=", makeself (gzip) $(stub mk-gzip)"
[ $can_nsis = 1 ] && stubs+=", NSIS (zlib) $(stub nsis-zlib)"

# ---- the table (also for the rows done when interrupted) -------------------------
print_table() {
  local ref_native="zol-$ref_id" ref_wine="win-$ref_id"
  echo
  echo "| part | installer | size MiB | size × | packing CPU s | install wall s | install CPU s | install CPU × | peak RSS MiB | tree identical |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---|"
  awk -F'\t' -v rn="$ref_native" -v rw="$ref_wine" '
    { line[NR] = $0; if ($5 == "ok") { size[$1 SUBSEP $2] = $6; cpu[$1 SUBSEP $2] = $9 } }
    END {
      for (i = 1; i <= NR; i++) {
        split(line[i], f, "\t")
        if (f[5] != "ok") { printf "| %s | %s | %s | | | | | | | |\n", f[1], f[4], f[5]; continue }
        sr = size[f[1] SUBSEP rn]; r = (f[3] == "wine") ? rw : rn; cr = cpu[f[1] SUBSEP r]
        sx = (sr > 0) ? sprintf("%.2f", f[6] / sr) : "–"
        cx = (cr > 0) ? sprintf("%.2f", f[9] / cr) : "–"
        c = f[9]; if (f[10] != "") c = sprintf("%s (server %s)", f[9], f[10])
        name = f[4]; if (f[2] == rn || f[2] == rw) name = "**" name "**"
        printf "| %s | %s | %.2f | %s | %s | %s | %s | %s | %.1f | %s |\n", f[1], name, f[6] / 1048576, sx, f[7], f[8], c, cx, f[11] / 1024, f[12]
      }
    }' "$results"
  echo
  echo "Reference (bold, ×): ours, $ref (zolpack create's default method: $default_method). Sizes are against the native row; install CPU against the row of the same runner."
  echo "Installers of one small file (bytes): $stubs."
  [ $can_wine = 1 ] && echo "Wine rows: NSIS and our i686 module under $($wine --version 2>/dev/null)$( [ -f /proc/sys/fs/binfmt_misc/qemu-i386 ] && grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386 && echo ', its 32-bit side through qemu-user'); install CPU adds the wineserver's; peak RSS is Wine's process; the Windows copy leaves out $(cat "$work"/dropped-* 2>/dev/null | sort -u | wc -l) names that differ from others only in case."
  for n in "${notes[@]+"${notes[@]}"}"; do echo "Note: $n"; done
}

# ---- decoding against the stream tools, on a tar of the text part ---------------
# Best of three wall times of `zolpack test` (one file: the tar) against
# `gzip -dc` (LZ) and `bzip2 -dc` (PPM) of the same tar, measured here, in
# this run, side by side.
decode_speeds() {
  local d="$work/decode" t
  mkdir -p "$d"
  tar -cf "$d/text.tar" -C "$corpus/text" . || return
  gzip -6 -c "$d/text.tar" > "$d/text.tar.gz"
  bzip2 -9 -c "$d/text.tar" > "$d/text.tar.bz2"
  "$zolpack" create -q --method lz -o "$d/lz.zol" -C "$d" text.tar
  "$zolpack" create -q --method ppm -o "$d/ppm.zol" -C "$d" text.tar
  best() {  # command... -> "wall cpu": best wall and best user+sys CPU of 3
    local b="" c="" r w u s
    for r in 1 2 3; do
      /usr/bin/time -f '%e %U %S' -o "$d/t" "$@" >/dev/null 2>&1 7>&- 8>&-
      read -r w u s < <(tail -n1 "$d/t")
      u=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')
      if [ -z "$b" ] || awk -v a="$w" -v b="$b" 'BEGIN { exit !(a < b) }'; then b=$w; fi
      if [ -z "$c" ] || awk -v a="$u" -v b="$c" 'BEGIN { exit !(a < b) }'; then c=$u; fi
    done
    echo "$b $c"
  }
  dec_lz=$(best "$zolpack" test "$d/lz.zol")
  dec_gz=$(best gzip -dc "$d/text.tar.gz")
  dec_ppm=$(best "$zolpack" test "$d/ppm.zol")
  dec_bz=$(best bzip2 -dc "$d/text.tar.bz2")
  rm -rf "$d"
}
dec_lz=""; dec_gz=""; dec_ppm=""; dec_bz=""

# ---- the goals as ratios, from the rows of this run ----------------------------------
print_ratios() {
  echo
  echo "Ratios measured in this run (– where a row is missing):"
  awk -F'\t' -v dm="zol-$ref_id" -v lzs="$dec_lz" -v gzs="$dec_gz" -v pps="$dec_ppm" -v bzs="$dec_bz" '
    $5 == "ok" { size[$1, $2] = $6; pwall[$1, $2] = $13; iwall[$1, $2] = $8; icpu[$1, $2] = $9; rss[$1, $2] = $11; part[$1] = 1 }
    function r(a, b, fmt) { return (a > 0 && b > 0) ? sprintf(fmt, a / b) : "–" }
    END {
      # Each of lzs, gzs, pps, bzs is "wall cpu".
      if (lzs != "") {
        split(lzs, a, " "); split(gzs, b, " ")
        printf "- LZ decoding: %s × the speed of gzip -dc on wall time (%s s against %s s), %s × on CPU (%s s against %s s)\n",
          r(b[1], a[1], "%.2f"), a[1], b[1], r(b[2], a[2], "%.2f"), a[2], b[2]
      }
      if (pps != "") {
        split(pps, a, " "); split(bzs, b, " ")
        printf "- PPM decoding: %s × the speed of bzip2 -dc on wall time (%s s against %s s), %s × on CPU (%s s against %s s)\n",
          r(b[1], a[1], "%.2f"), a[1], b[1], r(b[2], a[2], "%.2f"), a[2], b[2]
      }
      for (p in part) {
        d = dm; ds = "zol-lz-solid"
        printf "- %s: default size %s × 7-Zip -mx9, %s × NSIS LZMA solid; default packing wall %s × 7-Zip -mx9\n", p,
          r(size[p, d], size[p, "7z-9"], "%.3f"), r(size[p, d], size[p, "nsis-lzma"], "%.3f"), r(pwall[p, d], pwall[p, "7z-9"], "%.2f")
        printf "- %s: lz solid size %s × 7-Zip -mx9; lz5 solid %s ×\n", p,
          r(size[p, ds], size[p, "7z-9"], "%.3f"), r(size[p, "zol-lz5-solid"], size[p, "7z-9"], "%.3f")
        printf "- %s: install wall (CPU), 7-Zip SFX -mx9 / ours default %s (%s), makeself zstd / ours default %s (%s)\n", p,
          r(iwall[p, "7z-9"], iwall[p, d], "%.2f"), r(icpu[p, "7z-9"], icpu[p, d], "%.2f"),
          r(iwall[p, "mk-zstd"], iwall[p, d], "%.2f"), r(icpu[p, "mk-zstd"], icpu[p, d], "%.2f")
        printf "- %s: auto solid installs %s × (CPU %s ×) as slow as lz solid, size %s × lz5 solid\n", p,
          r(iwall[p, "zol-auto-solid"], iwall[p, "zol-lz-solid"], "%.2f"), r(icpu[p, "zol-auto-solid"], icpu[p, "zol-lz-solid"], "%.2f"),
          r(size[p, "zol-auto-solid"], size[p, "zol-lz5-solid"], "%.3f")
        printf "- %s: under Wine, NSIS zlib install CPU / ours (Windows) default %s, NSIS LZMA solid / ours %s\n", p,
          r(icpu[p, "nsis-zlib"], icpu[p, "win-" substr(d, 5)], "%.2f"), r(icpu[p, "nsis-lzma"], icpu[p, "win-" substr(d, 5)], "%.2f")
        printf "- %s: peak RSS of the native default install %.1f MiB\n", p, rss[p, d] / 1024
      }
    }' "$results"
  local m sizes=""
  for m in "$win_module" "$rel/zolsfx-linux-x86_64" "$rel/zolsfx-linux-arm64"; do
    [ -f "$m" ] && sizes+="${sizes:+, }${m#"$root"/} $(stat -c %s "$m")"
  done
  echo "- module sizes (bytes; goal at most 204,800 for the shipped ones): $sizes"
}

# ---- the runs ------------------------------------------------------------------
# An interruption shows the rows done so far on the script's own outputs (a
# trap runs inside the redirections of the command it interrupted).
exec 7>&1 8>&2
trap '{ echo "peers: interrupted; the rows done so far:" >&2; print_table; } >&7 2>&8; exit 130' INT TERM
echo "peers: decoding speed against gzip and bzip2 (text part as one tar)" >&2
decode_speeds
echo "peers: corpus $corpus; parts ${parts//,/, }; ${#entries[@]} installers per part; $runs run(s) each" >&2
for p in ${parts//,/ }; do
  stage "$p"
  if [ $can_wine = 1 ] && case " ${entries[*]} " in *"|wine|"*) true ;; *) false ;; esac; then
    stage_windows "$p"
    start_wine || { can_wine=0; can_nsis=0; notes+=("Wine rows left out: Wine did not start"); }
  fi
  for e in "${entries[@]}"; do
    IFS='|' read -r id runner label <<< "$e"
    [ "$runner" = wine ] && [ $can_wine = 0 ] && continue
    echo "peers: $p: $label" >&2
    measure "$p" "$id" "$runner" "$label"
  done
  chmod -R u+w "$work/src-$p" "$work/win-$p" 2>/dev/null
  rm -rf "$work/src-$p" "$work/win-$p"
done
print_table
print_ratios
