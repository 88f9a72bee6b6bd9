/*
 * Checks the AES-128 CBC cipher behind ArchiveCipher against published vectors, against its rules
 * for odd arguments, and against a reference encryption of random data. ForEachKernel runs a test
 * body under the portable kernel and, when the processor offers AES instructions, again under the
 * hardware kernel, by switching the process-wide ForcePortableAes setting. Each direction gets its
 * own SetupWithKey call, because an object set up for decryption returns 0 from EncryptInPlace.
 * Splitting the same data into several calls on one object checks that the CBC chaining value
 * carries from one call to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypt/aes.h"
#include "crypt/archive_cipher.h"
#ifdef ZOL_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace zol {
namespace {

// Reads two hex digits per byte; a trailing odd digit is dropped, so "0a1" gives {0x0a}.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) v.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return v;
}

// Runs the body once with the portable kernel forced and, where the
// processor has them, once with the AES instructions.
template <typename F>
void ForEachKernel(F body) {
  // The portable kernel always runs first; the hardware pass is skipped when HasAesNi reports no
  // support.
  for (bool portable : {true, false}) {
    if (!portable && !HasAesNi()) continue;
    SCOPED_TRACE(portable ? "portable" : "aes-ni");
    ForcePortableAes(portable);
    body();
  }
  // Clears the forced portable mode so later tests do not inherit it.
  ForcePortableAes(false);
}

// Hex strings: key and IV are 16 bytes, plain and cipher texts a whole number of 16-byte blocks.
struct CbcVector {
  const char* key;
  const char* iv;
  const char* plain;
  const char* cipher;
};

// FIPS 197 appendix B and C.1 (one block, zero IV) and the four-block CBC
// example of NIST SP 800-38A F.2.
const CbcVector kVectors[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", "00000000000000000000000000000000", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"000102030405060708090a0b0c0d0e0f", "00000000000000000000000000000000", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
};

TEST(Aes, KnownAnswerVectorsBothDirections) {
  ForEachKernel([] {
    for (const auto& v : kVectors) {
      std::vector<uint8_t> key = FromHex(v.key), iv = FromHex(v.iv), plain = FromHex(v.plain),
                           cipher = FromHex(v.cipher);
      ArchiveCipher c;
      // The third argument selects the direction: true encrypts, false decrypts.
      c.SetupWithKey(key.data(), iv.data(), true);
      std::vector<uint8_t> buf = plain;
      // The return value is the number of bytes processed, here the whole buffer.
      EXPECT_EQ(c.EncryptInPlace(buf.data(), ptrdiff_t(buf.size())), ptrdiff_t(buf.size()));
      EXPECT_EQ(buf, cipher) << v.key;
      // Setting up again restarts the chain from the IV, so decryption begins at the first block.
      c.SetupWithKey(key.data(), iv.data(), false);
      EXPECT_EQ(c.DecryptInPlace(buf.data(), ptrdiff_t(buf.size())), ptrdiff_t(buf.size()));
      EXPECT_EQ(buf, plain) << v.key;
    }
  });
}

TEST(Aes, DecryptCountsWholeBlocksAndRejectsBadArguments) {
  ForEachKernel([] {
    // Only the first bytes are set; the rest of key and IV are zero.
    uint8_t key[16] = {1, 2, 3}, iv[16] = {9};
    std::vector<uint8_t> plain(48);
    for (size_t i = 0; i < plain.size(); i++) plain[i] = uint8_t(i * 31);
    ArchiveCipher enc;
    enc.SetupWithKey(key, iv, true);
    std::vector<uint8_t> cipher = plain;
    enc.EncryptInPlace(cipher.data(), 48);

    ArchiveCipher dec;
    dec.SetupWithKey(key, iv, false);
    std::vector<uint8_t> buf = cipher;
    // Only whole blocks are processed: 40 bytes gives 2 blocks, so 32.
    EXPECT_EQ(dec.DecryptInPlace(buf.data(), 40), 32);  // the 8-byte tail is ignored
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 32, plain.begin()));
    EXPECT_TRUE(std::equal(buf.begin() + 32, buf.end(), cipher.begin() + 32));

    std::vector<uint8_t> untouched = cipher;
    // Each bad call below returns 0 and leaves the buffer alone: null data, zero or negative
    // length, less than one block, or the wrong direction.
    EXPECT_EQ(dec.DecryptInPlace(nullptr, 32), 0);
    EXPECT_EQ(dec.DecryptInPlace(untouched.data(), 0), 0);
    EXPECT_EQ(dec.DecryptInPlace(untouched.data(), -16), 0);
    EXPECT_EQ(dec.DecryptInPlace(untouched.data(), 15), 0);
    EXPECT_EQ(dec.EncryptInPlace(untouched.data(), 32), 0);  // set up for the other direction
    EXPECT_EQ(untouched, cipher);
  });
}

// Random keys, IVs and lengths; the data is decrypted in pieces of every
// multiple of 16 to check that the chaining value carries over.
TEST(Aes, PiecewiseDecryptionAndKernelsAgree) {
  // Fixed seed, so every run draws the same keys, IVs and lengths.
  std::mt19937 rng(21);
  for (int round = 0; round < 12; round++) {
    uint8_t key[16], iv[16];
    for (auto& b : key) b = uint8_t(rng());
    for (auto& b : iv) b = uint8_t(rng());
    // Between 1 and 40 blocks, so the data is never empty and never needs padding.
    size_t blocks = 1 + rng() % 40;
    std::vector<uint8_t> plain(blocks * 16);
    for (auto& b : plain) b = uint8_t(rng());

    std::vector<uint8_t> reference = plain;
#ifdef ZOL_HAVE_OPENSSL
    {
      EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
      int n = 0;
      // OpenSSL is the reference; padding is turned off so the output has exactly the input's
      // length.
      ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv), 1);
      EVP_CIPHER_CTX_set_padding(ctx, 0);
      ASSERT_EQ(EVP_EncryptUpdate(ctx, reference.data(), &n, plain.data(), int(plain.size())), 1);
      EVP_CIPHER_CTX_free(ctx);
    }
#else
    {
      // Without OpenSSL the portable kernel produces the reference, so the hardware kernel is
      // compared against it.
      ForcePortableAes(true);
      ArchiveCipher enc;
      enc.SetupWithKey(key, iv, true);
      enc.EncryptInPlace(reference.data(), ptrdiff_t(reference.size()));
      ForcePortableAes(false);
    }
#endif
    ForEachKernel([&] {
      ArchiveCipher enc;
      enc.SetupWithKey(key, iv, true);
      std::vector<uint8_t> ours = plain;
      // Encrypt in two pieces as well.
      size_t cut = 16 * (rng() % (blocks + 1));
      enc.EncryptInPlace(ours.data(), ptrdiff_t(cut));
      // The second piece continues the chain from the last ciphertext block of the first.
      enc.EncryptInPlace(ours.data() + cut, ptrdiff_t(ours.size() - cut));
      ASSERT_EQ(ours, reference);

      // Piece sizes step through every multiple of 16 up to the whole length; each size uses a
      // fresh decryptor.
      for (size_t piece = 16; piece <= plain.size(); piece += 16) {
        ArchiveCipher dec;
        dec.SetupWithKey(key, iv, false);
        std::vector<uint8_t> buf = reference;
        for (size_t at = 0; at < buf.size(); at += piece) {
          // The last piece may be shorter than the others but is still a whole number of blocks.
          size_t n = std::min(piece, buf.size() - at);
          ASSERT_EQ(dec.DecryptInPlace(buf.data() + at, ptrdiff_t(n)), ptrdiff_t(n));
        }
        ASSERT_EQ(buf, plain) << "piece " << piece << " blocks " << blocks;
      }
    });
  }
}

}  // namespace
}  // namespace zol
