// The LZ decoding loop for the stretches where nothing at the edges can
// happen: at least 30 unread input bytes (no refill is due) and room for the
// longest match in the window before the pending output and before the
// window's end (no flush and no wrap of the destination). Symbols are read
// from the bit position with one 32-bit load each, matches are copied in
// 16-byte pieces. The loop leaves end-of-block and filter symbols unread for
// the general step (LzStep), which gives the same results symbol by symbol.
#include <cstring>

#include "unpack/unpacker.h"
#include "unpack/window_copy.h"

namespace zol {

namespace {

// The 32 bits from bit position `bit` on (most significant first); at
// least 25 of them lie in the 4 bytes loaded.
inline uint32_t Peek32(const uint8_t* buffer, uint32_t bit) {
  const uint8_t* p = buffer + (bit >> 3);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint32_t w;
  std::memcpy(&w, p, 4);
  w = __builtin_bswap32(w);
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  uint32_t w;
  std::memcpy(&w, p, 4);
#else
  uint32_t w = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
#endif
  return w << (bit & 7);
}

inline uint32_t Symbol(const HuffmanTable& table, const uint8_t* buffer, uint32_t& bit) {
  uint32_t len;
  uint32_t s = LookupSymbol(table, Peek32(buffer, bit) >> 16, len);
  bit += len;
  return s;
}

// `count` bits (1..16) as a number.
inline uint32_t Bits(const uint8_t* buffer, uint32_t& bit, uint32_t count) {
  uint32_t v = Peek32(buffer, bit) >> (32 - count);
  bit += count;
  return v;
}

}  // namespace

void Unpacker::LzRun() {
  if (reader.readPos > inputBorder) return;
  // Room check of the main loop: a step may start while at least
  // kLzFreeSpace bytes are free before the pending output (or nothing is
  // pending), and here also while the longest match ends before the window's
  // end.
  uint32_t wp = windowPos;
  uint32_t limit = kWindowSize - kLzFreeSpace - 1;  // the copy's end never wraps to 0
  if (flushedPos != wp) {
    uint32_t free = (flushedPos - wp) & kWindowMask;
    if (free < kLzFreeSpace) return;
    uint32_t roomLimit = wp + (free - kLzFreeSpace);  // last start with room
    if (roomLimit < limit) limit = roomLimit;
  }
  if (wp > limit) return;

  const uint8_t* in = reader.buffer;
  uint32_t bit = uint32_t(reader.readPos) * 8 + uint32_t(reader.bitPos);
  const uint32_t bitLimit = uint32_t(inputBorder) * 8 + 7;  // readPos <= inputBorder
  uint8_t* win = window;
  uint32_t r0 = recentDistances[0], r1 = recentDistances[1], r2 = recentDistances[2], r3 = recentDistances[3];
  uint32_t lastDistance = lastMatchDistance, lastLength = lastMatchLength;

  while (bit <= bitLimit && wp <= limit) {
    uint32_t len;
    uint32_t n = LookupSymbol(mainTable, Peek32(in, bit) >> 16, len);
    if (n < 256) {
      bit += len;
      win[wp++] = uint8_t(n);
      continue;
    }
    if (n < kSymbolRepeatLast) break;  // end of block or filter: the general step
    bit += len;
    uint32_t distance, length;
    if (n >= kSymbolLongMatch) {
      uint32_t i = n - kSymbolLongMatch;
      length = LengthBase[i] + 3u;
      if (LengthBits[i] > 0) length += Bits(in, bit, LengthBits[i]);
      uint32_t s = Symbol(distanceTable, in, bit);
      distance = DistanceBase[s] + 1;
      uint32_t b = DistanceBits[s];
      if (b > 0) {
        if (s <= 9) {
          distance += Bits(in, bit, b);
        } else {
          if (b > 4) distance += Bits(in, bit, b - 4) << 4;
          if (lowDistanceRepeats > 0) {
            lowDistanceRepeats--;
            distance += uint32_t(lowDistanceLast);
          } else {
            uint32_t low = Symbol(lowDistanceTable, in, bit);
            if (low == kLowDistanceRepeat) {
              lowDistanceRepeats = kLowDistanceRepeatCount;
              distance += uint32_t(lowDistanceLast);
            } else {
              distance += low;
              lowDistanceLast = int32_t(low);
            }
          }
        }
      }
      if (distance >= kLengthBonusDistance1) {
        length++;
        if (distance >= kLengthBonusDistance2) length++;
      }
      r3 = r2, r2 = r1, r1 = r0, r0 = distance;
    } else if (n >= kSymbolShortMatch) {
      uint32_t i = n - kSymbolShortMatch;
      distance = ShortDistanceBase[i] + 1u + Bits(in, bit, ShortDistanceBits[i]);
      length = 2;
      r3 = r2, r2 = r1, r1 = r0, r0 = distance;
    } else if (n >= kSymbolRecentDistance) {
      switch (n - kSymbolRecentDistance) {
        case 0: distance = r0; break;
        case 1: distance = r1, r1 = r0; break;
        case 2: distance = r2, r2 = r1, r1 = r0; break;
        default: distance = r3, r3 = r2, r2 = r1, r1 = r0; break;
      }
      r0 = distance;
      uint32_t s = Symbol(repeatLengthTable, in, bit);
      length = LengthBase[s] + 2u;
      if (LengthBits[s] > 0) length += Bits(in, bit, LengthBits[s]);
    } else {  // kSymbolRepeatLast
      if (lastLength == 0) continue;
      wp = CopyInWindow(win, wp, lastDistance, lastLength);
      continue;
    }
    lastDistance = distance;
    lastLength = length;
    wp = CopyInWindow(win, wp, distance, length);
  }

  windowPos = wp;
  reader.readPos = int32_t(bit >> 3);
  reader.bitPos = int32_t(bit & 7);
  recentDistances[0] = r0, recentDistances[1] = r1, recentDistances[2] = r2, recentDistances[3] = r3;
  lastMatchDistance = lastDistance;
  lastMatchLength = lastLength;
}

}  // namespace zol
