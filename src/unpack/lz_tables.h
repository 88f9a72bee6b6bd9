// Constant tables of the v2.9 LZ format, shared by the decoder (Unpacker)
// and the encoder (pack/lz_encoder).
#pragma once
#include <cstdint>

namespace zol {

constexpr uint32_t kWindowSize = 0x400000;  // 4 MB circular window
constexpr uint32_t kWindowMask = kWindowSize - 1;

// Alphabet sizes of the five code tables of an LZ block.
constexpr int kMainSymbols = 299;
constexpr int kDistanceSymbols = 60;
constexpr int kLowDistanceSymbols = 17;
constexpr int kRepeatLengthSymbols = 28;
constexpr int kLevelSymbols = 20;
constexpr int kTableLengths = kMainSymbols + kDistanceSymbols + kLowDistanceSymbols + kRepeatLengthSymbols;  // 404

// Main table symbols.
constexpr uint32_t kSymbolEndOfBlock = 256;
constexpr uint32_t kSymbolFilter = 257;
constexpr uint32_t kSymbolRepeatLast = 258;
constexpr uint32_t kSymbolRecentDistance = 259;  // 259..262
constexpr uint32_t kSymbolShortMatch = 263;      // 263..270
constexpr uint32_t kSymbolLongMatch = 271;       // 271..298

// Lowest distances that lengthen a long match by one and by two bytes.
constexpr uint32_t kLengthBonusDistance1 = 0x2000;
constexpr uint32_t kLengthBonusDistance2 = 0x40000;

// Low-distance symbol that repeats the last low four bits 16 times.
constexpr uint32_t kLowDistanceRepeat = 16;
constexpr int kLowDistanceRepeatCount = 15;

inline constexpr uint8_t LengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20,
                                           24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t LengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                           2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Number of distance slots with 0, 1, ... 18 extra bits.
inline constexpr uint8_t DistanceSlotCounts[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
inline constexpr uint8_t ShortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t ShortDistanceBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Distance slots: walking the extra-bit counts upwards, each slot starts
// where the previous one ended. Computed at compile time, so the tables are
// ready before any decoder runs.
struct DistanceSlotTable {
  uint32_t base[kDistanceSymbols] = {};
  uint8_t bits[kDistanceSymbols] = {};
  constexpr DistanceSlotTable() {
    uint32_t d = 0;
    int slot = 0;
    for (int b = 0; b < 19; b++) {
      for (int k = 0; k < DistanceSlotCounts[b]; k++, slot++) {
        base[slot] = d;
        bits[slot] = uint8_t(b);
        d += uint32_t(1) << b;
      }
    }
  }
};
inline constexpr DistanceSlotTable kDistanceSlots{};

// Base distance (before the +1) and extra-bit count of each distance slot.
inline constexpr const uint32_t (&DistanceBase)[kDistanceSymbols] = kDistanceSlots.base;
inline constexpr const uint8_t (&DistanceBits)[kDistanceSymbols] = kDistanceSlots.bits;

}  // namespace zol
