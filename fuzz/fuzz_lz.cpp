// The LZ decoder over arbitrary bytes: the input is split into two files of
// one solid stream; the first two bytes choose the output limits (mostly
// small, so that a run is short; the top values reach past the window).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "slice_stream.h"
#include "unpack/filter_vm.h"
#include "unpack/unpacker.h"

// Plain window output stops at the limit; a filtered block that straddles
// it is written whole, so the output may pass the limit by one block.
constexpr uint64_t kFilteredSlack = zol::kVmMemorySize;
// Filter programs run on a small budget: runaway programs took most of the
// time of the LZ target (the full budget is tested in the unit tests).
constexpr int64_t kFuzzBudget = 20000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  auto limit = [](uint8_t b) { return b < 0xF0 ? uint64_t(b) << 6 : uint64_t(b - 0xEF) << 18; };
  uint64_t limit1 = limit(data[0]);
  uint64_t limit2 = limit(data[1]);
  data += 2;
  size -= 2;
  // Second file: after the last 0xFF 0x00 0xFF marker, if any.
  size_t split = size;
  for (size_t i = 0; i + 3 <= size; i++) {
    if (data[i] == 0xFF && data[i + 1] == 0x00 && data[i + 2] == 0xFF) split = i;
  }
  // One decoder for every input (allocating the window each time is slow);
  // AttachWindow resets it fully. Old window bytes can only change what a
  // damaged stream copies, not where it reads or writes.
  // The first block is an LZ one: a PPM block start there would ask for a
  // model heap of up to 256 MB, cleared on every run (PPM blocks have their
  // own target; later ones here still reach the switch between kinds).
  std::vector<uint8_t> input(data, data + size);
  data = input.data();
  if (split > 0) input[0] &= 0x7F;
  static zol::SliceStream stream;
  static zol::Unpacker unpacker(stream);
  if (!unpacker.AttachWindow()) return 0;
  unpacker.filters.Vm().operationBudget = kFuzzBudget;
  stream.written = 0;
  stream.Set(data, split);
  unpacker.outputLimit = limit1;
  unpacker.Unpack(29, false);
  if (stream.written > limit1 + kFilteredSlack) __builtin_trap();
  if (split < size) {
    stream.written = 0;
    stream.Set(data + split + 3, size - split - 3);
    unpacker.outputLimit = limit2;
    unpacker.Unpack(36, true);
    if (stream.written > limit2 + kFilteredSlack) __builtin_trap();
  }
  return 0;
}
