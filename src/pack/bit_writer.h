// Bit output, most significant bit first: the counterpart of BitReader.
#pragma once
#include <cstdint>
#include <vector>

namespace zol {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Appends the low `count` bits of `value` (0 <= count <= 24), first the
  // most significant.
  void WriteBits(uint32_t value, int count) {
    acc_ = (acc_ << count) | (value & ((uint32_t(1) << count) - 1));
    pending_ += count;
    while (pending_ >= 8) {
      pending_ -= 8;
      out_.push_back(uint8_t(acc_ >> pending_));
    }
    acc_ &= (uint32_t(1) << pending_) - 1;
  }
  // Pads with zero bits to the next byte boundary.
  void AlignToByte() {
    if (pending_ > 0) WriteBits(0, 8 - pending_);
  }
  // Bits written so far.
  uint64_t BitCount() const { return uint64_t(out_.size()) * 8 + uint64_t(pending_); }

 private:
  std::vector<uint8_t>& out_;
  uint32_t acc_ = 0;
  int pending_ = 0;
};

}  // namespace zol
