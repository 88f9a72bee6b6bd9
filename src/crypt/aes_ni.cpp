// AES-128 CBC with the processor's AES instructions, chosen at run time.
// Decryption keeps eight blocks in flight; CBC encryption is inherently
// serial. The functions carry their own target attribute so that the rest of
// the program is built for the baseline processor.
#include <cstring>

#include "crypt/aes.h"
#include "crypt/cpu_features.h"
#include "crypt/secure_wipe.h"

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
  __m128i k[11];
  for (int r = 0; r < 11; r++) k[r] = RoundKey(encrypt, r);
  __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
  for (; blocks > 0; blocks--, data += 16) {
    __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), c);
    x = _mm_xor_si128(x, k[0]);
    for (int r = 1; r < 10; r++) x = _mm_aesenc_si128(x, k[r]);
    c = _mm_aesenclast_si128(x, k[10]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data), c);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), c);
  WipeSecret(k, sizeof(k));
}

ZOL_AES_TARGET void AesCbcDecryptNi(const AesRoundKeys& decrypt, uint8_t chain[16], uint8_t* data,
                                    size_t blocks) {
  __m128i k[11];
  for (int r = 0; r < 11; r++) k[r] = RoundKey(decrypt, r);
  __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
  __m128i* p = reinterpret_cast<__m128i*>(data);
  const int kLanes = 8;
  for (; blocks >= size_t(kLanes); blocks -= kLanes, p += kLanes) {
    __m128i in[kLanes], x[kLanes];
    for (int i = 0; i < kLanes; i++) {
      in[i] = _mm_loadu_si128(p + i);
      x[i] = _mm_xor_si128(in[i], k[0]);
    }
    for (int r = 1; r < 10; r++)
      for (int i = 0; i < kLanes; i++) x[i] = _mm_aesdec_si128(x[i], k[r]);
    for (int i = 0; i < kLanes; i++) x[i] = _mm_aesdeclast_si128(x[i], k[10]);
    _mm_storeu_si128(p, _mm_xor_si128(x[0], prev));
    for (int i = 1; i < kLanes; i++) _mm_storeu_si128(p + i, _mm_xor_si128(x[i], in[i - 1]));
    prev = in[kLanes - 1];
  }
  for (; blocks > 0; blocks--, p++) {
    __m128i in = _mm_loadu_si128(p);
    __m128i x = _mm_xor_si128(in, k[0]);
    for (int r = 1; r < 10; r++) x = _mm_aesdec_si128(x, k[r]);
    x = _mm_aesdeclast_si128(x, k[10]);
    _mm_storeu_si128(p, _mm_xor_si128(x, prev));
    prev = in;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), prev);
  WipeSecret(k, sizeof(k));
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
