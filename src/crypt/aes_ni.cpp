// AES-128 CBC with the processor's AES instructions, chosen at run time.
// Decryption keeps eight blocks in flight; CBC encryption is inherently
// serial. The round keys are read from the cipher's schedule and never
// copied elsewhere in memory. The functions carry their own target attribute so that the rest of
// the program is built for the baseline processor.
#include <cstring>

#include "crypt/aes.h"
#include "crypt/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define ZOL_AES_TARGET __attribute__((target("aes,sse4.1")))
#endif

namespace zol {

#if defined(__i386__) || defined(__x86_64__)

bool HasAesNi() {
  static const bool has = CpuHasLeaf1Features(kCpuAes | kCpuSse41);
  return has;
}

namespace {

ZOL_AES_TARGET inline __m128i RoundKey(const AesRoundKeys& keys, int r) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys.words + 4 * r));
}

}  // namespace

ZOL_AES_TARGET void AesCbcEncryptNi(const AesRoundKeys& encrypt, uint8_t chain[16], uint8_t* data,
                                    size_t blocks) {
  __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
  for (; blocks > 0; blocks--, data += 16) {
    __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), c);
    x = _mm_xor_si128(x, RoundKey(encrypt, 0));
    for (int r = 1; r < 10; r++) x = _mm_aesenc_si128(x, RoundKey(encrypt, r));
    c = _mm_aesenclast_si128(x, RoundKey(encrypt, 10));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data), c);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), c);
}

// Eight blocks per round in registers; each round key is loaded once per
// round straight from the schedule and shared by the eight lanes. The
// previous ciphertext blocks are read back from the buffer for the CBC step,
// last block first, so in-place output never overwrites one still needed.
ZOL_AES_TARGET void AesCbcDecryptNi(const AesRoundKeys& decrypt, uint8_t chain[16], uint8_t* data,
                                    size_t blocks) {
  __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
  __m128i* p = reinterpret_cast<__m128i*>(data);
  for (; blocks >= 8; blocks -= 8, p += 8) {
    __m128i k = RoundKey(decrypt, 0);
    __m128i x0 = _mm_xor_si128(_mm_loadu_si128(p + 0), k);
    __m128i x1 = _mm_xor_si128(_mm_loadu_si128(p + 1), k);
    __m128i x2 = _mm_xor_si128(_mm_loadu_si128(p + 2), k);
    __m128i x3 = _mm_xor_si128(_mm_loadu_si128(p + 3), k);
    __m128i x4 = _mm_xor_si128(_mm_loadu_si128(p + 4), k);
    __m128i x5 = _mm_xor_si128(_mm_loadu_si128(p + 5), k);
    __m128i x6 = _mm_xor_si128(_mm_loadu_si128(p + 6), k);
    __m128i x7 = _mm_xor_si128(_mm_loadu_si128(p + 7), k);
    for (int r = 1; r < 10; r++) {
      k = RoundKey(decrypt, r);
      x0 = _mm_aesdec_si128(x0, k);
      x1 = _mm_aesdec_si128(x1, k);
      x2 = _mm_aesdec_si128(x2, k);
      x3 = _mm_aesdec_si128(x3, k);
      x4 = _mm_aesdec_si128(x4, k);
      x5 = _mm_aesdec_si128(x5, k);
      x6 = _mm_aesdec_si128(x6, k);
      x7 = _mm_aesdec_si128(x7, k);
    }
    k = RoundKey(decrypt, 10);
    __m128i next = _mm_loadu_si128(p + 7);
    _mm_storeu_si128(p + 7, _mm_xor_si128(_mm_aesdeclast_si128(x7, k), _mm_loadu_si128(p + 6)));
    _mm_storeu_si128(p + 6, _mm_xor_si128(_mm_aesdeclast_si128(x6, k), _mm_loadu_si128(p + 5)));
    _mm_storeu_si128(p + 5, _mm_xor_si128(_mm_aesdeclast_si128(x5, k), _mm_loadu_si128(p + 4)));
    _mm_storeu_si128(p + 4, _mm_xor_si128(_mm_aesdeclast_si128(x4, k), _mm_loadu_si128(p + 3)));
    _mm_storeu_si128(p + 3, _mm_xor_si128(_mm_aesdeclast_si128(x3, k), _mm_loadu_si128(p + 2)));
    _mm_storeu_si128(p + 2, _mm_xor_si128(_mm_aesdeclast_si128(x2, k), _mm_loadu_si128(p + 1)));
    _mm_storeu_si128(p + 1, _mm_xor_si128(_mm_aesdeclast_si128(x1, k), _mm_loadu_si128(p + 0)));
    _mm_storeu_si128(p + 0, _mm_xor_si128(_mm_aesdeclast_si128(x0, k), prev));
    prev = next;
  }
  for (; blocks > 0; blocks--, p++) {
    __m128i in = _mm_loadu_si128(p);
    __m128i x = _mm_xor_si128(in, RoundKey(decrypt, 0));
    for (int r = 1; r < 10; r++) x = _mm_aesdec_si128(x, RoundKey(decrypt, r));
    x = _mm_aesdeclast_si128(x, RoundKey(decrypt, 10));
    _mm_storeu_si128(p, _mm_xor_si128(x, prev));
    prev = in;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), prev);
}

#else  // no AES instructions on this architecture

bool HasAesNi() { return false; }
void AesCbcEncryptNi(const AesRoundKeys& encrypt, uint8_t chain[16], uint8_t* data, size_t blocks) {
  AesCbcEncryptPortable(encrypt, chain, data, blocks);
}
void AesCbcDecryptNi(const AesRoundKeys& decrypt, uint8_t chain[16], uint8_t* data, size_t blocks) {
  AesCbcDecryptPortable(decrypt, chain, data, blocks);
}

#endif

}  // namespace zol
