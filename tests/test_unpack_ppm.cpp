// PPM blocks through the Unpacker: block starts from LZ and PPM blocks,
// escape codes, and solid streams that switch between the two kinds.
#include <gtest/gtest.h>

#include <algorithm>

#include "lz_test_util.h"
#include "pack/file_encoder.h"
#include "pack/filter_encoder.h"
#include "pack/ppm_encoder.h"
#include "ppm_test_util.h"

namespace zol {
namespace {

using ppmtest::SampleBinary;
using ppmtest::SampleText;
using testing_lz::BlockWriter;
using testing_lz::Decoder;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Appends `text` as PPM symbols (escape bytes doubled with code 1).
bool PutText(PpmBlockWriter& w, const std::vector<uint8_t>& text, int escape) {
  for (uint8_t c : text)
    if (!w.PutSymbol(c) || (c == escape && !w.PutSymbol(1))) return false;
  return true;
}

TEST(UnpackPpm, WholeFilesOfEveryOrder) {
  std::vector<uint8_t> text = SampleText(40000, 3);
  for (int order : {2, 6, 64}) {
    PpmStreamEncoder encoder({order, 1, 8, 40});
    std::vector<uint8_t> packed;
    ASSERT_TRUE(encoder.EncodeFile(text.data(), text.size(), false, packed));
    Decoder d;
    EXPECT_TRUE(d.Run(packed, text.size()) == text) << order;
  }
}

TEST(UnpackPpm, EscapeCodes) {
  // Escape byte 0x07 is set by the block start; a run (code 5), a match
  // (code 4), the escape byte as data (code 1 and code 9 both stand for it),
  // then the end of the file (code 2). Bytes after it are never read.
  PpmBlockWriter w;
  std::vector<uint8_t> packed;
  ASSERT_TRUE(w.StartBlock(packed, true, 6, 1, 0x07));
  ASSERT_TRUE(PutText(w, Bytes("abcdefghijklmnopqrstuvwxyz0123456789"), 0x07));
  for (uint8_t s : {0x07, 5, 10}) ASSERT_TRUE(w.PutSymbol(s));  // 14 x '9'
  for (uint8_t s : {0x07, 4, 0, 0, 48, 1}) ASSERT_TRUE(w.PutSymbol(s));  // 33 bytes from 50 back
  for (uint8_t s : {0x07, 1, 0x07, 9, int('Z'), 0x07, 2}) ASSERT_TRUE(w.PutSymbol(s));
  w.EndBlock();
  packed.push_back(0xEE);

  std::string expected = "abcdefghijklmnopqrstuvwxyz0123456789" + std::string(14, '9');
  std::string copy;
  for (int i = 0; i < 33; i++) copy += expected[expected.size() - 50 + i % 50];
  expected += copy + "\x07\x07Z";
  Decoder d;
  std::vector<uint8_t> out = d.Run(packed, 1000);
  EXPECT_EQ(std::string(out.begin(), out.end()), expected);
}

TEST(UnpackPpm, BlockKindsSwitchInsideOneFile) {
  // LZ literals, a PPM block (reset), an LZ block, a PPM block continuing
  // the model, end of file from PPM.
  std::vector<uint8_t> part2 = SampleText(5000, 21), part4 = SampleText(3000, 22);
  BlockWriter b;
  b.FixedHeader();
  b.Literals("LZ one;");
  b.NewTable();
  b.w.AlignToByte();
  PpmBlockWriter w;
  ASSERT_TRUE(w.StartBlock(b.bytes, true, 8, 2, -1));
  ASSERT_TRUE(PutText(w, part2, 2));
  ASSERT_TRUE(w.PutSymbol(2) && w.PutSymbol(0));
  w.EndBlock();
  b.FixedHeader();
  b.Literals("LZ two;");
  b.NewTable();
  b.w.AlignToByte();
  ASSERT_TRUE(w.StartBlock(b.bytes, false, 0, 0, 0x11));
  ASSERT_TRUE(PutText(w, part4, 0x11));
  ASSERT_TRUE(w.PutSymbol(0x11) && w.PutSymbol(2));
  w.EndBlock();

  std::vector<uint8_t> expected = Bytes("LZ one;");
  expected.insert(expected.end(), part2.begin(), part2.end());
  for (uint8_t c : Bytes("LZ two;")) expected.push_back(c);
  expected.insert(expected.end(), part4.begin(), part4.end());
  Decoder d;
  EXPECT_TRUE(d.Run(b.bytes, expected.size()) == expected);
  EXPECT_EQ(d.unpacker.ppmEscapeSymbol, 0x11);
  EXPECT_EQ(d.unpacker.blockKind, BlockPpm);
}

TEST(UnpackPpm, SolidStreamMixingLzAndPpmFiles) {
  std::vector<uint8_t> t1 = SampleText(20000, 31), t2 = SampleBinary(20000, 32), t4 = SampleText(20000, 34);
  // File 1: LZ, ends with the new-table bit. File 2: PPM with reset.
  // File 3: PPM continuing. File 4: LZ (a new header, since the PPM file left
  // no valid tables). File 5: PPM continuing the model of file 3.
  BlockWriter f1;
  f1.FixedHeader();
  f1.Literals("first file");
  f1.EndOfFile(true);
  PpmStreamEncoder ppm({6, 2, 0, 0});
  std::vector<uint8_t> p2, p3, p5;
  ASSERT_TRUE(ppm.EncodeFile(t1.data(), t1.size(), false, p2));
  ASSERT_TRUE(ppm.EncodeFile(t2.data(), t2.size(), true, p3));
  BlockWriter f4;
  f4.FixedHeader();
  f4.Literals("fourth file");
  f4.EndOfFile(true);
  ASSERT_TRUE(ppm.EncodeFile(t4.data(), t4.size(), true, p5));
  EXPECT_EQ(p3[0] & 0x20, 0);
  EXPECT_EQ(p5[0] & 0x20, 0);

  Decoder d;
  EXPECT_EQ(d.Run(f1.Finish(), 10), Bytes("first file"));
  EXPECT_TRUE(d.Run(p2, t1.size(), true) == t1);
  EXPECT_TRUE(d.Run(p3, t2.size(), true) == t2);
  EXPECT_EQ(d.Run(f4.Finish(), 11, true), Bytes("fourth file"));
  EXPECT_TRUE(d.Run(p5, t4.size(), true) == t4);

  // A decoder that has not seen the earlier files has no model to continue.
  Decoder fresh;
  EXPECT_TRUE(fresh.Run(p3, t2.size()).empty()) << "no model to continue";
}

TEST(UnpackPpm, FailuresEndTheFileWithWhatWasDecoded) {
  std::vector<uint8_t> text = SampleText(3000, 41);
  PpmStreamEncoder encoder({4, 1, 0, 0, false});
  std::vector<uint8_t> packed;
  ASSERT_TRUE(encoder.EncodeFile(text.data(), text.size(), false, packed));
  Decoder d;
  ASSERT_TRUE(d.Run(packed, text.size()) == text);

  // Order code 0 fails the block start: nothing is written.
  std::vector<uint8_t> zero = {0x80 | 0x20, 0, 1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(d.Run(zero, 100).empty());
  EXPECT_EQ(d.unpacker.ppm.Heap().heapSize, 0u);

  // A truncated stream still gives the bytes coded before the cut.
  std::vector<uint8_t> cut(packed.begin(), packed.begin() + long(packed.size() / 2));
  std::vector<uint8_t> out = d.Run(cut, text.size());
  ASSERT_GE(out.size(), 1000u);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1000, text.begin()));
}

// Records: 4-byte little-endian counters, an easy case for the delta filter.
std::vector<uint8_t> Counters(uint32_t count) {
  std::vector<uint8_t> d;
  for (uint32_t i = 0; i < count; i++)
    for (int b = 0; b < 4; b++) d.push_back(uint8_t((i * 7919u) >> (8 * b)));
  return d;
}

TEST(UnpackPpm, FilterRecordAfterEscapeThree) {
  std::vector<uint8_t> head = SampleText(2000, 51), block = Counters(1000), tail = Bytes("after the block");
  PlannedFilter f;
  f.start = uint32_t(head.size());
  f.length = uint32_t(block.size());
  f.kind = FilterDelta;
  f.r0 = 4;
  std::vector<uint8_t> coded = block;
  ASSERT_TRUE(EncodeFilterBlock(coded.data(), f, f.start));
  ASSERT_NE(coded, block);
  FilterRecordWriter records;
  std::vector<uint8_t> record = records.MakeRecord(f, 0);

  PpmBlockWriter w;
  std::vector<uint8_t> packed;
  ASSERT_TRUE(w.StartBlock(packed, true, 6, 1, 0x01));
  ASSERT_TRUE(PutText(w, head, 0x01));
  ASSERT_TRUE(w.PutSymbol(0x01) && w.PutSymbol(3));
  for (uint8_t b : record) ASSERT_TRUE(w.PutSymbol(b));
  ASSERT_TRUE(PutText(w, coded, 0x01));
  ASSERT_TRUE(PutText(w, tail, 0x01));
  ASSERT_TRUE(w.PutSymbol(0x01) && w.PutSymbol(2));
  w.EndBlock();

  std::vector<uint8_t> expected = head;
  expected.insert(expected.end(), block.begin(), block.end());
  expected.insert(expected.end(), tail.begin(), tail.end());
  Decoder d;
  EXPECT_TRUE(d.Run(packed, expected.size()) == expected);
}

// x86-like code: call and jump instructions with absolute-looking targets.
std::vector<uint8_t> X86Like(size_t n) {
  std::vector<uint8_t> d;
  uint32_t x = 5;
  const uint8_t ops[][4] = {{0x48, 0x89, 0xE5, 3}, {0x8B, 0x45, 0xFC, 3}, {0x89, 0xC7, 0, 2}, {0x5D, 0xC3, 0, 2}};
  while (d.size() + 8 < n) {
    x = x * 1103515245u + 12345;
    unsigned k = (x >> 16) % 6;
    if (k < 4) {
      d.insert(d.end(), ops[k], ops[k] + ops[k][3]);
    } else {
      uint32_t target = ((x >> 8) % 40) * 1500;
      uint32_t rel = target - uint32_t(d.size() + 5);
      d.push_back(k == 4 ? 0xE8 : 0xE9);
      for (int b = 0; b < 4; b++) d.push_back(uint8_t(rel >> (8 * b)));
    }
  }
  d.resize(n, 0x90);
  return d;
}

TEST(UnpackPpm, FileEncodersForPpmAndAuto) {
  std::vector<uint8_t> text = SampleText(60000, 61), code = X86Like(50000);
  FilterPlan plan;
  ASSERT_TRUE(PlanFilters(code.data(), code.size(), plan)) << "the sample must exercise filter records";

  EncoderOptions ppmOptions;
  ppmOptions.method = PackMethod::Ppm;
  ppmOptions.ppmOrder = 8;
  ppmOptions.ppmMemoryMb = 4;
  EncoderOptions autoOptions;
  autoOptions.method = PackMethod::Auto;
  for (const EncoderOptions& options : {ppmOptions, autoOptions}) {
    std::unique_ptr<FileEncoder> encoder = MakeFileEncoder(options);
    ASSERT_TRUE(encoder);
    // A solid pair, then a file that starts a new stream.
    std::vector<uint8_t> p1, p2, p3;
    ASSERT_TRUE(encoder->EncodeFile(text.data(), 40000, false, p1));
    ASSERT_TRUE(encoder->EncodeFile(text.data() + 40000, 20000, true, p2));
    ASSERT_TRUE(encoder->EncodeFile(code.data(), code.size(), false, p3));
    // Text goes to PPM (block header bit 15) under both methods.
    EXPECT_EQ(p1[0] & 0x80, 0x80);
    EXPECT_EQ(p2[0] & 0x80, 0x80);
    if (options.method == PackMethod::Ppm) {
      EXPECT_EQ(p1[0] & 0x1F, 7) << "order 8";
      EXPECT_EQ(p1[1], 3) << "4 MB";
    }
    Decoder d;
    EXPECT_TRUE(d.Run(p1, 40000) == std::vector<uint8_t>(text.begin(), text.begin() + 40000));
    EXPECT_TRUE(d.Run(p2, 20000, true) == std::vector<uint8_t>(text.begin() + 40000, text.end()));
    EXPECT_TRUE(d.Run(p3, code.size()) == code);
  }
}

// The memory byte stores megabytes - 1: both ends of its range code and decode.
TEST(UnpackPpm, ModelMemoryFromOneTo256Megabytes) {
  std::vector<uint8_t> text = SampleText(20000, 62);
  for (int megabytes : {1, 256}) {
    EncoderOptions options;
    options.method = PackMethod::Ppm;
    options.ppmMemoryMb = megabytes;
    std::unique_ptr<FileEncoder> encoder = MakeFileEncoder(options);
    ASSERT_TRUE(encoder);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(encoder->EncodeFile(text.data(), text.size(), false, packed));
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[1], megabytes - 1);
    Decoder d;
    EXPECT_TRUE(d.Run(packed, text.size()) == text) << megabytes << " MB";
  }
}

}  // namespace
}  // namespace zol
