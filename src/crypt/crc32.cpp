/*
 * Computes the reflected CRC-32 by a byte table, by slicing by 8, or through the carry-less kernel
 * for long inputs. The eight tables are shared, and each entry point builds them on first use.
 */
#include "crypt/crc32.h"

#include <cstring>

namespace zol {
namespace {

// Eight tables for slicing by 8; table 0 is the classic byte table.
uint32_t crcTables[8][256];

inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Entry 0 is zero even in a built table, so entry 1, which is nonzero once built, tells whether
// the tables exist.
inline void EnsureTable() {
  if (crcTables[0][1] == 0) BuildCrc32Table();
}

}  // namespace

void BuildCrc32Table() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crcTables[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = crcTables[0][i];
    // Table t gives the effect of byte i followed by t zero bytes, so the eight bytes of a group
    // can be looked up independently and XORed.
    for (int t = 1; t < 8; t++) {
      c = crcTables[0][c & 0xFF] ^ (c >> 8);
      crcTables[t][i] = c;
    }
  }
}

const uint32_t* Crc32Table() {
  EnsureTable();
  return crcTables[0];
}

uint32_t Crc32Bytewise(uint32_t crc, const void* data, size_t length) {
  EnsureTable();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (length--) crc = crcTables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32Slice8(uint32_t crc, const void* data, size_t length) {
  EnsureTable();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Byte steps until p is 8-byte aligned, so the main loop reads aligned groups.
  while (length > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    crc = crcTables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    length--;
  }
  while (length >= 8) {
    uint32_t a = LoadLe32(p) ^ crc;
    uint32_t b = LoadLe32(p + 4);
    // Byte 0 of a lies 7 bytes before the end of the group and so uses table 7; the last byte of b
    // uses table 0.
    crc = crcTables[7][a & 0xFF] ^ crcTables[6][(a >> 8) & 0xFF] ^
          crcTables[5][(a >> 16) & 0xFF] ^ crcTables[4][a >> 24] ^
          crcTables[3][b & 0xFF] ^ crcTables[2][(b >> 8) & 0xFF] ^
          crcTables[1][(b >> 16) & 0xFF] ^ crcTables[0][b >> 24];
    p += 8;
    length -= 8;
  }
  while (length--) crc = crcTables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32(uint32_t crc, const void* data, size_t length) {
  // Inputs under 256 bytes, and machines without carry-less multiply, go through slicing by 8.
  if (length >= 256 && HasClmul()) return Crc32Clmul(crc, data, length);
  return Crc32Slice8(crc, data, length);
}

}  // namespace zol
