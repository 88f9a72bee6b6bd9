// Helpers for the LZ decoder and encoder tests: a re-pointable packed
// stream, decoding through an Unpacker, and a writer of hand-built blocks
// with fixed-width codes.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "pack/bit_writer.h"
#include "unpack/lz_tables.h"
#include "unpack/unpacker.h"

namespace zol {
namespace testing_lz {

// A packed stream whose input can be replaced between files of a solid
// sequence; output collects per file.
class SwitchStream : public PackedStream {
 public:
  void SetInput(const std::vector<uint8_t>& in) {
    input = in;
    pos = 0;
    output.clear();
  }
  int ReadPacked(uint8_t* buffer, int count) override {
    size_t n = input.size() - pos;
    if (n > size_t(count)) n = size_t(count);
    if (n) std::memcpy(buffer, input.data() + pos, n);
    pos += n;
    return int(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    output.insert(output.end(), buffer, buffer + count);
  }
  std::vector<uint8_t> input;
  size_t pos = 0;
  std::vector<uint8_t> output;
};

// One Unpacker over a SwitchStream, for single files and solid sequences.
struct Decoder {
  SwitchStream stream;
  Unpacker unpacker{stream};
  Decoder() { unpacker.AttachWindow(); }
  std::vector<uint8_t> Run(const std::vector<uint8_t>& packed, uint64_t limit, bool solid = false,
                           int version = 29) {
    stream.SetInput(packed);
    unpacker.outputLimit = limit;
    unpacker.Unpack(version, solid);
    return stream.output;
  }
};

// Code widths of the fixed tables: every symbol of a table has the same
// length, so a symbol's code is its value in that many bits.
constexpr int kLevelWidth = 5;
constexpr int kMainWidth = 9;
constexpr int kDistanceWidth = 6;
constexpr int kLowWidth = 5;
constexpr int kRepeatWidth = 5;

inline std::vector<uint8_t> FixedLengths() {
  std::vector<uint8_t> l(kTableLengths);
  int i = 0;
  for (int k = 0; k < kMainSymbols; k++) l[i++] = kMainWidth;
  for (int k = 0; k < kDistanceSymbols; k++) l[i++] = kDistanceWidth;
  for (int k = 0; k < kLowDistanceSymbols; k++) l[i++] = kLowWidth;
  for (int k = 0; k < kRepeatLengthSymbols; k++) l[i++] = kRepeatWidth;
  return l;
}

class BlockWriter {
 public:
  std::vector<uint8_t> bytes;
  BitWriter w{bytes};

  // Block header: all 20 level codes 5 bits wide, then the 404 lengths as
  // level symbols (differences to `previous` when `delta`).
  void Header(const std::vector<uint8_t>& lengths, bool delta = false,
              const std::vector<uint8_t>& previous = std::vector<uint8_t>(kTableLengths)) {
    w.AlignToByte();
    w.WriteBits(0, 1);
    w.WriteBits(delta ? 1 : 0, 1);
    for (int i = 0; i < kLevelSymbols; i++) w.WriteBits(kLevelWidth, 4);
    for (int i = 0; i < kTableLengths; i++) Level(uint32_t(lengths[i] - (delta ? previous[i] : 0)) & 15);
  }
  void FixedHeader() { Header(FixedLengths()); }
  void Level(uint32_t s) { w.WriteBits(s, kLevelWidth); }
  void Main(uint32_t n) { w.WriteBits(n, kMainWidth); }
  void Distance(uint32_t s) { w.WriteBits(s, kDistanceWidth); }
  void Low(uint32_t s) { w.WriteBits(s, kLowWidth); }
  void Repeat(uint32_t s) { w.WriteBits(s, kRepeatWidth); }
  void Bits(uint32_t v, int k) { w.WriteBits(v, k); }
  void Literals(const char* s) {
    while (*s) Main(uint8_t(*s++));
  }
  // End of block with the end-of-file bit.
  void EndOfFile(bool newTable) {
    Main(kSymbolEndOfBlock);
    w.WriteBits(0, 1);
    w.WriteBits(newTable ? 1 : 0, 1);
  }
  // End of block followed by a new table (the header follows).
  void NewTable() {
    Main(kSymbolEndOfBlock);
    w.WriteBits(1, 1);
  }
  std::vector<uint8_t> Finish() {
    w.AlignToByte();
    return bytes;
  }
};

}  // namespace testing_lz
}  // namespace zol
