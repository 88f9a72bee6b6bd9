// Round trip of the encoders: arbitrary bytes and settings from the input
// are coded by an encoder of zolpack and decoded by the module's decoder;
// the output must be the input, byte for byte.
//
// Input: [method][setting][files][bytes...], the bytes split into at most
// three files at 0xFF 0x00 0xFF markers.
//   method % 4: 0 LZ (level, threads, filters), 1 PPM (order, memory size, escapes
//   for runs and repeats), 2 LZ and PPM mixed, 3 LZ with filter blocks placed by the
//   input (kind, place, length and parameters from the setting bytes).
//   files bit 0: the files after the first continue a solid stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "slice_stream.h"
#include "pack/file_encoder.h"
#include "pack/filter_encoder.h"
#include "pack/lz_encoder.h"
#include "pack/mixed_encoder.h"
#include "pack/ppm_encoder.h"
#include "unpack/packed_stream.h"
#include "unpack/unpacker.h"

namespace {

using namespace zol;

// Delivers one file's packed bytes and keeps what the decoder writes.
class BufferStream : public SliceStream {
 public:
  void Set(const uint8_t* data, size_t size) {
    SliceStream::Set(data, size);
    output.clear();
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override { output.insert(output.end(), buffer, buffer + count); }
  std::vector<uint8_t> output;
};

struct File {
  const uint8_t* data;
  size_t size;
};

// Encoders are kept per setting: a file that is not solid codes to the same
// bytes whatever the encoder coded before, so reuse changes nothing (and
// the round trip checks that too); a new 4 MB window per run would be slow.
FileEncoder& CachedEncoder(int method, uint8_t setting) {
  static std::map<int, std::unique_ptr<FileEncoder>> cache;
  EncoderOptions o;
  int key = method << 8;
  if (method == 0) {
    // Levels 4 and 5 search on several threads; the bytes must not depend
    // on how many.
    static const int kThreads[4] = {1, 2, 3, 5};
    o.method = PackMethod::Lz;
    o.level = 1 + setting % 5;
    o.threads = kThreads[(setting >> 3) & 3];
    o.filters = (setting & 0x80) != 0;
    key |= (setting % 5) | (setting & 0x18) | (setting & 0x80);
  } else if (method == 1) {
    // Memory sizes reach the block headers; in fuzz builds every model
    // heap is the same small one, so restarts come within one input.
    static const int kOrders[8] = {2, 3, 4, 5, 6, 8, 16, 64};
    static const int kMemoryMb[4] = {1, 2, 16, 256};
    o.method = PackMethod::Ppm;
    o.ppmOrder = kOrders[setting & 7];
    o.ppmMemoryMb = kMemoryMb[(setting >> 3) & 3];
    o.filters = (setting & 0x80) != 0;
    key |= (setting & 0x1F) | (setting & 0x80);
  } else {
    // Fewer settings of the mixed encoder (each holds an LZ side with its
    // window and match tables, all kept): LZ levels 1, 3 and 5, PPM orders
    // 2 and 6.
    static const int kLevels[3] = {1, 3, 5};
    o.method = PackMethod::Auto;
    o.level = kLevels[(setting >> 1) % 3];
    o.ppmOrder = setting & 1 ? 6 : 2;
    o.filters = (setting & 0x80) != 0;
    o.ppmMarginPercent = 0;  // PPM wherever it is smaller at all: both kinds show up
    key |= (setting & 1) | (((setting >> 1) % 3) << 1) | (setting & 0x80);
  }
  std::unique_ptr<FileEncoder>& e = cache[key];
  if (!e) e = MakeFileEncoder(o);
  return *e;
}

// LZ with filter blocks where the input says; blocks the filter encoder
// refuses are left out.
bool EncodeWithFilters(const std::vector<File>& files, bool solid, const uint8_t* settings, size_t settingsSize,
                       std::vector<std::vector<uint8_t>>& packed) {
  static std::unique_ptr<LzStretchEncoder> lz = MakeLzStretchEncoder(3);
  static FilterRecordWriter records;
  static std::vector<uint8_t> filterMemory;  // the restore check's, kept
  static const BuiltinFilter kKinds[5] = {FilterE8, FilterE8E9, FilterDelta, FilterRgb, FilterAudio};
  for (size_t f = 0; f < files.size(); f++) {
    bool fileSolid = f > 0 && solid;
    std::vector<uint8_t> data(files[f].data, files[f].data + files[f].size);
    std::vector<PlannedFilter> blocks;
    // Up to two blocks per file, each from 4 setting bytes.
    uint32_t next = 0;
    for (size_t k = 0; settingsSize >= 4 && k < 8 && blocks.size() < 2; k += 4) {
      uint8_t s[4];
      for (size_t j = 0; j < 4; j++) s[j] = settings[(f * 8 + k + j) % settingsSize];
      PlannedFilter b;
      b.kind = kKinds[s[0] % 5];
      b.start = next + s[1] % 64;
      b.length = 1 + uint32_t(s[2]) * 16 + (s[3] & 15);
      if (b.start >= data.size()) break;
      if (b.length > data.size() - b.start) b.length = uint32_t(data.size() - b.start);
      if (b.kind == FilterDelta || b.kind == FilterAudio) b.r0 = 1 + (s[3] >> 4);
      if (b.kind == FilterRgb) {
        b.r0 = 3 * (1 + (s[3] >> 4)) + 3 + (s[0] >> 6);
        b.r1 = (s[0] >> 3) % 3;
      }
      std::vector<uint8_t> saved(data.begin() + b.start, data.begin() + b.start + b.length);
      if (!EncodeFilterBlock(data.data() + b.start, b, b.start, filterMemory)) {
        std::memcpy(data.data() + b.start, saved.data(), saved.size());
        continue;
      }
      blocks.push_back(b);
      next = b.start + b.length;
    }
    if (!fileSolid) records.Reset();
    lz->StartFile(fileSolid);
    std::vector<uint8_t> out;
    lz->EncodeStretch(data.data(), data.size(), blocks.data(), blocks.size(), records, true, out);
    packed.push_back(std::move(out));
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  int method = data[0] % 4;
  uint8_t setting = data[1];
  bool solid = (data[2] & 1) != 0;
  data += 3;
  size -= 3;
  const uint8_t* settings = nullptr;
  size_t settingsSize = 0;
  if (method == 3) {
    // Filter settings: 16 bytes before the files.
    settingsSize = size < 16 ? size : 16;
    settings = data;
    data += settingsSize;
    size -= settingsSize;
  }
  std::vector<File> files;
  size_t start = 0;
  for (size_t i = 0; i + 3 <= size && files.size() < 2; i++) {
    if (data[i] == 0xFF && data[i + 1] == 0x00 && data[i + 2] == 0xFF) {
      files.push_back({data + start, i - start});
      start = i + 3;
      i += 2;
    }
  }
  files.push_back({data + start, size - start});

  std::vector<std::vector<uint8_t>> packed;
  if (method == 3) {
    if (!EncodeWithFilters(files, solid, settings, settingsSize, packed)) return 0;
  } else {
    FileEncoder& encoder = CachedEncoder(method, setting);
    for (size_t f = 0; f < files.size(); f++) {
      std::vector<uint8_t> out;
      if (!encoder.EncodeFile(files[f].data, files[f].size, f > 0 && solid, out)) __builtin_trap();
      packed.push_back(std::move(out));
    }
  }

  static BufferStream stream;
  static Unpacker unpacker(stream);
  if (!unpacker.AttachWindow()) return 0;
  for (size_t f = 0; f < files.size(); f++) {
    stream.Set(packed[f].data(), packed[f].size());
    unpacker.outputLimit = files[f].size;
    unpacker.Unpack(29, f > 0 && solid);
    if (stream.output.size() != files[f].size) __builtin_trap();
    if (files[f].size && std::memcmp(stream.output.data(), files[f].data, files[f].size) != 0) __builtin_trap();
  }
  return 0;
}
