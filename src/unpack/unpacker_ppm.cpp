// PPM blocks inside the v2.9 stream: a block header with bit 15 set hands
// the block to the PPM model; its symbols reach the window as literals and,
// after ppmEscapeSymbol, as escape codes (new block, end of file, filter
// record, matches).
#include "unpack/unpacker.h"

namespace zol {

// The PPM model is not part of this decoder yet: a PPM block header fails,
// which ends the file (the caller sees a CRC mismatch).
bool Unpacker::StartPpmBlock() { return false; }

bool Unpacker::PpmStep() { return false; }

}  // namespace zol
