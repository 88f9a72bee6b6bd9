// The compressors behind `zolpack create --method`. One encoder serves one
// archive: in a solid archive the files are fed in archive order and the
// encoder keeps its state (window, code tables, model, filters) from one file
// to the next, exactly as the decoder keeps it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zol {

enum class PackMethod { Store, Lz, Ppm, Auto };

// PPM settings of --method ppm without options, and of --method auto's PPM
// side: on C++ and kernel headers plus prose this order codes smaller than
// order 6 even in a heap that is restarted when full. Decoding waits on
// memory: each step reads a context and its states somewhere in the heap,
// so a heap that outgrows the processor's cache slows every step. 8 MB
// decodes 15-20% faster than 16 MB and in half its memory, for about 1.7%
// more bytes on text.
constexpr int kDefaultPpmOrder = 8;
constexpr int kDefaultPpmMemoryMb = 8;

// `auto` codes a region with PPM only when that saves at least this share
// of its LZ size: PPM decodes many times slower than LZ, so a small saving
// is not worth the author's users' install time. Measured on the benchmark
// corpus (bench/auto_margins.sh): at 15% the PPM regions are the text
// where it pays most, and an `auto` archive unpacks in at most twice the
// time of an `lz` one while coming out smaller than `lz --level 5`.
constexpr int kDefaultPpmMarginPercent = 15;

// The LZ level used when none is given (`--method lz`).
constexpr int kDefaultLzLevel = 3;
// The LZ level of `--method auto` when none is given: the best one. `auto`
// is the method for the smallest installer; with LZ at the default level
// no margin makes it smaller than `lz --level 5`.
constexpr int kDefaultAutoLzLevel = 5;

// The method of `zolpack create` without --method. LZ level 3 with filters
// packs faster than `gzip -6` and smaller than `gzip -9`, and its installers
// unpack at LZ speed.
constexpr PackMethod kDefaultPackMethod = PackMethod::Lz;

// The name of a method on the command line ("store", "lz", "ppm", "auto").
const char* PackMethodName(PackMethod method);

struct EncoderOptions {
  PackMethod method = PackMethod::Lz;
  int level = kDefaultLzLevel;            // 1 (fastest) .. 5 (best); LZ match search depth and laziness
  int ppmOrder = kDefaultPpmOrder;        // 2 .. 64
  int ppmMemoryMb = kDefaultPpmMemoryMb;  // model memory, 1 .. 256
  bool filters = true;       // allow E8/E8E9, delta, RGB and audio filters
  int ppmMarginPercent = kDefaultPpmMarginPercent;  // `auto`: PPM's least saving over LZ, 0 .. 90
  int threads = 1;  // threads one encoder may use (the bytes do not depend on it)
};

class FileEncoder {
 public:
  virtual ~FileEncoder() = default;
  // Codes one file's whole data and appends the packed bytes to `out`.
  // `solid`: the file continues the stream of the previous one (the header's
  // solid flag is set for it). Returns false only on internal failure.
  //
  // A file that is not solid codes to the same bytes whatever the encoder
  // coded before (as if the encoder were new): files of a non-solid archive
  // can be coded by several encoders at once.
  virtual bool EncodeFile(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out) = 0;

  // Input bytes coded so far, for progress displays (may be null). Encoders
  // add to it as they finish parts of a long file; EncodeCounted adds the
  // rest of each file.
  std::atomic<uint64_t>* progress = nullptr;

 protected:
  void CountCoded(size_t bytes) {
    if (progress == nullptr) return;
    progress->fetch_add(bytes, std::memory_order_relaxed);
    countedInFile_ += bytes;
  }

 private:
  friend bool EncodeCounted(FileEncoder& encoder, const uint8_t* data, size_t size, bool solid,
                            std::vector<uint8_t>& out);
  uint64_t countedInFile_ = 0;
};

// encoder.EncodeFile, with the file's bytes counted in encoder.progress when
// it returns (those the encoder did not count on the way).
bool EncodeCounted(FileEncoder& encoder, const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out);

// Makes the encoder for `options` (not for Store, which needs none).
std::unique_ptr<FileEncoder> MakeFileEncoder(const EncoderOptions& options);

// Header method byte for a level: 0x30 stored, 0x31..0x35 levels 1..5.
inline uint8_t MethodByte(PackMethod method, int level) {
  return method == PackMethod::Store ? 0x30 : uint8_t(0x30 + (level < 1 ? 1 : level > 5 ? 5 : level));
}

}  // namespace zol
