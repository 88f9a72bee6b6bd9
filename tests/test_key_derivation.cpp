#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypt/archive_cipher.h"
#include "crypt/sha1.h"
#ifdef ZOL_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace zol {
namespace {

struct KeyIv {
  uint8_t key[16];
  uint8_t iv[16];
  bool operator==(const KeyIv& o) const { return !memcmp(key, o.key, 16) && !memcmp(iv, o.iv, 16); }
  bool operator!=(const KeyIv& o) const { return !(*this == o); }
};

KeyIv Derive(const std::string& password, const uint8_t* salt, bool preserveInput) {
  KeyIv k;
  DeriveKey(password.c_str(), salt, preserveInput, k.key, k.iv);
  return k;
}

const uint8_t kSalt[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// A literal model of the derivation written straight from its description:
// a byte-oriented SHA-1 whose transform, when the input is not preserved,
// works in the 64 bytes it is given. Deliberately simple and slow.
struct ModelSha1 {
  uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  uint64_t bits = 0;
  uint8_t buffer[64] = {};

  static uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

  static void Transform(uint32_t* h, uint8_t* block, bool preserve) {
    uint8_t scratch[64];
    uint8_t* g = block;
    if (preserve) {
      memcpy(scratch, block, 64);
      g = scratch;
    }
    auto get = [&](int s) {
      return uint32_t(g[4 * s]) | uint32_t(g[4 * s + 1]) << 8 | uint32_t(g[4 * s + 2]) << 16 |
             uint32_t(g[4 * s + 3]) << 24;
    };
    auto put = [&](int s, uint32_t v) {
      for (int m = 0; m < 4; m++) g[4 * s + m] = uint8_t(v >> (8 * m));
    };
    uint32_t w[80];
    for (int s = 0; s < 16; s++) {
      std::swap(g[4 * s], g[4 * s + 3]);
      std::swap(g[4 * s + 1], g[4 * s + 2]);
      w[s] = get(s);
    }
    for (int t = 16; t < 80; t++) {
      w[t] = Rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
      put(t % 16, w[t]);
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; t++) {
      uint32_t f, k;
      if (t < 20) f = (b & c) | (~b & d), k = 0x5A827999u;
      else if (t < 40) f = b ^ c ^ d, k = 0x6ED9EBA1u;
      else if (t < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
      else f = b ^ c ^ d, k = 0xCA62C1D6u;
      uint32_t x = Rol(a, 5) + f + e + k + w[t];
      e = d, d = c, c = Rol(b, 30), b = a, a = x;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  }

  void Update(uint8_t* data, size_t n, bool preserve) {
    size_t j = size_t(bits / 8 % 64);
    bits += 8 * uint64_t(n);
    size_t i = 0;
    if (j + n >= 64) {
      memcpy(buffer + j, data, 64 - j);
      Transform(h, buffer, preserve);
      for (i = 64 - j; i + 63 < n; i += 64) Transform(h, data + i, preserve);
      j = 0;
    }
    memcpy(buffer + j, data + i, n - i);
  }

  void Final(uint32_t* out, bool preserve) {
    uint8_t len[8];
    for (int i = 0; i < 8; i++) len[i] = uint8_t(bits >> (56 - 8 * i));
    uint8_t b = 0x80;
    Update(&b, 1, preserve);
    while (bits / 8 % 64 != 56) {
      b = 0;
      Update(&b, 1, preserve);
    }
    Update(len, 8, preserve);
    memcpy(out, h, 20);
  }
};

const std::string k31 = "abcdefghijklmnopqrstuvwxyz01234";  // 31 characters: L = 70 with salt

// The derivation's pattern of updates (the raw input, then a 3-byte counter,
// round after round, with the same buffer carried over) against the literal
// model: digest and the rewritten input must agree after every round count.
// Lengths: 4 characters (8), 31 with salt (70), 60 without (120), 127 with
// salt (262). 73-byte rounds visit every buffered offset within 64 rounds.
TEST(KeyDerivation, UpdatePatternMatchesLiteralModel) {
  for (size_t length : {size_t(8), size_t(70), size_t(120), size_t(262)}) {
    for (bool preserve : {false, true}) {
      SCOPED_TRACE(testing::Message() << "length " << length << " preserve " << preserve);
      std::vector<uint8_t> ours(length), theirs(length);
      for (size_t i = 0; i < length; i++) ours[i] = theirs[i] = uint8_t(i * 37 + 11);
      Sha1Context ctx;
      Sha1Init(ctx);
      ModelSha1 model;
      for (uint32_t i = 0; i < 700; i++) {
        uint8_t c[3] = {uint8_t(i), uint8_t(i >> 8), 0};
        Sha1Update(ctx, ours.data(), length, preserve);
        Sha1Update(ctx, c, 3, preserve);
        model.Update(theirs.data(), length, preserve);
        model.Update(c, 3, preserve);
        if (i % 100 == 0 || i == 699) {
          Sha1Context copy = ctx;
          ModelSha1 modelCopy = model;
          uint32_t a[5], b[5];
          Sha1Final(copy, a, preserve);
          modelCopy.Final(b, preserve);
          ASSERT_EQ(0, memcmp(a, b, 20)) << "round " << i;
          ASSERT_EQ(ours, theirs) << "round " << i;
        }
      }
      if (length == 8 || preserve) {
        for (size_t i = 0; i < length; i++) ASSERT_EQ(ours[i], uint8_t(i * 37 + 11));
      }
    }
  }
}

// L = 70: whenever at most six bytes are buffered a whole 64-byte run lies in
// the caller's data and is rewritten, so the keys differ; L = 8 never reaches
// a direct run and derives the same key and IV both ways.
TEST(KeyDerivation, InPlaceHashingChangesLongPasswordsOnly) {
  ASSERT_EQ(k31.size(), 31u);
  KeyIv clear31 = Derive(k31, kSalt, false), set31 = Derive(k31, kSalt, true);
  EXPECT_NE(memcmp(clear31.key, set31.key, 16), 0);
  KeyIv clear4 = Derive("pass", nullptr, false), set4 = Derive("pass", nullptr, true);
  EXPECT_TRUE(clear4 == set4);
  EXPECT_TRUE(Derive("pass", kSalt, true) != set4);  // the salt takes part
}

#ifdef ZOL_HAVE_OPENSSL
// With the input preserved the derivation is plain SHA-1 over the repeated
// input; key bytes are the digest's 3,2,1,0, 7,6,5,4, ...; IV byte n is the
// last digest byte after round 16384 n.
TEST(KeyDerivation, PreservedModeMatchesIndependentSha1) {
  // Non-ASCII characters go through the ANSI code page (Windows-1252 in the
  // native build): 0xF6 is U+00F6, 0x80 is U+20AC.
  std::string password = "Pa55w\xf6rd \x80 with spaces";
  std::vector<uint8_t> raw;
  for (unsigned char ch : password) {
    if (ch == 0x80) raw.push_back(0xAC), raw.push_back(0x20);
    else raw.push_back(ch), raw.push_back(0);
  }
  raw.insert(raw.end(), kSalt, kSalt + 8);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  ASSERT_EQ(EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr), 1);
  KeyIv want;
  uint8_t digest[20];
  unsigned n = 0;
  for (uint32_t i = 0; i < 0x40000; i++) {
    uint8_t c[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
    EVP_DigestUpdate(ctx, raw.data(), raw.size());
    EVP_DigestUpdate(ctx, c, 3);
    if (i % 0x4000 == 0) {
      EVP_MD_CTX_copy_ex(copy, ctx);
      EVP_DigestFinal_ex(copy, digest, &n);
      want.iv[i / 0x4000] = digest[19];
    }
  }
  EVP_DigestFinal_ex(ctx, digest, &n);
  EVP_MD_CTX_free(ctx);
  EVP_MD_CTX_free(copy);
  for (int k = 0; k < 4; k++)
    for (int m = 0; m < 4; m++) want.key[4 * k + m] = digest[4 * k + 3 - m];
  EXPECT_TRUE(Derive(password, kSalt, true) == want);
}
#endif

TEST(KeyDerivation, CacheHitsMissesAndRoundRobinEviction) {
  WipeDerivedKeyCache();
  uint8_t key[16], iv[16];
  // A hit returns exactly what a derivation gives.
  DeriveKeyCached("alpha", nullptr, true, key, iv);
  EXPECT_EQ(FindDerivedKeyEntry("alpha", nullptr, true), 0);
  KeyIv first;
  DeriveKeyCached("alpha", nullptr, true, first.key, first.iv);
  EXPECT_TRUE(first == Derive("alpha", nullptr, true));
  EXPECT_EQ(FindDerivedKeyEntry("alpha", nullptr, true), 0);
  // Salt state, salt bytes and flag all belong to the cache key.
  EXPECT_EQ(FindDerivedKeyEntry("alpha", kSalt, true), -1);
  EXPECT_EQ(FindDerivedKeyEntry("alpha", nullptr, false), -1);
  EXPECT_EQ(FindDerivedKeyEntry("alph", nullptr, true), -1);
  EXPECT_EQ(FindDerivedKeyEntry("alphaa", nullptr, true), -1);

  DeriveKeyCached("alpha", kSalt, true, key, iv);  // entry 1
  uint8_t otherSalt[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x89};
  EXPECT_EQ(FindDerivedKeyEntry("alpha", otherSalt, true), -1);
  DeriveKeyCached("gamma", nullptr, true, key, iv);  // entry 2
  DeriveKeyCached("delta", nullptr, true, key, iv);  // entry 3
  EXPECT_EQ(FindDerivedKeyEntry("alpha", kSalt, true), 1);
  DeriveKeyCached("epsilon", nullptr, true, key, iv);  // evicts entry 0
  EXPECT_EQ(FindDerivedKeyEntry("epsilon", nullptr, true), 0);
  EXPECT_EQ(FindDerivedKeyEntry("alpha", nullptr, true), -1);
  // Asking again derives afresh into the next slot, with the same result.
  KeyIv again;
  DeriveKeyCached("alpha", nullptr, true, again.key, again.iv);
  EXPECT_EQ(FindDerivedKeyEntry("alpha", nullptr, true), 1);
  EXPECT_TRUE(again == first);

  WipeDerivedKeyCache();
  for (const char* p : {"alpha", "gamma", "delta", "epsilon"}) EXPECT_EQ(FindDerivedKeyEntry(p, nullptr, true), -1);
}

TEST(KeyDerivation, CipherSetupRulesAndRoundTrip) {
  std::vector<uint8_t> plain(96);
  for (size_t i = 0; i < plain.size(); i++) plain[i] = uint8_t(i * 13 + 5);
  std::vector<uint8_t> cipher = plain;
  ArchiveCipher writer;
  ASSERT_TRUE(writer.SetupEncryption("hunter2", kSalt, false));
  ASSERT_EQ(writer.EncryptInPlace(cipher.data(), 96), 96);
  EXPECT_NE(cipher, plain);
  KeyIv k = Derive("hunter2", kSalt, false);
  {
    ArchiveCipher direct;
    direct.SetupWithKey(k.key, k.iv, true);
    std::vector<uint8_t> again = plain;
    direct.EncryptInPlace(again.data(), 96);
    EXPECT_EQ(again, cipher);
  }

  ArchiveCipher reader;
  EXPECT_FALSE(reader.SetupDecryption(36, "", kSalt, true));
  EXPECT_FALSE(reader.SetupDecryption(28, "hunter2", kSalt, false));  // no key below version 29
  EXPECT_TRUE(reader.SetupDecryption(29, "hunter2", kSalt, false));
  // A later empty password or old version leaves the cipher as it was.
  EXPECT_FALSE(reader.SetupDecryption(36, "", nullptr, true));
  EXPECT_FALSE(reader.SetupDecryption(20, "other", nullptr, true));
  std::vector<uint8_t> buf = cipher;
  EXPECT_EQ(reader.DecryptInPlace(buf.data(), 96), 96);
  EXPECT_EQ(buf, plain);
  // A new setup restarts the chain at the IV.
  EXPECT_TRUE(reader.SetupDecryption(29, "hunter2", kSalt, false));
  buf = cipher;
  reader.DecryptInPlace(buf.data(), 32);
  reader.DecryptInPlace(buf.data() + 32, 64);
  EXPECT_EQ(buf, plain);
  // Headers have no version test; a wrong password does not decrypt.
  ArchiveCipher header;
  EXPECT_TRUE(header.SetupHeaderDecryption("hunter2", kSalt, false));
  buf = cipher;
  header.DecryptInPlace(buf.data(), 96);
  EXPECT_EQ(buf, plain);
  EXPECT_TRUE(header.SetupHeaderDecryption("hunter3", kSalt, false));
  buf = cipher;
  header.DecryptInPlace(buf.data(), 96);
  EXPECT_NE(buf, plain);
  WipeDerivedKeyCache();
}

}  // namespace
}  // namespace zol
