// Packed stream over a slice of a fuzz input: delivers the slice, counts and
// touches every written byte (reads outside the window would show).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "unpack/packed_stream.h"

namespace zol {

class SliceStream : public PackedStream {
 public:
  void Set(const uint8_t* data, size_t size) {
    data_ = data;
    size_ = size;
  }
  int ReadPacked(uint8_t* buffer, int count) override {
    size_t n = size_ < size_t(count) ? size_ : size_t(count);
    if (n) std::memcpy(buffer, data_, n);
    data_ += n;
    size_ -= n;
    return int(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    for (size_t i = 0; i < count; i++) sum += buffer[i];
    written += count;
  }
  uint64_t sum = 0;
  uint64_t written = 0;

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace zol
