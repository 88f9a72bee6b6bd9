// PPM blocks over arbitrary bytes through the Unpacker. The input is
// [limit 1][limit 2][file 1][0xFF 0x00 0xFF][file 2]: two files of one solid
// stream, each starting with a block header that is made a PPM one (bit 7
// of the first byte set; a reset asks for at most 2 MB).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "slice_stream.h"
#include "unpack/unpacker.h"

namespace {

void MakePpmHeader(uint8_t* file, size_t size) {
  if (size == 0) return;
  file[0] |= 0x80;
  if ((file[0] & 0x20) && size > 1) file[1] &= 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint64_t limit1 = uint64_t(data[0]) << 10;
  uint64_t limit2 = uint64_t(data[1]) << 10;
  std::vector<uint8_t> input(data + 2, data + size);
  size_t split = input.size();
  for (size_t i = 0; i + 3 <= input.size(); i++) {
    if (input[i] == 0xFF && input[i + 1] == 0x00 && input[i + 2] == 0xFF) {
      split = i;
      break;
    }
  }
  MakePpmHeader(input.data(), split);
  if (split < input.size()) MakePpmHeader(input.data() + split + 3, input.size() - split - 3);

  // One decoder for every input (allocating the window each time is slow);
  // the model is dropped so that each input starts from no model.
  static zol::SliceStream stream;
  static zol::Unpacker unpacker(stream);
  if (!unpacker.AttachWindow()) return 0;
  unpacker.ppm.StopModel();
  stream.written = 0;
  stream.Set(input.data(), split);
  unpacker.outputLimit = limit1;
  unpacker.Unpack(29, false);
  if (stream.written > limit1) __builtin_trap();
  if (split < input.size()) {
    stream.written = 0;
    stream.Set(input.data() + split + 3, input.size() - split - 3);
    unpacker.outputLimit = limit2;
    unpacker.Unpack(36, true);
    if (stream.written > limit2) __builtin_trap();
  }
  return 0;
}
