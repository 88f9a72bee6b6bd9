#include <gtest/gtest.h>

#include "pack/ppm_encoder.h"
#include "ppm_test_util.h"
#include "unpack/ppm_model.h"
#include "unpack/ppm_model_coding.h"

namespace zol {
namespace {

using ppmtest::BytesSource;
using ppmtest::SampleBinary;
using ppmtest::SampleText;
using ppmtest::StreamReader;

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs a block start over `bytes`; `consumed` gets the bytes it read.
bool StartBlock(PpmModel& model, const std::vector<uint8_t>& bytes, int& escape, size_t* consumed = nullptr) {
  BytesSource src(bytes);
  bool ok = model.PpmBlockStart(src, escape);
  if (consumed) *consumed = src.Position();
  return ok;
}

// Raw range coding of one interval, as the model's coders do it.
void Code(RangeEncoder& rc, uint32_t lo, uint32_t hi, uint32_t total) {
  rc.range /= total;
  rc.low += rc.range * lo;
  rc.range *= hi - lo;
  rc.Normalize();
}
void CodeBinary(RangeEncoder& rc, uint32_t lo, uint32_t hi) {
  rc.range >>= 14;
  rc.low += rc.range * lo;
  rc.range *= hi - lo;
  rc.Normalize();
}

TEST(PpmModel, FirstSymbolsFollowTheInitialStatistics) {
  // Block start: reset, order 6, 1 MB. Then, coded by hand:
  // 'A' in the order-0 context: 256 states of frequency 1, total 257.
  // 'B': 'A' now has frequency 5 and moved before '@'; total 261, so 'B'
  //   (after 64 symbols, 'A' and '@') spans 70..71.
  // 'A' again: 'B' moved before '@' too; 'A' spans 64..69 of 265.
  // 'B' once more is predicted by the new order-1 context "A", a one-state
  //   context whose state has frequency 2 (from cf 4, s0 9); binaryEscape row
  //   1, column 6 (root has 256 states) + 8 (previous symbol >= 0x40) + 16
  //   ('B' >= 0x40) + 32 (negative success run): 16384 - 26162 / 3 = 7664.
  std::vector<uint8_t> packed = {0x80 | 0x20 | 5, 0};
  RangeEncoder rc;
  rc.Start(&packed);
  Code(rc, 65, 66, 257);
  Code(rc, 70, 71, 261);
  Code(rc, 64, 69, 265);
  CodeBinary(rc, 0, 7664);
  rc.Flush();

  PpmModel model;
  BytesSource src(packed);
  int escape = 2;
  ASSERT_TRUE(model.PpmBlockStart(src, escape));
  EXPECT_EQ(model.ModelOrder(), 6);
  EXPECT_EQ(model.HeapMegabytes(), 1u);
  std::string got;
  for (int i = 0; i < 4; i++) got += char(model.DecodeByte());
  EXPECT_EQ(got, "ABAB");
  EXPECT_EQ(src.Position(), packed.size());
}

// The symbol search of the build (eight states per step where the
// processor allows) against the one state at a time search, on state arrays
// of every length class whose other bytes (frequencies, successors, the
// bytes after the last state) often equal the symbol sought.
TEST(PpmModel, SymbolSearchesAgree) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return uint8_t(seed >> 16);
  };
  for (int n : {1, 2, 5, 7, 8, 9, 15, 16, 17, 40, 63, 64, 65, 200, 255, 256}) {
    std::vector<uint8_t> states(size_t(n) * 6 + 48);
    for (uint8_t& b : states) b = next() & 0x0F;  // small values: many false matches
    std::vector<uint8_t> order(256);
    for (int i = 0; i < 256; i++) order[size_t(i)] = uint8_t(i);
    for (int i = 255; i > 0; i--) std::swap(order[size_t(i)], order[next() % (i + 1)]);
    for (int k = 0; k < n; k++) states[size_t(k) * 6] = order[size_t(k)];
    for (int sym = 0; sym < 256; sym++) {
      int32_t expected = ppm_coding::FindSymbolPortable(states.data(), n, uint8_t(sym));
      ASSERT_EQ(ppm_coding::FindSymbol(states.data(), n, uint8_t(sym)), expected) << "n " << n << " symbol " << sym;
      if (expected >= 0) {
        EXPECT_EQ(order[size_t(expected)], sym);
      }
    }
  }
}

TEST(PpmModel, BlockStartOrderCodes) {
  struct Case {
    int code, order;
  };
  const Case cases[] = {{1, 2}, {5, 6}, {15, 16}, {16, 19}, {17, 22}, {31, 64}};
  for (const Case& c : cases) {
    PpmModel model;
    int escape = 2;
    EXPECT_TRUE(StartBlock(model, {uint8_t(0x80 | 0x20 | c.code), 0, 0, 0, 0, 0}, escape)) << c.code;
    EXPECT_EQ(model.ModelOrder(), c.order) << c.code;
    EXPECT_EQ(PpmBlockWriter::OrderFromCode(c.code), c.order);
    EXPECT_EQ(PpmBlockWriter::OrderCode(c.order), c.code);
  }
  EXPECT_EQ(PpmBlockWriter::OrderCode(17), 15) << "17 is not expressible: 16";
  EXPECT_EQ(PpmBlockWriter::OrderCode(21), 16) << "21 is not expressible: 19";
}

TEST(PpmModel, OrderCodeZeroFailsAndReleasesTheHeap) {
  PpmModel model;
  int escape = 2;
  ASSERT_TRUE(StartBlock(model, {0x80 | 0x20 | 3, 0, 0, 0, 0, 0}, escape));
  ASSERT_EQ(model.Heap().heapSize, 1u << 20);

  EXPECT_FALSE(StartBlock(model, {0x80 | 0x20 | 0, 0, 0, 0, 0, 0}, escape));
  EXPECT_EQ(model.Heap().heapSize, 0u);
  EXPECT_EQ(model.DecodeByte(), -1);

  // Without a heap a continuing block fails at once, before its code bytes.
  size_t consumed = 0;
  EXPECT_FALSE(StartBlock(model, {0x80 | 0x40, 7, 1, 2, 3, 4}, escape, &consumed));
  EXPECT_EQ(consumed, 1u);
  EXPECT_EQ(escape, 2);
}

TEST(PpmModel, MemoryByteAndEscapeByte) {
  struct Case {
    uint8_t memory;
    uint32_t megabytes;
  };
  const Case cases[] = {{0, 1}, {15, 16}, {255, 256}};
  for (const Case& c : cases) {
    PpmModel model;
    int escape = 2;
    size_t consumed = 0;
    ASSERT_TRUE(StartBlock(model, {0x80 | 0x40 | 0x20 | 5, c.memory, 0x33, 0, 0, 0, 0}, escape, &consumed));
    EXPECT_EQ(model.HeapMegabytes(), c.megabytes);
    EXPECT_EQ(escape, 0x33);
    EXPECT_EQ(consumed, 7u);
  }
}

TEST(PpmModel, SecondResetWithSameMemoryKeepsTheHeap) {
  PpmModel model;
  int escape = 2;
  ASSERT_TRUE(StartBlock(model, {0x80 | 0x20 | 5, 3, 0, 0, 0, 0}, escape));
  uint8_t* tail = const_cast<uint8_t*>(model.Heap().Base()) + model.Heap().AllocatedSize() + 1;
  *tail = 0x5A;
  // Another order, the same memory byte.
  ASSERT_TRUE(StartBlock(model, {0x80 | 0x20 | 9, 3, 0, 0, 0, 0}, escape));
  EXPECT_EQ(model.ModelOrder(), 10);
  EXPECT_EQ(model.Heap().Base()[model.Heap().AllocatedSize() + 1], 0x5A);
}

enum class Sample { Text, Binary, Alphabet };

struct RoundTripCase {
  int order;
  int memoryMb;
  size_t size;
  Sample kind;
  uint32_t minRestarts;
  double maxRatio;
};

class PpmRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PpmRoundTrip, DecodesWhatWasEncoded) {
  const RoundTripCase& c = GetParam();
  std::vector<uint8_t> data = c.kind == Sample::Text     ? SampleText(c.size, c.order)
                              : c.kind == Sample::Binary ? SampleBinary(c.size, c.order)
                                                         : ppmtest::SampleAlphabet(c.size, c.order);
  PpmStreamEncoder encoder({c.order, c.memoryMb, 0, 0});
  std::vector<uint8_t> packed;
  ASSERT_TRUE(encoder.EncodeFile(data.data(), data.size(), false, packed));
  EXPECT_LT(double(packed.size()), double(data.size()) * c.maxRatio);

  StreamReader reader;
  std::vector<uint8_t> out;
  ASSERT_TRUE(reader.ReadFile(packed, out));
  ASSERT_EQ(out.size(), data.size());
  EXPECT_TRUE(out == data);
  // Restarts happen at the same symbols on both sides, without any mark.
  EXPECT_GE(reader.model.RestartCount(), c.minRestarts);
  EXPECT_EQ(reader.model.RestartCount(), encoder.Model().RestartCount());
}

// 1 MB heaps with enough data to run out of memory several times: order 2
// and 4 on random letters (the text area fills first), higher orders on
// text and records (the units run out).
INSTANTIATE_TEST_SUITE_P(Orders, PpmRoundTrip,
                         ::testing::Values(RoundTripCase{2, 1, 260000, Sample::Alphabet, 2, 0.9},
                                           RoundTripCase{4, 1, 150000, Sample::Alphabet, 1, 0.9},
                                           RoundTripCase{6, 1, 300000, Sample::Text, 2, 0.3},
                                           RoundTripCase{16, 1, 100000, Sample::Text, 2, 0.3},
                                           RoundTripCase{64, 1, 100000, Sample::Text, 2, 0.3},
                                           RoundTripCase{64, 1, 200000, Sample::Binary, 2, 0.2},
                                           RoundTripCase{8, 16, 100000, Sample::Text, 0, 0.3}));

TEST(PpmStream, SolidFilesContinueTheModel) {
  std::vector<uint8_t> a = SampleText(60000, 1), b = SampleText(60000, 2), c = SampleBinary(30000, 3);
  PpmStreamEncoder solid({6, 4, 0, 0});
  std::vector<uint8_t> pa, pb, pc;
  ASSERT_TRUE(solid.EncodeFile(a.data(), a.size(), false, pa));
  ASSERT_TRUE(solid.EncodeFile(b.data(), b.size(), true, pb));
  ASSERT_TRUE(solid.EncodeFile(c.data(), c.size(), true, pc));
  EXPECT_EQ(pb[0] & 0x20, 0) << "continuing block without the reset flag";

  // The same file coded alone is larger: the continued model knew the words.
  PpmStreamEncoder alone({6, 4, 0, 0});
  std::vector<uint8_t> pbAlone;
  ASSERT_TRUE(alone.EncodeFile(b.data(), b.size(), false, pbAlone));
  EXPECT_LT(pb.size(), pbAlone.size());

  StreamReader reader;
  std::vector<uint8_t> out;
  ASSERT_TRUE(reader.ReadFile(pa, out));
  EXPECT_TRUE(out == a);
  ASSERT_TRUE(reader.ReadFile(pb, out));
  EXPECT_TRUE(out == b);
  ASSERT_TRUE(reader.ReadFile(pc, out));
  EXPECT_TRUE(out == c);

  // A fresh decoder cannot start with the continuing block...
  StreamReader fresh;
  EXPECT_FALSE(fresh.ReadFile(pb, out));
  // ...and a decoder that missed the first file decodes something else.
  StreamReader other;
  ASSERT_TRUE(other.ReadFile(pbAlone, out));
  EXPECT_FALSE(other.ReadFile(pc, out) && out == c);
}

TEST(PpmStream, EscapeBytesRunsAndMatches) {
  // Every byte value occurs, so the escape symbol itself appears as data.
  std::vector<uint8_t> data = SampleText(30000, 7);
  for (int i = 0; i < 256; i++) data.push_back(uint8_t(i));
  data.insert(data.end(), 300, 'z');
  data.insert(data.end(), 5, 'y');
  std::vector<uint8_t> again(data.begin() + 1000, data.begin() + 1700);
  data = Concat(data, again);
  data = Concat(data, SampleBinary(20000, 8));

  struct Case {
    int minRun, minMatch;
  };
  for (Case c : {Case{0, 0}, Case{4, 0}, Case{0, 32}, Case{16, 40}}) {
    SCOPED_TRACE(c.minRun * 1000 + c.minMatch);
    PpmStreamEncoder encoder({5, 1, c.minRun, c.minMatch});
    std::vector<uint8_t> packed;
    ASSERT_TRUE(encoder.EncodeFile(data.data(), data.size(), false, packed));
    EXPECT_EQ(packed[0] & 0x40, 0x40);
    StreamReader reader;
    std::vector<uint8_t> out;
    ASSERT_TRUE(reader.ReadFile(packed, out));
    EXPECT_TRUE(out == data);
  }
}

TEST(PpmStream, RepeatSearchFindsTheLongestEarlierCopy) {
  // A block, then many blocks that share only its first 48 bytes, then the
  // block again: the newest earlier positions give short repeats only, the
  // oldest the whole block.
  std::vector<uint8_t> first = SampleBinary(3000, 21);
  std::vector<uint8_t> data = first;
  for (int k = 0; k < 12; k++) {
    data.insert(data.end(), first.begin(), first.begin() + 48);
    data = Concat(data, SampleBinary(200, uint32_t(40 + k)));
  }
  data = Concat(data, first);

  size_t sizes[2];
  for (int depth : {1, 16}) {
    SCOPED_TRACE(depth);
    PpmStreamOptions options{5, 1, 0, 64, false, depth};
    PpmStreamEncoder encoder(options);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(encoder.EncodeFile(data.data(), data.size(), false, packed));
    StreamReader reader;
    std::vector<uint8_t> out;
    ASSERT_TRUE(reader.ReadFile(packed, out));
    EXPECT_TRUE(out == data);
    sizes[depth == 16] = packed.size();
  }
  // One search finds the newest 48-byte repeat, too short for a copy, at
  // each of the first bytes of the last block: they are coded one by one.
  EXPECT_LT(sizes[1] + 20, sizes[0]);
}

TEST(PpmStream, BlocksSwitchInsideOneFile) {
  // A file whose data is coded in three PPM blocks: reset, continue, reset.
  std::vector<uint8_t> text = SampleText(20000, 9);
  PpmBlockWriter writer;
  std::vector<uint8_t> packed;
  ASSERT_TRUE(writer.StartBlock(packed, true, 4, 1, 0x01));
  for (size_t i = 0; i < 10000; i++) ASSERT_TRUE(writer.PutSymbol(text[i]));
  ASSERT_TRUE(writer.PutSymbol(0x01) && writer.PutSymbol(0));
  writer.EndBlock();
  ASSERT_TRUE(writer.StartBlock(packed, false, 0, 0, -1));
  for (size_t i = 10000; i < 15000; i++) ASSERT_TRUE(writer.PutSymbol(text[i]));
  ASSERT_TRUE(writer.PutSymbol(0x01) && writer.PutSymbol(0));
  writer.EndBlock();
  ASSERT_TRUE(writer.StartBlock(packed, true, 16, 2, 0x02));
  for (size_t i = 15000; i < 20000; i++) ASSERT_TRUE(writer.PutSymbol(text[i]));
  ASSERT_TRUE(writer.PutSymbol(0x02) && writer.PutSymbol(2));
  writer.EndBlock();

  StreamReader reader;
  std::vector<uint8_t> out;
  ASSERT_TRUE(reader.ReadFile(packed, out));
  EXPECT_TRUE(out == text);
  EXPECT_EQ(reader.model.ModelOrder(), 16);
  EXPECT_EQ(reader.escape, 0x02);
}

TEST(PpmStream, DamagedStreamsEndCleanly) {
  std::vector<uint8_t> data = SampleText(20000, 11);
  PpmStreamEncoder encoder({8, 1, 8, 32});
  std::vector<uint8_t> packed;
  ASSERT_TRUE(encoder.EncodeFile(data.data(), data.size(), false, packed));
  uint32_t x = 99;
  int differing = 0;
  for (int round = 0; round < 40; round++) {
    std::vector<uint8_t> bad = packed;
    for (int k = 0; k < 1 + round % 4; k++) {
      x = x * 1103515245u + 12345;
      size_t at = 3 + (x >> 8) % (bad.size() - 3);
      bad[at] ^= uint8_t(1 + (x >> 24) % 255);
    }
    if (round % 5 == 0) bad.resize(bad.size() / 2);
    StreamReader reader;
    std::vector<uint8_t> out;
    bool ok = reader.ReadFile(bad, out, data.size() * 2);
    if (!ok || out != data) differing++;
  }
  EXPECT_GT(differing, 30);
}

}  // namespace
}  // namespace zol
