// CRC-32 throughput of the dispatching update and each kernel beside zlib's
// crc32 over the same 64 MiB buffer. Usage: bench_crc32 [corpus] (the corpus
// directory is not used: the data is random).
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "bench_timing.h"
#include "crypt/crc32.h"

int main() {
  using namespace zol;
  const size_t size = 64u << 20;
  std::vector<uint8_t> data(size);
  std::mt19937 rng(3);
  for (auto& b : data) b = uint8_t(rng());
  const double mb = double(size) / (1 << 20);

  const int turns = 5;

  struct Kernel {
    const char* name;
    uint32_t (*fn)(uint32_t, const void*, size_t);
  } kernels[] = {{"Crc32 (dispatch)", Crc32}, {"slice-by-8", Crc32Slice8}, {"clmul", Crc32Clmul}};
  const size_t kernelCount = HasClmul() ? 3 : 2;

  uint32_t values[4] = {};
  std::vector<std::function<void()>> bodies = {
      [&] { values[0] = uint32_t(crc32(0L, data.data(), uInt(size))); }};
  for (size_t i = 0; i < kernelCount; i++)
    bodies.push_back([&, i] { values[i + 1] = ~kernels[i].fn(0xFFFFFFFFu, data.data(), size); });
  std::vector<double> t = BestSecondsInTurns(turns, bodies);

  printf("CRC-32 over %.0f MiB (best of %d turns)\n", mb, turns);
  printf("  %-18s %9s %10s\n", "", "MiB/s", "vs zlib");
  printf("  %-18s %9.0f %10s\n", "zlib crc32", mb / t[0], "1.00");
  for (size_t i = 0; i < 3; i++) {
    if (i >= kernelCount) {
      printf("  %-18s %9s\n", kernels[i].name, "n/a");
      continue;
    }
    printf("  %-18s %9.0f %10.2f%s\n", kernels[i].name, mb / t[i + 1], t[0] / t[i + 1],
           values[i + 1] == values[0] ? "" : "  MISMATCH");
  }
  return 0;
}
