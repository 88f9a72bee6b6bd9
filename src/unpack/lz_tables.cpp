// The LZ tables are constant expressions (lz_tables.h); this file pins
// their known landmarks.
#include "unpack/lz_tables.h"

namespace zol {

static_assert(DistanceBase[4] == 4 && DistanceBase[5] == 6 && DistanceBits[5] == 1, "distance slots");
static_assert(DistanceBase[10] == 32 && DistanceBits[10] == 4, "distance slots");
static_assert(DistanceBase[34] == 0x20000 && DistanceBits[34] == 16, "distance slots");
static_assert(DistanceBase[48] == 0x100000 && DistanceBase[59] == 0x3C0000 && DistanceBits[59] == 18,
              "distance slots");
static_assert(DistanceBase[59] + (1u << DistanceBits[59]) == kWindowSize, "largest distance is the window size");

}  // namespace zol
