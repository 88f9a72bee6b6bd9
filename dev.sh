#!/bin/bash
# Developer entry point: ./dev.sh setup|build|test|demo|bench|fuzz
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
  command -v cpio >/dev/null || need+=(cpio)
  command -v python3 >/dev/null || need+=(python3)
  [ -d /usr/src/googletest ] || need+=(googletest)
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
  [ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
  [ -f /usr/include/openssl/evp.h ] || need+=(libssl-dev)
  ls /usr/lib/llvm-14/lib/libFuzzer* >/dev/null 2>&1 || ls /usr/lib/llvm-14/lib/clang/14*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libfuzzer-14-dev)
  # The 64-bit Wine: this machine's kernel runs no 32-bit code (tools/wine-run.sh).
  [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
  if [ ${#need[@]} -gt 0 ]; then
    echo "setup: installing ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  fi
}

configure() {  # dir, extra cmake args...
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  fi
}

build() {
  configure build-rel -DCMAKE_BUILD_TYPE=Release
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
  echo "== native tests (Debug, AddressSanitizer + UndefinedBehaviorSanitizer)"
  (cd build && ctest --output-on-failure -j "$jobs") || status=1
  echo "== Windows tests (x86-64 build of the same sources, under Wine)"
  (cd build-win64 && xvfb-run -a ctest --output-on-failure) || status=1
  return $status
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
}

fuzz() {  # fuzz [seconds]: every target under libFuzzer with the sanitizers
  local seconds="${1:-60}"
  configure build-fuzz -DCMAKE_BUILD_TYPE=Debug -DZOL_FUZZ=ON -DZOL_SANITIZE=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
  local targets=()
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
  cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"
  for f in build-fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    local name; name="$(basename "$f")"
    mkdir -p "build-fuzz/corpus-$name"
    echo "== $name for ${seconds}s"
    "$f" -max_total_time="$seconds" -rss_limit_mb=4096 "build-fuzz/corpus-$name" "fuzz/seeds/$name" 2>&1 | tail -3
  done
}

cmd="${1:-}"; shift || true
case "$cmd" in
  setup) setup ;;
  build) setup; build ;;
  test) setup; build; run_tests ;;
  demo) setup; demo ;;
  bench) setup; bench ;;
  fuzz) setup; fuzz "$@" ;;
  *) echo "usage: $0 setup|build|test|demo|bench|fuzz [seconds]"; exit 2 ;;
esac
