#include "pack/mixed_encoder.h"

#include <algorithm>

#include "unpack/ppm_escape_codes.h"

namespace zol {

namespace {

// Rough bytes of a switch that a trial's output leaves out: ending an open
// PPM block (escape, code 0, the coder's last bytes), ending kept LZ tables
// (end-of-block code and a bit), the flush of a PPM block left open.
constexpr size_t kLeavePpmBytes = 6;
constexpr size_t kLeaveLzBytes = 3;
constexpr size_t kOpenPpmBytes = 4;

}  // namespace

std::vector<size_t> MixedRegionStarts(size_t size, size_t regionSize, const std::vector<PlannedFilter>& filters) {
  std::vector<size_t> starts(1, 0);
  if (regionSize == 0 || size <= regionSize + regionSize / 2) return starts;
  size_t count = (size + regionSize / 2) / regionSize;
  size_t f = 0;
  for (size_t k = 1; k < count; k++) {
    size_t at = size / count * k;
    // Not inside a filter block: after it.
    while (f < filters.size() && filters[f].start + size_t(filters[f].length) <= at) f++;
    if (f < filters.size() && filters[f].start < at) at = filters[f].start + size_t(filters[f].length);
    if (at > starts.back() && at < size) starts.push_back(at);
  }
  return starts;
}

MixedStreamEncoder::MixedStreamEncoder(const MixedStreamOptions& options)
    : options_(options),
      lz_(MakeLzStretchEncoder(options.lzLevel, options.lzThreads)),
      ppm_(new PpmStreamEncoder(options.ppm)),
      trial_(new PpmStreamEncoder(options.ppm)) {}

void MixedStreamEncoder::TryLz(const Region& r, FilterRecordWriter& records, std::vector<uint8_t>& out) {
  out.clear();
  lz_->Mark();
  lz_->EncodeStretch(r.stream + r.base + r.from, r.to - r.from, r.lzFilters, r.filterCount, records, r.last, out);
}

bool MixedStreamEncoder::TryPpm(const Region& r, FilterRecordWriter& records, std::vector<uint8_t>& out) {
  out.clear();
  PpmStretch s = Stretch(r, &records);
  // A new model needs no copy of the old one.
  if (!s.reset && !trial_->CopyFrom(*ppm_)) return false;
  return trial_->EncodeStretch(s, out);
}

PpmStretch MixedStreamEncoder::Stretch(const Region& r, FilterRecordWriter* records) const {
  PpmStretch s;
  s.data = r.stream;
  s.from = r.base + r.from;
  s.to = r.base + r.to;
  s.filters = r.ppmFilters;
  s.filterCount = r.filterCount;
  s.records = records;
  s.finder = r.finder;
  s.startBlock = next_ != Next::PpmSymbols;
  s.reset = ppmFresh_;
  // A block start may name a new escape symbol: the rarest byte here (the
  // present one among equals, but not in a new stream, which codes as it
  // would in a new encoder).
  s.escape = s.startBlock ? PpmStreamEncoder::RarestByte(s.data + s.from, s.to - s.from, s.reset ? -1 : ppm_->Escape())
                          : ppm_->Escape();
  s.end = r.last ? PpmStretchEnd::EndOfFile : PpmStretchEnd::Open;
  return s;
}

bool MixedStreamEncoder::CloseOpenPpmBlock(std::vector<uint8_t>& out) {
  if (next_ != Next::PpmSymbols) return true;
  PpmStretch s;
  s.end = PpmStretchEnd::NewBlock;
  next_ = Next::Header;
  return ppm_->EncodeStretch(s, out);
}

bool MixedStreamEncoder::EncodeFile(const uint8_t* input, size_t size, bool solid, std::vector<uint8_t>& out) {
  if (!solid || !started_) {
    // A stream starts: the decoder forgets everything but its PPM model,
    // which a new stream must not rely on.
    next_ = Next::Header;
    kind_ = Kind::None;
    ppmFresh_ = true;
    forceTrial_ = false;
    sinceTrial_ = 0;
    records_.Reset();
    solid = false;
  }
  started_ = true;
  lz_->StartFile(solid);

  FilterPlan plan;
  const uint8_t* data = input;
  if (options_.filters && PlanFilters(input, size, plan)) data = plan.data.data();

  // The stream as the decoder's window holds it, for PPM repeats that reach
  // back into earlier files: 4 to 8 MB of the files before (solid files
  // only), then this file's data.
  constexpr size_t kWindow = PpmRepeatFinder::kWindow;
  if (!solid) {
    window_.clear();
  } else if (window_.size() >= 2 * kWindow) {
    size_t drop = (window_.size() - kWindow) / kWindow * kWindow;
    window_.erase(window_.begin(), window_.begin() + std::ptrdiff_t(drop));
    if (finder_) finder_->Slide(drop);
  }
  const size_t base = window_.size();
  window_.insert(window_.end(), data, data + size);
  const uint8_t* stream = window_.data();
  const bool repeats = options_.ppm.minMatch >= int(kPpmMatchMinLength);
  if (!finder_ || !solid || (finderSize_ < kWindow && window_.size() > finderSize_)) {
    // A finder sized for a lone file; one for a whole window once files
    // follow in the same stream.
    finderSize_ = solid ? std::max(window_.size(), kWindow) : window_.size();
    int depth = repeats ? options_.ppm.matchDepth : 0;
    if (finder_)
      finder_->Reset(stream, finderSize_, depth);
    else
      finder_.reset(new PpmRepeatFinder(stream, finderSize_, depth));
    finder_->Rebind(stream, window_.size());
    finder_->Skip(0, base);
  }
  finder_->Rebind(stream, window_.size());
  PpmRepeatFinder& finder = *finder_;

  const std::vector<size_t> starts = MixedRegionStarts(size, options_.regionSize, plan.blocks);
  std::vector<PlannedFilter> lzFilters, ppmFilters;
  size_t nextFilter = 0;
  for (size_t r = 0; r < starts.size(); r++) {
    const size_t from = starts[r], to = r + 1 < starts.size() ? starts[r + 1] : size;
    const bool last = to == size;
    // The filter blocks that start here; LZ counts from the region start.
    const size_t firstFilter = nextFilter;
    while (nextFilter < plan.blocks.size() && plan.blocks[nextFilter].start < to) nextFilter++;
    const size_t filterCount = nextFilter - firstFilter;
    lzFilters.assign(plan.blocks.begin() + std::ptrdiff_t(firstFilter),
                     plan.blocks.begin() + std::ptrdiff_t(nextFilter));
    ppmFilters.assign(lzFilters.begin(), lzFilters.end());
    for (PlannedFilter& f : lzFilters) f.start -= uint32_t(from);
    for (PlannedFilter& f : ppmFilters) f.start += uint32_t(base);

    MixedChoice choice;
    choice.offset = from;
    choice.size = to - from;

    Region region{stream, base, from, to, last, lzFilters.data(), ppmFilters.data(), filterCount, &finder};
    // LZ codes every region: where PPM is taken instead, the LZ state goes
    // back to its mark, and the region stays in the window for later matches.
    FilterRecordWriter lzRecords = records_;
    TryLz(region, lzRecords, lzOut_);
    choice.lzBytes = lzOut_.size();

    // Trials in a run of PPM cost a copy of the model; in a run of LZ, the
    // PPM coding too, but text that stays LZ costs more.
    const size_t spacing = kind_ == Kind::Lz ? options_.trialSpacing / 4 : options_.trialSpacing;
    const bool trial = size > 0 && (kind_ == Kind::None || forceTrial_ || to - from >= options_.trialSpacing / 4 ||
                                    sinceTrial_ >= spacing);
    FilterRecordWriter ppmRecords;
    bool usePpm = kind_ == Kind::Ppm;
    if (trial) {
      ppmRecords = records_;
      bool ok = TryPpm(region, ppmRecords, ppmOut_);
      choice.tried = true;
      if (ok) {
        choice.ppmBytes = ppmOut_.size();
        size_t lzCost = lzOut_.size() + (next_ == Next::PpmSymbols ? kLeavePpmBytes : 0);
        size_t ppmCost = ppmOut_.size() + (next_ == Next::LzSymbols ? kLeaveLzBytes : 0) + (last ? 0 : kOpenPpmBytes);
        usePpm = double(ppmCost) < double(lzCost) * (1.0 - options_.ppmMargin);
      } else {
        usePpm = false;
      }
      sinceTrial_ = 0;
      forceTrial_ = false;
    } else {
      sinceTrial_ += to - from;
    }

    if (!usePpm) {
      if (!CloseOpenPpmBlock(out)) return false;
      out.insert(out.end(), lzOut_.begin(), lzOut_.end());
      records_ = std::move(lzRecords);
      next_ = last ? Next::LzSymbols : Next::Header;
      kind_ = Kind::Lz;
      if (!trial) finder.Skip(base + from, to - from);  // repeats of later PPM regions may reach here
    } else {
      lz_->Rewind();
      lz_->LeaveBlock(out);
      if (trial) {
        out.insert(out.end(), ppmOut_.begin(), ppmOut_.end());
        std::swap(ppm_, trial_);
        records_ = std::move(ppmRecords);
      } else {
        const size_t before = out.size();
        PpmStretch s = Stretch(region, &records_);
        if (!ppm_->EncodeStretch(s, out)) return false;
        choice.ppmBytes = out.size() - before;
        // The LZ coding came out clearly smaller: try again next time.
        if (double(choice.ppmBytes) >= double(choice.lzBytes) * (1.0 - options_.ppmMargin)) forceTrial_ = true;
      }
      ppmFresh_ = false;
      next_ = last ? Next::Header : Next::PpmSymbols;
      kind_ = Kind::Ppm;
    }
    choice.ppm = usePpm;
    choices_.push_back(choice);
  }
  return true;
}

std::unique_ptr<FileEncoder> MakeMixedEncoder(const EncoderOptions& options) {
  MixedStreamOptions o;
  o.lzLevel = options.level;
  o.lzThreads = options.threads;
  o.ppm = ArchiverPpmOptions(options);
  o.filters = options.filters;
  int margin = options.ppmMarginPercent < 0 ? 0 : options.ppmMarginPercent > 90 ? 90 : options.ppmMarginPercent;
  o.ppmMargin = margin / 100.0;
  return std::unique_ptr<FileEncoder>(new MixedStreamEncoder(o));
}

}  // namespace zol
