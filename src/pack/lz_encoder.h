// The LZ compressor of the v2.9 format: match finding over the 4 MB window
// (levels 1-3, 3 the default: small buckets of recent positions per hash,
// greedy or one step lazy; levels 4-5: a binary tree of all positions and
// parsing priced by the code lengths, pack/lz_optimal_parser.h), the
// recent-distance and repeat codes, and canonical Huffman tables per block,
// with new tables where the statistics change. Solid streams keep window, history and tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pack/file_encoder.h"
#include "pack/filter_encoder.h"

namespace zol {

// `filters`: apply the standard filters where they pay (pack/filter_encoder.h).
// `threads`: threads the best levels find matches on (the same bytes for
// any count).
std::unique_ptr<FileEncoder> MakeLzEncoder(int level, bool filters = false, int threads = 1);

// The LZ side of a stream that also holds PPM blocks (pack/mixed_encoder.h),
// coded stretch by stretch.
class LzStretchEncoder : public FileEncoder {
 public:
  // Starts a file; `solid` keeps the decoder state of the previous file.
  virtual void StartFile(bool solid) = 0;
  // Codes `size` bytes of the file being coded (filtered already), which
  // join the window. `filters`: the filter blocks that start in the stretch,
  // offsets relative to `data`, their records written by `records`. Ends
  // with the end-of-file code (the tables kept) when `endOfFile`, otherwise
  // with an end of block after which the decoder reads a block header; the
  // output ends on a byte boundary.
  virtual void EncodeStretch(const uint8_t* data, size_t size, const PlannedFilter* filters, size_t filterCount,
                             FilterRecordWriter& records, bool endOfFile, std::vector<uint8_t>& out) = 0;
  // Remembers the coding state (recent distances, tables, statistics; not
  // the window) and returns to it: a stretch coded only as a trial stays in
  // the window for later matches, as it does in the decoder's.
  virtual void Mark() = 0;
  virtual void Rewind() = 0;
  // Makes the decoder read a block header next: after a file that kept its
  // tables, an end of block with the new-table bit (then a byte boundary).
  // Nothing when a header comes next anyway.
  virtual void LeaveBlock(std::vector<uint8_t>& out) = 0;
};

// An LZ stretch encoder of `level`; filters come from its user.
std::unique_ptr<LzStretchEncoder> MakeLzStretchEncoder(int level, int threads = 1);

}  // namespace zol
