// Filter records and the output of the window. A record (main symbol 257,
// or the PPM escape followed by 3) schedules a filter over a block of the
// window; FlushOutput hands the window bytes on through the pending filters.
#include <vector>

#include "unpack/unpacker.h"

namespace zol {

static_assert(kWindowSize == kFilterWindowSize, "filter records address the decoder's window");

namespace {

// The flush's view of the Unpacker: plain window output is clamped to the
// file's size, filtered blocks are written whole.
class WindowOutput : public FilterOutput {
 public:
  explicit WindowOutput(Unpacker& u) : u_(u) {}
  void WriteWindowRange(uint32_t start, uint32_t end) override { u_.WriteWindowRange(start, end); }
  void WriteFilteredBlock(const uint8_t* data, uint32_t size) override {
    if (size > 0) u_.io.WriteUnpacked(data, size);
    u_.outputCount += size;
  }
  uint64_t OutputCount() const override { return u_.outputCount; }

 private:
  Unpacker& u_;
};

}  // namespace

bool Unpacker::ReadFilterLz() {
  uint32_t first = reader.ReadBits(8);
  uint32_t length = (first & 7) + 1;
  if (length == 7)
    length = reader.ReadBits(8) + 7;
  else if (length == 8)
    length = reader.ReadBits(16);
  std::vector<uint8_t> bytes(length);
  for (uint32_t i = 0; i < length; i++) {
    if (reader.readPos >= inputEnd - 1 && !RefillInput() && i + 1 < length) return false;
    bytes[i] = uint8_t(reader.ReadBits(8));
  }
  return filters.AddFilter(uint8_t(first), bytes.data(), length, windowPos, flushedPos);
}

bool Unpacker::ReadFilterPpm(int (*next)(void* context), void* context) {
  int first = next(context);
  if (first < 0) return false;
  uint32_t length = (uint32_t(first) & 7) + 1;
  if (length == 7) {
    int b = next(context);
    if (b < 0) return false;
    length = uint32_t(b) + 7;
  } else if (length == 8) {
    int high = next(context);
    if (high < 0) return false;
    int low = next(context);
    if (low < 0) return false;
    length = uint32_t(high) * 256 + uint32_t(low);
  }
  std::vector<uint8_t> bytes(length);
  for (uint32_t i = 0; i < length; i++) {
    int b = next(context);
    if (b < 0) return false;
    bytes[i] = uint8_t(b);
  }
  return filters.AddFilter(uint8_t(first), bytes.data(), length, windowPos, flushedPos);
}

void Unpacker::ResetFilters() { filters.ResetFilters(); }

void Unpacker::FlushOutput() {
  WindowOutput out(*this);
  filters.FlushOutput(window, windowPos, flushedPos, out);
}

}  // namespace zol
