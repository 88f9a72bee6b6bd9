/*
 * Runs every CRC-32 kernel (the dispatching entry, bytewise, slice-by-8, and carry-less multiply
 * when the CPU has it) against the standard check value. Each kernel is compared with the bytewise
 * one over eight alignments, many lengths and a split point, and with zlib when it is built in.
 * Kernels take and return the running value without the final inversion: callers start at
 * 0xFFFFFFFF and invert at the end, which lets a CRC continue across calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "crypt/crc32.h"
#ifdef ZOL_HAVE_ZLIB
#include <zlib.h>
#endif

namespace zol {
namespace {

using Kernel = uint32_t (*)(uint32_t, const void*, size_t);

struct NamedKernel {
  const char* name;
  Kernel fn;
};

std::vector<NamedKernel> Kernels() {
  std::vector<NamedKernel> k = {{"dispatch", Crc32}, {"bytewise", Crc32Bytewise}, {"slice8", Crc32Slice8}};
  // The carry-less kernel is tested only when HasClmul reports support for it.
  if (HasClmul()) k.push_back({"clmul", Crc32Clmul});
  return k;
}

TEST(Crc32, CheckValueAndEmptyUpdate) {
  for (auto& k : Kernels()) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(~k.fn(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(k.fn(0x12345678u, "", 0), 0x12345678u);
  }
}

TEST(Crc32, TableEntries) {
  const uint32_t* t = Crc32Table();
  EXPECT_EQ(t[0], 0u);
  EXPECT_EQ(t[1], 0x77073096u);
  EXPECT_EQ(t[255], 0x2D02EF8Du);
}

TEST(Crc32, SplitsAndAlignmentsAgreeWithBytewise) {
  std::mt19937 rng(7);
  std::vector<uint8_t> buf(5000 + 16);
  for (auto& b : buf) b = uint8_t(rng());
  for (auto& k : Kernels()) {
    SCOPED_TRACE(k.name);
    for (size_t align = 0; align < 8; align++) {
      for (size_t len : {0u, 1u, 7u, 8u, 15u, 63u, 64u, 255u, 256u, 1000u, 4999u}) {
        const uint8_t* p = buf.data() + align;
        uint32_t want = Crc32Bytewise(0xFFFFFFFFu, p, len);
        ASSERT_EQ(k.fn(0xFFFFFFFFu, p, len), want) << "align " << align << " len " << len;
        size_t cut = len / 3;
        // The result for the first third, fed in as the start value for the rest, must equal a
        // single pass.
        ASSERT_EQ(k.fn(k.fn(0xFFFFFFFFu, p, cut), p + cut, len - cut), want);
      }
    }
  }
}

#ifdef ZOL_HAVE_ZLIB
TEST(Crc32, MatchesZlibOnLargeRandomBuffers) {
  std::mt19937 rng(11);
  std::vector<uint8_t> buf(1 << 20);
  for (auto& b : buf) b = uint8_t(rng());
  for (auto& k : Kernels()) {
    SCOPED_TRACE(k.name);
    for (size_t len : {size_t(1) << 20, size_t(123457)}) {
      // zlib starts from 0 and does the inversions itself, so its result is compared with the
      // inverted kernel value.
      uLong z = crc32(0L, buf.data() + 3, uInt(len - 3));
      EXPECT_EQ(~k.fn(0xFFFFFFFFu, buf.data() + 3, len - 3), uint32_t(z));
    }
  }
}
#endif

}  // namespace
}  // namespace zol
