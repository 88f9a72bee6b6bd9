// Files coded apart: a file that starts a stream codes to the same bytes
// whatever its encoder coded before (so that several encoders can share the
// files of an archive), and PackFileApart stores what does not shrink.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "lz_test_util.h"
#include "pack/archive_writer.h"
#include "pack/file_encoder.h"
#include "pack/lz_encoder.h"

namespace zol {
namespace {

uint32_t Next(uint32_t& seed) { return (seed = seed * 1103515245u + 12345u) >> 16; }

// Words from a small vocabulary: matches near and far, as in text.
std::vector<uint8_t> Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the ", "archive ", "window ", "of ", "stream ", "table ", "match ",
                                       "literal ", "\n", "block ", "coded ", "and ", "files "};
  std::vector<uint8_t> out;
  while (out.size() < size) {
    const char* w = kWords[Next(seed) % 13];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
  }
  out.resize(size);
  return out;
}

// Calls with relative targets among noise: the x86 filter's case.
std::vector<uint8_t> Code(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; i++) out[i] = uint8_t(Next(seed) & 0x3F);
  for (size_t i = 0; i + 5 < size; i += 7 + Next(seed) % 9) {
    out[i] = 0xE8;
    uint32_t target = uint32_t(Next(seed) % 4096) * 16 - uint32_t(i);
    for (int k = 0; k < 4; k++) out[i + 1 + size_t(k)] = uint8_t(target >> (8 * k));
  }
  return out;
}

std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) b = uint8_t(Next(seed));
  return out;
}

std::vector<uint8_t> Encode(FileEncoder& encoder, const std::vector<uint8_t>& data, bool solid) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(encoder.EncodeFile(data.data(), data.size(), solid, out));
  return out;
}

struct Method {
  const char* name;
  PackMethod method;
  int level;
};
const Method kMethods[] = {{"lz1", PackMethod::Lz, 1},
                           {"lz3", PackMethod::Lz, kDefaultLzLevel},
                           {"lz5", PackMethod::Lz, 5},
                           {"ppm", PackMethod::Ppm, 0},
                           {"auto", PackMethod::Auto, 0}};

std::unique_ptr<FileEncoder> Make(const Method& m) {
  EncoderOptions o;
  o.method = m.method;
  if (m.level) o.level = m.level;
  return MakeFileEncoder(o);
}

TEST(PackApart, AFileThatStartsAStreamIgnoresTheFilesBefore) {
  // What the encoder saw before: other data, a solid continuation, and
  // files of the same kind.
  const std::vector<std::vector<uint8_t>> before = {Code(30000, 1), Text(60000, 2), Text(5000, 3)};
  const std::vector<std::vector<uint8_t>> files = {Text(40000, 5), Code(30000, 6), {}, Text(700, 7)};
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.name);
    for (size_t f = 0; f < files.size(); f++) {
      SCOPED_TRACE(f);
      std::unique_ptr<FileEncoder> fresh = Make(m), used = Make(m);
      ASSERT_TRUE(fresh && used);
      for (size_t b = 0; b < before.size(); b++) Encode(*used, before[b], b == 1);
      EXPECT_EQ(Encode(*used, files[f], false), Encode(*fresh, files[f], false));
    }
  }
}

// The LZ buffer slides along the stream: a file that starts near its end
// still codes as in a new encoder, and decodes.
TEST(PackApart, AFileAfterAFullBufferCodesAsInANewEncoder) {
  const std::vector<uint8_t> large = Noise((12u << 20) + 100000, 8), file = Text(300000, 9);
  std::unique_ptr<FileEncoder> fresh = MakeLzEncoder(1, false), used = MakeLzEncoder(1, false);
  Encode(*used, large, false);
  std::vector<uint8_t> packed = Encode(*used, file, false);
  EXPECT_EQ(packed, Encode(*fresh, file, false));
  testing_lz::Decoder decoder;
  EXPECT_EQ(decoder.Run(packed, file.size()), file);
}

TEST(PackApart, DataThatDoesNotShrinkIsStored) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool stored;
  };
  const Case cases[] = {{"empty", {}, true}, {"one byte", {'x'}, true}, {"noise", Noise(5000, 10), true},
                        {"text", Text(5000, 11), false}};
  std::atomic<uint64_t> counted{0};
  uint64_t total = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FileEncoder> encoder = MakeLzEncoder(kDefaultLzLevel, true);
    encoder->progress = &counted;
    PackedFile packed;
    ASSERT_TRUE(PackFileApart(*encoder, c.data.data(), c.data.size(), packed));
    total += c.data.size();
    EXPECT_EQ(packed.stored, c.stored);
    EXPECT_EQ(packed.crc, ~Crc32(0xFFFFFFFFu, c.data.data(), c.data.size()));
    if (c.stored) {
      EXPECT_EQ(packed.data, c.data);
    } else {
      EXPECT_LT(packed.data.size(), c.data.size());
      testing_lz::Decoder decoder;
      EXPECT_EQ(decoder.Run(packed.data, c.data.size()), c.data);
    }
    EXPECT_EQ(counted.load(), total);  // every input byte counted once
  }
}

}  // namespace
}  // namespace zol
