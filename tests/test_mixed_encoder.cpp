// `auto` streams of LZ and PPM blocks, decoded by the real Unpacker.
#include <gtest/gtest.h>

#include <string>

#include "lz_test_util.h"
#include "pack/mixed_encoder.h"
#include "ppm_test_util.h"

namespace zol {
namespace {

using ppmtest::SampleBinary;
using ppmtest::SampleText;
using testing_lz::Decoder;

// x86-like code: short instructions and calls with absolute-looking
// targets, which the E8 filter turns into repeats.
std::vector<uint8_t> CodeLike(size_t n, uint32_t seed) {
  std::vector<uint8_t> d;
  uint32_t x = seed;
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

// Records of 24 bytes, each the one before with two bytes changed at
// random: LZ codes a record as a few repeats at the last distance, while
// every change spoils PPM's contexts for the bytes after it.
std::vector<uint8_t> DriftingRecords(size_t n, uint32_t seed) {
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&x]() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  std::vector<uint8_t> record(24);
  for (uint8_t& b : record) b = uint8_t(next());
  std::vector<uint8_t> d;
  while (d.size() < n) {
    for (int k = 0; k < 2; k++) record[next() % 24] = uint8_t(next() >> 9);
    d.insert(d.end(), record.begin(), record.end());
  }
  d.resize(n);
  return d;
}

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> d(n);
  uint32_t x = seed;
  for (uint8_t& b : d) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = uint8_t(x >> 11);
  }
  return d;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

MixedStreamOptions SmallOptions() {
  MixedStreamOptions o;
  o.ppm.order = 6;
  o.ppm.memoryMb = 2;
  o.ppm.minMatch = 80;
  o.regionSize = 64 << 10;
  o.trialSpacing = 16 << 10;  // files of 4 KB and more are tried
  return o;
}

enum Expect { kLz, kPpm, kAny };

struct FileCase {
  const char* name;
  std::vector<uint8_t> data;
  Expect expect;  // the choice for every region of the file
};

// Sizes divided by `divisor`.
std::vector<FileCase> MixedFiles(size_t divisor = 1) {
  return {
      {"text", SampleText(60000 / divisor, 1), kPpm},
      {"records", DriftingRecords(150000 / divisor, 2), kLz},
      {"code", CodeLike(90000 / divisor, 2), kAny},
      {"text again", SampleText(40000 / divisor, 3), kPpm},
      {"empty", {}, kAny},
      {"one byte", {'x'}, kAny},
      {"noise", Noise(30000 / divisor, 4), kLz},
      {"small text", SampleText(3000, 5), kAny},
      {"binary", SampleBinary(50000 / divisor, 6), kAny},
      {"text last", SampleText(20000 / divisor, 7), kPpm},
  };
}

// Each file of the list through one encoder, solid or not, then through one
// decoder in the same order: every file comes back, and the regions went to
// the kind the data calls for.
void RoundTrip(const std::vector<FileCase>& files, const MixedStreamOptions& options, bool solid,
               bool checkChoices) {
  MixedStreamEncoder encoder(options);
  std::vector<std::vector<uint8_t>> packed(files.size());
  std::vector<size_t> firstChoice(files.size() + 1);
  for (size_t i = 0; i < files.size(); i++) {
    firstChoice[i] = encoder.Choices().size();
    ASSERT_TRUE(encoder.EncodeFile(files[i].data.data(), files[i].data.size(), solid && i > 0, packed[i]));
  }
  firstChoice[files.size()] = encoder.Choices().size();

  Decoder d;
  for (size_t i = 0; i < files.size(); i++) {
    SCOPED_TRACE(files[i].name);
    EXPECT_TRUE(d.Run(packed[i], files[i].data.size(), solid && i > 0) == files[i].data);
    if (!checkChoices || files[i].expect == kAny) continue;
    ASSERT_LT(firstChoice[i], firstChoice[i + 1]);
    for (size_t c = firstChoice[i]; c < firstChoice[i + 1]; c++) {
      const MixedChoice& m = encoder.Choices()[c];
      EXPECT_EQ(m.ppm, files[i].expect == kPpm) << "region at " << m.offset << ": LZ " << m.lzBytes << " bytes, PPM "
                                                << m.ppmBytes;
    }
  }
}

TEST(MixedStream, FilesOfOneStreamTakeTheKindThatSuitsThem) {
  for (bool solid : {true, false}) {
    SCOPED_TRACE(solid ? "solid" : "not solid");
    RoundTrip(MixedFiles(), SmallOptions(), solid, true);
  }
}

// Settings that force long runs of one kind without trials, switches at
// every file, and regions decided inside files.
TEST(MixedStream, EveryPathOfSwitchingDecodes) {
  struct Setting {
    const char* name;
    double margin;
    size_t regionSize, trialSpacing;
  };
  const Setting settings[] = {
      {"LZ only", 1.0, 16 << 10, 4 << 10},
      {"PPM wherever not twice as large", -1.0, 16 << 10, 4 << 10},
      {"first choice kept", 0.03, 16 << 10, size_t(1) << 30},
      {"PPM kept without trials", -1.0, 1 << 30, size_t(1) << 30},
      {"small regions", 0.03, 4 << 10, 1 << 10},
  };
  // Small files after a large one: the later ones follow without a trial.
  std::vector<FileCase> files = MixedFiles(4);
  files.insert(files.begin() + 2, {"small code", CodeLike(2000, 8), kAny});
  files.insert(files.begin() + 5, {"small text 2", SampleText(2500, 9), kAny});
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.name);
    MixedStreamOptions o = SmallOptions();
    o.ppmMargin = s.margin;
    o.regionSize = s.regionSize;
    o.trialSpacing = s.trialSpacing;
    for (bool solid : {true, false}) {
      SCOPED_TRACE(solid ? "solid" : "not solid");
      RoundTrip(files, o, solid, false);
    }
  }
}

TEST(MixedStream, OneFileSwitchesKindsByRegion) {
  // Text, pieces, text, noise, text in one file: five stretches of 120 KB in
  // regions of 40 KB. Repeats of the first text in the last reach back
  // across the other kinds' regions.
  std::vector<uint8_t> text = SampleText(120000, 11);
  std::vector<uint8_t> file = Join({text, DriftingRecords(120000, 12), SampleText(120000, 13), Noise(120000, 14), text});
  MixedStreamOptions o = SmallOptions();
  o.regionSize = 40000;
  MixedStreamEncoder encoder(o);
  std::vector<uint8_t> packed;
  ASSERT_TRUE(encoder.EncodeFile(file.data(), file.size(), false, packed));
  Decoder d;
  EXPECT_TRUE(d.Run(packed, file.size()) == file);

  const Expect stretches[] = {kPpm, kLz, kPpm, kLz, kAny};
  size_t kinds[2] = {};
  for (const MixedChoice& m : encoder.Choices()) {
    kinds[m.ppm]++;
    EXPECT_TRUE(m.tried);
    // Regions that lie inside one stretch.
    size_t s = m.offset / 120000;
    if ((m.offset + m.size - 1) / 120000 != s || stretches[s] == kAny) continue;
    EXPECT_EQ(m.ppm, stretches[s] == kPpm) << "region at " << m.offset << ": LZ " << m.lzBytes << ", PPM "
                                           << m.ppmBytes;
  }
  EXPECT_GE(encoder.Choices().size(), 10u);
  EXPECT_GT(kinds[0], 0u);
  EXPECT_GT(kinds[1], 0u);
  // The last stretch repeats the first: far smaller than text coded afresh.
  EXPECT_LT(encoder.Choices().back().lzBytes + encoder.Choices().back().ppmBytes, 2 * 40000u / 10);
}

TEST(MixedStream, PpmRepeatsReachIntoEarlierFiles) {
  // Noise, text, the noise again: the model cannot predict noise, but a
  // repeat of the first file (two files back) codes it in few bytes.
  std::vector<uint8_t> noise = Noise(40000, 31), text = SampleText(20000, 32);
  MixedStreamOptions o = SmallOptions();
  o.ppmMargin = -1.0;  // PPM unless it is twice as large
  MixedStreamEncoder encoder(o);
  std::vector<uint8_t> p1, p2, p3;
  ASSERT_TRUE(encoder.EncodeFile(noise.data(), noise.size(), false, p1));
  ASSERT_TRUE(encoder.EncodeFile(text.data(), text.size(), true, p2));
  ASSERT_TRUE(encoder.EncodeFile(noise.data(), noise.size(), true, p3));
  EXPECT_TRUE(encoder.Choices().back().ppm);
  EXPECT_LT(p3.size(), noise.size() / 20);
  Decoder d;
  EXPECT_TRUE(d.Run(p1, noise.size()) == noise);
  EXPECT_TRUE(d.Run(p2, text.size(), true) == text);
  EXPECT_TRUE(d.Run(p3, noise.size(), true) == noise);
}

// An encoder that starts a new stream codes it as a new encoder would, after
// streams that filled its repeat finder with many positions or few.
TEST(MixedStream, ANewStreamCodesAsOnANewEncoder) {
  std::vector<uint8_t> noise = Noise(40000, 41), text = SampleText(20000, 42), small = SampleText(3000, 43);
  const std::vector<std::vector<std::vector<uint8_t>>> streams = {
      {noise, text, noise}, {small, small}, {noise, noise}, {small}, {text, small, text}};
  MixedStreamOptions o = SmallOptions();
  o.ppmMargin = -1.0;  // PPM with its repeats wherever it is not twice as large
  MixedStreamEncoder reused(o);
  for (size_t s = 0; s < streams.size(); s++) {
    SCOPED_TRACE(s);
    MixedStreamEncoder fresh(o);
    for (size_t f = 0; f < streams[s].size(); f++) {
      const std::vector<uint8_t>& data = streams[s][f];
      std::vector<uint8_t> a, b;
      ASSERT_TRUE(reused.EncodeFile(data.data(), data.size(), f > 0, a));
      ASSERT_TRUE(fresh.EncodeFile(data.data(), data.size(), f > 0, b));
      EXPECT_TRUE(a == b) << "file " << f;
    }
  }
}

TEST(MixedStream, RegionsNeverSplitAFilterBlock) {
  auto block = [](uint32_t start, uint32_t length) {
    PlannedFilter f;
    f.start = start;
    f.length = length;
    return f;
  };
  struct Case {
    size_t size, regionSize;
    std::vector<PlannedFilter> filters;
    std::vector<size_t> starts;
  };
  const std::vector<PlannedFilter> three = {block(900, 300), block(1990, 20), block(3000, 1000)};
  const Case cases[] = {
      {1500, 1000, three, {0}},  // up to one and a half regions: one
      {1600, 1000, {}, {0, 800}},
      // 1000 and 2000 lie inside blocks: moved to their ends; 3000 and 4000
      // are a block's first and just past its last byte.
      {5000, 1000, three, {0, 1200, 2010, 3000, 4000}},
      // A long block swallows the next nominal start.
      {5000, 1000, {block(900, 1600)}, {0, 2500, 3000, 4000}},
      {5000, 0, three, {0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MixedRegionStarts(c.size, c.regionSize, c.filters), c.starts) << c.size << "/" << c.regionSize;
  }
}

TEST(MixedStream, ArchiverSettingsChooseByRegion) {
  // The encoder the archiver uses for `auto`: text to PPM, pieces to LZ in
  // one solid stream.
  EncoderOptions options;
  options.method = PackMethod::Auto;
  std::unique_ptr<FileEncoder> encoder = MakeFileEncoder(options);
  ASSERT_TRUE(encoder);
  std::vector<uint8_t> text = SampleText(300000, 21), code = DriftingRecords(300000, 22);
  std::vector<uint8_t> p1, p2;
  ASSERT_TRUE(encoder->EncodeFile(text.data(), text.size(), false, p1));
  ASSERT_TRUE(encoder->EncodeFile(code.data(), code.size(), true, p2));
  EXPECT_EQ(p1[0] & 0x80, 0x80) << "PPM block";
  Decoder d;
  EXPECT_TRUE(d.Run(p1, text.size()) == text);
  EXPECT_TRUE(d.Run(p2, code.size(), true) == code);
  // The pieces went to LZ: smaller than the PPM method makes them.
  EncoderOptions ppmOptions = options;
  ppmOptions.method = PackMethod::Ppm;
  std::unique_ptr<FileEncoder> ppm = MakeFileEncoder(ppmOptions);
  std::vector<uint8_t> q1, q2;
  ASSERT_TRUE(ppm->EncodeFile(text.data(), text.size(), false, q1));
  ASSERT_TRUE(ppm->EncodeFile(code.data(), code.size(), true, q2));
  EXPECT_LT(p2.size(), q2.size());
}

}  // namespace
}  // namespace zol
