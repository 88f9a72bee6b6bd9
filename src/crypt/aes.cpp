/*
 * Implements AES-128 in software with shared lookup tables, and routes each CBC call to either the
 * portable kernels here or the instruction-based ones. BuildAesTables fills the tables once, and
 * key expansion, decryption-key conversion and both portable CBC loops call it first, so any of
 * them can come first. AesExpandKey gives the forward schedule, and AesMakeDecryptKeys turns it
 * into the equivalent-inverse schedule that DecryptBlock takes. AesCbcEncrypt and AesCbcDecrypt
 * choose a kernel on every call from portableOnly and the processor test.
 */
#include "crypt/aes.h"

#include <cstring>

namespace zol {
namespace {

// Filled once by BuildAesTables; each te/td entry is a whole little-endian column word, so one
// lookup gives one state byte's full contribution to a column.
struct AesTables {
  bool built;
  uint8_t sbox[256];
  uint8_t invSbox[256];
  uint32_t te[4][256];  // SubBytes + MixColumns, one table per row
  uint32_t td[4][256];  // InvSubBytes + InvMixColumns, one table per row
};

AesTables tables;
bool portableOnly = false;

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint8_t XTime(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Shift-and-add multiply in the field, used only to build td; GfMul(v, 14) walks b = 0b1110 and
// adds 2v, 4v and 8v.
uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

inline uint32_t B(uint32_t w, int n) { return (w >> (8 * n)) & 0xFF; }

inline uint32_t SubWord(uint32_t w) {
  const uint8_t* s = tables.sbox;
  return uint32_t(s[B(w, 0)]) | uint32_t(s[B(w, 1)]) << 8 | uint32_t(s[B(w, 2)]) << 16 |
         uint32_t(s[B(w, 3)]) << 24;
}

inline uint32_t InvMixColumn(uint32_t w) {
  // td includes the inverse S-box; feeding it S-box outputs cancels that.
  const uint8_t* s = tables.sbox;
  return tables.td[0][s[B(w, 0)]] ^ tables.td[1][s[B(w, 1)]] ^ tables.td[2][s[B(w, 2)]] ^
         tables.td[3][s[B(w, 3)]];
}

void EncryptBlock(const uint32_t* rk, const uint8_t in[16], uint8_t out[16]) {
  const uint32_t(*te)[256] = tables.te;
  uint32_t s0 = LoadLe32(in) ^ rk[0], s1 = LoadLe32(in + 4) ^ rk[1];
  uint32_t s2 = LoadLe32(in + 8) ^ rk[2], s3 = LoadLe32(in + 12) ^ rk[3];
  for (int r = 1; r < 10; r++) {
    rk += 4;
    // Taking byte r from the column r places to the right performs ShiftRows, and te[r] supplies
    // SubBytes and MixColumns for row r.
    uint32_t t0 = te[0][B(s0, 0)] ^ te[1][B(s1, 1)] ^ te[2][B(s2, 2)] ^ te[3][B(s3, 3)] ^ rk[0];
    uint32_t t1 = te[0][B(s1, 0)] ^ te[1][B(s2, 1)] ^ te[2][B(s3, 2)] ^ te[3][B(s0, 3)] ^ rk[1];
    uint32_t t2 = te[0][B(s2, 0)] ^ te[1][B(s3, 1)] ^ te[2][B(s0, 2)] ^ te[3][B(s1, 3)] ^ rk[2];
    uint32_t t3 = te[0][B(s3, 0)] ^ te[1][B(s0, 1)] ^ te[2][B(s1, 2)] ^ te[3][B(s2, 3)] ^ rk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  // The last round has no MixColumns, so it substitutes through the plain S-box with the same row
  // shifts.
  rk += 4;
  const uint8_t* s = tables.sbox;
#define ZOL_AES_LAST(a, b, c, d) \
  (uint32_t(s[B(a, 0)]) | uint32_t(s[B(b, 1)]) << 8 | uint32_t(s[B(c, 2)]) << 16 | uint32_t(s[B(d, 3)]) << 24)
  StoreLe32(out, ZOL_AES_LAST(s0, s1, s2, s3) ^ rk[0]);
  StoreLe32(out + 4, ZOL_AES_LAST(s1, s2, s3, s0) ^ rk[1]);
  StoreLe32(out + 8, ZOL_AES_LAST(s2, s3, s0, s1) ^ rk[2]);
  StoreLe32(out + 12, ZOL_AES_LAST(s3, s0, s1, s2) ^ rk[3]);
}

void DecryptBlock(const uint32_t* rk, const uint8_t in[16], uint8_t out[16]) {
  const uint32_t(*td)[256] = tables.td;
  uint32_t s0 = LoadLe32(in) ^ rk[0], s1 = LoadLe32(in + 4) ^ rk[1];
  uint32_t s2 = LoadLe32(in + 8) ^ rk[2], s3 = LoadLe32(in + 12) ^ rk[3];
  for (int r = 1; r < 10; r++) {
    rk += 4;
    // The inverse row shift takes byte r from the column r places to the left, which is why s3 and
    // s1 trade places.
    uint32_t t0 = td[0][B(s0, 0)] ^ td[1][B(s3, 1)] ^ td[2][B(s2, 2)] ^ td[3][B(s1, 3)] ^ rk[0];
    uint32_t t1 = td[0][B(s1, 0)] ^ td[1][B(s0, 1)] ^ td[2][B(s3, 2)] ^ td[3][B(s2, 3)] ^ rk[1];
    uint32_t t2 = td[0][B(s2, 0)] ^ td[1][B(s1, 1)] ^ td[2][B(s0, 2)] ^ td[3][B(s3, 3)] ^ rk[2];
    uint32_t t3 = td[0][B(s3, 0)] ^ td[1][B(s2, 1)] ^ td[2][B(s1, 2)] ^ td[3][B(s0, 3)] ^ rk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk += 4;
  // Last inverse round: inverse S-box only; ZOL_AES_LAST is still defined from EncryptBlock and
  // picks up this s.
  const uint8_t* s = tables.invSbox;
  StoreLe32(out, ZOL_AES_LAST(s0, s3, s2, s1) ^ rk[0]);
  StoreLe32(out + 4, ZOL_AES_LAST(s1, s0, s3, s2) ^ rk[1]);
  StoreLe32(out + 8, ZOL_AES_LAST(s2, s1, s0, s3) ^ rk[2]);
  StoreLe32(out + 12, ZOL_AES_LAST(s3, s2, s1, s0) ^ rk[3]);
#undef ZOL_AES_LAST
}

inline bool UseAesNi() { return !portableOnly && HasAesNi(); }

}  // namespace

void BuildAesTables() {
  if (tables.built) return;
  // Walk the multiplicative group with generator 3: p runs through 3^k and
  // q through its inverse 3^-k, so q is the inverse of p.
  uint8_t p = 1, q = 1;
  // The first pass gives p = 1 ^ XTime(1) = 3 and q its inverse; the loop ends when p returns to
  // 1, after visiting all 255 nonzero bytes.
  do {
    p = uint8_t(p ^ XTime(p));
    q ^= uint8_t(q << 1);
    q ^= uint8_t(q << 2);
    q ^= uint8_t(q << 4);
    if (q & 0x80) q ^= 0x09;
    // Affine step: q XOR its 8-bit rotations by 1 to 4; bits pushed above bit 7 by the 32-bit
    // shifts are dropped by the final mask.
    uint32_t x = q;
    x ^= (x << 1) | (x >> 7);
    x ^= ((uint32_t(q) << 2) | (q >> 6)) ^ ((uint32_t(q) << 3) | (q >> 5)) ^ ((uint32_t(q) << 4) | (q >> 4));
    tables.sbox[p] = uint8_t((x ^ 0x63) & 0xFF);
  } while (p != 1);
  // Zero has no inverse and the walk never reaches it; its image is the affine constant alone.
  tables.sbox[0] = 0x63;
  for (int i = 0; i < 256; i++) tables.invSbox[tables.sbox[i]] = uint8_t(i);
  for (int i = 0; i < 256; i++) {
    uint8_t s = tables.sbox[i];
    // Bytes (2s, s, s, 3s) from low to high form the MixColumns column for a byte in row 0;
    // rotating by 8t moves it to row t.
    uint32_t e = uint32_t(XTime(s)) | uint32_t(s) << 8 | uint32_t(s) << 16 | uint32_t(XTime(s) ^ s) << 24;
    uint8_t v = tables.invSbox[i];
    uint32_t d = uint32_t(GfMul(v, 14)) | uint32_t(GfMul(v, 9)) << 8 | uint32_t(GfMul(v, 13)) << 16 |
                 uint32_t(GfMul(v, 11)) << 24;
    for (int t = 0; t < 4; t++) {
      tables.te[t][i] = t ? Rotl(e, 8 * t) : e;
      tables.td[t][i] = t ? Rotl(d, 8 * t) : d;
    }
  }
  tables.built = true;
}

void AesExpandKey(const uint8_t key[16], AesRoundKeys& encrypt) {
  BuildAesTables();
  uint32_t* w = encrypt.words;
  for (int i = 0; i < 4; i++) w[i] = LoadLe32(key + 4 * i);
  uint8_t rcon = 1;
  // Words 4 to 43 form rounds 1 to 10; every fourth word gets RotWord, SubWord and the round
  // constant, which XTime advances ten times.
  for (int i = 4; i < 44; i++) {
    uint32_t t = w[i - 1];
    if (i % 4 == 0) {
      t = SubWord(Rotl(t, 24)) ^ rcon;  // RotWord moves byte 1 to byte 0
      rcon = XTime(rcon);
    }
    w[i] = w[i - 4] ^ t;
  }
}

void AesMakeDecryptKeys(const AesRoundKeys& encrypt, AesRoundKeys& decrypt) {
  BuildAesTables();
  for (int r = 0; r <= 10; r++) {
    for (int c = 0; c < 4; c++) {
      // Decryption round r is encryption round 10 - r; the outer two keys stay unchanged because
      // the first and last inverse rounds have no InvMixColumns.
      uint32_t w = encrypt.words[4 * (10 - r) + c];
      decrypt.words[4 * r + c] = (r == 0 || r == 10) ? w : InvMixColumn(w);
    }
  }
}

void AesCbcEncryptPortable(const AesRoundKeys& encrypt, uint8_t chain[16], uint8_t* data, size_t blocks) {
  BuildAesTables();
  uint8_t x[16];
  for (; blocks > 0; blocks--, data += 16) {
    // XOR with the previous ciphertext (the IV at first) before encrypting; the result is both the
    // output and the next chain value.
    for (int i = 0; i < 16; i++) x[i] = uint8_t(data[i] ^ chain[i]);
    EncryptBlock(encrypt.words, x, chain);
    memcpy(data, chain, 16);
  }
}

void AesCbcDecryptPortable(const AesRoundKeys& decrypt, uint8_t chain[16], uint8_t* data, size_t blocks) {
  BuildAesTables();
  uint8_t plain[16];
  for (; blocks > 0; blocks--, data += 16) {
    DecryptBlock(decrypt.words, data, plain);
    for (int i = 0; i < 16; i++) {
      // Save the ciphertext byte before the in-place overwrite, because it is the chain value for
      // the next block.
      uint8_t c = data[i];
      data[i] = uint8_t(plain[i] ^ chain[i]);
      chain[i] = c;
    }
  }
}

void AesCbcEncrypt(const AesRoundKeys& encrypt, uint8_t chain[16], uint8_t* data, size_t blocks) {
  if (UseAesNi())
    AesCbcEncryptNi(encrypt, chain, data, blocks);
  else
    AesCbcEncryptPortable(encrypt, chain, data, blocks);
}

void AesCbcDecrypt(const AesRoundKeys& decrypt, uint8_t chain[16], uint8_t* data, size_t blocks) {
  if (UseAesNi())
    AesCbcDecryptNi(decrypt, chain, data, blocks);
  else
    AesCbcDecryptPortable(decrypt, chain, data, blocks);
}

// Affects only AesCbcEncrypt and AesCbcDecrypt; the kernels themselves can still be called
// directly.
void ForcePortableAes(bool portable) { portableOnly = portable; }

}  // namespace zol
