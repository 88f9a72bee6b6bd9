// PPM blocks over arbitrary bytes through the Unpacker. The input is
// [limit 1][limit 2][file 1][0xFF 0x00 0xFF][file 2]: two files of one solid
// stream, each starting with a block header that is made a PPM one (bit 7
// of the first byte set). The first file always starts a new model of
// order 2 or more, so that the heap (64 KB in fuzz builds, whatever the
// block asks for) is kept from run to run and only its used part is reset;
// the second file may continue the model, start another or stop it
// (order 1).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "slice_stream.h"
#include "unpack/filter_vm.h"
#include "unpack/unpacker.h"

namespace {

void MakePpmHeader(uint8_t* file, size_t size, bool first) {
  if (size == 0) return;
  file[0] |= 0x80;
  if (first) {
    file[0] |= 0x20;
    if ((file[0] & 0x1F) == 0) file[0] |= 1;
  }
  if ((file[0] & 0x20) && size > 1) file[1] = 0;
}

}  // namespace

// Plain window output stops at the limit; a filtered block that straddles
// it is written whole, so the output may pass the limit by one block.
constexpr uint64_t kFilteredSlack = zol::kVmMemorySize;
// Filter programs run on a small budget: runaway programs took most of the
// time of the LZ target (the full budget is tested in the unit tests).
constexpr int64_t kFuzzBudget = 20000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Output limits: mostly small, so that a run is short; a few KB already
  // fill the heap (model restarts), the top values allow up to 64 KB.
  auto limit = [](uint8_t b) { return b < 0xF0 ? uint64_t(b) << 4 : uint64_t(b - 0xEF) << 12; };
  uint64_t limit1 = limit(data[0]);
  uint64_t limit2 = limit(data[1]);
  std::vector<uint8_t> input(data + 2, data + size);
  size_t split = input.size();
  for (size_t i = 0; i + 3 <= input.size(); i++) {
    if (input[i] == 0xFF && input[i + 1] == 0x00 && input[i + 2] == 0xFF) {
      split = i;
      break;
    }
  }
  if (split < 2) return 0;  // the first file's reset needs its memory byte
  MakePpmHeader(input.data(), split, true);
  if (split < input.size()) MakePpmHeader(input.data() + split + 3, input.size() - split - 3, false);

  // One decoder for every input (allocating the window and the model heap
  // each time is slow): the first block's reset starts a fresh model.
  static zol::SliceStream stream;
  static zol::Unpacker unpacker(stream);
  if (!unpacker.AttachWindow()) return 0;
  unpacker.filters.Vm().operationBudget = kFuzzBudget;
  stream.written = 0;
  stream.Set(input.data(), split);
  unpacker.outputLimit = limit1;
  unpacker.Unpack(29, false);
  if (stream.written > limit1 + kFilteredSlack) __builtin_trap();
  if (split < input.size()) {
    stream.written = 0;
    stream.Set(input.data() + split + 3, input.size() - split - 3);
    unpacker.outputLimit = limit2;
    unpacker.Unpack(36, true);
    if (stream.written > limit2 + kFilteredSlack) __builtin_trap();
  }
  return 0;
}
