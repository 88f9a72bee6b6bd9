#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "pack/filter_encoder.h"
#include "filter_test_util.h"
#include "unpack/filter_records.h"
#include "vm_assembler.h"

namespace zol {
namespace {

using Bytes = std::vector<uint8_t>;
using testfilters::Stream;

// One record, built field by field.
struct Rec {
  int number = -1;  // -1: no filter number (reuse the last)
  uint32_t start = 0;
  bool add258 = false;
  int64_t length = -1;  // -1: reuse the last length
  std::map<int, uint32_t> regs;
  Bytes code;  // for a new filter code
  Bytes global;
  uint8_t first = 0;
  Bytes Body() {
    VmBitOutput o;
    first = 0;
    if (number >= 0) first |= 0x80, o.Number(uint32_t(number));
    o.Number(start);
    if (add258) first |= 0x40;
    if (length >= 0) first |= 0x20, o.Number(uint32_t(length));
    if (!regs.empty()) {
      first |= 0x10;
      uint32_t mask = 0;
      for (auto& r : regs) mask |= 1u << r.first;
      o.Bits(mask, 7);
      for (auto& r : regs) o.Number(r.second);
    }
    if (!code.empty()) {
      o.Number(uint32_t(code.size()));
      for (uint8_t b : code) o.Bits(b, 8);
    }
    if (!global.empty()) {
      first |= 0x08;
      o.Number(uint32_t(global.size()));
      for (uint8_t b : global) o.Bits(b, 8);
    }
    return o.Finish();
  }
};

bool AddRec(Stream& s, Rec r) {
  Bytes body = r.Body();
  return s.Add(r.first, body);
}

Bytes Random(std::mt19937& rng, size_t n) {
  Bytes d(n);
  for (auto& b : d) b = uint8_t(rng() % 7);  // small values: deltas matter
  return d;
}

// The block as the encoder codes it for `kind`.
Bytes Coded(const Bytes& original, BuiltinFilter kind, uint32_t r0, uint32_t offset) {
  Bytes coded = original;
  PlannedFilter f;
  f.kind = kind;
  f.length = uint32_t(original.size());
  f.r0 = r0;
  EXPECT_TRUE(EncodeFilterBlock(coded.data(), f, offset));
  return coded;
}

TEST(FilterRecords, DefineUseAndReuseLastFilterAndLength) {
  std::mt19937 rng(1);
  Stream s;
  Bytes head = Random(rng, 37), a = Random(rng, 1000), b = Random(rng, 1000);
  s.Put(head);
  Rec r;
  r.number = 1;  // filter number 0, new code
  r.length = 1000;
  r.regs = {{0, 2}};
  r.code = StandardFilterCode(FilterDelta);
  ASSERT_TRUE(AddRec(s, r));
  s.Put(Coded(a, FilterDelta, 2, 0));
  // No filter number and no length: filter 0 again with its last length.
  Rec again;
  again.regs = {{0, 2}};
  ASSERT_TRUE(AddRec(s, again));
  ASSERT_EQ(s.records.Pending().size(), 2u);
  const FilterEntry& use = *s.records.Pending()[1];
  EXPECT_EQ(use.blockLength, 1000u);
  EXPECT_EQ(use.execCount, 1u);
  EXPECT_EQ(use.program.initRegisters[5], 1u);
  EXPECT_EQ(VmLoad32(&use.program.globalData[0x2C]), 1u);
  EXPECT_EQ(use.program.initRegisters[3], 0x3C000u);
  s.Put(Coded(b, FilterDelta, 2, 0));
  s.Flush();
  Bytes want = head;
  want.insert(want.end(), a.begin(), a.end());
  want.insert(want.end(), b.begin(), b.end());
  EXPECT_EQ(s.out, want);
  EXPECT_FALSE(s.records.HasPending());
  EXPECT_EQ(s.records.Codes().size(), 1u);
  EXPECT_EQ(s.records.Codes()[0]->execCount, 1u);
}

TEST(FilterRecords, FilterNumberZeroForgetsEverything) {
  Stream s;
  Rec d;
  d.number = 1;
  d.length = 100;
  d.code = StandardFilterCode(FilterDelta);
  ASSERT_TRUE(AddRec(s, d));
  Rec e;
  e.number = 2;  // filter number 1, new code
  e.length = 100;
  e.code = StandardFilterCode(FilterE8);
  ASSERT_TRUE(AddRec(s, e));
  EXPECT_EQ(s.records.Codes().size(), 2u);
  EXPECT_EQ(s.records.Pending().size(), 2u);
  Rec reset;
  reset.number = 0;
  reset.length = 50;
  reset.code = StandardFilterCode(FilterE8E9);
  ASSERT_TRUE(AddRec(s, reset));
  EXPECT_EQ(s.records.Codes().size(), 1u);
  ASSERT_EQ(s.records.Pending().size(), 1u);
  EXPECT_EQ(s.records.Pending()[0]->blockLength, 50u);
  EXPECT_EQ(s.records.LastFilter(), 0u);
  // Filter number 1 is unknown now, and so is a number beyond the codes.
  Rec bad;
  bad.number = 3;
  EXPECT_FALSE(AddRec(s, bad));
}

TEST(FilterRecords, MalformedRecordsFailSafely) {
  Stream s;
  Rec noCode;
  noCode.number = 1;
  noCode.length = 10;
  EXPECT_FALSE(AddRec(s, noCode)) << "a new code needs bytecode";
  // The use placed before the failure has no global data: its block comes
  // out empty, and the flush goes on.
  s.Put(Bytes(20, 9));
  s.Flush();
  EXPECT_EQ(s.out, Bytes(10, 9));
  // Records of length 0 and truncated records read zeros, never beyond.
  EXPECT_FALSE(s.Add(0x80 | 0x7, Bytes()));
  Rec big;
  big.number = 0;
  big.code = StandardFilterCode(FilterE8);
  big.global = Bytes(0x10000, 1);
  EXPECT_FALSE(AddRec(s, big));
  Bytes body = big.Body();
  body.resize(5);
  s.Add(big.first, body);
}

TEST(FilterRecords, EmptyOutputsChainSafely) {
  // A use whose code failed to load has an empty output; a second use of
  // length 0 on the same block chains onto that empty output.
  Stream s;
  Rec failed;
  failed.number = 1;
  failed.length = 0;
  EXPECT_FALSE(AddRec(s, failed));
  Rec second;
  second.length = 0;
  second.global = {1};
  ASSERT_TRUE(AddRec(s, second));
  s.Put(Bytes(5, 3));
  s.Flush();
  EXPECT_EQ(s.out, Bytes(5, 3));
  EXPECT_FALSE(s.records.HasPending());
}

TEST(FilterRecords, ChainOnOneBlock) {
  std::mt19937 rng(2);
  Bytes a = Random(rng, 3000);
  for (size_t i = 0; i < a.size(); i += 13) a[i] = 0xE8;
  for (int variant = 0; variant < 3; variant++) {
    SCOPED_TRACE(variant);
    Stream s;
    Rec e8;
    e8.number = 1;
    e8.length = 3000;
    e8.code = StandardFilterCode(FilterE8);
    ASSERT_TRUE(AddRec(s, e8));
    Rec delta;
    delta.number = 2;
    delta.length = variant == 1 ? 2999 : 3000;
    delta.regs = {{0, 3}};
    delta.code = StandardFilterCode(FilterDelta);
    ASSERT_TRUE(AddRec(s, delta));
    if (variant == 2) {
      // Mark the second use deferred: it is passed over by this flush.
      const_cast<FilterEntry&>(*s.records.Pending()[1]).deferred = true;
    }
    s.Put(Coded(Coded(a, FilterDelta, 3, 0), FilterE8, 0, 0));
    s.Flush();
    if (variant == 0) {
      EXPECT_EQ(s.out, a);
      EXPECT_FALSE(s.records.HasPending());
    } else {
      // The chain ends after the first program; the second use stays.
      EXPECT_EQ(s.out, Coded(a, FilterDelta, 3, 0));
      EXPECT_TRUE(s.records.HasPending());
    }
  }
}

TEST(FilterRecords, IncompleteBlockStopsFlushAtItsStart) {
  std::mt19937 rng(3);
  Stream s;
  Bytes pre = Random(rng, 10), a = Random(rng, 1000);
  Rec r;
  r.number = 1;
  r.start = 10;
  r.length = 1000;
  r.regs = {{0, 1}};
  r.code = StandardFilterCode(FilterDelta);
  ASSERT_TRUE(AddRec(s, r));
  Bytes coded = Coded(a, FilterDelta, 1, 10);
  s.Put(pre);
  s.Put(Bytes(coded.begin(), coded.begin() + 500));
  s.Flush();
  EXPECT_EQ(s.out, pre);
  EXPECT_EQ(s.flushedPos, 10u);
  s.Put(Bytes(coded.begin() + 500, coded.end()));
  s.Put({1, 2, 3});
  s.Flush();
  Bytes want = pre;
  want.insert(want.end(), a.begin(), a.end());
  want.insert(want.end(), {1, 2, 3});
  EXPECT_EQ(s.out, want);
}

TEST(FilterRecords, DeferredUseWaitsForTheNextLap) {
  std::mt19937 rng(4);
  // 50 bytes of the window are free: flushedPos is 50 ahead of windowPos,
  // everything else (the previous lap) is waiting to be handed on.
  Stream s(0x1000);
  s.flushedPos = 0x1000 + 50;
  Rec r;
  r.number = 1;
  r.start = 60;  // beyond the free space: the block is in the next lap
  r.length = 500;
  r.regs = {{0, 2}};
  r.code = StandardFilterCode(FilterDelta);
  ASSERT_TRUE(AddRec(s, r));
  EXPECT_TRUE(s.records.Pending()[0]->deferred);
  s.Flush();  // hands on the previous lap unchanged
  EXPECT_EQ(s.out.size(), kFilterWindowSize - 50);
  EXPECT_FALSE(s.records.Pending()[0]->deferred);
  EXPECT_TRUE(s.records.HasPending());
  s.out.clear();
  Bytes gap = Random(rng, 60), a = Random(rng, 500);
  s.Put(gap);
  s.Put(Coded(a, FilterDelta, 2, 0));
  s.Flush();
  Bytes want = gap;
  want.insert(want.end(), a.begin(), a.end());
  EXPECT_EQ(s.out, want);
}

TEST(FilterRecords, BlockWrappingAroundTheWindowEnd) {
  std::mt19937 rng(5);
  for (uint32_t before : {100u, 1u, 999u}) {
    Stream s(kFilterWindowSize - before);
    Bytes a = Random(rng, 1000);
    Rec r;
    r.number = 1;
    r.length = 1000;
    r.regs = {{0, 4}};
    r.code = StandardFilterCode(FilterAudio);
    ASSERT_TRUE(AddRec(s, r));
    s.Put(Coded(a, FilterAudio, 4, 0));
    s.Flush();
    EXPECT_EQ(s.out, a) << before;
  }
}

TEST(FilterRecords, InterpretedUsesShareTheCodesImmediates) {
  // The program swaps R0 with an immediate and writes the result over the
  // first word of the block: each use sees what the previous one left.
  testasm::Assembler as;
  as.Emit(VmXchg, testasm::R(0), testasm::I(7));
  as.Emit(VmMov, testasm::A(0), testasm::R(0));
  as.Emit(VmMov, testasm::A(4), testasm::A(0x3C040));  // global data of the record
  Stream s;
  Rec r;
  r.number = 1;
  r.length = 8;
  r.regs = {{0, 11}};
  r.code = as.Finish();
  r.global = {0xAA, 0xBB, 0xCC, 0xDD};
  ASSERT_TRUE(AddRec(s, r));
  s.Put(Bytes(8, 0));
  Rec again;
  again.regs = {{0, 22}};
  ASSERT_TRUE(AddRec(s, again));
  s.Put(Bytes(8, 0));
  s.Flush();
  // The second record has no global data of its own; the filter memory
  // still holds the first one's.
  EXPECT_EQ(s.out, Bytes({7, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 11, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD}));
}

}  // namespace
}  // namespace zol
