#!/bin/bash
# Developer entry point: ./dev.sh setup|build|test|install|demo|bench|fuzz|screenshots
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$root"
jobs="$(nproc)"

setup() {
  local need=()
  command -v cmake >/dev/null || need+=(cmake)
  command -v ninja >/dev/null || need+=(ninja-build)
  command -v g++ >/dev/null || need+=(g++)
  command -v clang++ >/dev/null || need+=(clang)
  command -v i686-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-i686 mingw-w64-i686-dev)
  command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64 mingw-w64-x86-64-dev)
  command -v xvfb-run >/dev/null || need+=(xvfb xauth)
  command -v gzip >/dev/null || need+=(gzip)
  command -v xz >/dev/null || need+=(xz-utils)
  command -v bzip2 >/dev/null || need+=(bzip2)
  command -v zstd >/dev/null || need+=(zstd)
  command -v openssl >/dev/null || need+=(openssl)
  command -v osslsigncode >/dev/null || need+=(osslsigncode)
  command -v cpio >/dev/null || need+=(cpio)
  command -v python3 >/dev/null || need+=(python3)
  # The other installers bench/peers.sh measures, and GNU time for its figures.
  command -v makensis >/dev/null || need+=(nsis)
  [ -f /usr/lib/p7zip/7zCon.sfx ] || need+=(p7zip-full)
  command -v makeself >/dev/null || need+=(makeself)
  [ -x /usr/bin/time ] || need+=(time)
  [ -d /usr/src/googletest ] || need+=(googletest)
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
  [ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
  [ -f /usr/include/openssl/evp.h ] || need+=(libssl-dev)
  ls /usr/lib/llvm-14/lib/libFuzzer* >/dev/null 2>&1 || ls /usr/lib/llvm-14/lib/clang/14*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libfuzzer-14-dev)
  # Fonts Wine draws the dialogs with under Xvfb: Cyrillic, Greek and Arabic
  # (Noto), Chinese (WenQuanYi), and DejaVu for the rest.
  [ -d /usr/share/fonts/truetype/noto ] || need+=(fonts-noto-core)
  [ -d /usr/share/fonts/truetype/wqy ] || need+=(fonts-wqy-microhei)
  [ -d /usr/share/fonts/truetype/dejavu ] || need+=(fonts-dejavu-core)
  # Wine: wine64 runs the x86-64 build; the 32-bit module needs wine32 too.
  [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
  # The static Linux modules: musl for x86-64 and arm64 (the latter through
  # multiarch) and the arm64 cross compiler (qemu for arm64 programs: below).
  [ -f /usr/lib/x86_64-linux-musl/libc.a ] || need+=(musl-tools musl-dev)
  command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
  command -v file >/dev/null || need+=(file)
  if [ ! -f /usr/lib/aarch64-linux-musl/libc.a ]; then
    dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
    need+=(musl-dev:arm64)
  fi
  if [ ${#need[@]} -gt 0 ]; then
    echo "setup: installing ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  fi
  setup_wine32
  setup_arm64_binfmt
}

# arm64 programs start through qemu-aarch64 registered with binfmt_misc, with
# the interpreter opened at registration (flag F), so that they also start
# inside an empty root (the static module's tests).
# Runs after setup_wine32, which may have brought qemu-user 10 (static
# programs) from bookworm-backports; otherwise Debian 12's qemu-user-static.
setup_arm64_binfmt() {
  local misc=/proc/sys/fs/binfmt_misc conf
  if ! command -v qemu-aarch64 >/dev/null && ! command -v qemu-aarch64-static >/dev/null; then
    echo "setup: installing qemu-user-static"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends qemu-user-static >/dev/null
  fi
  [ -f "$misc/register" ] || mount -t binfmt_misc binfmt_misc "$misc" 2>/dev/null || true
  [ -f "$misc/qemu-aarch64" ] && return 0
  for conf in /usr/share/qemu/binfmt.d/qemu-aarch64.conf /usr/lib/binfmt.d/qemu-aarch64.conf; do
    [ -f "$conf" ] && [ -w "$misc/register" ] && { cat "$conf" > "$misc/register" && return 0; }
  done
  echo "setup: no binfmt entry for qemu-aarch64: arm64 programs run only through qemu-aarch64 itself" >&2
}

# True when Wine's 32-bit loader (an i386 Linux program) runs here.
runs_i386() { [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1; }

# The shipped module is 32-bit, and its tests run under Wine's 32-bit side
# (wine32:i386 beside wine64). A kernel without 32-bit support runs that side's
# i386 loader through qemu-user registered with binfmt_misc: Debian 12's qemu
# 7.2 fails there ("failed to map the shared user data"), the qemu 10 of
# bookworm-backports works. Skipped where 32-bit programs already run.
setup_wine32() {
  export DEBIAN_FRONTEND=noninteractive
  if [ ! -x /usr/lib/wine/wine ] || [ ! -d /usr/lib/i386-linux-gnu/wine/i386-windows ]; then
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    echo "setup: installing wine32:i386"
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends wine32:i386 >/dev/null
  fi
  local misc=/proc/sys/fs/binfmt_misc fresh=0
  if runs_i386 && { [ ! -f "$misc/qemu-i386" ] || qemu_new_enough; }; then
    return 0
  fi
  if ! qemu_new_enough; then
    local list=/etc/apt/sources.list.d/bookworm-backports.sources
    if [ ! -f "$list" ]; then
      printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm-backports' \
        'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' > "$list"
    fi
    echo "setup: installing qemu-user from bookworm-backports"
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends -t bookworm-backports qemu-user >/dev/null
    fresh=1
  fi
  [ -f "$misc/register" ] || mount -t binfmt_misc binfmt_misc "$misc"
  # An entry registered before the upgrade still holds the old qemu open.
  if [ -f "$misc/qemu-i386" ] && [ "$fresh" = 1 ]; then echo -1 > "$misc/qemu-i386"; fi
  [ -f "$misc/qemu-i386" ] || cat /usr/share/qemu/binfmt.d/qemu-i386.conf > "$misc/register"
  echo 1 > "$misc/qemu-i386"
  runs_i386 || { echo "setup: Wine's 32-bit loader does not run (qemu-i386 through binfmt_misc)" >&2; return 1; }
}

# True when qemu-i386 is version 8 or later.
qemu_new_enough() {
  [ -x /usr/bin/qemu-i386 ] && /usr/bin/qemu-i386 --version | grep -Eq 'version ([89]|[1-9][0-9])\.'
}

configure() {  # dir, extra cmake args...
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  fi
}

build() {
  # The release tree also builds the static Linux modules (zolsfx-linux-*)
  # and installs the Windows modules of the trees below.
  configure build-rel -DCMAKE_BUILD_TYPE=Release -DZOL_WIN32_DIR="$root/build-win" -DZOL_WIN_DIR="$root/build-win64"
  cmake --build build-rel -j "$jobs"
  # The module: 32-bit Windows.
  configure build-win -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
  cmake --build build-win -j "$jobs"
  # The same sources for x86-64 Windows: what Wine runs here.
  configure build-win64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
  cmake --build build-win64 -j "$jobs"
  configure build -DCMAKE_BUILD_TYPE=Debug -DZOL_SANITIZE=ON \
    -DZOL_REL_DIR="$root/build-rel" -DZOL_WIN_DIR="$root/build-win64" -DZOL_WIN32_DIR="$root/build-win"
  cmake --build build -j "$jobs"
}

run_tests() {
  local status=0
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # One Wine prefix per Windows build, made once here (about a minute each)
  # and reused by every run of the build's programs, the end-to-end ones too.
  echo "== Wine prefixes (build-win/wineprefix, build-win64/wineprefix)"
  WINEPREFIX="$root/build-win/wineprefix" tools/wine-run.sh --init build-win/zolsfx.exe || status=1
  WINEPREFIX="$root/build-win64/wineprefix" tools/wine-run.sh --init build-win64/zolsfx.exe || status=1
  echo "== native tests (Debug, AddressSanitizer + UndefinedBehaviorSanitizer; installers also under Wine with the 32-bit module)"
  (cd build && ctest --output-on-failure -j "$jobs") || status=1
  echo "== Windows tests: the 32-bit module's build (i686 under Wine, through qemu-user where the kernel runs no 32-bit code)"
  (cd build-win && xvfb-run -a ctest --output-on-failure) || status=1
  echo "== Windows tests: the same sources for x86-64 (under wine64)"
  (cd build-win64 && xvfb-run -a ctest --output-on-failure) || status=1
  return $status
}

install_toolkit() {  # install [PREFIX]: zolpack in PREFIX/bin, the modules in PREFIX/share/zolsfx
  local prefix="${1:-/usr/local}"
  build
  cmake -S . -B build-rel -DZOL_WIN32_DIR="$root/build-win" -DZOL_WIN_DIR="$root/build-win64" >/dev/null
  cmake --install build-rel --prefix "$prefix"
}

demo() {
  build
  bash tools/demo.sh
}

bench() {
  # The corpus takes its x86 code from Wine's 32-bit DLLs (files only: they
  # are never run here).
  if [ ! -d /usr/lib/i386-linux-gnu/wine/i386-windows ]; then
    dpkg --add-architecture i386
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends wine32:i386 >/dev/null
  fi
  configure build-rel -DCMAKE_BUILD_TYPE=Release
  cmake --build build-rel -j "$jobs" --target zolsfx zolpack
  cmake --build build-rel -j "$jobs" --target benches
  bash bench/corpus.sh build-rel/corpus
  for b in build-rel/bench_*; do
    [ -x "$b" ] || continue
    echo "== $b"
    "$b" build-rel/corpus
  done
  # Our installers beside other installers (the Windows ones under Wine).
  configure build-win -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
  cmake --build build-win -j "$jobs" --target zolsfx
  echo "== bench/peers.sh"
  bash bench/peers.sh --corpus build-rel/corpus --rel build-rel --win build-win
}

fuzz() {  # fuzz [seconds] [target...]: every target (or those named) under libFuzzer with the sanitizers
  local seconds="${1:-60}" status=0 rc
  shift || true
  local only=" $* " fuzz_tmp="${TMPDIR:-/tmp}"
  [ -d /dev/shm ] && [ -w /dev/shm ] && fuzz_tmp=/dev/shm
  # Optimised with the sanitizers and assertions kept: a run takes
  # microseconds, not the milliseconds of an -O0 build.
  configure build-fuzz -DCMAKE_BUILD_TYPE=Debug -DZOL_FUZZ=ON -DZOL_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O2" -DCMAKE_C_FLAGS_DEBUG="-g -O2" \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
  local targets=()
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
  cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"
  for f in build-fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    local name; name="$(basename "$f")"
    [ "$only" = "  " ] || [[ "$only" == *" $name "* ]] || continue
    mkdir -p "build-fuzz/corpus-$name"
    echo "== $name for ${seconds}s"
    # Short inputs keep a run short; the seeds of the archive target are
    # whole archives.
    local max_len=4096
    [ "$name" = fuzz_archive ] && max_len=16384
    # (The round-trip target keeps an encoder per setting: about 1.6 GB.)
    # The CPU time too: on a shared machine the runs per second of the wall
    # clock say more about the other load than about the target.
    local TIMEFORMAT="%U %S"
    # The archive targets write a file per run: in memory where possible.
    { time env TMPDIR="$fuzz_tmp" "$f" -max_total_time="$seconds" -rss_limit_mb=4096 -max_len="$max_len" -artifact_prefix="build-fuzz/$name-" \
      "build-fuzz/corpus-$name" "fuzz/seeds/$name" > "build-fuzz/$name.log" 2>&1 && rc=0 || rc=$?; } 2> "build-fuzz/$name.cpu"
    grep -E "DONE|ERROR|SUMMARY" "build-fuzz/$name.log" | tail -3
    awk -v n="$name" -v cpu="$(awk '{ print $1 + $2 }' "build-fuzz/$name.cpu")" '/^Done [0-9]+ runs in [0-9]+ second/ {
      printf "%s: %d runs in %d s, %d runs per second; %.0f s of CPU, %d runs per CPU second\n", n, $2, $5,
        ($5 > 0 ? $2 / $5 : $2), cpu, (cpu > 0 ? $2 / cpu : $2) }' "build-fuzz/$name.log"
    [ "$rc" = 0 ] || { echo "$name: fault found (exit $rc), see build-fuzz/$name.log"; status=1; }
  done
  return "$status"
}

cmd="${1:-}"; shift || true
case "$cmd" in
  setup) setup ;;
  build) setup; build ;;
  test) setup; build; run_tests ;;
  install) setup; install_toolkit "$@" ;;
  demo) setup; demo ;;
  bench) setup; bench ;;
  fuzz) setup; fuzz "$@" ;;
  screenshots) setup; build; bash tools/screenshots.sh build-win build-rel ;;
  *) echo "usage: $0 setup|build|test|install [PREFIX]|demo|bench|fuzz [seconds] [target...]|screenshots"; exit 2 ;;
esac
