/*
 * Undoes the standard filters on a block held in the filter memory. The E8 and Itanium filters
 * rewrite encoded addresses in place. The delta, RGB, audio and upcase filters decode the n input
 * bytes into a second region that starts at n, and record that start (plus, for upcase, the
 * length) in the global area through SetGlobal. Every filter first checks its block-length limit
 * and returns early at or above it.
 */
#include "unpack/standard_filters.h"

#include <cstring>

#include "unpack/filter_vm.h"

namespace zol {
namespace {

// Writes a 32-bit word at `offset` inside the global area; the offsets used here are
// kVmGlobalBlockStart and kVmGlobalBlockLength.
void SetGlobal(uint8_t* memory, uint32_t offset, uint32_t v) { VmStore32(memory + kVmGlobalAddress + offset, v); }

// Number of channels actually visited: a channel at or beyond n has no byte.
uint32_t UsedChannels(uint32_t channels, uint32_t n) { return channels < n ? channels : n; }

// Indexed by the bundle template minus 16. Bit s set means slot s of the bundle is examined; an
// entry of 0 skips the whole bundle.
const uint8_t kItaniumMasks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};

// Loads the 32-bit word at the byte holding `bit`, shifts the field down and masks it to `width`
// bits. This needs (bit & 7) + width <= 32; the 4- and 20-bit fields used here need at most 27.
// Example: bit 100, width 20 loads bytes 12..15, shifts right by 4 and keeps 20 bits.
uint32_t ReadBundleField(const uint8_t* bundle, uint32_t bit, uint32_t width) {
  return (VmLoad32(bundle + bit / 8) >> (bit & 7)) & ((1u << width) - 1);
}

// Read-modify-write of the same 32-bit window: bits outside the mask keep their value, and v is
// cut to `width` bits by the shifted mask.
void WriteBundleField(uint8_t* bundle, uint32_t bit, uint32_t width, uint32_t v) {
  uint32_t shift = bit & 7;
  uint32_t mask = ((1u << width) - 1) << shift;
  uint32_t word = VmLoad32(bundle + bit / 8);
  VmStore32(bundle + bit / 8, (word & ~mask) | ((v << shift) & mask));
}

}  // namespace

// `offset` is the file position just past the opcode. For example, a = 0x200 at offset 0x150
// becomes 0xB0. A = -5 (0xFFFFFFFB) at offset 100 gives 95 >= 0, so it becomes 0x00FFFFFB. Values
// of 0x1000000 and above are left unchanged.
void RunE8Filter(uint8_t* memory, uint32_t n, uint32_t fileOffset, bool withE9) {
  if (n >= kE8FilterLimit) return;
  const uint32_t kAddressSpace = 0x1000000;
  // Keeps the 4-byte operand after the opcode inside the block, so an opcode in the last four
  // bytes is not touched.
  for (uint32_t i = 0; i + 4 < n;) {
    uint8_t b = memory[i++];
    if (b != 0xE8 && !(withE9 && b == 0xE9)) continue;
    uint32_t offset = i + fileOffset;
    uint32_t a = VmLoad32(memory + i);
    if (int32_t(a) < 0) {
      if (int32_t(a + offset) >= 0) VmStore32(memory + i, a + kAddressSpace);
    } else if (a < kAddressSpace) {
      VmStore32(memory + i, a - offset);
    }
    // Skips the operand so its bytes are never read as another opcode.
    i += 4;
  }
}

void RunItaniumFilter(uint8_t* memory, uint32_t n, uint32_t fileOffset) {
  if (n >= kE8FilterLimit) return;
  uint32_t f = fileOffset >> 4;
  // f is the bundle number in the file. The bound leaves room for the 4-byte load at byte 15 used
  // by slot 2's opcode field.
  for (uint32_t i = 0; i + 21 < n; i += 16, f++) {
    uint8_t* bundle = memory + i;
    // Only templates 16..31 (low five bits) can have slots to rewrite.
    int t = int(bundle[0] & 0x1F) - 16;
    if (t < 0) continue;
    uint32_t m = kItaniumMasks[t];
    if (m == 0) continue;
    for (uint32_t s = 0; s < 3; s++) {
      if (!(m & (1u << s))) continue;
      // Slots follow the 5-bit template every 41 bits. For example, slot 2 starts at bit 87, so
      // its 20-bit field is at bit 100 and its opcode field at bit 124.
      uint32_t p = 41 * s + 5;
      if (ReadBundleField(bundle, p + 37, 4) != 5) continue;
      uint32_t v = ReadBundleField(bundle, p + 13, 20);
      // Subtraction modulo 2^20, so a field smaller than f wraps within the field instead of
      // borrowing from neighbouring bits.
      WriteBundleField(bundle, p + 13, 20, (v - f) & 0xFFFFF);
    }
  }
}

// Channel c's bytes are stored together and land at out[c], out[c + channels], and so on, each
// being the running difference p -= source byte. Example: with 2 channels and n = 4, source bytes
// 0 and 1 go to out 0 and 2, and bytes 2 and 3 go to out 1 and 3.
void RunDeltaFilter(uint8_t* memory, uint32_t n, uint32_t channels) {
  SetGlobal(memory, kVmGlobalBlockStart, n);
  if (n >= kDataFilterLimit) return;
  const uint8_t* src = memory;
  uint8_t* out = memory + n;
  // With channels 0 no channel runs, so the step `d += channels` never loops forever. Each
  // position below n is visited once, so exactly n source bytes are read.
  uint32_t used = UsedChannels(channels, n);
  for (uint32_t c = 0; c < used; c++) {
    uint8_t p = 0;
    // 64-bit steps: a huge channel count must not wrap the position.
    for (uint64_t d = c; d < n; d += channels) {
      p = uint8_t(p - *src++);
      out[d] = p;
    }
  }
}

void RunRgbFilter(uint8_t* memory, uint32_t n, uint32_t r0, uint32_t r1) {
  if (n >= kDataFilterLimit) {
    SetGlobal(memory, kVmGlobalBlockStart, n);
    return;
  }
  // The upper row is at i - w; a width that would put it beyond the output
  // (w < 0 with a far reach) is rejected and the block passes as loaded.
  int64_t w = int32_t(r0 - 3);
  if (w < 0 && int64_t(n) * 2 - w >= int64_t(kVmMemorySize)) return;
  SetGlobal(memory, kVmGlobalBlockStart, n);
  const uint8_t* src = memory;
  uint8_t* out = memory + n;
  for (uint32_t c = 0; c < 3; c++) {
    uint32_t p = 0;
    for (uint32_t i = c; i < n; i += 3) {
      // u is the same channel one row up. Until u reaches 3, the upper-left byte (u - 3) does not
      // exist, and the prediction is the left byte p alone. Example: w = 30, i = 33 gives u = 3,
      // which uses out[3] and out[0].
      int64_t u = int64_t(i) - w;
      uint32_t predicted = p;
      if (u >= 3) predicted = PaethPredict(int(p), out[u], out[u - 3]);
      p = (predicted - *src++) & 0xFF;
      out[i] = uint8_t(p);
    }
  }
  // Colour pass; positions below the output start are clipped to it.
  int64_t i = int32_t(r1);
  // Moves i forward by a multiple of 3, keeping its phase, to the first value >= -n. Example: n =
  // 10, r1 = -20 adds (10 + 2) / 3 * 3 = 12, giving i = -8.
  if (i < -int64_t(n)) i += (-int64_t(n) - i + 2) / 3 * 3;
  // The bound n - 2 keeps out[i + 2] within the output.
  for (; i < int64_t(n) - 2; i += 3) {
    uint8_t g = out[i + 1];
    out[i] = uint8_t(out[i] + g);
    out[i + 2] = uint8_t(out[i + 2] + g);
  }
}

void AudioPredictor::Update(uint32_t out, uint32_t coded) {
  // Stores the decoded byte and its signed delta for the next Predict.
  prevDelta = int8_t(uint8_t(out - prevByte));
  prevByte = out;
  // d is the coded byte taken as signed and scaled by 8. errors[0] scores no adjustment, and
  // errors[1..6] score d minus or plus each of d1, d2, d3.
  int d = int(int8_t(uint8_t(coded))) * 8;
  auto absolute = [](int v) { return uint32_t(v < 0 ? -v : v); };
  errors[0] += absolute(d);
  errors[1] += absolute(d - d1);
  errors[2] += absolute(d + d1);
  errors[3] += absolute(d - d2);
  errors[4] += absolute(d + d2);
  errors[5] += absolute(d - d3);
  errors[6] += absolute(d + d3);
  // Runs on counts 0, 32, 64 and so on. The smallest sum wins, with ties going to the lower index.
  // Best 1, 3 or 5 lowers k1, k2 or k3; best 2, 4 or 6 raises it; best 0 changes nothing.
  if ((count++ & 0x1F) == 0) {
    uint32_t best = 0;
    for (uint32_t k = 1; k < 7; k++)
      if (errors[k] < errors[best]) best = k;
    std::memset(errors, 0, sizeof errors);
    int* coefficient[3] = {&k1, &k2, &k3};
    if (best > 0) {
      int& k = *coefficient[(best - 1) / 2];
      if (best & 1) {
        // k can fall to -17 but rise only to 16.
        if (k >= -16) k--;
      } else if (k < 16) {
        k++;
      }
    }
  }
}

void RunAudioFilter(uint8_t* memory, uint32_t n, uint32_t channels) {
  SetGlobal(memory, kVmGlobalBlockStart, n);
  if (n >= kDataFilterLimit) return;
  const uint8_t* src = memory;
  uint8_t* out = memory + n;
  uint32_t used = UsedChannels(channels, n);
  for (uint32_t c = 0; c < used; c++) {
    AudioPredictor state;
    // Each channel starts from a fresh predictor. Predict must come before Update for every byte,
    // because Predict shifts the deltas that Update scores against.
    for (uint64_t i = c; i < n; i += channels) {
      uint32_t coded = *src++;
      uint32_t value = (state.Predict() - coded) & 0xFF;
      out[i] = uint8_t(value);
      state.Update(value, coded);
    }
  }
}

// Byte 2 is an escape: 2 followed by 2 gives a literal 2, and 2 followed by any other b gives b -
// 32 (for example 'a' becomes 'A'). Each input byte or pair yields one output byte, so the output
// is at most n long.
void RunUpcaseFilter(uint8_t* memory, uint32_t n) {
  if (n >= kDataFilterLimit) return;
  uint32_t src = 0, dst = n;
  while (src < n) {
    uint8_t b = memory[src++];
    // An escape as the last byte takes the byte after the block (the first
    // output byte), as the program it stands for does.
    if (b == 2) {
      b = memory[src++];
      if (b != 2) b = uint8_t(b - 32);
    }
    memory[dst++] = b;
  }
  // The only filter here that sets the length word, because escapes make the output shorter than
  // the block.
  SetGlobal(memory, kVmGlobalBlockLength, dst - n);
  SetGlobal(memory, kVmGlobalBlockStart, n);
}

}  // namespace zol
