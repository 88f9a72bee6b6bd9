// Decoder tests: bit input, Huffman tables, input refill, and hand-built LZ
// streams for behaviours an encoder never produces.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lz_test_util.h"
#include "unpack/huffman.h"

namespace zol {
namespace {

using testing_lz::BlockWriter;
using testing_lz::Decoder;
using testing_lz::FixedLengths;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Decoding straight from the table's definition: limits searched linearly,
// no quick lookup.
void ReferenceDecode(const HuffmanTable& t, uint32_t peek, uint32_t* symbol, uint32_t* bits) {
  uint32_t v = peek & 0xFFFE;
  uint32_t len = 15;
  for (uint32_t i = 1; i < 15; i++) {
    if (v < t.limits[i]) {
      len = i;
      break;
    }
  }
  uint32_t idx = t.offsets[len] + ((v - t.limits[len - 1]) >> (16 - len));
  if (idx >= t.symbolCount) idx = 0;
  *symbol = t.symbols[idx];
  *bits = len;
}

// Decodes the 16-bit value `v` placed at bit offset `shift` of the reader.
void DecodeAt(const HuffmanTable& t, uint32_t v, int shift, uint32_t* symbol, uint32_t* bits) {
  static BitReader r;
  uint32_t word = (v << (8 - shift)) & 0xFFFFFF;
  uint8_t data[4] = {uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), 0};
  r.Load(data, sizeof data);
  r.SkipBits(shift);
  *symbol = DecodeSymbol(r, t);
  *bits = uint32_t(r.readPos * 8 + r.bitPos - shift);
}

TEST(BitReader, ReadsMostSignificantBitFirstAcrossBytes) {
  BitReader r;
  const uint8_t data[] = {0xA5, 0x3C, 0xFF, 0x01};
  r.Load(data, sizeof data);
  EXPECT_EQ(r.PeekBits16(), 0xA53Cu);
  EXPECT_EQ(r.ReadBits(3), 0x5u);   // 101
  EXPECT_EQ(r.ReadBits(7), 0x14u);  // 0010100
  EXPECT_EQ(r.ReadBits(16), 0xF3FCu);
  r.AlignToByte();
  EXPECT_EQ(r.readPos, 4);
  EXPECT_EQ(r.bitPos, 0);
  r.AlignToByte();
  EXPECT_EQ(r.readPos, 4);
}

TEST(Huffman, DecodeAgreesWithTheDefinitionForAnyLengths) {
  // Complete, incomplete and over-subscribed sets alike; every 16-bit value
  // and a few bit offsets.
  std::mt19937 rng(5);
  for (int round = 0; round < 24; round++) {
    uint32_t count = 1 + rng() % HuffmanTable::kMaxSymbols;
    std::vector<uint8_t> lengths(count);
    int maxLen = 1 + int(rng() % 15);
    for (auto& l : lengths) l = uint8_t((rng() % 3 == 0) ? 0 : rng() % (maxLen + 1)) | uint8_t(rng() & 0xF0);
    HuffmanTable t;
    BuildHuffmanTable(lengths.data(), count, t);
    for (uint32_t v = 0; v < 0x10000; v++) {
      uint32_t want, wantBits, got, gotBits;
      ReferenceDecode(t, v, &want, &wantBits);
      DecodeAt(t, v, int(v % 8), &got, &gotBits);
      ASSERT_EQ(got, want) << "round " << round << " value " << v;
      ASSERT_EQ(gotBits, wantBits) << "round " << round << " value " << v;
    }
  }
}

TEST(Huffman, CanonicalCodesOfAKnownSet) {
  // Lengths 2,1,3,3 for symbols 0..3: codes 10, 0, 110, 111.
  const uint8_t lengths[] = {2, 1, 3, 3};
  HuffmanTable t;
  BuildHuffmanTable(lengths, 4, t);
  struct Case {
    uint32_t v, symbol, bits;
  } cases[] = {{0x0000, 1, 1}, {0x7FFF, 1, 1}, {0x8000, 0, 2}, {0xC000, 2, 3}, {0xE000, 3, 3}, {0xFFFF, 3, 3}};
  for (auto& c : cases) {
    uint32_t s, b;
    DecodeAt(t, c.v, 0, &s, &b);
    EXPECT_EQ(s, c.symbol) << c.v;
    EXPECT_EQ(b, c.bits) << c.v;
  }
}

TEST(Huffman, DegenerateTables) {
  uint32_t s, b;
  // All lengths zero: every limit is 0, 15 bits are consumed, symbol 0.
  std::vector<uint8_t> zeros(20, 0);
  HuffmanTable t;
  BuildHuffmanTable(zeros.data(), 20, t);
  for (uint32_t v : {0x0000u, 0x1234u, 0xFFFFu}) {
    DecodeAt(t, v, 3, &s, &b);
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(b, 15u);
  }
  // A lone code of length 1 for symbol 7. A 0 bit decodes as 7. A 1 bit has
  // no code: 15 bits are consumed and the index of the value decides. For a
  // 1 followed by zeros the index is 1, whose entry is 0 (unused entries
  // are 0); only values whose index passes the alphabet fall back to
  // symbols[0], which is 7.
  std::vector<uint8_t> lone(20, 0);
  lone[7] = 1;
  BuildHuffmanTable(lone.data(), 20, t);
  DecodeAt(t, 0x0000, 0, &s, &b);
  EXPECT_EQ(s, 7u);
  EXPECT_EQ(b, 1u);
  DecodeAt(t, 0x8000, 0, &s, &b);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(b, 15u);
  DecodeAt(t, 0xFFFF, 0, &s, &b);
  EXPECT_EQ(s, 7u);
  EXPECT_EQ(b, 15u);
  // A complete code whose 15-bit codes fill the space: lengths 1..14, 15,
  // 15. The last limit is clamped to 0xFFFF and the all-ones code still
  // decodes, because the peeked value's lowest bit is ignored.
  std::vector<uint8_t> full;
  for (int i = 1; i <= 15; i++) full.push_back(uint8_t(i));
  full.push_back(15);
  BuildHuffmanTable(full.data(), uint32_t(full.size()), t);
  EXPECT_EQ(t.limits[15], 0xFFFFu);
  DecodeAt(t, 0xFFFF, 0, &s, &b);
  EXPECT_EQ(s, 15u);
  EXPECT_EQ(b, 15u);
  DecodeAt(t, 0xFFFC, 0, &s, &b);
  EXPECT_EQ(s, 14u);
  EXPECT_EQ(b, 15u);
}

// Records every request and serves a fixed number of bytes.
class CountingStream : public PackedStream {
 public:
  explicit CountingStream(size_t available) : available_(available) {}
  int ReadPacked(uint8_t* buffer, int count) override {
    requests.push_back(count);
    size_t n = available_ < size_t(count) ? available_ : size_t(count);
    for (size_t i = 0; i < n; i++) buffer[i] = uint8_t(i);
    available_ -= n;
    return int(n);
  }
  void WriteUnpacked(const uint8_t*, size_t) override {}
  std::vector<int> requests;

 private:
  size_t available_;
};

TEST(RefillInput, MovesUnreadBytesOnlyPastHalfTheBuffer) {
  CountingStream stream(100000);
  Unpacker u(stream);
  ASSERT_TRUE(u.AttachWindow());
  ASSERT_TRUE(u.RefillInput());
  EXPECT_EQ(u.inputEnd, 32768);
  EXPECT_EQ(u.inputBorder, 32768 - 30);
  EXPECT_EQ(stream.requests.back(), 32768);

  // Exactly 16 384 consumed: the buffer stays, nothing fits, and the stream
  // is not asked for 0 bytes.
  u.reader.readPos = 16384;
  size_t requestsBefore = stream.requests.size();
  ASSERT_TRUE(u.RefillInput());
  EXPECT_EQ(u.reader.readPos, 16384);
  EXPECT_EQ(u.inputEnd, 32768);
  EXPECT_EQ(u.inputBorder, 32768 - 30);
  EXPECT_EQ(stream.requests.size(), requestsBefore);

  // One more: the unread bytes move to the start; the request is the free
  // space rounded down to a multiple of 16.
  u.reader.readPos = 16385;
  uint8_t first = u.reader.buffer[16385];
  ASSERT_TRUE(u.RefillInput());
  EXPECT_EQ(u.reader.readPos, 0);
  EXPECT_EQ(u.reader.buffer[0], first);
  EXPECT_EQ(stream.requests.back(), (32768 - 16383) & ~15);
  EXPECT_EQ(u.inputEnd, 16383 + ((32768 - 16383) & ~15));

  // Everything consumed and more than half: restart at position 0.
  u.reader.readPos = u.inputEnd;
  ASSERT_TRUE(u.RefillInput());
  EXPECT_EQ(u.reader.readPos, 0);
}

TEST(RefillInput, EndOfDataThenOverrun) {
  CountingStream stream(100);
  Unpacker u(stream);
  ASSERT_TRUE(u.AttachWindow());
  ASSERT_TRUE(u.RefillInput());
  EXPECT_EQ(u.inputEnd, 100);
  u.inputBorder = 12345;
  u.reader.readPos = 100;
  // Nothing more to deliver: true, only the border changes.
  ASSERT_TRUE(u.RefillInput());
  EXPECT_EQ(u.inputEnd, 100);
  EXPECT_EQ(u.inputBorder, 70);
  EXPECT_EQ(u.reader.readPos, 100);
  // Past the valid data: false, without asking the stream.
  size_t asked = stream.requests.size();
  u.reader.readPos = 101;
  EXPECT_FALSE(u.RefillInput());
  EXPECT_EQ(stream.requests.size(), asked);
}

TEST(UnpackerStream, LiteralsAndEndOfFile) {
  BlockWriter b;
  b.FixedHeader();
  b.Literals("hello");
  b.EndOfFile(false);
  Decoder d;
  EXPECT_EQ(d.Run(b.Finish(), 5), Bytes("hello"));
  // Another version is not decoded at all.
  EXPECT_TRUE(d.Run(b.bytes, 5, false, 20).empty());
  EXPECT_EQ(d.Run(b.bytes, 5, false, 36), Bytes("hello"));
}

TEST(UnpackerStream, MatchKinds) {
  BlockWriter b;
  b.FixedHeader();
  b.Main(kSymbolRepeatLast);  // before any match: copies nothing
  b.Literals("abcd");
  b.Main(kSymbolShortMatch + 0);  // length 2, distance 1 + 2 bits
  b.Bits(3, 2);                   // distance 4: "ab"
  b.Main(kSymbolRepeatLast);      // "cd"
  b.Main(kSymbolLongMatch + 8);   // length 3 + 8 + 1 bit
  b.Bits(1, 1);                   // 12
  b.Distance(2);                  // distance 3
  b.Main(kSymbolRecentDistance + 1);  // distance 4 (entry 1)
  b.Repeat(1);                        // length 3
  b.Main(kSymbolRecentDistance + 1);  // distance 3 again (moved to entry 1)
  b.Repeat(0);                        // length 2
  b.EndOfFile(false);
  // abcd ab cd | 12 bytes at distance 3: "bcdbcdbcdbcd" | 3 at distance 4 | 2 at distance 3
  std::string s = "abcdabcd";
  auto copy = [&s](size_t len, size_t dist) {
    for (size_t i = 0; i < len; i++) s.push_back(s[s.size() - dist]);
  };
  copy(12, 3);
  copy(3, 4);
  copy(2, 3);
  Decoder d;
  EXPECT_EQ(d.Run(b.Finish(), 1000), Bytes(s));
}

TEST(UnpackerStream, LongDistancesLengthenMatchesButRecentOnesDoNot) {
  // The window is zero before anything is written, so far matches copy
  // zeros and only the lengths show.
  struct Dist {
    uint32_t distance;
    uint32_t bonus;
  } dists[] = {{0x1FFF, 0}, {0x2000, 1}, {0x3FFFF, 1}, {0x40000, 2}, {0x400000, 2}};
  for (auto& dc : dists) {
    SCOPED_TRACE(dc.distance);
    uint32_t slot = 0;
    while (slot + 1 < kDistanceSymbols && DistanceBase[slot + 1] + 1 <= dc.distance) slot++;
    uint32_t rest = dc.distance - 1 - DistanceBase[slot];
    ASSERT_LT(rest, 1u << DistanceBits[slot]);
    BlockWriter b;
    b.FixedHeader();
    b.Literals("x");
    b.Main(kSymbolLongMatch);  // length 3
    b.Distance(slot);
    b.Bits(rest >> 4, DistanceBits[slot] - 4);
    b.Low(rest & 15);
    b.Main(kSymbolRecentDistance);  // same distance, length 2, no bonus
    b.Repeat(0);
    b.Main(kSymbolRepeatLast);  // repeats length 2
    b.EndOfFile(false);
    Decoder d;
    auto out = d.Run(b.Finish(), 1000);
    EXPECT_EQ(out.size(), 1 + 3 + dc.bonus + 2 + 2);
  }
}

TEST(UnpackerStream, LowDistanceRepeatCoversSixteenMatches) {
  // A patterned history, then long matches with slot 10 (base 32, only the
  // low four bits): one with low bits 5, one with the repeat symbol, which
  // serves it and the next 15 without reading low symbols, then one with
  // low bits 9.
  BlockWriter b;
  b.FixedHeader();
  std::string s;
  for (int i = 0; i < 64; i++) {
    char c = char('A' + (i * 7) % 26);
    s.push_back(c);
    b.Main(uint8_t(c));
  }
  auto copy = [&s](size_t len, size_t dist) {
    for (size_t i = 0; i < len; i++) s.push_back(s[s.size() - dist]);
  };
  b.Main(kSymbolLongMatch);  // length 3
  b.Distance(10);
  b.Low(5);
  copy(3, 33 + 5);
  for (int k = 0; k < 16; k++) {
    b.Main(kSymbolLongMatch + 1);  // length 4
    b.Distance(10);
    if (k == 0) b.Low(kLowDistanceRepeat);
    copy(4, 33 + 5);
  }
  b.Main(kSymbolLongMatch);
  b.Distance(10);
  b.Low(9);
  copy(3, 33 + 9);
  b.EndOfFile(false);
  Decoder d;
  EXPECT_EQ(d.Run(b.Finish(), 10000), Bytes(s));
}

TEST(UnpackerStream, SolidFilesKeepTablesOnlyWithoutNewTableBit) {
  // `w` models the window across the solid files (zero where never written).
  std::string w;
  auto copy = [&w](size_t len, size_t dist) {
    for (size_t i = 0; i < len; i++) w.push_back(dist <= w.size() ? w[w.size() - dist] : '\0');
  };
  Decoder d;
  // File 1 ends without the new-table bit: file 2 starts with symbols.
  BlockWriter f1;
  f1.FixedHeader();
  f1.Literals("one");
  f1.EndOfFile(false);
  EXPECT_EQ(d.Run(f1.Finish(), 3), Bytes("one"));
  w = "one";
  BlockWriter f2;
  f2.Literals("two");
  f2.Main(kSymbolRecentDistance);  // file 1 had no match: distance 0
  f2.Repeat(0);                    // length 2
  f2.Main(kSymbolLongMatch);       // length 3
  f2.Distance(5);                  // distance 7 + 1 bit
  f2.Bits(1, 1);
  f2.EndOfFile(true);
  size_t mark = w.size();
  w += "two";
  w += std::string(2, '\0');
  copy(3, 8);
  EXPECT_EQ(d.Run(f2.Finish(), 8, true), Bytes(w.substr(mark)));
  // File 2 ended with the new-table bit: file 3 begins with a header, here
  // one of differences (bit 14) that are all 0, so the same tables.
  BlockWriter f3;
  f3.Header(FixedLengths(), true, FixedLengths());
  f3.Literals("3");
  f3.Main(kSymbolRepeatLast);  // the last match of file 2
  f3.EndOfFile(false);
  mark = w.size();
  w += "3";
  copy(3, 8);
  EXPECT_EQ(d.Run(f3.Finish(), 4, true), Bytes(w.substr(mark)));
  // A file that is not solid forgets the history.
  BlockWriter f4;
  f4.Header(FixedLengths(), true);  // differences to all-zero lengths
  f4.Literals("z");
  f4.Main(kSymbolRepeatLast);
  f4.EndOfFile(false);
  EXPECT_EQ(d.Run(f4.Finish(), 1), Bytes("z"));
}

TEST(UnpackerStream, RunCodesAtThePositionZeroRepeatZero) {
  // Level symbol 16 first: three copies of "no previous length", i.e. 0;
  // then the fixed lengths for the rest, so main symbols 0..2 have no code.
  for (uint32_t run : {16u, 17u}) {
    SCOPED_TRACE(run);
    BlockWriter b;
    auto lengths = FixedLengths();
    b.w.AlignToByte();
    b.Bits(0, 2);
    for (int i = 0; i < kLevelSymbols; i++) b.Bits(testing_lz::kLevelWidth, 4);
    b.Level(run);
    b.Bits(0, run == 16 ? 3 : 7);  // 3 or 11 entries
    int start = run == 16 ? 3 : 11;
    for (int i = start; i < kTableLengths; i++) b.Level(lengths[i]);
    // 296 codes of 9 bits: symbol codes are now index - start in 9 bits.
    b.Bits('a' - start, 9);
    b.Bits(kSymbolEndOfBlock - start, 9);
    b.Bits(0, 2);
    Decoder d;
    EXPECT_EQ(d.Run(b.Finish(), 10), Bytes("a"));
  }
}

TEST(UnpackerStream, AllZeroMainTableDecodesZerosUntilTheInputEnds) {
  BlockWriter b;
  std::vector<uint8_t> lengths(kTableLengths, 0);
  b.Header(lengths);
  for (int i = 0; i < 40; i++) b.Bits(0x5A, 8);
  Decoder d;
  auto out = d.Run(b.Finish(), 1000);
  ASSERT_FALSE(out.empty());
  EXPECT_LE(out.size(), 1000u);
  for (uint8_t c : out) ASSERT_EQ(c, 0);
}

TEST(UnpackerStream, OutputIsClampedToTheLimit) {
  // A stream without its end-of-file code, and one producing more than the
  // limit; repeat-last matches of 257 bytes each.
  BlockWriter b;
  b.FixedHeader();
  b.Literals("ab");
  b.Main(kSymbolLongMatch + 27);  // length 3 + 224 + 31 = 258
  b.Bits(31, 5);
  b.Distance(1);  // distance 2
  for (int i = 0; i < 40000; i++) b.Main(kSymbolRepeatLast);
  auto packed = b.Finish();  // ~10 MB of output, past the window and the end
  for (uint64_t limit : {0ull, 1ull, 1000ull, 5000000ull}) {
    SCOPED_TRACE(limit);
    Decoder d;
    auto out = d.Run(packed, limit);
    ASSERT_EQ(out.size(), limit);
    for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], "ab"[i % 2]) << i;
  }
}

TEST(UnpackerStream, DamagedStreamsStopQuietly) {
  BlockWriter b;
  b.FixedHeader();
  b.Literals("some text to lose");
  b.EndOfFile(false);
  auto good = b.Finish();
  Decoder d;
  // Truncated inside the header: nothing is written.
  EXPECT_TRUE(d.Run(std::vector<uint8_t>(good.begin(), good.begin() + 100), 17).empty());
  // Truncated inside the symbols: a prefix at most.
  auto out = d.Run(std::vector<uint8_t>(good.begin(), good.end() - 8), 17);
  EXPECT_LE(out.size(), 17u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 5), "some ");
  // Empty input.
  EXPECT_TRUE(d.Run({}, 17).empty());
  // A PPM block header and a filter record end the file in this decoder.
  EXPECT_TRUE(d.Run({0x80, 0x20, 0x05, 0, 0, 0, 0}, 17).empty());
}

}  // namespace
}  // namespace zol
