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
  // The coder's further bytes go to `out` (a block goes on where the bytes
  // written so far were moved to).
  void Retarget(std::vector<uint8_t>& out) { encoder_.out = &out; }
  // Becomes a copy of `other`: model and coder state (false without memory).
  bool CopyFrom(const PpmBlockWriter& other);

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

// Longest earlier repeats of one file's data within the decoder's window:
// chains of earlier positions with the same four-byte hash, newest first.
class PpmRepeatFinder {
 public:
  // `size`: the data's size, or a larger one that it will grow to (Rebind).
  PpmRepeatFinder(const uint8_t* data, size_t size, int depth);
  // As if made anew, keeping the tables' memory (a new 16 MB chain for
  // every solid stream costs more than the filling). Only the head entries
  // set since the last reset are cleared when they are few, and the chain
  // never is: a chain slot is read only for a position linked in this
  // stream, which wrote it.
  void Reset(const uint8_t* data, size_t size, int depth);
  // The longest repeat of data[i..] ending at `end` at most and not longer
  // than `maxLength`, with its distance; 0 when there is none. Records i.
  size_t Find(size_t i, size_t end, size_t maxLength, size_t& distance);
  // Records the `n` positions from `i` on without searching.
  void Skip(size_t i, size_t n);
  bool Active() const { return depth_ > 0; }
  // The data moved to `data` and now holds `size` bytes; positions stay.
  void Rebind(const uint8_t* data, size_t size) {
    data_ = data;
    size_ = size;
  }
  // The first `by` bytes of the data were dropped (a multiple of 4 MB):
  // every position moves down by `by`.
  void Slide(size_t by);
  static constexpr size_t kWindow = size_t(1) << 22;

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  uint32_t Hash(size_t i) const;
  void Link(size_t i, uint32_t h) {
    uint32_t old = head_[h];
    chain_[i & (kWindow - 1)] = old;
    if (old == kNone) NoteSet(h);
    head_[h] = uint32_t(i);
  }
  void NoteSet(uint32_t h) {
    if (set_.size() < kMaxNoted)
      set_.push_back(h);
    else
      setMany_ = true;
  }
  static constexpr size_t kMaxNoted = size_t(1) << 14;

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  int depth_ = 0;
  int hashBits_ = 0;
  // head_ holds kNone everywhere but in the entries listed in set_ (all of
  // its first 1 << hashBits_ when setMany_); it is as large as the largest
  // table so far, of which the first 1 << hashBits_ are in use.
  std::vector<uint32_t> head_, chain_;
  std::vector<uint32_t> set_;
  bool setMany_ = false;
};

// How a stretch of PPM symbols ends.
enum class PpmStretchEnd {
  Open,       // the block goes on with the next stretch
  NewBlock,   // escape code 0: the decoder reads a block header next
  EndOfFile,  // escape code 2
};

// One stretch of a file coded in PPM blocks: data[from, to) of the file's
// (filtered) data, which repeats may reach back into.
struct PpmStretch {
  const uint8_t* data = nullptr;
  size_t from = 0, to = 0;
  const PlannedFilter* filters = nullptr;  // blocks starting in [from, to), offsets in data
  size_t filterCount = 0;
  FilterRecordWriter* records = nullptr;  // needed when filterCount > 0
  PpmRepeatFinder* finder = nullptr;      // null: no repeats
  bool startBlock = false;  // a block start comes first (the decoder expects a header)
  bool reset = false;       // the block start starts a new model
  int escape = 2;           // escape symbol written with the block start
  PpmStretchEnd end = PpmStretchEnd::EndOfFile;
};

// Codes files, or stretches of files, as PPM blocks, keeping the model
// across solid files.
class PpmStreamEncoder {
 public:
  explicit PpmStreamEncoder(const PpmStreamOptions& options) : options_(options) {}
  // Codes one file: a block start (with model reset unless `solid`), the
  // data, and the end-of-file code. Non-solid files choose the escape symbol
  // as the rarest byte of the data.
  bool EncodeFile(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out);
  // Codes one stretch, appending to `out`. A stretch that continues an open
  // block takes the escape symbol of that block.
  bool EncodeStretch(const PpmStretch& stretch, std::vector<uint8_t>& out);
  // Becomes a copy of `other` (model, coder state, escape symbol): a trial
  // on the copy leaves `other` as it was.
  bool CopyFrom(const PpmStreamEncoder& other);
  const PpmModel& Model() const { return writer_.Model(); }
  const PpmStreamOptions& Options() const { return options_; }
  int Escape() const { return escape_; }

  // The byte value of data[0, size) that occurs least often (the lowest of
  // equals), `preferred` when it is one of them.
  static int RarestByte(const uint8_t* data, size_t size, int preferred = -1);

 private:
  bool PutLiteral(uint8_t c);
  bool PutFilterRecord(FilterRecordWriter& records, const PlannedFilter& block);
  PpmStreamOptions options_;
  PpmBlockWriter writer_;
  FilterRecordWriter records_;
  int escape_ = 2;
};

// The archiver's PPM stream options for `options` (order, memory, repeats
// of the archiver, filters).
PpmStreamOptions ArchiverPpmOptions(const EncoderOptions& options);

// The archiver's PPM compressor (PackMethod::Ppm) for `options`.
std::unique_ptr<FileEncoder> MakePpmEncoder(const EncoderOptions& options);
// PackMethod::Auto: LZ and PPM blocks in one stream, chosen per file and per
// region of large files (pack/mixed_encoder.h).
std::unique_ptr<FileEncoder> MakeAutoEncoder(const EncoderOptions& options);

}  // namespace zol
