#include "unpack/huffman.h"

namespace zol {

void BuildHuffmanTable(const uint8_t* lengths, uint32_t count, HuffmanTable& table) {
  if (count > uint32_t(HuffmanTable::kMaxSymbols)) count = HuffmanTable::kMaxSymbols;
  uint32_t lengthCount[16] = {};
  for (uint32_t s = 0; s < count; s++) {
    table.symbols[s] = 0;
    lengthCount[lengths[s] & 15]++;
  }
  lengthCount[0] = 0;
  table.limits[0] = 0;
  table.offsets[0] = 0;
  uint32_t n = 0;
  for (int i = 1; i < 16; i++) {
    n = 2 * (n + lengthCount[i]);
    uint32_t limit = n << (15 - i);
    table.limits[i] = limit > 0xFFFF ? 0xFFFF : limit;
    table.offsets[i] = table.offsets[i - 1] + lengthCount[i - 1];
  }
  uint32_t next[16];
  for (int i = 0; i < 16; i++) next[i] = table.offsets[i];
  for (uint32_t s = 0; s < count; s++) {
    uint32_t len = lengths[s] & 15;
    if (len != 0) table.symbols[next[len]++] = s;
  }
  table.symbolCount = count;

  // Quick lookup: for a prefix p of kQuickBits bits, every 16-bit value that
  // begins with p has the same code length when that length is at most
  // kQuickBits (the limits of those lengths are multiples of the prefix
  // step, or 0xFFFF, which no masked value reaches), and so the same symbol.
  // The limits never decrease, so the prefixes of the codes of length L are
  // those from limits[L - 1] up to limits[L], rounded up to whole prefixes:
  // one run of 2^(kQuickBits - L) prefixes per code, in symbol order.
  constexpr int kQuick = HuffmanTable::kQuickBits;
  constexpr uint32_t kStep = 1u << (16 - kQuick);
  uint32_t p = 0;
  for (uint32_t len = 1; len <= uint32_t(kQuick); len++) {
    uint32_t end = (table.limits[len] + kStep - 1) >> (16 - kQuick);
    uint32_t run = 1u << (kQuick - len);
    for (uint32_t idx = table.offsets[len]; p < end; idx++) {
      uint16_t e = uint16_t(table.symbols[idx < count ? idx : 0] << 4 | len);
      uint32_t stop = end - p > run ? p + run : end;
      for (; p < stop; p++) table.quick[p] = e;
    }
  }
  for (; p < (1u << kQuick); p++) table.quick[p] = 0;
}

}  // namespace zol
