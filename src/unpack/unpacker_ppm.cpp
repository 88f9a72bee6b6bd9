// PPM blocks inside the v2.9 stream: a block header with bit 15 set hands
// the block to the PPM model; its symbols reach the window as literals and,
// after ppmEscapeSymbol, as escape codes (new block, end of file, filter
// record, matches).
#include "unpack/unpacker.h"

#include "extract/error_reporter.h"
#include "unpack/ppm_escape_codes.h"

namespace zol {

namespace {

// The longest copy one escape code writes, and one byte more: the window
// room a step needs before the pending output.
constexpr uint32_t kPpmStepRoom = kPpmMatchMaxLength + 1;

// The values of a filter record come from the model.
int NextPpmValue(void* model) { return static_cast<PpmModel*>(model)->DecodeByte(); }

}  // namespace

bool Unpacker::StartPpmBlock() {
  int escape = ppmEscapeSymbol;
  bool ok = ppm.PpmBlockStart(ppmInput, escape);
  ppmEscapeSymbol = escape;
  if (!ok && ppm.HeapFailed()) OutOfMemory();  // ends the process
  return ok;
}

bool Unpacker::PpmStep() {
  // Literals follow one another here for as long as the main loop would
  // only call again: input short of the refill border, window room for the
  // longest match before the pending output.
  for (;;) {
    int c = ppm.DecodeByte();
    if (c < 0) return false;
    if (c == ppmEscapeSymbol) return PpmEscape(c);
    window[windowPos++] = uint8_t(c);
    windowPos &= kWindowMask;
    if (reader.readPos > inputBorder) return true;
    if (((flushedPos - windowPos) & kWindowMask) < kPpmStepRoom && flushedPos != windowPos) return true;
  }
}

bool Unpacker::PpmEscape(int c) {
  int e = ppm.DecodeByte();
  switch (e) {
    case kPpmNewBlock:
      return ReadBlockHeader();
    case -1:
    case kPpmEndOfFile:
      return false;
    case kPpmFilter:
      return ReadFilterPpm(NextPpmValue, &ppm);
    case kPpmMatch: {
      int v[4];
      for (int& x : v)
        if ((x = ppm.DecodeByte()) < 0) return false;
      uint32_t distance = (uint32_t(v[0]) << 16 | uint32_t(v[1]) << 8 | uint32_t(v[2])) + kPpmMatchMinDistance;
      CopyMatch(uint32_t(v[3]) + kPpmMatchMinLength, distance);
      return true;
    }
    case kPpmRun: {
      int length = ppm.DecodeByte();
      if (length < 0) return false;
      CopyMatch(uint32_t(length) + kPpmRunMinLength, 1);
      return true;
    }
    default:
      break;  // the escape byte itself; the code is dropped
  }
  window[windowPos++] = uint8_t(c);
  return true;
}

}  // namespace zol
