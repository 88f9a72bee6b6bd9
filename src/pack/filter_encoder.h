// The encoder side of the standard filters: chooses E8/E8E9 for x86 code,
// delta for fixed-width records, RGB for 24-bit pictures and audio for PCM
// sound (all detected from the data), transforms the blocks so that the
// decoder's filters restore them, and writes the filter records.
//
// Use by an LZ or PPM encoder, per file:
//   FilterPlan plan;
//   PlanFilters(data, size, plan);       // code plan.data instead of data
//   if (!solid) writer.Reset();          // the decoder forgets its filters too
//   before coding the byte at plan.blocks[k].start (position p <= start):
//     bytes = writer.MakeRecord(plan.blocks[k], start - p);
//     LZ: main symbol 257, then each byte as 8 bits;
//     PPM: the escape byte, 3, then each byte through the model.
// The start distance must stay below the window space free at that point
// (a record sent at the block start, distance 0, is always right).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/bit_writer.h"
#include "unpack/filter_vm.h"

namespace zol {

struct PlannedFilter {
  uint32_t start = 0;   // offset of the block in the file's data
  uint32_t length = 0;  // block length
  BuiltinFilter kind = FilterNone;
  uint32_t r0 = 0;  // channels (delta, audio) or row width + 3 (RGB)
  uint32_t r1 = 0;  // RGB: first position of the colour pass
  // A program of the caller's own instead of a standard filter (kind
  // FilterNone): its bytecode, kept alive by the caller while records are
  // written. Its block is coded as it is: the program's output must be its
  // input for the data to come back unchanged.
  const std::vector<uint8_t>* program = nullptr;
};

struct FilterPlan {
  std::vector<PlannedFilter> blocks;  // ascending, not overlapping
  std::vector<uint8_t> data;          // the file's data with every block transformed
};

// Chooses the filters for one file and transforms its data. Returns true
// when at least one block is filtered; otherwise plan.data is a plain copy.
bool PlanFilters(const uint8_t* data, size_t size, FilterPlan& plan);

// Transforms one block in place so that the decoder's filter of that kind
// restores it; `fileOffset` is the block's offset in the file. False when
// the block cannot be filtered (too long, or the restore check failed).
bool EncodeFilterBlock(uint8_t* block, const PlannedFilter& filter, uint32_t fileOffset);
// The same with the filter memory for the check kept by the caller, for
// many blocks in a row (a new one is 256 KB to clear).
bool EncodeFilterBlock(uint8_t* block, const PlannedFilter& filter, uint32_t fileOffset, std::vector<uint8_t>& memory);

// Bytecode that the decoder recognises as the standard filter `kind`: the
// table's length and CRC-32, and a valid check byte.
const std::vector<uint8_t>& StandardFilterCode(BuiltinFilter kind);

// Writes filter records, keeping the same tables of filter codes, lengths
// and last filter number as the decoder keeps.
class FilterRecordWriter {
 public:
  void Reset();
  // The bytes of one record: the first byte, the length bytes and the body.
  std::vector<uint8_t> MakeRecord(const PlannedFilter& block, uint32_t startDistance);

 private:
  struct Code {
    BuiltinFilter kind;
    const std::vector<uint8_t>* program;
  };
  std::vector<Code> codes_;
  std::vector<uint32_t> lengths_;
  uint32_t lastFilter_ = 0;
};

// Bit output for records and bytecode, with the filter number coding.
class VmBitOutput {
 public:
  VmBitOutput() : writer_(bytes_) {}
  void Bits(uint32_t value, uint32_t count);  // count <= 32
  void Number(uint32_t value);
  std::vector<uint8_t> Finish();  // pads the last byte with zeros

 private:
  std::vector<uint8_t> bytes_;
  BitWriter writer_;
};

// Estimated packed size in bytes of data under a greedy LZ with order-0
// coded literals; used to decide whether a filter pays off.
size_t EstimatePackedSize(const uint8_t* data, size_t size);

}  // namespace zol
