/*
 * Writes PPM blocks by driving the shared model with a range encoder. EncodeCoder is the encoding
 * side of the model's CodeSymbol, and PpmBlockWriter writes block starts and codes symbols through
 * it. PpmStreamEncoder turns file bytes into literals and into escape sequences for filter
 * records, byte runs, repeats and block ends, taking repeats from PpmRepeatFinder's hash chains,
 * which must see every position in order, whether searched or skipped.
 */
#include "pack/ppm_encoder.h"

#include <algorithm>

#include "pack/mixed_encoder.h"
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
    // Splits the range into total steps; a zero total, or a range smaller than total, makes coding
    // fail.
    rc.range /= total;
    return rc.range != 0;
  }
  void BeginBinary() { rc.range >>= 14; }
  bool HitBinary(uint32_t, unsigned s) const { return s == symbol; }
  bool Hit(uint32_t, unsigned s) const { return s == symbol; }
  // The symbol's state when it is not masked (its sum rises there).
  int32_t Select(const uint32_t* cum, const uint8_t* states, int32_t n) const {
    for (int32_t k = 0; k < n; k++)
      if (states[6 * k] == symbol) return cum[k] > (k != 0 ? cum[k - 1] : 0) ? k : -1;
    return -1;
  }
  void Consume(uint32_t lo, uint32_t hi) {
    rc.low += rc.range * lo;
    rc.range *= hi - lo;
  }
  void Normalize() { rc.Normalize(); }
};

}  // namespace

template int PpmModel::CodeSymbol<EncodeCoder>(EncodeCoder&);

PpmRepeatFinder::PpmRepeatFinder(const uint8_t* data, size_t size, int depth) { Reset(data, size, depth); }

void PpmRepeatFinder::Reset(const uint8_t* data, size_t size, int depth) {
  data_ = data;
  size_ = size;
  depth_ = depth;
  if (depth_ <= 0) return;
  // Clears what the last stream set (the whole table it used when that was
  // much), then sizes the table: twice as many chains as positions, from
  // 4 K to 1 M, so that a small file does not pay for one made for megabytes.
  if (setMany_) {
    std::fill(head_.begin(), head_.begin() + std::ptrdiff_t(std::min(head_.size(), size_t(1) << hashBits_)), kNone);
  } else {
    for (uint32_t h : set_) head_[h] = kNone;
  }
  set_.clear();
  setMany_ = false;
  hashBits_ = 12;
  while (hashBits_ < 20 && (size_t(1) << hashBits_) < 2 * size) hashBits_++;
  if (head_.size() < (size_t(1) << hashBits_)) head_.resize(size_t(1) << hashBits_, kNone);
  const size_t slots = size < kWindow ? size : kWindow;
  if (chain_.size() < slots) chain_.resize(slots);
}

uint32_t PpmRepeatFinder::Hash(size_t i) const {
  uint32_t v = uint32_t(data_[i]) | uint32_t(data_[i + 1]) << 8 | uint32_t(data_[i + 2]) << 16 |
               uint32_t(data_[i + 3]) << 24;
  // Multiplies the four bytes at i by a fixed odd constant and keeps the top hashBits_ bits. It
  // reads data_[i + 3], so callers keep i + 4 <= size_.
  return (v * 2654435761u) >> (32 - hashBits_);
}

size_t PpmRepeatFinder::Find(size_t i, size_t end, size_t maxLength, size_t& distance) {
  if (depth_ <= 0 || i + 4 > size_) return 0;
  size_t limit = end - i < maxLength ? end - i : maxLength;
  uint32_t h = Hash(i);
  uint32_t cand = head_[h];
  // Linking before the search records i even when there is no candidate; the old head is already
  // in cand.
  Link(i, h);
  size_t best = 0;
  for (int d = 0; d < depth_ && cand != kNone; d++) {
    size_t dist = i - cand;
    if (dist >= kWindow) break;
    // A candidate can beat best only if it also matches at offset best, so that one byte is
    // checked before the full compare.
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
    // Chain slots are indexed modulo kWindow, so a slot rewritten by a position a window later
    // points forward. Such a slot, like kNone, ends the walk.
    if (next == kNone || next >= cand) break;  // overwritten by a newer position
    cand = next;
  }
  return best;
}

void PpmRepeatFinder::Slide(size_t by) {
  if (depth_ <= 0) return;
  // Positions below by become kNone and the rest move down. The chain's slot indexes stay right
  // because by is a multiple of kWindow, which leaves i & (kWindow - 1) unchanged.
  auto down = [by](uint32_t& v) { v = v != kNone && v >= by ? uint32_t(v - by) : kNone; };
  for (size_t h = 0; h < (size_t(1) << hashBits_); h++) down(head_[h]);
  for (uint32_t& v : chain_) down(v);
}

void PpmRepeatFinder::Skip(size_t i, size_t n) {
  if (depth_ <= 0) return;
  for (size_t k = i; k < i + n && k + 4 <= size_; k++) Link(k, Hash(k));
}

int PpmBlockWriter::OrderCode(int order) {
  if (order < 2) order = 2;
  if (order > PpmModel::kMaxOrder) order = PpmModel::kMaxOrder;
  // Orders 2..16 map one to one onto codes 1..15. Above 16 only every third order fits, rounding
  // down: 19 gives code 16, which decodes back to 19, while 17 and 18 fall to 16.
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
  // Bit 7 marks a PPM block start. Bit 5 marks a new model, with the order code in bits 0..4. Bit
  // 6 marks an escape byte, which follows the memory byte.
  uint8_t flags = 0x80;
  if (reset) flags |= 0x20 | uint8_t(code);
  if (escapeSymbol >= 0) flags |= 0x40;
  out.push_back(flags);
  if (reset) out.push_back(uint8_t(memoryMb - 1));
  if (escapeSymbol >= 0) out.push_back(uint8_t(escapeSymbol));
  // The model starts only after its header bytes are written, and the range coder only after that,
  // so coded symbols follow the header.
  if (reset && !model_.StartModel(OrderFromCode(code), uint32_t(memoryMb))) return false;
  encoder_.Start(&out);
  return true;
}

bool PpmBlockWriter::PutSymbol(uint8_t symbol) {
  EncodeCoder coder{encoder_, symbol};
  // CodeSymbol returns the symbol it coded; any other value means this one could not be coded.
  return model_.CodeSymbol(coder) == symbol;
}

void PpmBlockWriter::EndBlock() { encoder_.Flush(); }

bool PpmBlockWriter::CopyFrom(const PpmBlockWriter& other) {
  encoder_ = other.encoder_;
  return model_.CopyFrom(other.model_);
}

int PpmStreamEncoder::RarestByte(const uint8_t* data, size_t size, int preferred) {
  size_t counts[256] = {};
  for (size_t i = 0; i < size; i++) counts[data[i]]++;
  int best = 0;
  for (int c = 1; c < 256; c++)
    if (counts[c] < counts[best]) best = c;
  // Ties go to the lowest byte value unless preferred is among them. Byte values absent from the
  // data count 0 and so are chosen before any present one.
  if (preferred >= 0 && preferred < 256 && counts[preferred] == counts[best]) best = preferred;
  return best;
}

bool PpmStreamEncoder::CopyFrom(const PpmStreamEncoder& other) {
  options_ = other.options_;
  records_ = other.records_;
  escape_ = other.escape_;
  return writer_.CopyFrom(other.writer_);
}

bool PpmStreamEncoder::PutLiteral(uint8_t c) {
  if (!writer_.PutSymbol(c)) return false;
  // A literal equal to the escape symbol is followed by the kPpmEscapedLiteral code, which keeps
  // it apart from the escape sequences that also begin with that byte.
  return c != escape_ || writer_.PutSymbol(kPpmEscapedLiteral);
}

bool PpmStreamEncoder::PutFilterRecord(FilterRecordWriter& records, const PlannedFilter& block) {
  // The record goes through the model symbol by symbol, after the escape and the kPpmFilter code.
  // It uses distance 0 because it is written where the block starts.
  std::vector<uint8_t> record = records.MakeRecord(block, 0);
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
  // Repeats are used only when minMatch reaches the format's shortest repeat; otherwise the finder
  // gets depth 0 and stays inactive.
  const bool repeats = options_.minMatch >= int(kPpmMatchMinLength);
  PpmRepeatFinder finder(data, size, repeats ? options_.matchDepth : 0);
  PpmStretch stretch;
  stretch.data = data;
  stretch.to = size;
  stretch.filters = plan.blocks.data();
  stretch.filterCount = plan.blocks.size();
  stretch.records = &records_;
  stretch.finder = &finder;
  stretch.startBlock = true;
  // A solid file keeps the model unless none exists yet.
  stretch.reset = !solid || !writer_.HasModel();
  // The escape byte is written with every block: it then never depends on
  // what earlier files of the stream set.
  stretch.escape = solid ? escape_ : RarestByte(data, size);
  stretch.end = PpmStretchEnd::EndOfFile;
  return EncodeStretch(stretch, out);
}

bool PpmStreamEncoder::EncodeStretch(const PpmStretch& s, std::vector<uint8_t>& out) {
  if (s.startBlock) {
    escape_ = s.escape;
    if (!writer_.StartBlock(out, s.reset || !writer_.HasModel(), options_.order, options_.memoryMb, escape_))
      return false;
  } else {
    if (!writer_.HasModel()) return false;
    writer_.Retarget(out);
  }
  const uint8_t* data = s.data;
  size_t nextFilter = 0;
  auto filterStart = [&]() { return nextFilter < s.filterCount ? size_t(s.filters[nextFilter].start) : s.to; };

  const uint8_t esc = uint8_t(escape_);
  const int minRun = options_.minRun < int(kPpmRunMinLength) ? 0 : options_.minRun;
  const size_t minMatch = options_.minMatch < int(kPpmMatchMinLength) ? 0 : size_t(options_.minMatch);
  PpmRepeatFinder* finder = minMatch && s.finder && s.finder->Active() ? s.finder : nullptr;

  size_t i = s.from;
  while (i < s.to) {
    // Several filter blocks may start at one position, so all of their records go out before any
    // data byte there.
    while (filterStart() == i) {
      if (!s.records || !PutFilterRecord(*s.records, s.filters[nextFilter])) return false;
      nextFilter++;
    }
    // Runs and matches end before the next filtered block starts.
    const size_t end = filterStart() < s.to ? filterStart() : s.to;
    // A run repeats the byte before i, which at s.from may come from the previous stretch;
    // position 0 has no byte before it.
    if (minRun && i > 0) {
      size_t n = 0;
      while (i + n < end && n < kPpmRunMaxLength && data[i + n] == data[i - 1]) n++;
      if (n >= size_t(minRun)) {
        if (!writer_.PutSymbol(esc) || !writer_.PutSymbol(kPpmRun) ||
            !writer_.PutSymbol(uint8_t(n - kPpmRunMinLength)))
          return false;
        // The run's positions are still linked so that later repeat searches can reach them.
        if (finder) finder->Skip(i, n);
        i += n;
        continue;
      }
    }
    if (finder) {
      size_t distance = 0;
      size_t n = finder->Find(i, end, kPpmMatchMaxLength, distance);
      if (n >= minMatch) {
        // The distance, less the smallest allowed, goes out as three bytes, high first, followed
        // by the length less the shortest repeat.
        uint32_t d = uint32_t(distance - kPpmMatchMinDistance);
        if (!writer_.PutSymbol(esc) || !writer_.PutSymbol(kPpmMatch) || !writer_.PutSymbol(uint8_t(d >> 16)) ||
            !writer_.PutSymbol(uint8_t(d >> 8)) || !writer_.PutSymbol(uint8_t(d)) ||
            !writer_.PutSymbol(uint8_t(n - kPpmMatchMinLength)))
          return false;
        // Find already linked i, so only the other copied positions are skipped.
        finder->Skip(i + 1, n - 1);
        i += n;
        continue;
      }
    }
    if (!PutLiteral(data[i])) return false;
    i++;
  }
  switch (s.end) {
    case PpmStretchEnd::Open:
      // An open stretch leaves the range coder unflushed so that the next stretch continues the
      // same block.
      return true;
    case PpmStretchEnd::NewBlock:
      if (!writer_.PutSymbol(esc) || !writer_.PutSymbol(kPpmNewBlock)) return false;
      break;
    case PpmStretchEnd::EndOfFile:
      if (!writer_.PutSymbol(esc) || !writer_.PutSymbol(kPpmEndOfFile)) return false;
      break;
  }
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

}  // namespace

PpmStreamOptions ArchiverPpmOptions(const EncoderOptions& options) {
  PpmStreamOptions o;
  o.order = options.ppmOrder;
  // Memory is clamped to the 1..256 MB a block header can hold, so 0 becomes 1 and 300 becomes
  // 256.
  o.memoryMb = options.ppmMemoryMb < 1 ? 1 : options.ppmMemoryMb > 256 ? 256 : options.ppmMemoryMb;
  o.minMatch = kArchiverMinMatch;
  // minRun stays 0, so the archiver's streams code no runs.
  o.matchDepth = kArchiverMatchDepth;
  o.filters = options.filters;
  return o;
}

namespace {

class PpmFileEncoder : public FileEncoder {
 public:
  explicit PpmFileEncoder(const EncoderOptions& options) : stream_(ArchiverPpmOptions(options)) {}
  bool EncodeFile(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out) override {
    return stream_.EncodeFile(data, size, solid, out);
  }

 private:
  PpmStreamEncoder stream_;
};

}  // namespace

std::unique_ptr<FileEncoder> MakePpmEncoder(const EncoderOptions& options) {
  return std::unique_ptr<FileEncoder>(new PpmFileEncoder(options));
}

std::unique_ptr<FileEncoder> MakeAutoEncoder(const EncoderOptions& options) {
  return MakeMixedEncoder(options);
}

}  // namespace zol
