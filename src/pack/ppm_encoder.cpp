#include "pack/ppm_encoder.h"

#include "pack/lz_encoder.h"
#include "unpack/ppm_escape_codes.h"
#include "unpack/ppm_model_coding.h"

namespace zol {

namespace {

// Range encoder side of CodeSymbol: the symbol to code selects the state.
struct EncodeCoder {
  RangeEncoder& rc;
  unsigned symbol;

  bool Begin(uint32_t total) {
    if (total == 0) return false;
    rc.range /= total;
    return rc.range != 0;
  }
  void BeginBinary() { rc.range >>= 14; }
  bool HitBinary(uint32_t, unsigned s) const { return s == symbol; }
  bool Hit(uint32_t, unsigned s) const { return s == symbol; }
  void Consume(uint32_t lo, uint32_t hi) {
    rc.low += rc.range * lo;
    rc.range *= hi - lo;
  }
  void Normalize() { rc.Normalize(); }
};

// Longest earlier repeats within the decoder's window: chains of earlier
// positions with the same four-byte hash, newest first.
class RepeatFinder {
 public:
  RepeatFinder(const uint8_t* data, size_t size, int depth) : data_(data), size_(size), depth_(depth) {
    if (depth_ <= 0) return;
    head_.assign(size_t(1) << kHashBits, kNone);
    chain_.assign(size < kWindow ? size : kWindow, kNone);
  }

  // The longest repeat of data[i..] ending at `end` at most and not longer
  // than `maxLength`, with its distance; 0 when there is none. Records i.
  size_t Find(size_t i, size_t end, size_t maxLength, size_t& distance) {
    if (depth_ <= 0 || i + 4 > size_) return 0;
    size_t limit = end - i < maxLength ? end - i : maxLength;
    uint32_t h = Hash(i);
    uint32_t cand = head_[h];
    Link(i, h);
    size_t best = 0;
    for (int d = 0; d < depth_ && cand != kNone; d++) {
      size_t dist = i - cand;
      if (dist > kMaxDistance) break;
      if (dist >= kPpmMatchMinDistance && data_[cand + best] == data_[i + best]) {
        size_t n = 0;
        while (n < limit && data_[cand + n] == data_[i + n]) n++;
        if (n > best) {
          best = n;
          distance = dist;
          if (n == limit) break;
        }
      }
      uint32_t next = chain_[cand & (kWindow - 1)];
      if (next == kNone || next >= cand) break;  // overwritten by a newer position
      cand = next;
    }
    return best;
  }

  // Records the `n` positions from `i` on without searching.
  void Skip(size_t i, size_t n) {
    if (depth_ <= 0) return;
    for (size_t k = i; k < i + n && k + 4 <= size_; k++) Link(k, Hash(k));
  }

 private:
  static constexpr int kHashBits = 20;
  static constexpr size_t kWindow = size_t(1) << 22;
  static constexpr size_t kMaxDistance = kWindow;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  uint32_t Hash(size_t i) const {
    uint32_t v = uint32_t(data_[i]) | uint32_t(data_[i + 1]) << 8 | uint32_t(data_[i + 2]) << 16 |
                 uint32_t(data_[i + 3]) << 24;
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  void Link(size_t i, uint32_t h) {
    chain_[i & (kWindow - 1)] = head_[h];
    head_[h] = uint32_t(i);
  }

  const uint8_t* data_;
  size_t size_;
  int depth_;
  std::vector<uint32_t> head_, chain_;
};

}  // namespace

template int PpmModel::CodeSymbol<EncodeCoder>(EncodeCoder&);

int PpmBlockWriter::OrderCode(int order) {
  if (order < 2) order = 2;
  if (order > PpmModel::kMaxOrder) order = PpmModel::kMaxOrder;
  if (order <= 16) return order - 1;
  return 15 + (order - 16) / 3;
}

int PpmBlockWriter::OrderFromCode(int code) {
  int order = (code & 0x1F) + 1;
  return order > 16 ? 16 + (order - 16) * 3 : order;
}

bool PpmBlockWriter::StartBlock(std::vector<uint8_t>& out, bool reset, int order, int memoryMb,
                                int escapeSymbol) {
  if (!reset && !model_.HasModel()) return false;
  if (reset && (memoryMb < 1 || memoryMb > 256)) return false;
  int code = OrderCode(order);
  uint8_t flags = 0x80;
  if (reset) flags |= 0x20 | uint8_t(code);
  if (escapeSymbol >= 0) flags |= 0x40;
  out.push_back(flags);
  if (reset) out.push_back(uint8_t(memoryMb - 1));
  if (escapeSymbol >= 0) out.push_back(uint8_t(escapeSymbol));
  if (reset && !model_.StartModel(OrderFromCode(code), uint32_t(memoryMb))) return false;
  encoder_.Start(&out);
  return true;
}

bool PpmBlockWriter::PutSymbol(uint8_t symbol) {
  EncodeCoder coder{encoder_, symbol};
  return model_.CodeSymbol(coder) == symbol;
}

void PpmBlockWriter::EndBlock() { encoder_.Flush(); }

bool PpmStreamEncoder::PutLiteral(uint8_t c) {
  if (!writer_.PutSymbol(c)) return false;
  return c != escape_ || writer_.PutSymbol(kPpmEscapedLiteral);
}

bool PpmStreamEncoder::PutFilterRecord(const PlannedFilter& block) {
  std::vector<uint8_t> record = records_.MakeRecord(block, 0);
  if (!writer_.PutSymbol(uint8_t(escape_)) || !writer_.PutSymbol(kPpmFilter)) return false;
  for (uint8_t b : record)
    if (!writer_.PutSymbol(b)) return false;
  return true;
}

bool PpmStreamEncoder::EncodeFile(const uint8_t* input, size_t size, bool solid, std::vector<uint8_t>& out) {
  // Filtered blocks are coded transformed; their records go out right at
  // the block start (distance 0).
  FilterPlan plan;
  const uint8_t* data = input;
  if (!solid) records_.Reset();
  if (options_.filters && PlanFilters(input, size, plan)) data = plan.data.data();
  size_t nextFilter = 0;
  auto filterStart = [&]() { return nextFilter < plan.blocks.size() ? size_t(plan.blocks[nextFilter].start) : size; };

  bool reset = !solid || !writer_.HasModel();
  if (!solid) {
    size_t counts[256] = {};
    for (size_t i = 0; i < size; i++) counts[data[i]]++;
    int best = 0;
    for (int c = 1; c < 256; c++)
      if (counts[c] < counts[best]) best = c;
    escape_ = best;
  }
  // The escape byte is written with every block: it then never depends on
  // what earlier files of the stream set.
  if (!writer_.StartBlock(out, reset, options_.order, options_.memoryMb, escape_)) return false;

  const uint8_t esc = uint8_t(escape_);
  const int minRun = options_.minRun < int(kPpmRunMinLength) ? 0 : options_.minRun;
  const size_t minMatch = options_.minMatch < int(kPpmMatchMinLength) ? 0 : size_t(options_.minMatch);
  RepeatFinder finder(data, size, minMatch ? options_.matchDepth : 0);

  size_t i = 0;
  while (i < size) {
    while (filterStart() == i) {
      if (!PutFilterRecord(plan.blocks[nextFilter])) return false;
      nextFilter++;
    }
    // Runs and matches end before the next filtered block starts.
    const size_t end = filterStart() < size ? filterStart() : size;
    if (minRun && i > 0) {
      size_t n = 0;
      while (i + n < end && n < kPpmRunMaxLength && data[i + n] == data[i - 1]) n++;
      if (n >= size_t(minRun)) {
        if (!writer_.PutSymbol(esc) || !writer_.PutSymbol(kPpmRun) ||
            !writer_.PutSymbol(uint8_t(n - kPpmRunMinLength)))
          return false;
        finder.Skip(i, n);
        i += n;
        continue;
      }
    }
    if (minMatch) {
      size_t distance = 0;
      size_t n = finder.Find(i, end, kPpmMatchMaxLength, distance);
      if (n >= minMatch) {
        uint32_t d = uint32_t(distance - kPpmMatchMinDistance);
        if (!writer_.PutSymbol(esc) || !writer_.PutSymbol(kPpmMatch) || !writer_.PutSymbol(uint8_t(d >> 16)) ||
            !writer_.PutSymbol(uint8_t(d >> 8)) || !writer_.PutSymbol(uint8_t(d)) ||
            !writer_.PutSymbol(uint8_t(n - kPpmMatchMinLength)))
          return false;
        finder.Skip(i + 1, n - 1);
        i += n;
        continue;
      }
    }
    if (!PutLiteral(data[i])) return false;
    i++;
  }
  if (!writer_.PutSymbol(esc) || !writer_.PutSymbol(kPpmEndOfFile)) return false;
  writer_.EndBlock();
  return true;
}

namespace {

// Repeats of 80 bytes and more go out as copies, found among the 8 latest
// earlier positions with the same four bytes: on text the copies cost less
// than the model's own coding of repeats this long, and decode much faster.
// Shorter copies cost more than they save (the model learns nothing from
// copied bytes and restarts its contexts after each copy); deeper searches
// gain little and slow the archiver down.
constexpr int kArchiverMinMatch = 80;
constexpr int kArchiverMatchDepth = 8;

PpmStreamOptions StreamOptions(const EncoderOptions& options) {
  PpmStreamOptions o;
  o.order = options.ppmOrder;
  o.memoryMb = options.ppmMemoryMb < 1 ? 1 : options.ppmMemoryMb > 256 ? 256 : options.ppmMemoryMb;
  o.minMatch = kArchiverMinMatch;
  o.matchDepth = kArchiverMatchDepth;
  o.filters = options.filters;
  return o;
}

class PpmFileEncoder : public FileEncoder {
 public:
  explicit PpmFileEncoder(const EncoderOptions& options) : stream_(StreamOptions(options)) {}
  bool EncodeFile(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out) override {
    return stream_.EncodeFile(data, size, solid, out);
  }

 private:
  PpmStreamEncoder stream_;
};

class AutoFileEncoder : public FileEncoder {
 public:
  explicit AutoFileEncoder(const EncoderOptions& options) : options_(options) {}

  bool EncodeFile(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out) override {
    if (!solid || !current_) {
      usePpm_ = PpmIsSmaller(data, size);
      // Each kind keeps its own state from file to file; a stream that
      // starts afresh may switch kinds.
      std::unique_ptr<FileEncoder>& slot = usePpm_ ? ppm_ : lz_;
      if (!slot) slot = usePpm_ ? MakePpmEncoder(options_) : MakeLzEncoder(options_.level, options_.filters);
      current_ = slot.get();
      solid = false;
    }
    return current_ && current_->EncodeFile(data, size, solid, out);
  }

 private:
  // Codes up to 256 KB from the middle of the file with fresh encoders.
  bool PpmIsSmaller(const uint8_t* data, size_t size) const {
    constexpr size_t kSample = 256 * 1024;
    size_t start = size > kSample ? (size - kSample) / 2 : 0;
    size_t n = size - start < kSample ? size - start : kSample;
    if (n < 64) return false;
    std::vector<uint8_t> lz, ppm;
    std::unique_ptr<FileEncoder> lzTrial = MakeLzEncoder(options_.level, options_.filters);
    std::unique_ptr<FileEncoder> ppmTrial = MakePpmEncoder(options_);
    if (!lzTrial || !lzTrial->EncodeFile(data + start, n, false, lz)) return true;
    if (!ppmTrial || !ppmTrial->EncodeFile(data + start, n, false, ppm)) return false;
    return ppm.size() < lz.size();
  }

  EncoderOptions options_;
  std::unique_ptr<FileEncoder> lz_, ppm_;
  FileEncoder* current_ = nullptr;
  bool usePpm_ = false;
};

}  // namespace

std::unique_ptr<FileEncoder> MakePpmEncoder(const EncoderOptions& options) {
  return std::unique_ptr<FileEncoder>(new PpmFileEncoder(options));
}

std::unique_ptr<FileEncoder> MakeAutoEncoder(const EncoderOptions& options) {
  return std::unique_ptr<FileEncoder>(new AutoFileEncoder(options));
}

}  // namespace zol
