// The decoder's fast paths against its plain ones: piecewise match copies
// against copying one byte at a time, and the LZ run loop (with its 32-bit
// peeks and copies) against the general step, on streams with every kind
// of symbol, distances up to the window's size and output past the window's
// end.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lz_test_util.h"
#include "unpack/window_copy.h"

namespace zol {
namespace {

using testing_lz::BlockWriter;

uint8_t Pattern(uint32_t i) { return uint8_t(i * 131u ^ (i >> 7) ^ (i >> 15)); }

TEST(WindowCopy, AgreesWithCopyingOneByteAtATime) {
  std::vector<uint8_t> fast(kWindowSize), plain(kWindowSize);
  for (uint32_t i = 0; i < kWindowSize; i++) fast[i] = plain[i] = Pattern(i);
  const uint32_t distances[] = {1,  2,  3,  5,   7,   8,   9,  15, 16,
                                17, 31, 32, 100, 299, 0x10000,
                                kWindowSize - 300, kWindowSize - 17, kWindowSize - 16, kWindowSize - 15,
                                kWindowSize - 8, kWindowSize - 1, kWindowSize};
  const uint32_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 260, 287};
  const uint32_t starts[] = {0, 5, 16, 1000, kWindowSize - 300, kWindowSize - 287, kWindowSize - 20, kWindowSize - 1};
  for (uint32_t dst : starts) {
    for (uint32_t distance : distances) {
      for (uint32_t length : lengths) {
        uint32_t end = CopyInWindow(fast.data(), dst, distance, length);
        uint32_t d = dst, s = (dst - distance) & kWindowMask;
        for (uint32_t k = 0; k < length; k++) {
          plain[d] = plain[s];
          d = (d + 1) & kWindowMask;
          s = (s + 1) & kWindowMask;
        }
        ASSERT_EQ(end, d) << dst << " " << distance << " " << length;
        // Only the copy's bytes may change; look well around them.
        for (uint32_t k = 0; k < length + 128; k++) {
          uint32_t i = (dst - 64 + k) & kWindowMask;
          ASSERT_EQ(fast[i], plain[i]) << "at " << i << ": " << dst << " " << distance << " " << length;
          fast[i] = plain[i] = Pattern(i);
        }
      }
    }
  }
}

// A stream of random symbols of every kind, with fixed-width codes: matches
// of every length slot and distance slot, recent distances, repeats, low
// distance repeats, and far matches that reach within a few bytes of the
// window's size (the bytes just ahead of the output, which a copy must not
// have disturbed). Solid files keep the tables; the whole stream produces
// more than the window holds, so copies and output wrap around its end.
std::vector<std::vector<uint8_t>> RandomFiles(uint32_t seed, int files, int symbolsPerFile) {
  std::mt19937 rng(seed);
  auto below = [&rng](uint32_t n) { return uint32_t(rng() % n); };
  std::vector<std::vector<uint8_t>> out;
  int lowRepeats = 0;
  for (int f = 0; f < files; f++) {
    BlockWriter b;
    if (f == 0) b.FixedHeader();
    for (int i = 0; i < symbolsPerFile; i++) {
      uint32_t kind = below(100);
      if (kind < 45) {
        b.Main(below(256));
      } else if (kind < 70) {
        uint32_t slot = below(28);
        b.Main(kSymbolLongMatch + slot);
        if (LengthBits[slot]) b.Bits(below(1u << LengthBits[slot]), LengthBits[slot]);
        uint32_t d = below(100) < 15 ? kDistanceSymbols - 1 : below(kDistanceSymbols);
        b.Distance(d);
        uint32_t bits = DistanceBits[d];
        if (bits > 0 && d <= 9) {
          b.Bits(below(1u << bits), int(bits));
        } else if (bits > 0) {
          bool nearWindow = d == kDistanceSymbols - 1 && below(2) == 0;
          if (bits > 4) b.Bits(nearWindow ? (1u << (bits - 4)) - 1 : below(1u << (bits - 4)), int(bits - 4));
          // The low four bits, unless a low-distance repeat covers them.
          if (lowRepeats > 0) {
            lowRepeats--;
          } else {
            uint32_t low = nearWindow ? 15 - below(16) : below(17);
            b.Low(low);
            if (low == kLowDistanceRepeat) lowRepeats = kLowDistanceRepeatCount;
          }
        }
      } else if (kind < 80) {
        uint32_t slot = below(8);
        b.Main(kSymbolShortMatch + slot);
        b.Bits(below(1u << ShortDistanceBits[slot]), ShortDistanceBits[slot]);
      } else if (kind < 92) {
        b.Main(kSymbolRecentDistance + below(4));
        uint32_t slot = below(28);
        b.Repeat(slot);
        if (LengthBits[slot]) b.Bits(below(1u << LengthBits[slot]), LengthBits[slot]);
      } else {
        b.Main(kSymbolRepeatLast);
      }
    }
    b.EndOfFile(false);
    // A stream that ends short of its end code is read on past the data.
    out.push_back(b.Finish());
  }
  return out;
}

std::vector<uint8_t> DecodeAll(const std::vector<std::vector<uint8_t>>& files, bool fast, uint64_t limit) {
  testing_lz::Decoder d;
  d.unpacker.fastPaths = fast;
  std::vector<uint8_t> all;
  for (size_t i = 0; i < files.size(); i++) {
    auto out = d.Run(files[i], limit, i > 0);
    all.insert(all.end(), out.begin(), out.end());
  }
  return all;
}

TEST(LzFastPaths, RandomStreamsDecodeAlikeBothWays) {
  for (uint32_t seed : {1u, 2u}) {
    auto files = RandomFiles(seed, 12, 40000);
    auto fast = DecodeAll(files, true, 1u << 30);
    auto plain = DecodeAll(files, false, 1u << 30);
    ASSERT_GT(plain.size(), size_t(kWindowSize) * 3 / 2) << "the stream should wrap the window";
    ASSERT_EQ(fast.size(), plain.size()) << seed;
    EXPECT_TRUE(fast == plain) << seed;
    // Clamped output stops both at the same place, whatever the flushes.
    EXPECT_TRUE(DecodeAll(files, true, 123457) == DecodeAll(files, false, 123457)) << seed;
  }
}

TEST(LzFastPaths, TruncatedAndDamagedStreamsDecodeAlikeBothWays) {
  auto files = RandomFiles(7, 3, 30000);
  std::mt19937 rng(11);
  for (int trial = 0; trial < 12; trial++) {
    auto damaged = files;
    auto& f = damaged[size_t(trial) % damaged.size()];
    if (trial % 2 == 0) {
      f.resize(rng() % f.size());
    } else {
      for (int k = 0; k < 20; k++) f[rng() % f.size()] ^= uint8_t(1u << (rng() % 8));
    }
    EXPECT_TRUE(DecodeAll(damaged, true, 1u << 30) == DecodeAll(damaged, false, 1u << 30)) << trial;
  }
}

}  // namespace
}  // namespace zol
