// Filter records and the output of the window. A record (main symbol 257,
// or the PPM escape followed by 3) schedules a filter over a block of the
// window; FlushOutput hands the window bytes on.
#include "unpack/unpacker.h"

namespace zol {

// Filter records are not decoded yet: the record ends the file (the caller
// sees a CRC mismatch).
bool Unpacker::ReadFilterLz() { return false; }

void Unpacker::ResetFilters() {}

void Unpacker::FlushOutput() {
  WriteWindowRange(flushedPos, windowPos);
  flushedPos = windowPos;
}

}  // namespace zol
