// Canonical Huffman decoding tables of the LZ blocks: built from 4-bit code
// lengths (0 = no code), codes up to 15 bits, read most significant bit
// first. Shorter codes come first; within one length, symbols in increasing
// order.
#pragma once
#include <cstdint>

#include "unpack/bit_reader.h"

namespace zol {

struct HuffmanTable {
  static constexpr int kMaxSymbols = 299;
  // Codes of up to kQuickBits bits are decoded with one table lookup.
  static constexpr int kQuickBits = 10;

  uint32_t symbolCount = 0;
  uint32_t limits[16] = {};   // left-justified 16-bit bound of the codes of at most i bits
  uint32_t offsets[16] = {};  // index in symbols of the first code of length i
  uint32_t symbols[kMaxSymbols] = {};
  // Quick lookup by the top kQuickBits bits: symbol << 4 | code length, or
  // 0 when the code is longer than kQuickBits.
  uint16_t quick[1 << kQuickBits] = {};
};

// Builds `table` from `count` code lengths (low 4 bits of each byte used;
// count is at most kMaxSymbols). Any set of lengths yields a table: values
// beyond all codes decode as symbols[0].
void BuildHuffmanTable(const uint8_t* lengths, uint32_t count, HuffmanTable& table);

// The symbol whose code begins the 16 bits `v` (left-justified, as
// PeekBits16 gives them); `length` gets the code's length.
inline uint32_t LookupSymbol(const HuffmanTable& table, uint32_t v, uint32_t& length) {
  uint32_t e = table.quick[(v & 0xFFFF) >> (16 - HuffmanTable::kQuickBits)];
  if (e != 0) {
    length = e & 15;
    return e >> 4;
  }
  v &= 0xFFFE;
  uint32_t len = HuffmanTable::kQuickBits + 1;
  while (len < 15 && v >= table.limits[len]) len++;
  length = len;
  uint32_t idx = table.offsets[len] + ((v - table.limits[len - 1]) >> (16 - len));
  if (idx >= table.symbolCount) idx = 0;
  return table.symbols[idx];
}

inline uint32_t DecodeSymbol(BitReader& reader, const HuffmanTable& table) {
  uint32_t len;
  uint32_t s = LookupSymbol(table, reader.PeekBits16(), len);
  reader.SkipBits(int(len));
  return s;
}

}  // namespace zol
