// Match copies inside the decoder's 4 MB circular window. The result is
// always that of copying one byte at a time in increasing order (a distance
// shorter than the length repeats the pattern); where the ranges allow, the
// bytes move in 16-byte pieces. Nothing beyond the copy's own bytes is
// changed: the bytes just ahead of the copy are the window's oldest history,
// which a match of nearly the window's size still reads.
#pragma once
#include <cstdint>
#include <cstring>

#include "unpack/lz_tables.h"

namespace zol {

namespace window_copy {

template <int N>
inline void Piece(uint8_t* d, const uint8_t* s) {
  uint8_t t[N];
  std::memcpy(t, s, N);
  std::memcpy(d, t, N);
}

// `length` bytes from s to d, whose ranges lie at least 16 bytes apart in
// the copy's direction (s + 16 <= d, or s >= d + 16).
inline void FarCopy(uint8_t* d, const uint8_t* s, uint32_t length) {
  if (length >= 16) {
    uint32_t i = 0;
    for (; i + 16 <= length; i += 16) Piece<16>(d + i, s + i);
    if (i < length) Piece<16>(d + length - 16, s + length - 16);
  } else if (length >= 8) {
    Piece<8>(d, s);
    Piece<8>(d + length - 8, s + length - 8);
  } else if (length >= 4) {
    Piece<4>(d, s);
    Piece<4>(d + length - 4, s + length - 4);
  } else if (length >= 2) {
    Piece<2>(d, s);
    Piece<2>(d + length - 2, s + length - 2);
  } else if (length == 1) {
    *d = *s;
  }
}

}  // namespace window_copy

// Copies `length` bytes from `distance` back (1..kWindowSize) to position
// `dst` of `window`. Returns the position after the copy (masked).
inline uint32_t CopyInWindow(uint8_t* window, uint32_t dst, uint32_t distance, uint32_t length) {
  uint32_t src = (dst - distance) & kWindowMask;
  // Usually the whole copy moves in 16-byte pieces that may run up to 15
  // bytes past its end. Those bytes are the window's oldest history: they
  // are kept aside first and put back after. The pieces only read bytes
  // that are final when read (the source lies at least 16 bytes behind the
  // destination, or at least 16 ahead of it, where the copy reaches bytes
  // only after reading them).
  if ((src + 16 <= dst || src >= dst + 16) && dst + length + 16 <= kWindowSize &&
      src + length + 16 <= kWindowSize) {
    uint8_t* d = window + dst;
    const uint8_t* s = window + src;
    uint8_t ahead[16];
    std::memcpy(ahead, d + length, 16);
    uint32_t i = 0;
    do {
      window_copy::Piece<16>(d + i, s + i);
      i += 16;
    } while (i < length);
    std::memcpy(d + length, ahead, 16);
    return dst + length;
  }
  if (dst + length <= kWindowSize && src + length <= kWindowSize) {
    uint32_t end = (dst + length) & kWindowMask;
    uint8_t* d = window + dst;
    const uint8_t* s = window + src;
    if (src + 16 <= dst || src >= dst + 16) {
      window_copy::FarCopy(d, s, length);
    } else if (src + 1 == dst) {
      std::memset(d, *s, length);
    } else if (src + 8 <= dst) {
      // 8 to 15 back: whole 8-byte pieces read only finished bytes.
      for (; length >= 8; length -= 8, d += 8, s += 8) window_copy::Piece<8>(d, s);
      while (length-- > 0) *d++ = *s++;
    } else {
      // A short pattern, or a source just ahead (a distance within 16 of
      // the window size): one byte at a time.
      while (length-- > 0) *d++ = *s++;
    }
    return end;
  }
  while (length-- > 0) {
    window[dst] = window[src];
    dst = (dst + 1) & kWindowMask;
    src = (src + 1) & kWindowMask;
  }
  return dst;
}

}  // namespace zol
