/*
 * Checks the SHA-1 routines against the standard test vectors, with preserveInput set and clear
 * and with the data fed in pieces of several sizes. It compares random inputs split in two against
 * a one-piece run, and against OpenSSL's SHA1 when that is built in. It also pins down the side
 * effect of clearing preserveInput: whole 64-byte runs hashed straight from the caller's buffer
 * are left holding schedule words W(64)..W(79). Digest drives the Init, Update, Final order, and
 * Schedule recomputes the expected words independently.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypt/sha1.h"
#ifdef ZOL_HAVE_OPENSSL
#include <openssl/sha.h>
#endif

namespace zol {
namespace {

// Each word becomes 8 lowercase hex digits, 40 in all; each snprintf's terminator is overwritten
// by the next word, and the last lands at s[40].
std::string Hex(const uint32_t d[5]) {
  char s[41];
  for (int i = 0; i < 5; i++) snprintf(s + 8 * i, 9, "%08x", d[i]);
  return s;
}

std::string Digest(const std::string& text, bool preserveInput, size_t piece = 0) {
  std::vector<uint8_t> data(text.begin(), text.end());
  Sha1Context ctx;
  Sha1Init(ctx);
  // A piece of 0 means one update with all the data: size + 1 exceeds the size, so the loop runs
  // once, or not at all for empty text, leaving Final alone to produce the empty-string digest.
  if (piece == 0) piece = data.size() + 1;
  for (size_t at = 0; at < data.size(); at += piece)
    Sha1Update(ctx, data.data() + at, std::min(piece, data.size() - at), preserveInput);
  uint32_t d[5];
  Sha1Final(ctx, d, preserveInput);
  return Hex(d);
}

// The message schedule of one block as FIPS 180-1 defines it: W(0)..W(79).
std::vector<uint32_t> Schedule(const uint8_t* block) {
  std::vector<uint32_t> w(80);
  for (int t = 0; t < 16; t++)
    w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 | uint32_t(block[4 * t + 2]) << 8 |
           block[4 * t + 3];
  for (int t = 16; t < 80; t++) {
    uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    // Rotating each XOR left by one bit is the step FIPS 180-1 adds to the schedule.
    w[t] = (x << 1) | (x >> 31);
  }
  return w;
}

TEST(Sha1, StandardVectorsInBothModesAndPieces) {
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) {
    for (bool preserve : {true, false}) {
      for (size_t piece : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(65), size_t(1000)}) {
        // Feeding a million bytes one at a time would mean a million update calls, so that pairing
        // is skipped.
        if (c.text.size() > 1000 && piece == 1) continue;
        EXPECT_EQ(Digest(c.text, preserve, piece), c.digest)
            << "len " << c.text.size() << " preserve " << preserve << " piece " << piece;
      }
    }
  }
}

TEST(Sha1, PreserveInputLeavesDataAndMatchesReferenceOnRandomInput) {
  std::mt19937 rng(5);
  for (size_t len : {size_t(0), size_t(55), size_t(56), size_t(64), size_t(119), size_t(128), size_t(1000),
                     size_t(4099)}) {
    std::vector<uint8_t> data(len);
    for (auto& b : data) b = uint8_t(rng());
    const std::vector<uint8_t> original = data;
    Sha1Context ctx;
    Sha1Init(ctx);
    // Splitting at a third puts the cut off a block boundary; for 1000 bytes the updates are 333
    // and 667.
    size_t cut = len / 3;
    Sha1Update(ctx, data.data(), cut, true);
    Sha1Update(ctx, data.data() + cut, len - cut, true);
    uint32_t d[5];
    Sha1Final(ctx, d, true);
    EXPECT_EQ(data, original) << len;
    // Same digest from the const interface in one piece.
    Sha1Context ctx2;
    Sha1Init(ctx2);
    Sha1Update(ctx2, static_cast<const void*>(original.data()), len);
    uint32_t d2[5];
    Sha1Final(ctx2, d2, true);
    EXPECT_EQ(Hex(d), Hex(d2));
#ifdef ZOL_HAVE_OPENSSL
    uint8_t ref[20];
    SHA1(original.data(), len, ref);
    // Digest words are big-endian, so byte i is bits 24 - 8*(i%4) of word i/4; byte 5 is bits
    // 16..23 of d[1].
    for (int i = 0; i < 20; i++) EXPECT_EQ(uint8_t(d[i / 4] >> (24 - 8 * (i % 4))), ref[i]) << len;
#endif
  }
}

// With preserveInput clear, whole 64-byte runs taken from the caller's data
// (never the first, partial one, which goes through the context buffer) are
// left holding W(64)..W(79) as little-endian words.
TEST(Sha1, InPlaceTransformRewritesExactlyTheDirectRuns) {
  struct Case {
    size_t buffered;  // bytes already in the context
    size_t length;    // bytes in the update
    // These are offsets into the update's data. With 10 bytes buffered and 150 given, 54 fill the
    // buffer, one run goes at 54, and 32 stay buffered. With 0 buffered and 128 given, the first
    // 64 still go through the buffer, so only offset 64 is rewritten.
    std::vector<size_t> runs;
  } cases[] = {
      {0, 63, {}},       {0, 64, {}},          {0, 127, {}},          {0, 128, {64}},
      {10, 150, {54}},   {63, 200, {1, 65, 129}}, {0, 256, {64, 128, 192}}, {8, 70, {}},
  };
  std::mt19937 rng(9);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "buffered " << c.buffered << " length " << c.length);
    std::vector<uint8_t> prefix(c.buffered), data(c.length);
    for (auto& b : prefix) b = uint8_t(rng());
    for (auto& b : data) b = uint8_t(rng());
    const std::vector<uint8_t> original = data;

    Sha1Context ctx;
    Sha1Init(ctx);
    Sha1Update(ctx, prefix.data(), prefix.size(), false);
    Sha1Update(ctx, data.data(), data.size(), false);
    uint32_t d[5];
    Sha1Final(ctx, d, false);

    std::vector<uint8_t> expected = original;
    for (size_t at : c.runs) {
      std::vector<uint32_t> w = Schedule(original.data() + at);
      // Byte m of word s is bits 8m..8m+7, which is little-endian order.
      for (int s = 0; s < 16; s++)
        for (int m = 0; m < 4; m++) expected[at + 4 * s + m] = uint8_t(w[64 + s] >> (8 * m));
    }
    EXPECT_EQ(data, expected);

    // The digest is the standard one of the original bytes.
    std::string all(prefix.begin(), prefix.end());
    all.append(original.begin(), original.end());
    // The rewrite must not change the digest of the bytes as they were before hashing.
    EXPECT_EQ(Hex(d), Digest(all, true));
  }
}

TEST(Sha1, TransformOfOneBlockLeavesLastScheduleWords) {
  uint8_t block[64];
  for (int i = 0; i < 64; i++) block[i] = uint8_t(i * 7 + 1);
  std::vector<uint32_t> w = Schedule(block);
  // a and b start from the same state, so the two transforms must give equal results.
  uint32_t a[5] = {1, 2, 3, 4, 5}, b[5] = {1, 2, 3, 4, 5};
  uint8_t copy[64];
  memcpy(copy, block, 64);
  Sha1Transform(a, copy, true);
  EXPECT_EQ(0, memcmp(copy, block, 64));
  // The second pass reuses copy, which is unchanged after the preserving pass; this time it is
  // rewritten in place.
  Sha1Transform(b, copy, false);
  EXPECT_EQ(Hex(a), Hex(b));
  for (int s = 0; s < 16; s++) {
    uint32_t got = uint32_t(copy[4 * s]) | uint32_t(copy[4 * s + 1]) << 8 | uint32_t(copy[4 * s + 2]) << 16 |
                   uint32_t(copy[4 * s + 3]) << 24;
    EXPECT_EQ(got, w[64 + s]) << s;
  }
}

}  // namespace
}  // namespace zol
