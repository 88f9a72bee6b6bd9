// The LZ decoding loop for the stretches where nothing at the edges can
// happen: at least 30 unread input bytes (no refill is due) and room for the
// longest match in the window before the pending output and before the
// window's end (no flush and no wrap of the destination). Symbols are read
// from a word loaded at the bit position (literals in a row share one
// load), matches are copied in 16-byte pieces. The loop leaves end-of-block and filter symbols unread for
// the general step (LzStep), which gives the same results symbol by symbol.
#include <cstdint>
#include <cstring>

#include "unpack/unpacker.h"
#include "unpack/window_copy.h"

namespace zol {

namespace {

// The input as a bit cursor: `word` holds the bits from `bit` on, most
// significant first, of which `avail` are loaded. A fill loads a whole word
// (8 bytes on 64-bit hosts, 4 elsewhere) at the byte of `bit`.
#if UINTPTR_MAX > 0xFFFFFFFFu
using Word = uint64_t;
#else
using Word = uint32_t;
#endif
constexpr uint32_t kWordBits = sizeof(Word) * 8;

inline Word LoadBigEndian(const uint8_t* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (sizeof w == 8) return Word(__builtin_bswap64(uint64_t(w)));
  return Word(__builtin_bswap32(uint32_t(w)));
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return w;
#else
  w = 0;
  for (size_t i = 0; i < sizeof w; i++) w = Word(w << 8) | p[i];
  return w;
#endif
}

struct BitCursor {
  const uint8_t* in;
  uint32_t bit;
  Word word = 0;
  uint32_t avail = 0;

  void Fill() {
    word = Word(LoadBigEndian(in + (bit >> 3)) << (bit & 7));
    avail = kWordBits - 7;
  }
  void Need(uint32_t n) {
    if (avail < n) Fill();
  }
  // The next 16 bits (at least 16 loaded).
  uint32_t Top16() const { return uint32_t(word >> (kWordBits - 16)); }
  void Skip(uint32_t n) {
    word <<= n;
    bit += n;
    avail -= n;
  }
  // `n` bits (1..16) as a number.
  uint32_t Take(uint32_t n) {
    Need(n);
    uint32_t v = uint32_t(word >> (kWordBits - n));
    Skip(n);
    return v;
  }
  // `n` bits (0..16) as a number: none for 0.
  uint32_t TakeUpTo16(uint32_t n) {
    Need(n);
    uint32_t v = uint32_t((word >> 1) >> (kWordBits - 1 - n));
    Skip(n);
    return v;
  }
  uint32_t Symbol(const HuffmanTable& table) {
    Need(16);
    uint32_t len;
    uint32_t s = LookupSymbol(table, Top16(), len);
    Skip(len);
    return s;
  }
};

// The run's match copy: a source at least 16 bytes behind in the same lap of
// the window is copied in 16-byte pieces, two at least (most matches are
// shorter than 32 bytes: no branch on their length). The run's room check
// leaves 32 bytes after the longest match for the overrun, whose bytes are
// kept aside and put back. Anything else goes to the general copy.
inline uint32_t RunCopy(uint8_t* win, uint32_t wp, uint32_t distance, uint32_t length) {
  if (distance >= 16 && distance <= wp) {
    uint8_t* d = win + wp;
    const uint8_t* s = d - distance;
    uint8_t ahead[32];
    std::memcpy(ahead, d + length, 32);
    window_copy::Piece<16>(d, s);
    window_copy::Piece<16>(d + 16, s + 16);
    for (uint32_t i = 32; i < length; i += 16) window_copy::Piece<16>(d + i, s + i);
    std::memcpy(d + length, ahead, 32);
    return wp + length;
  }
  return CopyInWindow(win, wp, distance, length);
}

}  // namespace

void Unpacker::LzRun() {
  if (reader.readPos > inputBorder) return;
  // Room check of the main loop: a step may start while at least
  // kLzFreeSpace bytes are free before the pending output (or nothing is
  // pending), and here also while the longest match ends before the window's
  // end. The room is checked once per load of the input word: the literals
  // that one load holds (at most 42) and the match after them must fit, so
  // the room asked for is kRunRoom more.
  uint32_t wp = windowPos;
  // The copy's end never wraps to 0, and 32 bytes after it stay inside the
  // window for the copies' overrun.
  constexpr uint32_t kRunRoom = 64;
  uint32_t limit = kWindowSize - kLzFreeSpace - 33 - kRunRoom;
  if (flushedPos != wp) {
    uint32_t free = (flushedPos - wp) & kWindowMask;
    if (free < kLzFreeSpace + kRunRoom) return;
    uint32_t roomLimit = wp + (free - kLzFreeSpace - kRunRoom);  // last start with room
    if (roomLimit < limit) limit = roomLimit;
  }
  if (wp > limit) return;

  BitCursor c{reader.buffer, uint32_t(reader.readPos) * 8 + uint32_t(reader.bitPos)};
  // The run stops at the first symbol that starts past inputBorder, where
  // the general step refills (a damaged stream read on past its data then
  // reads the same stale bytes either way).
  const uint32_t bitLimit = uint32_t(inputBorder) * 8 + 7;
  uint8_t* win = window;
  uint32_t r0 = recentDistances[0], r1 = recentDistances[1], r2 = recentDistances[2], r3 = recentDistances[3];
  uint32_t lastDistance = lastMatchDistance, lastLength = lastMatchLength;
  int32_t lowLast = lowDistanceLast, lowRepeats = lowDistanceRepeats;

  while (c.bit <= bitLimit && wp <= limit) {
    c.Fill();
    uint32_t len;
    uint32_t n = LookupSymbol(mainTable, c.Top16(), len);
    // Literals in a row come from the same load while it lasts.
    while (n < 256) {
      c.Skip(len);
      win[wp++] = uint8_t(n);
      if (c.avail < 16 || c.bit > bitLimit) break;
      n = LookupSymbol(mainTable, c.Top16(), len);
    }
    if (n < 256) continue;
    if (n < kSymbolRepeatLast) break;  // end of block or filter: the general step
    c.Skip(len);
    uint32_t distance, length;
    if (n >= kSymbolLongMatch) {
      uint32_t i = n - kSymbolLongMatch;
      length = LengthBase[i] + 3u + c.TakeUpTo16(LengthBits[i]);
      uint32_t s = c.Symbol(distanceTable);
      distance = DistanceBase[s] + 1;
      uint32_t b = DistanceBits[s];
      if (s <= 9) {
        distance += c.TakeUpTo16(b);  // 0 to 4 bits
      } else {
        distance += c.TakeUpTo16(b - 4) << 4;
        if (lowRepeats > 0) {
          lowRepeats--;
          distance += uint32_t(lowLast);
        } else {
          uint32_t low = c.Symbol(lowDistanceTable);
          if (low == kLowDistanceRepeat) {
            lowRepeats = kLowDistanceRepeatCount;
            distance += uint32_t(lowLast);
          } else {
            distance += low;
            lowLast = int32_t(low);
          }
        }
      }
      length += uint32_t(distance >= kLengthBonusDistance1) + uint32_t(distance >= kLengthBonusDistance2);
      r3 = r2, r2 = r1, r1 = r0, r0 = distance;
    } else if (n >= kSymbolShortMatch) {
      uint32_t i = n - kSymbolShortMatch;
      distance = ShortDistanceBase[i] + 1u + c.Take(ShortDistanceBits[i]);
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
      uint32_t s = c.Symbol(repeatLengthTable);
      length = LengthBase[s] + 2u + c.TakeUpTo16(LengthBits[s]);
    } else {  // kSymbolRepeatLast
      if (lastLength == 0) continue;
      wp = RunCopy(win, wp, lastDistance, lastLength);
      continue;
    }
    lastDistance = distance;
    lastLength = length;
    wp = RunCopy(win, wp, distance, length);
  }

  uint32_t bit = c.bit;
  lowDistanceLast = lowLast;
  lowDistanceRepeats = lowRepeats;
  windowPos = wp;
  reader.readPos = int32_t(bit >> 3);
  reader.bitPos = int32_t(bit & 7);
  recentDistances[0] = r0, recentDistances[1] = r1, recentDistances[2] = r2, recentDistances[3] = r3;
  lastMatchDistance = lastDistance;
  lastMatchLength = lastLength;
}

}  // namespace zol
