// The LZ compressor of the v2.9 format: match finding over the 4 MB window
// (levels 1-3, 3 the default: small buckets of recent positions per hash,
// greedy or one step lazy; levels 4-5: hash chains, two steps lazy), the
// recent-distance and repeat codes, and canonical Huffman tables per block,
// with new tables where the statistics change. Solid streams keep window, history and tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pack/file_encoder.h"

namespace zol {

// `filters`: apply the standard filters where they pay (pack/filter_encoder.h).
std::unique_ptr<FileEncoder> MakeLzEncoder(int level, bool filters = false);

}  // namespace zol
