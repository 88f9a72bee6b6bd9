// CRC-32 by carry-less multiplication: the data is folded 64 bytes per round
// into four 128-bit accumulators, then folded into one, reduced to 64 bits
// and brought down to 32 bits by a Barrett reduction. The constants are
// powers of x modulo the bit-reflected polynomial for the two folding
// distances (512 and 128 bits), the one for the 64-bit step, and the
// polynomial with its Barrett quotient, all in the reflected domain.
// The kernel takes whole 16-byte blocks (at least four); the tail goes
// through slicing by 8.
#include "crypt/crc32.h"
#include "crypt/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define ZOL_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))
#endif

namespace zol {

#if defined(__i386__) || defined(__x86_64__)

bool HasClmul() {
  static const bool has = CpuHasLeaf1Features(kCpuPclmul | kCpuSse41);
  return has;
}

namespace {

ZOL_CLMUL_TARGET inline __m128i Constants(uint64_t low, uint64_t high) {
  return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

// One fold step: x * k (both 64-bit halves against their constant) + data.
ZOL_CLMUL_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i data) {
  __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), data);
}

ZOL_CLMUL_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// `length` is a multiple of 16 and at least 64.
ZOL_CLMUL_TARGET uint32_t FoldBlocks(uint32_t crc, const uint8_t* p, size_t length) {
  const __m128i k1k2 = Constants(0x154442bd4ull, 0x1c6e41596ull);
  const __m128i k3k4 = Constants(0x1751997d0ull, 0x0ccaa009eull);
  const __m128i k5 = Constants(0x163cd6124ull, 0);
  const __m128i poly = Constants(0x1db710641ull, 0x1f7011641ull);
  const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);

  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
  p += 64;
  length -= 64;
  for (; length >= 64; p += 64, length -= 64) {
    x1 = Fold(x1, k1k2, Load(p));
    x2 = Fold(x2, k1k2, Load(p + 16));
    x3 = Fold(x3, k1k2, Load(p + 32));
    x4 = Fold(x4, k1k2, Load(p + 48));
  }
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  for (; length >= 16; p += 16, length -= 16) x1 = Fold(x1, k3k4, Load(p));

  // 128 -> 64 bits.
  __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), t);
  // Barrett reduction to 32 bits.
  t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

}  // namespace

uint32_t Crc32Clmul(uint32_t crc, const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (length >= 64 && HasClmul()) {
    size_t blocks = length & ~size_t(15);
    crc = FoldBlocks(crc, p, blocks);
    p += blocks;
    length -= blocks;
  }
  return Crc32Slice8(crc, p, length);
}

#else  // no carry-less multiplication on this architecture

bool HasClmul() { return false; }
uint32_t Crc32Clmul(uint32_t crc, const void* data, size_t length) { return Crc32Slice8(crc, data, length); }

#endif

}  // namespace zol
