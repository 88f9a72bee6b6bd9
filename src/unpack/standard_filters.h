// Native versions of the seven well-known filter programs. Each works on the
// filter memory (kVmMemorySize + 4 bytes): the block of n bytes is at 0, the
// global area at kVmGlobalAddress says where the output is (start word at
// 0x20, length word at 0x1C). A filter that does not write those words
// leaves the output as the block filtered in place. No parameter value makes
// any of them touch bytes outside the memory.
#pragma once
#include <cstdint>

namespace zol {

// x86 call (and jump) address translation; `fileOffset` is the low 32 bits of
// the number of bytes already written for the file.
void RunE8Filter(uint8_t* memory, uint32_t n, uint32_t fileOffset, bool withE9);
void RunItaniumFilter(uint8_t* memory, uint32_t n, uint32_t fileOffset);
// Channels stored one after the other, interleaved into the output at n.
void RunDeltaFilter(uint8_t* memory, uint32_t n, uint32_t channels);
// 3-byte pixels; r0 = row width in bytes + 3, r1 = position of the first
// red/blue byte of the colour pass.
void RunRgbFilter(uint8_t* memory, uint32_t n, uint32_t r0, uint32_t r1);
void RunAudioFilter(uint8_t* memory, uint32_t n, uint32_t channels);
void RunUpcaseFilter(uint8_t* memory, uint32_t n);

// Block length limits (the filter does nothing at or above them).
constexpr uint32_t kE8FilterLimit = 0x3C000;
constexpr uint32_t kDataFilterLimit = 0x1E000;

// Paeth predictor shared by the RGB filter and its encoder.
inline uint32_t PaethPredict(int left, int upper, int upperLeft) {
  int e = left + upper - upperLeft;
  int pa = e > left ? e - left : left - e;
  int pb = e > upper ? e - upper : upper - e;
  int pc = e > upperLeft ? e - upperLeft : upperLeft - e;
  if (pa <= pb && pa <= pc) return uint32_t(left);
  return pb <= pc ? uint32_t(upper) : uint32_t(upperLeft);
}

// Adaptive predictor state of one audio channel, shared with the encoder.
struct AudioPredictor {
  uint32_t prevByte = 0;
  int prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
  uint32_t errors[7] = {};
  uint32_t count = 0;

  uint32_t Predict() {
    d3 = d2;
    d2 = prevDelta - d1;
    d1 = prevDelta;
    uint32_t p = 8 * prevByte + uint32_t(k1 * d1) + uint32_t(k2 * d2) + uint32_t(k3 * d3);
    return (p >> 3) & 0xFF;
  }
  // `out` is the decoded byte, `coded` the byte of the filtered stream.
  void Update(uint32_t out, uint32_t coded);
};

}  // namespace zol
