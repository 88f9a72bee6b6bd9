#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "pack/filter_encoder.h"
#include "filter_test_util.h"
#include "tools/slow_filter.h"
#include "vm_assembler.h"

namespace zol {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr double kPi = 3.14159265358979323846;

// Decodes a plan the way the decoder sees it: the transformed bytes go into
// the window, each block's record is read right at the block start.
struct Decoder : testfilters::Stream {
  // Reads the record bytes as the LZ decoder would after symbol 257.
  bool Record(const Bytes& r) {
    uint8_t first = r[0];
    size_t pos = 1;
    uint32_t length = (first & 7) + 1;
    if (length == 7) length = 7 + r[pos++];
    if (length == 8) length = uint32_t(r[pos]) << 8 | r[pos + 1], pos += 2;
    EXPECT_EQ(pos + length, r.size());
    return records.AddFilter(first, r.data() + pos, length, windowPos, flushedPos);
  }
  Bytes Decode(const FilterPlan& plan, FilterRecordWriter& writer) {
    outputCount = 0;
    out.clear();
    size_t next = 0;
    for (size_t i = 0; i < plan.data.size(); i++) {
      if (next < plan.blocks.size() && plan.blocks[next].start == i) {
        EXPECT_TRUE(Record(writer.MakeRecord(plan.blocks[next++], 0)));
      }
      Put(plan.data[i]);
    }
    Flush();
    return out;
  }
};

Bytes X86Like(std::mt19937& rng, size_t n) {
  std::vector<uint32_t> functions;
  for (int i = 0; i < 60; i++) functions.push_back(rng() % uint32_t(n));
  Bytes d;
  const char* ops[] = {"\x48\x89\xe5", "\x48\x83\xec\x20", "\x8b\x45\xfc", "\x89\xc7", "\x5d\xc3", "\x31\xc0"};
  while (d.size() + 8 < n) {
    int k = rng() % 8;
    if (k < 6) {
      d.insert(d.end(), ops[k], ops[k] + std::strlen(ops[k]));
    } else {
      uint32_t target = functions[rng() % functions.size()];
      uint32_t rel = target - uint32_t(d.size() + 5);
      d.push_back(k == 6 ? 0xE8 : 0xE9);
      for (int b = 0; b < 4; b++) d.push_back(uint8_t(rel >> (8 * b)));
    }
  }
  d.resize(n, 0x90);
  return d;
}

void Le(Bytes& d, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) d.push_back(uint8_t(v >> (8 * i)));
}

Bytes Wav(std::mt19937& rng, uint32_t frames) {
  Bytes d = {'R', 'I', 'F', 'F'};
  Le(d, 36 + frames * 4, 4);
  d.insert(d.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Le(d, 16, 4);
  Le(d, 1, 2);
  Le(d, 2, 2);
  Le(d, 44100, 4);
  Le(d, 44100 * 4, 4);
  Le(d, 4, 2);
  Le(d, 16, 2);
  d.insert(d.end(), {'d', 'a', 't', 'a'});
  Le(d, frames * 4, 4);
  for (uint32_t i = 0; i < frames; i++) {
    double t = i / 44100.0;
    int l = int(9000 * std::sin(2 * kPi * 440 * t) + 3000 * std::sin(2 * kPi * 1250 * t)) + int(rng() % 64) - 32;
    int r = int(7000 * std::sin(2 * kPi * 330 * t + 1)) + int(rng() % 64) - 32;
    Le(d, uint32_t(l), 2);
    Le(d, uint32_t(r), 2);
  }
  return d;
}

Bytes Bmp(std::mt19937& rng, uint32_t w, uint32_t h) {
  uint32_t stride = (w * 3 + 3) & ~3u;
  Bytes d = {'B', 'M'};
  Le(d, 54 + stride * h, 4);
  Le(d, 0, 4);
  Le(d, 54, 4);
  Le(d, 40, 4);
  Le(d, w, 4);
  Le(d, h, 4);
  Le(d, 1, 2);
  Le(d, 24, 2);
  Le(d, 0, 4);
  Le(d, stride * h, 4);
  for (int i = 0; i < 4; i++) Le(d, 0, 4);
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < w; x++) {
      int n = int(rng() % 9) - 4;
      d.push_back(uint8_t(x + y + n));
      d.push_back(uint8_t(2 * x + n));
      d.push_back(uint8_t(128 + (x * y) / 64 + n));
    }
    for (uint32_t p = w * 3; p < stride; p++) d.push_back(0);
  }
  return d;
}

TEST(FilterEncoder, BlocksRoundTripThroughTheDecoderFilters) {
  std::mt19937 rng(11);
  for (BuiltinFilter kind : {FilterE8, FilterE8E9, FilterDelta, FilterRgb, FilterAudio}) {
    for (int round = 0; round < 6; round++) {
      SCOPED_TRACE(testing::Message() << kind << " " << round);
      PlannedFilter f;
      f.kind = kind;
      f.length = 100 + rng() % 20000;
      f.r0 = kind == FilterRgb ? 3 * (2 + rng() % 50) + 3 : 1 + rng() % 8;
      f.r1 = kind == FilterRgb ? rng() % 3 : 0;
      Bytes d(f.length);
      for (auto& b : d) b = uint8_t(rng() % 5 == 0 ? 0xE8 : rng());
      uint32_t offset = round == 0 ? 0 : rng() % 0x40000000u;
      Bytes coded = d;
      // Every block below the limits can be coded; the coder checks itself
      // against the decoder's filter.
      ASSERT_TRUE(EncodeFilterBlock(coded.data(), f, offset));
      if (kind != FilterE8 && kind != FilterE8E9) {
        EXPECT_NE(coded, d);
      }
    }
  }
  PlannedFilter tooLong;
  tooLong.kind = FilterDelta;
  tooLong.r0 = 1;
  tooLong.length = 0x1E000;
  Bytes d(tooLong.length);
  EXPECT_FALSE(EncodeFilterBlock(d.data(), tooLong, 0));
}

TEST(FilterEncoder, PlansRoundTripAndPickTheRightFilter) {
  std::mt19937 rng(12);
  struct Case {
    const char* name;
    Bytes data;
    BuiltinFilter expect;
  } cases[] = {
      {"x86", X86Like(rng, 300000), FilterE8E9},
      {"wav", Wav(rng, 60000), FilterAudio},
      {"bmp", Bmp(rng, 300, 200), FilterRgb},
  };
  FilterRecordWriter writer;
  Decoder decoder;
  uint64_t plainTotal = 0, filteredTotal = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterPlan plan;
    ASSERT_TRUE(PlanFilters(c.data.data(), c.data.size(), plan));
    ASSERT_FALSE(plan.blocks.empty());
    EXPECT_EQ(plan.blocks[0].kind, c.expect);
    // Solid: the writer and the decoder keep their filter tables.
    EXPECT_EQ(decoder.Decode(plan, writer), c.data);
    plainTotal += EstimatePackedSize(c.data.data(), c.data.size());
    filteredTotal += EstimatePackedSize(plan.data.data(), plan.data.size());
  }
  EXPECT_LT(filteredTotal, plainTotal);
}

// The pixel filter predicts from the row above, r0 - 3 bytes back: when that
// is not a whole number of pixels it reads bytes of a colour it has not
// made yet, that is whatever the filter memory held before (the output of
// earlier blocks in the decoder, zeros in the coder's check). A block the
// coder accepts must restore whatever the memory held.
TEST(FilterEncoder, PixelBlocksRestoreWhateverTheFilterMemoryHeld) {
  std::mt19937 rng(14);
  for (uint32_t r0 : {6u, 7u, 8u, 9u, 29u, 30u, 31u, 33u, 904u + 3}) {
    SCOPED_TRACE(r0);
    Bytes picture(3000);
    for (size_t i = 0; i < picture.size(); i++) picture[i] = uint8_t(i % 3 * 60 + i / r0 + rng() % 3);
    PlannedFilter f;
    f.kind = FilterRgb;
    f.length = uint32_t(picture.size());
    f.r0 = r0;
    f.r1 = rng() % 3;
    FilterPlan pixels;
    pixels.data = picture;
    bool accepted = EncodeFilterBlock(pixels.data.data(), f, 0);
    if ((r0 - 3) % 3 == 0) {
      EXPECT_TRUE(accepted) << "whole pixels";
    }
    if (!accepted) continue;
    pixels.blocks = {f};
    // First a delta block of other bytes: its output stays in the memory.
    FilterPlan before;
    before.data.resize(9000);
    for (auto& b : before.data) b = uint8_t(rng());
    PlannedFilter delta;
    delta.kind = FilterDelta;
    delta.length = 9000;
    delta.r0 = 1;
    ASSERT_TRUE(EncodeFilterBlock(before.data.data(), delta, 0));
    before.blocks = {delta};
    FilterRecordWriter writer;
    Decoder decoder;
    decoder.Decode(before, writer);
    EXPECT_EQ(decoder.Decode(pixels, writer), picture);
  }
}

TEST(FilterEncoder, TextIsLeftAlone) {
  std::string text;
  std::mt19937 rng(13);
  const char* words[] = {"filter ", "window ", "record ", "block ", "the ", "of ", "and\n"};
  while (text.size() < 200000) text += words[rng() % 7];
  FilterPlan plan;
  EXPECT_FALSE(PlanFilters(reinterpret_cast<const uint8_t*>(text.data()), text.size(), plan));
  EXPECT_TRUE(plan.blocks.empty());
  EXPECT_EQ(plan.data.size(), text.size());
}

// A program of the caller's own travels in the record as its bytecode, and
// each program keeps a filter code of its own beside the standard ones.
TEST(FilterEncoder, RecordsCarryACallersOwnProgram) {
  using namespace testasm;
  Assembler a;
  a.Emit(VmMov, R(1), I(0));   // 0
  a.Emit(VmCmp, R(1), R(4));   // 1
  a.Emit(VmJae, L(100));       // 2
  a.Byte(VmInc, M(1));         // 3: every byte of the block + 1
  a.Emit(VmInc, R(1));         // 4
  a.Emit(VmJmp, L(1));         // 5
  const Bytes increment = a.Finish();
  Assembler b;
  b.Emit(VmMov, R(1), I(0));
  b.Emit(VmCmp, R(1), R(4));
  b.Emit(VmJae, L(100));
  b.Byte(VmXor, M(1), I(0xFF));  // every byte inverted
  b.Emit(VmInc, R(1));
  b.Emit(VmJmp, L(1));
  const Bytes invert = b.Finish();

  std::mt19937 rng(14);
  FilterPlan plan;
  plan.data = X86Like(rng, 4000);
  Bytes want = plan.data;
  auto add = [&](uint32_t start, uint32_t length, const Bytes* program, BuiltinFilter kind) {
    PlannedFilter f;
    f.start = start;
    f.length = length;
    f.program = program;
    f.kind = kind;
    plan.blocks.push_back(f);
    for (uint32_t i = start; i < start + length; i++) {
      if (program == &increment) want[i] = uint8_t(want[i] + 1);
      if (program == &invert) want[i] = uint8_t(~want[i]);
    }
  };
  add(0, 500, &increment, FilterNone);
  add(600, 500, &invert, FilterNone);
  add(1200, 500, &increment, FilterNone);  // the first code again
  add(1800, 1000, nullptr, FilterE8E9);  // a standard filter between them
  ASSERT_TRUE(EncodeFilterBlock(plan.data.data() + 1800, plan.blocks.back(), 1800));
  add(3000, 700, &invert, FilterNone);
  FilterRecordWriter writer;
  Decoder decoder;
  EXPECT_EQ(decoder.Decode(plan, writer), want);
}

// The slow program of the test tools: it spends most of the operation budget
// on every run and ends normally (a program out of budget is disabled for the
// rest of its filter code's life, which would make later blocks fast), and it
// gives its block back unchanged.
TEST(FilterEncoder, SlowProgramSpendsItsBudgetAndKeepsTheBlock) {
  const Bytes code = testasm::SlowFilterProgram();
  FilterVM vm;
  ASSERT_TRUE(vm.AllocateMemory());
  Bytes block(3000);
  for (size_t i = 0; i < block.size(); i++) block[i] = uint8_t(i * 7 + 1);
  auto run = [&](int64_t budget) {
    FilterProgram program;
    FilterVM::LoadProgram(code.data(), uint32_t(code.size()), program);
    program.globalData.assign(64, 0);
    program.globalData[0x1C] = uint8_t(block.size());
    program.globalData[0x1D] = uint8_t(block.size() >> 8);
    program.initRegisters[4] = uint32_t(block.size());
    vm.operationBudget = budget;
    for (int use = 0; use < 2; use++) {
      vm.LoadMemory(0, block.data(), uint32_t(block.size()));
      vm.Run(program);
      EXPECT_EQ(Bytes(program.outputData, program.outputData + program.outputSize), block);
    }
    return program.commands[0].opcode != VmRet;  // still the program, not disabled
  };
  EXPECT_TRUE(run(FilterVM::kOperationBudget));
  EXPECT_FALSE(run(testasm::kSlowFilterOperations - 1000));
}

}  // namespace
}  // namespace zol
