// Filter records inside LZ streams, decoded by the Unpacker.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lz_test_util.h"
#include "pack/file_encoder.h"
#include "pack/filter_encoder.h"

namespace zol {
namespace {

using namespace testing_lz;
using Bytes = std::vector<uint8_t>;

// An LZ stream of literals with a filter record at the start of every
// planned block.
Bytes PackWithRecords(const FilterPlan& plan, FilterRecordWriter& writer, bool header = true) {
  BlockWriter b;
  if (header) b.FixedHeader();
  size_t next = 0;
  for (size_t i = 0; i < plan.data.size(); i++) {
    if (next < plan.blocks.size() && plan.blocks[next].start == i) {
      b.Main(kSymbolFilter);
      for (uint8_t byte : writer.MakeRecord(plan.blocks[next++], 0)) b.Bits(byte, 8);
    }
    b.Main(plan.data[i]);
  }
  b.EndOfFile(false);
  return b.Finish();
}

FilterPlan Plan(const Bytes& data, std::vector<PlannedFilter> blocks) {
  FilterPlan plan;
  plan.data = data;
  for (PlannedFilter& f : blocks) {
    EXPECT_TRUE(EncodeFilterBlock(plan.data.data() + f.start, f, f.start));
    plan.blocks.push_back(f);
  }
  return plan;
}

PlannedFilter Block(uint32_t start, uint32_t length, BuiltinFilter kind, uint32_t r0 = 0) {
  PlannedFilter f;
  f.start = start;
  f.length = length;
  f.kind = kind;
  f.r0 = r0;
  return f;
}

Bytes Sample(std::mt19937& rng, size_t n) {
  Bytes d(n);
  for (size_t i = 0; i < n; i++) d[i] = rng() % 4 == 0 ? 0xE8 : uint8_t(i / 7 + rng() % 3);
  return d;
}

TEST(UnpackFilters, RecordsInLzBlocksRestoreTheData) {
  std::mt19937 rng(21);
  Bytes data = Sample(rng, 20000);
  FilterPlan plan = Plan(data, {Block(100, 3000, FilterE8), Block(3100, 3000, FilterE8), Block(7000, 5000, FilterDelta, 2),
                                Block(12000, 3000, FilterE8E9), Block(15000, 4000, FilterAudio, 3)});
  FilterRecordWriter writer;
  Bytes packed = PackWithRecords(plan, writer);
  Decoder d;
  EXPECT_EQ(d.Run(packed, data.size()), data);
}

TEST(UnpackFilters, SolidFilesKeepFilterCodesAndResetForgetsThem) {
  std::mt19937 rng(22);
  Bytes a = Sample(rng, 5000), b = Sample(rng, 5000);
  FilterRecordWriter writer;
  FilterPlan pa = Plan(a, {Block(0, 4000, FilterE8)});
  FilterPlan pb = Plan(b, {Block(1000, 4000, FilterE8)});
  Bytes packedA = PackWithRecords(pa, writer);
  // The second file reuses filter code 0 without bytecode and with the last
  // length: it decodes only when the Unpacker kept the code.
  Bytes packedB = PackWithRecords(pb, writer, false);
  Decoder d;
  EXPECT_EQ(d.Run(packedA, a.size()), a);
  EXPECT_EQ(d.Run(packedB, b.size(), true), b);
  EXPECT_EQ(d.unpacker.filters.Codes().size(), 1u);
  // Not solid: the codes are gone, and a record that names code 0 without
  // defining it fails; the file ends there.
  BlockWriter c;
  c.FixedHeader();
  c.Literals("xyz");
  c.Main(kSymbolFilter);
  for (uint8_t byte : writer.MakeRecord(Block(0, 100, FilterE8), 0)) c.Bits(byte, 8);
  c.Literals("never");
  c.EndOfFile(false);
  Bytes out = d.Run(c.Finish(), 100);
  EXPECT_EQ(out, Bytes({'x', 'y', 'z'}));
}

TEST(UnpackFilters, FilteredBlockSpanningManyFlushesAndTheWindowEnd) {
  // 4.2 MB of output: the window wraps, and blocks near its end wrap too.
  std::mt19937 rng(23);
  Bytes data = Sample(rng, 0x420000);
  std::vector<PlannedFilter> blocks;
  for (uint32_t start = 0x3E0000; start + 0x3B000 <= data.size(); start += 0x3B000) blocks.push_back(Block(start, 0x3B000, FilterE8));
  FilterPlan plan = Plan(data, blocks);
  FilterRecordWriter writer;
  Decoder d;
  Bytes out = d.Run(PackWithRecords(plan, writer), data.size());
  ASSERT_EQ(out.size(), data.size());
  EXPECT_TRUE(out == data);
}

// Output around the file's limit: plain window bytes at or past the limit
// are neither written nor counted, filtered blocks are written whole, and a
// later block's filter sees as its position the count of the output so far.
// The second block is encoded for the position the decoder must give it.
TEST(UnpackFilters, OutputCountAroundTheLimit) {
  // Calls with addresses below 16 MB, which the E8 filter moves by the
  // block's position.
  std::mt19937 rng(25);
  Bytes data;
  while (data.size() < 16000) {
    data.push_back(0xE8);
    for (int k = 0; k < 3; k++) data.push_back(uint8_t(rng()));
    data.push_back(0);
    data.push_back(uint8_t(0x40 + rng() % 16));
  }
  struct Case {
    uint64_t limit;
    uint32_t secondPosition;  // count when the second block is written
    size_t plainAfterFirst;   // plain bytes written between the blocks
  } cases[] = {
      {3000, 5000, 0},     // the limit inside the first block
      {5000, 5000, 0},     // exactly at the first block's end
      {6000, 8000, 1000},  // between the blocks: 1000 written, 3000 counted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    FilterPlan plan;
    plan.data = data;
    PlannedFilter first = Block(1000, 4000, FilterE8), second = Block(8000, 4000, FilterE8);
    ASSERT_TRUE(EncodeFilterBlock(plan.data.data() + first.start, first, first.start));
    ASSERT_TRUE(EncodeFilterBlock(plan.data.data() + second.start, second, c.secondPosition));
    plan.blocks = {first, second};
    FilterRecordWriter writer;
    Decoder d;
    Bytes out = d.Run(PackWithRecords(plan, writer), c.limit);
    Bytes want(data.begin(), data.begin() + 5000 + long(c.plainAfterFirst));
    want.insert(want.end(), data.begin() + 8000, data.begin() + 12000);
    ASSERT_EQ(out.size(), want.size());
    EXPECT_TRUE(out == want);
    EXPECT_EQ(d.unpacker.outputCount, uint64_t(c.secondPosition) + 4000);
  }
}

}  // namespace
}  // namespace zol

namespace zol {
namespace {

Bytes X86Code(std::mt19937& rng, size_t n) {
  std::vector<uint32_t> functions;
  for (int i = 0; i < 80; i++) functions.push_back(uint32_t(rng() % n));
  Bytes d;
  while (d.size() + 8 < n) {
    if (rng() % 3) {
      for (int k = 0; k < 3; k++) d.push_back(uint8_t(0x40 + rng() % 16));
    } else {
      uint32_t rel = functions[rng() % functions.size()] - uint32_t(d.size() + 5);
      d.push_back(0xE8);
      for (int b = 0; b < 4; b++) d.push_back(uint8_t(rel >> (8 * b)));
    }
  }
  d.resize(n, 0xCC);
  return d;
}

TEST(UnpackFilters, LzEncoderWithFiltersRoundTripsAndShrinksCode) {
  std::mt19937 rng(24);
  Bytes a = X86Code(rng, 120000), b = X86Code(rng, 60000);
  EncoderOptions options;
  options.level = 2;
  Bytes plainA, filteredA, filteredB;
  options.filters = false;
  ASSERT_TRUE(MakeFileEncoder(options)->EncodeFile(a.data(), a.size(), false, plainA));
  options.filters = true;
  auto encoder = MakeFileEncoder(options);
  ASSERT_TRUE(encoder->EncodeFile(a.data(), a.size(), false, filteredA));
  ASSERT_TRUE(encoder->EncodeFile(b.data(), b.size(), true, filteredB));  // solid: codes carry over
  EXPECT_LT(filteredA.size(), plainA.size());
  Decoder d;
  EXPECT_TRUE(d.Run(filteredA, a.size()) == a);
  EXPECT_TRUE(d.Run(filteredB, b.size(), true) == b);
  EXPECT_GE(d.unpacker.filters.Codes().size(), 1u);
}

TEST(UnpackFilters, BestLevelsWithFiltersSameBytesOnEveryThreadCount) {
  // Code, then records of no filter, then code again: filter blocks start
  // inside the stretches the best levels parse while they find the next
  // one's matches, and the file spans several of them.
  std::mt19937 rng(25);
  Bytes d = X86Code(rng, 300000);
  for (int i = 0; i < 20000; i++) {
    const uint32_t v = uint32_t(i * 7 + rng() % 3);
    for (int b = 0; b < 4; b++) d.push_back(uint8_t(v >> (8 * b)));
    for (int b = 0; b < 4; b++) d.push_back(uint8_t('a' + rng() % 4));
  }
  Bytes code = X86Code(rng, 250000);
  d.insert(d.end(), code.begin(), code.end());
  for (int level : {4, 5}) {
    Bytes one;
    for (int threads : {1, 2}) {
      SCOPED_TRACE("level " + std::to_string(level) + " on threads: " + std::to_string(threads));
      EncoderOptions options;
      options.level = level;
      options.threads = threads;
      options.filters = true;
      Bytes packed;
      ASSERT_TRUE(MakeFileEncoder(options)->EncodeFile(d.data(), d.size(), false, packed));
      Decoder dec;
      EXPECT_TRUE(dec.Run(packed, d.size()) == d);
      EXPECT_GE(dec.unpacker.filters.Codes().size(), 1u);
      if (threads == 1) {
        one = packed;
      } else {
        EXPECT_TRUE(packed == one) << packed.size() << " bytes against " << one.size() << " on one thread";
      }
    }
  }
}

}  // namespace
}  // namespace zol
