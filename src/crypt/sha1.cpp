#include "crypt/sha1.h"

#include <cstring>

#include "crypt/secure_wipe.h"

namespace zol {
namespace {

inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace

// Message words live in a 16-entry ring: w[t & 15] holds W(t) once computed,
// so after round 79 entry s holds W(64 + s).
#define ZOL_SHA1_W(t) (w[(t) & 15] = Rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
#define ZOL_SHA1_STEP(v, x, y, z, u, f, k, wt) \
  u += (f) + (k) + (wt) + Rol(v, 5);           \
  x = Rol(x, 30);
#define ZOL_SHA1_F1(x, y, z) ((x & (y ^ z)) ^ z)
#define ZOL_SHA1_F2(x, y, z) (x ^ y ^ z)
#define ZOL_SHA1_F3(x, y, z) (((x | y) & z) | (x & y))
#define ZOL_SHA1_R0(v, x, y, z, u, t) ZOL_SHA1_STEP(v, x, y, z, u, ZOL_SHA1_F1(x, y, z), 0x5A827999u, w[t])
#define ZOL_SHA1_R1(v, x, y, z, u, t) ZOL_SHA1_STEP(v, x, y, z, u, ZOL_SHA1_F1(x, y, z), 0x5A827999u, ZOL_SHA1_W(t))
#define ZOL_SHA1_R2(v, x, y, z, u, t) ZOL_SHA1_STEP(v, x, y, z, u, ZOL_SHA1_F2(x, y, z), 0x6ED9EBA1u, ZOL_SHA1_W(t))
#define ZOL_SHA1_R3(v, x, y, z, u, t) ZOL_SHA1_STEP(v, x, y, z, u, ZOL_SHA1_F3(x, y, z), 0x8F1BBCDCu, ZOL_SHA1_W(t))
#define ZOL_SHA1_R4(v, x, y, z, u, t) ZOL_SHA1_STEP(v, x, y, z, u, ZOL_SHA1_F2(x, y, z), 0xCA62C1D6u, ZOL_SHA1_W(t))
// Five rounds with the variables rotating through their roles.
#define ZOL_SHA1_FIVE(R, t)       \
  R(a, b, c, d, e, (t) + 0)       \
  R(e, a, b, c, d, (t) + 1)       \
  R(d, e, a, b, c, (t) + 2)       \
  R(c, d, e, a, b, (t) + 3)       \
  R(b, c, d, e, a, (t) + 4)

void Sha1Transform(uint32_t state[5], uint8_t block[64], bool preserveInput) {
  uint32_t w[16];
  for (int i = 0; i < 16; i++) w[i] = LoadBe32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  ZOL_SHA1_FIVE(ZOL_SHA1_R0, 0)
  ZOL_SHA1_FIVE(ZOL_SHA1_R0, 5)
  ZOL_SHA1_FIVE(ZOL_SHA1_R0, 10)
  ZOL_SHA1_R0(a, b, c, d, e, 15)
  ZOL_SHA1_R1(e, a, b, c, d, 16)
  ZOL_SHA1_R1(d, e, a, b, c, 17)
  ZOL_SHA1_R1(c, d, e, a, b, 18)
  ZOL_SHA1_R1(b, c, d, e, a, 19)
  ZOL_SHA1_FIVE(ZOL_SHA1_R2, 20)
  ZOL_SHA1_FIVE(ZOL_SHA1_R2, 25)
  ZOL_SHA1_FIVE(ZOL_SHA1_R2, 30)
  ZOL_SHA1_FIVE(ZOL_SHA1_R2, 35)
  ZOL_SHA1_FIVE(ZOL_SHA1_R3, 40)
  ZOL_SHA1_FIVE(ZOL_SHA1_R3, 45)
  ZOL_SHA1_FIVE(ZOL_SHA1_R3, 50)
  ZOL_SHA1_FIVE(ZOL_SHA1_R3, 55)
  ZOL_SHA1_FIVE(ZOL_SHA1_R4, 60)
  ZOL_SHA1_FIVE(ZOL_SHA1_R4, 65)
  ZOL_SHA1_FIVE(ZOL_SHA1_R4, 70)
  ZOL_SHA1_FIVE(ZOL_SHA1_R4, 75)
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  // Working in the caller's block leaves the last sixteen schedule words
  // there, each stored little-endian in group t mod 16.
  if (!preserveInput)
    for (int i = 0; i < 16; i++) StoreLe32(block + 4 * i, w[i]);
}

#undef ZOL_SHA1_W
#undef ZOL_SHA1_STEP
#undef ZOL_SHA1_F1
#undef ZOL_SHA1_F2
#undef ZOL_SHA1_F3
#undef ZOL_SHA1_R0
#undef ZOL_SHA1_R1
#undef ZOL_SHA1_R2
#undef ZOL_SHA1_R3
#undef ZOL_SHA1_R4
#undef ZOL_SHA1_FIVE

void Sha1Init(Sha1Context& ctx) {
  ctx.state[0] = 0x67452301u;
  ctx.state[1] = 0xEFCDAB89u;
  ctx.state[2] = 0x98BADCFEu;
  ctx.state[3] = 0x10325476u;
  ctx.state[4] = 0xC3D2E1F0u;
  ctx.count[0] = ctx.count[1] = 0;
}

void Sha1Update(Sha1Context& ctx, uint8_t* data, size_t length, bool preserveInput) {
  size_t j = (ctx.count[0] >> 3) & 63;
  uint64_t bits = (uint64_t(ctx.count[1]) << 32 | ctx.count[0]) + uint64_t(length) * 8;
  ctx.count[0] = uint32_t(bits);
  ctx.count[1] = uint32_t(bits >> 32);
  size_t i = 0;
  if (j + length >= 64) {
    i = 64 - j;
    memcpy(ctx.buffer + j, data, i);
    Sha1Transform(ctx.state, ctx.buffer, preserveInput);
    // Further whole blocks are hashed where they lie in the caller's data.
    for (; i + 63 < length; i += 64) Sha1Transform(ctx.state, data + i, preserveInput);
    j = 0;
  }
  if (i < length) memcpy(ctx.buffer + j, data + i, length - i);
}

void Sha1Update(Sha1Context& ctx, const void* data, size_t length) {
  // With preserveInput set nothing is ever written through the pointer.
  Sha1Update(ctx, static_cast<uint8_t*>(const_cast<void*>(data)), length, true);
}

void Sha1Final(Sha1Context& ctx, uint32_t digest[5], bool preserveInput) {
  uint8_t lengthBytes[8];
  for (int i = 0; i < 8; i++) lengthBytes[i] = uint8_t(ctx.count[i < 4 ? 1 : 0] >> ((3 - (i & 3)) * 8));
  // 0x80, then zeros until 56 bytes are buffered modulo 64. One update of
  // the whole run equals byte-at-a-time updates: the padding is our own.
  uint8_t padding[64] = {0x80};
  size_t used = (ctx.count[0] >> 3) & 63;
  size_t padLength = (used < 56 ? 56 : 120) - used;
  Sha1Update(ctx, padding, padLength, preserveInput);
  Sha1Update(ctx, lengthBytes, 8, preserveInput);
  for (int i = 0; i < 5; i++) digest[i] = ctx.state[i];
  WipeSecret(&ctx, sizeof(ctx));
  // One more transform of the cleared buffer overwrites the stack area that
  // held the last block's message words.
  if (preserveInput) {
    Sha1Transform(ctx.state, ctx.buffer, true);
    WipeSecret(&ctx, sizeof(ctx));
  }
  WipeSecret(padding, sizeof(padding));
  WipeSecret(lengthBytes, sizeof(lengthBytes));
}

}  // namespace zol
