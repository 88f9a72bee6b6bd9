// Bit input over a 32 KB byte buffer, most significant bit first. The
// Unpacker refills it from the packed stream (Unpacker::RefillInput); filter
// records and filter bytecode load it once from a byte array (Load).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zol {

class BitReader {
 public:
  static constexpr int kBufferSize = 32768;
  // Zeroed bytes after the buffer: peeks a few bytes past the end of the
  // data (a damaged or truncated stream) stay inside the allocation.
  static constexpr int kSlack = 64;

  BitReader();
  ~BitReader();
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // False when the buffer could not be allocated.
  bool Valid() const { return buffer != nullptr; }

  // Copies min(size, kBufferSize) bytes to the buffer start, zeroes the
  // slack after them and rewinds. Returns the number of bytes loaded.
  int Load(const uint8_t* data, size_t size);

  // The 16 bits from the current position on.
  uint32_t PeekBits16() const {
    uint32_t v = (uint32_t(buffer[readPos]) << 16) | (uint32_t(buffer[readPos + 1]) << 8) | buffer[readPos + 2];
    return (v >> (8 - bitPos)) & 0xFFFF;
  }
  void SkipBits(int n) {
    n += bitPos;
    readPos += n >> 3;
    bitPos = n & 7;
  }
  // An unsigned number of k bits, 1 <= k <= 16.
  uint32_t ReadBits(int k) {
    uint32_t v = PeekBits16() >> (16 - k);
    SkipBits(k);
    return v;
  }
  void AlignToByte() { SkipBits((8 - bitPos) & 7); }

  int32_t readPos = 0;  // byte that holds the next unread bit
  int32_t bitPos = 0;   // bits of that byte already consumed (0..7)
  uint8_t* buffer;      // kBufferSize + kSlack bytes
};

}  // namespace zol
