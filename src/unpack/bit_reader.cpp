/*
 * Allocates the BitReader buffer with its zeroed slack, and loads byte arrays into it, rewinding
 * the read position on each load.
 */
#include "unpack/bit_reader.h"

#include <cstdlib>
#include <cstring>

namespace zol {

BitReader::BitReader() : buffer(static_cast<uint8_t*>(std::calloc(kBufferSize + kSlack, 1))) {}

BitReader::~BitReader() { std::free(buffer); }

int BitReader::Load(const uint8_t* data, size_t size) {
  readPos = bitPos = 0;
  if (!buffer) return 0;
  int n = size < size_t(kBufferSize) ? int(size) : kBufferSize;
  if (n > 0) std::memcpy(buffer, data, size_t(n));
  std::memset(buffer + n, 0, size_t(kSlack));
  return n;
}

}  // namespace zol
