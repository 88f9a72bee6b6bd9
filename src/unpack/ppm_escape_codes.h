// What follows the escape symbol in a PPM block: the codes and the copies
// they stand for, as the decoder reads them and the encoder writes them.
#pragma once
#include <cstdint>

namespace zol {

constexpr int kPpmNewBlock = 0;        // a block header follows
constexpr int kPpmEscapedLiteral = 1;  // the escape symbol as a literal (so is any other code)
constexpr int kPpmEndOfFile = 2;
constexpr int kPpmFilter = 3;  // a filter record follows
constexpr int kPpmMatch = 4;   // distance - 2 in three bytes, then length - 32
constexpr int kPpmRun = 5;     // the last byte again: length - 4

constexpr uint32_t kPpmMatchMinDistance = 2;
constexpr uint32_t kPpmMatchMinLength = 32;
constexpr uint32_t kPpmMatchMaxLength = 255 + kPpmMatchMinLength;
constexpr uint32_t kPpmRunMinLength = 4;
constexpr uint32_t kPpmRunMaxLength = 255 + kPpmRunMinLength;

}  // namespace zol
