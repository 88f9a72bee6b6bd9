// The LZ decoder over arbitrary bytes: the input is split into two files of
// one solid stream; the first two bytes choose the output limits.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "slice_stream.h"
#include "unpack/unpacker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint64_t limit1 = uint64_t(data[0]) << 12;
  uint64_t limit2 = uint64_t(data[1]) << 12;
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
  static zol::SliceStream stream;
  static zol::Unpacker unpacker(stream);
  if (!unpacker.AttachWindow()) return 0;
  stream.written = 0;
  stream.Set(data, split);
  unpacker.outputLimit = limit1;
  unpacker.Unpack(29, false);
  if (stream.written > limit1) __builtin_trap();
  if (split < size) {
    stream.written = 0;
    stream.Set(data + split + 3, size - split - 3);
    unpacker.outputLimit = limit2;
    unpacker.Unpack(36, true);
    if (stream.written > limit2) __builtin_trap();
  }
  return 0;
}
