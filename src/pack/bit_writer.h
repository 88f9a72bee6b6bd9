// Bit output, most significant bit first: the counterpart of BitReader.
#pragma once
#include <cstdint>
#include <vector>

namespace zol {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Whole bytes still held reach the output (a partial byte needs AlignToByte).
  ~BitWriter() { Flush(); }
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  // Appends the low `count` bits of `value` (0 <= count <= 24), first the
  // most significant. Bits gather in a 64-bit word and leave it four bytes
  // at a time.
  void WriteBits(uint32_t value, int count) {
    acc_ = (acc_ << count) | (value & ((uint32_t(1) << count) - 1));
    pending_ += count;
    if (pending_ >= 32) {
      pending_ -= 32;
      uint32_t word = uint32_t(acc_ >> pending_);
      out_.push_back(uint8_t(word >> 24));
      out_.push_back(uint8_t(word >> 16));
      out_.push_back(uint8_t(word >> 8));
      out_.push_back(uint8_t(word));
      acc_ &= (uint64_t(1) << pending_) - 1;
    }
  }
  // Pads with zero bits to the next byte boundary; every bit written so far
  // is then in the output.
  void AlignToByte() {
    if (pending_ % 8) WriteBits(0, 8 - pending_ % 8);
    Flush();
  }
  // Bits written so far.
  uint64_t BitCount() const { return uint64_t(out_.size()) * 8 + uint64_t(pending_); }

 private:
  void Flush() {
    while (pending_ >= 8) {
      pending_ -= 8;
      out_.push_back(uint8_t(acc_ >> pending_));
    }
    acc_ &= (uint64_t(1) << pending_) - 1;
  }

  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  int pending_ = 0;  // bits in acc_ not yet output, < 32 between calls
};

}  // namespace zol
