// The decoder's view of the packed data pipeline: packed bytes come in
// through ReadPacked, unpacked bytes go out through WriteUnpacked. The
// extraction pipeline (extract/packed_data_io.h) implements it over archive
// files; tests and tools implement it over memory (MemoryPackedStream).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zol {

class PackedStream {
 public:
  virtual ~PackedStream() = default;
  // Delivers up to `count` packed bytes into `buffer`; 0 at the end of the
  // entry's packed data, -1 on failure. The caller's buffer has room for a
  // multiple of 16 beyond `count` (decryption works in whole blocks). The
  // decoder asks for at least one byte, and asks no more once it got 0.
  virtual int ReadPacked(uint8_t* buffer, int count) = 0;
  // Takes `count` unpacked bytes.
  virtual void WriteUnpacked(const uint8_t* buffer, size_t count) = 0;
};

// Memory-backed stream for tests, tools and fuzz targets.
class MemoryPackedStream : public PackedStream {
 public:
  MemoryPackedStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int ReadPacked(uint8_t* buffer, int count) override {
    if (count < 0) return -1;
    size_t n = size_ - pos_;
    if (n > size_t(count)) n = size_t(count);
    for (size_t i = 0; i < n; i++) buffer[i] = data_[pos_ + i];
    pos_ += n;
    return int(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    output.insert(output.end(), buffer, buffer + count);
  }
  std::vector<uint8_t> output;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace zol
