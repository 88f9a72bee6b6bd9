// Encoder -> decoder round trips: data kinds, levels, the window's wrap,
// empty files and solid sequences.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lz_test_util.h"
#include "pack/file_encoder.h"
#include "pack/huffman_builder.h"

namespace zol {
namespace {

using testing_lz::Decoder;
using Data = std::vector<uint8_t>;

Data Text(size_t size, uint32_t seed) {
  static const char* words[] = {"the ", "window ", "match ", "of ", "and ", "distance ", "table ", "a ",
                                "Huffman ", "code ", "length ", "to ", "in ", "block ", "literal\n", "is "};
  std::mt19937 rng(seed);
  Data d;
  while (d.size() < size) {
    const char* w = words[rng() % 16];
    d.insert(d.end(), w, w + std::strlen(w));
    if (rng() % 13 == 0) d.push_back(uint8_t('0' + rng() % 10));
  }
  d.resize(size);
  return d;
}

Data Binary(size_t size, uint32_t seed) {
  // Records of small numbers with a slowly growing counter, like tables in
  // executables and databases.
  std::mt19937 rng(seed);
  Data d;
  uint32_t counter = 0;
  while (d.size() < size) {
    counter += rng() % 40;
    uint8_t rec[16] = {uint8_t(counter), uint8_t(counter >> 8), uint8_t(counter >> 16), 0,
                       uint8_t(rng() % 4), 0, 0, 0, 0x8B, 0x45, uint8_t(rng() % 256), 0xE8, 0, 0, 0, 0};
    d.insert(d.end(), rec, rec + 16);
  }
  d.resize(size);
  return d;
}

Data Random(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Data d(size);
  for (auto& b : d) b = uint8_t(rng());
  return d;
}

Data Runs(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Data d;
  while (d.size() < size) d.insert(d.end(), 1 + rng() % 2000, uint8_t(rng() % 3));
  d.resize(size);
  return d;
}

// Encodes the files of one stream (file i solid when solid[i]) and decodes
// them with one Unpacker; returns the packed sizes and, in `packedOut`, the
// packed bytes one after another.
size_t RoundTrip(const std::vector<Data>& files, const std::vector<bool>& solid, int level, int threads = 1,
                 Data* packedOut = nullptr) {
  EncoderOptions opt;
  opt.level = level;
  opt.threads = threads;
  auto enc = MakeFileEncoder(opt);
  Decoder dec;
  size_t total = 0;
  for (size_t i = 0; i < files.size(); i++) {
    Data packed;
    EXPECT_TRUE(enc->EncodeFile(files[i].data(), files[i].size(), solid[i], packed));
    total += packed.size();
    if (packedOut) packedOut->insert(packedOut->end(), packed.begin(), packed.end());
    Data out = dec.Run(packed, files[i].size(), solid[i]);
    if (out != files[i]) {
      ADD_FAILURE() << "file " << i << " of " << files.size() << " (size " << files[i].size()
                    << ", decoded " << out.size() << ") differs at level " << level;
      return total;
    }
  }
  return total;
}

size_t RoundTrip(const Data& d, int level) { return RoundTrip({d}, {false}, level); }

TEST(LzRoundTrip, DataKindsAtEveryLevel) {
  struct Kind {
    const char* name;
    Data data;
    bool allLevels;
  } kinds[] = {{"text", Text(150000, 1), true},    {"binary", Binary(120000, 2), true},
               {"zeros", Data(100000, 0), false},  {"random", Random(70000, 3), false},
               {"runs", Runs(200000, 4), false},   {"tiny", Data{'x'}, false},
               {"two", Data{'a', 'a'}, false},     {"empty", Data{}, false}};
  for (auto& k : kinds) {
    for (int level = 1; level <= 5; level++) {
      if (!k.allLevels && level != 1 && level != kDefaultLzLevel && level != 5) continue;
      SCOPED_TRACE(std::string(k.name) + " level " + std::to_string(level));
      size_t packed = RoundTrip(k.data, level);
      if (k.data.size() >= 100000 && std::string(k.name) != "random") {
        EXPECT_LT(packed, k.data.size() / 3);
      }
      if (std::string(k.name) == "random") {
        EXPECT_LT(packed, k.data.size() + k.data.size() / 50);
      }
    }
  }
}

TEST(LzRoundTrip, BeyondTheWindow) {
  // 9 MB: a 1 MB random piece, text, the piece again about 3.9 MB later
  // (a distance close to the window size), then more text and the piece
  // once more, over 4 MB after the second copy's start and so past the
  // window (too far to reach). Crosses the window's end twice and the
  // encoder's buffer slide once.
  Data piece = Random(1 << 20, 9);
  Data d = piece;
  Data t = Text(2900000, 10);
  d.insert(d.end(), t.begin(), t.end());
  d.insert(d.end(), piece.begin(), piece.end());
  Data t2 = Text(3200000, 11);
  d.insert(d.end(), t2.begin(), t2.end());
  d.insert(d.end(), piece.begin(), piece.end());
  // The chained levels and the bucketed ones (which leave unmatched
  // stretches partly out of their table); the trees also grown on two
  // threads, where a tree node of the far end must not be lost to a
  // position being added.
  struct Run {
    int level, threads;
  };
  for (Run r : {Run{kDefaultLzLevel, 1}, Run{4, 1}, Run{4, 2}}) {
    SCOPED_TRACE(std::to_string(r.level) + " on threads: " + std::to_string(r.threads));
    size_t packed = RoundTrip({d}, {false}, r.level, r.threads);
    // The second copy of the piece is a match; the third is not.
    EXPECT_LT(packed, 2 * piece.size() + 1500000);
    EXPECT_GT(packed, 2 * piece.size());
  }
}

TEST(LzRoundTrip, BufferSlidesWhileTheNextStretchIsFound) {
  // 13.5 MB of cheap runs with a random piece near the end, again 300 KB
  // later: the best levels' buffer slides while a stretch waits to be
  // parsed and the next one's matches are found, and the copy must still
  // be found behind the slide.
  Data piece = Random(100000, 12);
  Data d = Runs(13000000, 13);
  d.insert(d.end(), piece.begin(), piece.end());
  Data t = Runs(300000, 14);
  d.insert(d.end(), t.begin(), t.end());
  d.insert(d.end(), piece.begin(), piece.end());
  size_t packed = RoundTrip({d}, {false}, 4, 2);
  EXPECT_LT(packed, piece.size() + 400000);
}

TEST(LzRoundTrip, SameBytesOnEveryThreadCount) {
  // One solid stream: files over several of the stretches whose matches are
  // found at once, a file found in parts but shorter than a stretch, one
  // too small to share out, a stretch of mostly literals, and a second
  // non-solid stream.
  std::vector<Data> files = {Text(300000, 31), Binary(5000, 32), Text(700, 33), Random(20000, 34),
                             Runs(100000, 35), Text(30000, 36), Binary(40000, 37)};
  std::vector<bool> solid = {false, true, true, true, true, false, true};
  for (int level = 1; level <= 5; level++) {
    Data one;
    RoundTrip(files, solid, level, 1, &one);
    for (int threads : {2, 5}) {
      SCOPED_TRACE("level " + std::to_string(level) + " on threads: " + std::to_string(threads));
      Data packed;
      RoundTrip(files, solid, level, threads, &packed);
      EXPECT_TRUE(packed == one) << packed.size() << " bytes against " << one.size() << " on one thread";
    }
  }
}

TEST(LzRoundTrip, MatchesAfterSkippedStretches) {
  // Random stretches make the fast levels search only every few positions
  // and leave those out of their table; text and runs between them, and
  // copies of earlier random pieces at every alignment, must still code
  // right (and the copies as matches).
  Data d;
  std::vector<Data> pieces;
  for (uint32_t i = 0; i < 12; i++) {
    pieces.push_back(Random(3000 + i * 517, 40 + i));
    d.insert(d.end(), pieces.back().begin(), pieces.back().end());
    Data t = i % 3 == 0 ? Runs(2000, i) : Text(1500, i);
    d.insert(d.end(), t.begin(), t.end());
  }
  size_t plain = d.size();
  for (uint32_t i = 0; i < 12; i++) {
    const Data& p = pieces[(i * 5) % 12];
    d.insert(d.end(), p.begin() + i, p.end());
    d.push_back(uint8_t(i));
  }
  for (int level = 1; level <= 5; level++) {
    SCOPED_TRACE(level);
    size_t packed = RoundTrip(d, level);
    EXPECT_LT(packed, plain + (d.size() - plain) / 4);
  }
}

TEST(LzRoundTrip, SolidSequenceOfSmallFiles) {
  std::vector<Data> files;
  std::vector<bool> solid;
  for (int i = 0; i < 300; i++) {
    switch (i % 5) {
      case 0: files.push_back(Text(50 + i * 7 % 900, uint32_t(i))); break;
      case 1: files.push_back(Binary(30 + i * 13 % 700, uint32_t(i))); break;
      case 2: files.push_back(Data{}); break;
      case 3: files.push_back(Random(1 + i % 40, uint32_t(i))); break;
      default: files.push_back(files[size_t(i) - 4]); break;  // repeats an earlier file
    }
    solid.push_back(i != 0 && i != 150);  // a non-solid file in the middle restarts the stream
  }
  for (int level : {1, 4, 5}) {
    SCOPED_TRACE(level);
    size_t solidSize = RoundTrip(files, solid, level);
    size_t separate = RoundTrip(files, std::vector<bool>(files.size(), false), level);
    EXPECT_LT(solidSize * 2, separate);
  }
}

TEST(LzRoundTrip, SolidFilesThatChangeStatistics) {
  // Alternating kinds make later files either keep or replace the tables.
  std::vector<Data> files = {Text(20000, 1), Random(3000, 2), Text(5000, 3), Data(9000, 7),
                             Binary(40000, 4), Text(100, 5), Runs(30000, 6), Data{}, Binary(10, 8)};
  std::vector<bool> solid(files.size(), true);
  solid[0] = false;
  RoundTrip(files, solid, 3);
}

// Data that leads the priced parser (levels 4 and 5) and the fast levels
// through their special cases: matches long enough to be taken outright and
// single changed bytes inside them, the four recent distances taken in
// turn, two-byte matches at short distances, the same match again (repeat
// of the last), a match across the boundary of the encoder's parse units
// (256 KB), and solid files of a few bytes each.
TEST(LzRoundTrip, ParserStress) {
  std::mt19937 rng(77);
  auto random = [&](size_t n) { return Random(n, rng()); };
  Data longRepeats = Text(30000, 20);
  for (int copy = 0; copy < 4; copy++) {
    Data again(longRepeats.begin(), longRepeats.begin() + 30000);
    for (size_t i = 2500 * size_t(copy + 1); i < again.size(); i += 5000) again[i] ^= 0x5A;
    longRepeats.insert(longRepeats.end(), again.begin(), again.end());
  }
  Data recent;
  {
    std::vector<Data> pieces;
    for (int i = 0; i < 6; i++) pieces.push_back(random(6 + size_t(i) * 3));
    while (recent.size() < 60000) {
      const Data& piece = pieces[rng() % (recent.size() < 2000 ? 6 : 4)];  // mostly four of them
      recent.insert(recent.end(), piece.begin(), piece.end());
      for (uint32_t k = rng() % 3; k > 0; k--) recent.push_back(uint8_t(rng()));
    }
  }
  Data shortDistances = random(64);
  while (shortDistances.size() < 50000) {
    size_t n = shortDistances.size();
    shortDistances.push_back(rng() % 3 == 0 ? uint8_t(rng() % 8) : shortDistances[n - 1 - rng() % std::min<size_t>(n, 300)]);
  }
  Data rows = random(64);  // each row the one before with one byte changed, mostly in one column
  while (rows.size() < 64 * 800) {
    Data row(rows.end() - 64, rows.end());
    row[rng() % 8 == 0 ? rng() % 64 : 17] = uint8_t(rng());
    rows.insert(rows.end(), row.begin(), row.end());
  }
  Data acrossUnits = random(200000);
  acrossUnits.insert(acrossUnits.end(), acrossUnits.begin() + 1000, acrossUnits.begin() + 101000);
  std::vector<Data> tinyFiles;
  for (int i = 0; i < 200; i++) tinyFiles.push_back(i % 7 == 3 ? Data{} : Text(1 + size_t(i) % 9, uint32_t(i % 5)));

  struct Case {
    const char* name;
    std::vector<Data> files;  // one solid stream
    double maxRatio;          // packed / unpacked at every level
  } cases[] = {{"long repeats", {longRepeats}, 0.12},
               {"recent distances", {recent}, 0.35},
               {"short distances", {shortDistances}, 0.75},
               {"rows", {rows}, 0.12},
               {"across parse units", {acrossUnits}, 0.68},
               {"tiny solid files", tinyFiles, 0.9}};
  for (const Case& c : cases) {
    size_t raw = 0;
    for (const Data& f : c.files) raw += f.size();
    std::vector<bool> solid(c.files.size(), true);
    solid[0] = false;
    size_t bytes[6] = {};
    for (int level : {kDefaultLzLevel, 4, 5}) {
      SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
      bytes[level] = RoundTrip(c.files, solid, level);
      EXPECT_LT(double(bytes[level]), c.maxRatio * double(raw));
    }
    // Pricing the choices never costs much against the default's greedy
    // choices (block headers differ), and the best level is the smallest.
    EXPECT_LT(bytes[4], bytes[kDefaultLzLevel] + bytes[kDefaultLzLevel] / 50 + 40) << c.name;
    EXPECT_LE(bytes[5], bytes[4] + bytes[4] / 100 + 20) << c.name;
  }
}

TEST(HuffmanBuilder, LengthLimitAndCompleteness) {
  // Fibonacci frequencies force depth beyond 15 without a limit.
  std::vector<uint32_t> freq(40);
  uint32_t a = 1, b = 1;
  for (auto& f : freq) {
    f = a;
    uint32_t c = a + b;
    a = b;
    b = c;
  }
  freq[3] = 0;
  std::vector<uint8_t> len(freq.size());
  BuildCodeLengths(freq.data(), int(freq.size()), 15, len.data());
  double kraft = 0;
  for (size_t i = 0; i < len.size(); i++) {
    if (freq[i] == 0) {
      EXPECT_EQ(len[i], 0);
      continue;
    }
    ASSERT_GE(len[i], 1);
    ASSERT_LE(len[i], 15);
    kraft += 1.0 / double(1u << len[i]);
  }
  EXPECT_DOUBLE_EQ(kraft, 1.0);
  // More frequent never longer.
  for (size_t i = 0; i + 1 < len.size(); i++) {
    if (freq[i] && freq[i + 1] && freq[i] < freq[i + 1]) {
      EXPECT_GE(len[i], len[i + 1]);
    }
  }
}

}  // namespace
}  // namespace zol
