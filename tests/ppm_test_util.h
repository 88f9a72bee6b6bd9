// Test helpers for PPM streams: a byte source over memory, sample data, and
// a reader that interprets PPM symbols the way the unpacker's PPM step does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "unpack/ppm_model.h"

namespace zol {
namespace ppmtest {

class BytesSource : public PpmByteSource {
 public:
  explicit BytesSource(const std::vector<uint8_t>& data) : data_(data) {}
  uint8_t NextPpmByte() override { return pos_ < data_.size() ? data_[pos_++] : (overrun_++, 0); }
  size_t Position() const { return pos_; }
  size_t Overrun() const { return overrun_; }

 private:
  const std::vector<uint8_t>& data_;
  size_t pos_ = 0;
  size_t overrun_ = 0;
};

// Deterministic word salad with lines and punctuation: compresses like text.
// The vocabulary (a few thousand made-up words, Zipf-like use) keeps models
// of every order busy enough to fill a small heap.
inline std::vector<uint8_t> SampleText(size_t size, uint32_t seed) {
  static const char* const kSyllables[] = {
      "ka", "to", "re", "mi", "sun", "dor", "an", "el", "ith", "om", "pra", "vel", "qu", "is",
      "ter", "ba", "lo", "gen", "fi", "ux", "ar", "ne", "sol", "tri", "po", "sha", "cle", "dy",
      "mo", "ven", "ra", "ex"};
  uint32_t x = 12345;  // one vocabulary for every seed
  auto next = [&x]() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  std::vector<std::string> words;
  for (int i = 0; i < 3000; i++) {
    std::string w;
    int n = 1 + int(next() % 4);
    for (int k = 0; k < n; k++) w += kSyllables[next() % 32];
    if (next() % 9 == 0) w[0] = char(w[0] - 32);
    words.push_back(w);
  }
  x = seed * 2654435761u + 12345;  std::vector<uint8_t> out;
  size_t line = 0;
  while (out.size() < size) {
    uint32_t r = next();
    // Zipf-like: small indices are much more frequent.
    size_t w = size_t((uint64_t(r % 3000) * ((r >> 12) % 3000) / 3000) * ((r >> 24) % 64) / 63);
    out.insert(out.end(), words[w].begin(), words[w].end());
    line++;
    if ((r >> 7) % 11 == 0) out.push_back(',');
    if (line > 8 + (r >> 3) % 7) {
      out.push_back('.');
      out.push_back('\n');
      line = 0;
    } else {
      out.push_back(' ');
    }
  }
  out.resize(size);
  return out;
}

// Binary records: counters, small fields, zero runs and some noise.
inline std::vector<uint8_t> SampleBinary(size_t size, uint32_t seed) {
  std::vector<uint8_t> out;
  uint32_t x = seed + 1;
  for (uint32_t rec = 0; out.size() < size; rec++) {
    x = x * 1103515245u + 12345;
    uint8_t fields[16] = {uint8_t(rec), uint8_t(rec >> 8), 0, 0, uint8_t(x >> 24), 0x7F, 0xFF, uint8_t(rec * 3),
                          0, 0, 0, 0, uint8_t((x >> 16) & 3), 0x40, uint8_t(x >> 28), 0x02};
    out.insert(out.end(), fields, fields + 16);
    if (x % 7 == 0) out.insert(out.end(), 40 + x % 200, 0);
  }
  out.resize(size);
  return out;
}

// Random symbols from a 96-letter alphabet: many distinct low-order
// contexts, so even order 2 fills a 1 MB heap.
inline std::vector<uint8_t> SampleAlphabet(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  uint32_t x = seed * 747796405u + 2891336453u;
  for (size_t i = 0; i < size; i++) {
    x = x * 1103515245u + 12345;
    out[i] = uint8_t(32 + (x >> 16) % 96);
  }
  return out;
}

// Reads PPM blocks as the unpacker's PPM step does: literals, the escape
// symbol followed by 0 (a further PPM block start), 2 (end of file), 4 and 5
// (matches) or anything else (the escape byte itself). `history` is the
// window: earlier files of a solid stream stay in it.
struct StreamReader {
  PpmModel model;
  int escape = 2;
  std::vector<uint8_t> history;

  // Decodes one file; true when it ended with its end-of-file code exactly at
  // the end of `packed`.
  bool ReadFile(const std::vector<uint8_t>& packed, std::vector<uint8_t>& out, size_t limit = 1 << 24) {
    out.clear();
    BytesSource src(packed);
    if (!model.PpmBlockStart(src, escape)) return false;
    auto put = [&](uint8_t b) {
      out.push_back(b);
      history.push_back(b);
    };
    auto copy = [&](size_t length, size_t distance) {
      if (distance > history.size()) return false;
      for (size_t i = 0; i < length; i++) put(history[history.size() - distance]);
      return true;
    };
    while (out.size() <= limit) {
      int c = model.DecodeByte();
      if (c < 0) return false;
      if (c != escape) {
        put(uint8_t(c));
        continue;
      }
      int e = model.DecodeByte();
      if (e == 2) return src.Position() == packed.size() && src.Overrun() == 0;
      if (e < 0) return false;
      if (e == 0) {
        if (!model.PpmBlockStart(src, escape)) return false;
      } else if (e == 4) {
        int d[4];
        for (int& v : d)
          if ((v = model.DecodeByte()) < 0) return false;
        if (!copy(size_t(d[3]) + 32, size_t((d[0] << 16) | (d[1] << 8) | d[2]) + 2)) return false;
      } else if (e == 5) {
        int n = model.DecodeByte();
        if (n < 0 || !copy(size_t(n) + 4, 1)) return false;
      } else {
        put(uint8_t(c));
      }
    }
    return false;
  }
};

}  // namespace ppmtest
}  // namespace zol
