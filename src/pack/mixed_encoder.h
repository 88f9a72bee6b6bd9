// `auto`: one stream of LZ and PPM blocks. Every file, and every region of
// about a megabyte of a large file, is coded as LZ; where a trial shows that
// PPM codes it in clearly fewer bytes, the PPM coding takes its place. PPM
// decodes many times slower than LZ, so a region goes to PPM only for a
// clear saving (3% by default): text becomes PPM, code and pictures stay LZ.
//
// The stream switches kinds the way the decoder allows: an LZ block ends
// with the new-table bit and a PPM block start follows; a PPM block ends
// with its escape code 0 and an LZ block header follows. The window, the
// recent distances, the LZ code lengths (new ones are coded as differences),
// the filters and the PPM model carry over from one kind to the other and,
// in a solid stream, from file to file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pack/file_encoder.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"

namespace zol {

struct MixedStreamOptions {
  int lzLevel = kDefaultLzLevel;
  int lzThreads = 1;  // threads of the LZ side's match finding
  PpmStreamOptions ppm;
  bool filters = true;
  // A region goes to PPM when its PPM bytes are below (1 - ppmMargin) times
  // its LZ bytes.
  double ppmMargin = 0.03;
  // Files larger than 1.5 regions are decided region by region.
  size_t regionSize = size_t(1) << 20;
  // A region of a quarter of this is always tried both ways; smaller files
  // of a solid stream follow the last choice until this many bytes (a
  // quarter after LZ) have passed without a trial (a trial copies the PPM
  // model).
  size_t trialSpacing = size_t(256) << 10;
};

// One decision: a region of a file, in stream order.
struct MixedChoice {
  uint64_t offset = 0;  // of the region in the file
  size_t size = 0;
  bool ppm = false;    // coded as PPM
  bool tried = false;  // both kinds were coded to decide
  size_t lzBytes = 0;   // the LZ coding's size
  size_t ppmBytes = 0;  // the PPM coding's size, 0 when PPM did not run
};

// The stretch of `size` bytes' region boundaries: starts of about
// `regionSize` bytes each, the first 0, none inside a filter block.
std::vector<size_t> MixedRegionStarts(size_t size, size_t regionSize, const std::vector<PlannedFilter>& filters);

class MixedStreamEncoder : public FileEncoder {
 public:
  explicit MixedStreamEncoder(const MixedStreamOptions& options);
  bool EncodeFile(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out) override;

  // Every region's choice so far (tests, benchmarks).
  const std::vector<MixedChoice>& Choices() const { return choices_; }

 private:
  // What the decoder reads next at the point reached.
  enum class Next { Header, LzSymbols, PpmSymbols };
  enum class Kind { None, Lz, Ppm };

  // One region of the file being coded.
  struct Region {
    const uint8_t* stream;  // the stream's latest bytes (window_)
    size_t base;            // where the file starts in them
    size_t from, to;        // the region, in the file
    bool last;              // the file ends with it
    const PlannedFilter* lzFilters;   // its filter blocks, offsets from the region's start
    const PlannedFilter* ppmFilters;  // the same, offsets in `stream`
    size_t filterCount;
    PpmRepeatFinder* finder;
  };
  // The two codings of a region, to `out`: LZ from the present state (to be
  // rewound with lz_->Rewind() when PPM is taken), PPM on a copy of the
  // model (trial_). Each touches only its own state and filter records (and
  // the PPM side the finder), so the two may run at once.
  void TryLz(const Region& r, FilterRecordWriter& records, std::vector<uint8_t>& out);
  bool TryPpm(const Region& r, FilterRecordWriter& records, std::vector<uint8_t>& out);
  // The PPM stretch for a region from the present state.
  PpmStretch Stretch(const Region& r, FilterRecordWriter* records) const;
  bool CloseOpenPpmBlock(std::vector<uint8_t>& out);

  MixedStreamOptions options_;
  std::unique_ptr<LzStretchEncoder> lz_;
  std::unique_ptr<PpmStreamEncoder> ppm_, trial_;  // the stream's model and a copy for trials
  FilterRecordWriter records_;
  Next next_ = Next::Header;
  Kind kind_ = Kind::None;
  bool ppmFresh_ = true;  // the next PPM block starts a new model
  bool started_ = false;
  bool forceTrial_ = false;
  size_t sinceTrial_ = 0;
  std::vector<uint8_t> window_;               // the stream's latest bytes
  std::unique_ptr<PpmRepeatFinder> finder_;  // repeats in window_
  size_t finderSize_ = 0;
  std::vector<uint8_t> lzOut_, ppmOut_;
  std::vector<MixedChoice> choices_;
};

std::unique_ptr<FileEncoder> MakeMixedEncoder(const EncoderOptions& options);

}  // namespace zol
