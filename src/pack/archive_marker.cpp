// The archive marker as data, for writers and tests only: the module never
// links this file, so the seven bytes never stand together in its image.
#include "archive/block_format.h"

namespace zol {

const uint8_t kArchiveMarker[kMarkerSize] = {0x5A, 0x6F, 0x6C, 0x21, 0x1A, 0x07, 0x00};

}  // namespace zol
