// Length-limited canonical Huffman codes for the encoders.
#pragma once
#include <cstdint>

namespace zol {

// Code lengths (0 = unused) for `count` symbols with frequencies `freq`,
// none longer than `maxBits`. A lone used symbol gets length 1.
void BuildCodeLengths(const uint32_t* freq, int count, int maxBits, uint8_t* lengths);

// Canonical codes for `lengths` (shorter codes first, within one length in
// increasing symbol order), to be written most significant bit first.
void AssignCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes);

}  // namespace zol
