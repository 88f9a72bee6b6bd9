// CRC-32 throughput of the dispatching update and each kernel beside zlib's
// crc32 over the same 64 MiB buffer. Usage: bench_crc32 [corpus] (the corpus
// directory is not used: the data is random).
#include <zlib.h>

#include <cstdio>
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
  const int repeats = 5;

  uint32_t zlibValue = 0;
  double zlibTime = BestSeconds(repeats, [&] { zlibValue = uint32_t(crc32(0L, data.data(), uInt(size))); });

  struct Kernel {
    const char* name;
    uint32_t (*fn)(uint32_t, const void*, size_t);
  } kernels[] = {{"Crc32 (dispatch)", Crc32}, {"slice-by-8", Crc32Slice8}, {"clmul", Crc32Clmul}};

  printf("CRC-32 over %.0f MiB (best of %d)\n", mb, repeats);
  printf("  %-18s %9s %10s\n", "", "MiB/s", "vs zlib");
  printf("  %-18s %9.0f %10s\n", "zlib crc32", mb / zlibTime, "1.00");
  for (const Kernel& k : kernels) {
    if (k.fn == Crc32Clmul && !HasClmul()) {
      printf("  %-18s %9s\n", k.name, "n/a");
      continue;
    }
    uint32_t value = 0;
    double t = BestSeconds(repeats, [&] { value = ~k.fn(0xFFFFFFFFu, data.data(), size); });
    printf("  %-18s %9.0f %10.2f%s\n", k.name, mb / t, zlibTime / t, value == zlibValue ? "" : "  MISMATCH");
  }
  return 0;
}
