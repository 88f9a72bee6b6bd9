// PPM block writer: the decoder's model (unpack/ppm_model.h) driven by a
// range encoder, so both sides update one and the same model code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/file_encoder.h"
#include "pack/filter_encoder.h"
#include "unpack/ppm_model.h"

namespace zol {

struct RangeEncoder {
  uint32_t low = 0, range = 0xFFFFFFFFu;
  std::vector<uint8_t>* out = nullptr;

  void Start(std::vector<uint8_t>* sink) {
    out = sink;
    low = 0;
    range = 0xFFFFFFFFu;
  }
  void Normalize() {
    for (;;) {
      if ((low ^ (low + range)) >= RangeDecoder::kTop) {
        if (range >= RangeDecoder::kBottom) break;
        range = (0u - low) & (RangeDecoder::kBottom - 1);
      }
      out->push_back(uint8_t(low >> 24));
      range <<= 8;
      low <<= 8;
    }
  }
  void Flush() {
    for (int i = 0; i < 4; i++) {
      out->push_back(uint8_t(low >> 24));
      low <<= 8;
    }
  }
};

// Low-level writer of PPM blocks: block starts and model symbols.
class PpmBlockWriter {
 public:
  // Writes a block start to `out` (flags, memory byte when `reset`, escape
  // byte when `escapeSymbol` >= 0) and starts the range encoder. With
  // `reset` a new model of `order` in `memoryMb` MB starts; without it the
  // model continues. `order` must be representable (OrderCode).
  bool StartBlock(std::vector<uint8_t>& out, bool reset, int order, int memoryMb, int escapeSymbol);
  // Codes one model symbol (a literal, an escape or an escape code byte).
  bool PutSymbol(uint8_t symbol);
  // Ends the range coder's output; the next bytes of `out` belong to
  // whatever the decoder reads after this block's last symbol.
  void EndBlock();

  bool HasModel() const { return model_.HasModel(); }
  const PpmModel& Model() const { return model_; }

  // Order code of the flags byte (0..31) for the largest order the format
  // can express that does not exceed `order` (2..64).
  static int OrderCode(int order);
  static int OrderFromCode(int code);

 private:
  PpmModel model_;
  RangeEncoder encoder_;
};

// Options of one PPM stream.
struct PpmStreamOptions {
  int order = 6;
  int memoryMb = 16;
  int minRun = 0;    // code runs of one byte at least this long with escape 5 (0: never)
  int minMatch = 0;  // code repeats at least this long with escape 4 (0: never; >= 32)
  bool filters = false;  // x86, delta, RGB and audio filters where the data asks for them
  int matchDepth = 8;    // earlier positions tried per repeat search (longest wins)
};

// Codes whole files as PPM blocks, keeping the model across solid files.
class PpmStreamEncoder {
 public:
  explicit PpmStreamEncoder(const PpmStreamOptions& options) : options_(options) {}
  // Codes one file: a block start (with model reset unless `solid`), the
  // data, and the end-of-file code. Non-solid files choose the escape symbol
  // as the rarest byte of the data.
  bool EncodeFile(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out);
  const PpmModel& Model() const { return writer_.Model(); }

 private:
  bool PutLiteral(uint8_t c);
  bool PutFilterRecord(const PlannedFilter& block);
  PpmStreamOptions options_;
  PpmBlockWriter writer_;
  FilterRecordWriter records_;
  int escape_ = 2;
};

// The archiver's PPM compressor (PackMethod::Ppm) for `options`.
std::unique_ptr<FileEncoder> MakePpmEncoder(const EncoderOptions& options);
// PackMethod::Auto: for every file that starts a stream (not solid) it
// codes a sample of the file both ways and takes PPM when that is smaller;
// solid files go on with the choice of the file that started their stream.
std::unique_ptr<FileEncoder> MakeAutoEncoder(const EncoderOptions& options);

}  // namespace zol
