#include "pack/lz_encoder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "pack/bit_writer.h"
#include "pack/filter_encoder.h"
#include "pack/huffman_builder.h"
#include "pack/lz_optimal_parser.h"
#include "unpack/lz_tables.h"

namespace zol {

namespace {

constexpr int kMaxCodeBits = 15;
constexpr uint32_t kMaxDistance = kWindowSize - 1;
constexpr uint32_t kMaxLongLength = 258;  // without the far-distance bonus
constexpr uint32_t kMaxRepLength = 257;
constexpr size_t kSlideBy = 2 * size_t(kWindowSize);  // a multiple of two windows: chain and tree slots stay put
constexpr size_t kParseUnit = size_t(1) << 18;  // bytes parsed before their tokens are coded
// Room for a parse unit past three windows: the buffer slides only once it
// holds more than three, so that a whole window stays behind the next unit.
// The best levels hold one more unit (the next one's matches are found
// while a unit is parsed), with a whole window behind the first.
constexpr size_t kSlideAbove = 3 * size_t(kWindowSize) + kParseUnit;
constexpr size_t kBufferCapacity = kSlideAbove + kParseUnit;
constexpr int kHashBits = 17;
// Bucketed table entries: position + 1 in the low bits, a few more hash bits
// above them that turn away most false candidates without touching the data.
constexpr int kEntryPositionBits = 24;
constexpr uint32_t kEntryPositionMask = (uint32_t(1) << kEntryPositionBits) - 1;
static_assert(kBufferCapacity < kEntryPositionMask, "buffer positions must fit an entry");
constexpr size_t kSegmentTokens = 4096;
constexpr size_t kFineSegmentTokens = 1024;  // the best levels look for block splits more closely
constexpr int kLiteralBits = 6;  // rough price of a literal when weighing matches

struct LevelParams {
  int bucketSlots;  // > 0: a table of that many newest positions per hash, no chains
  int hashBits;
  int chainDepth;
  int lazy;  // 0 greedy, 1 lazy, 2 also looks two positions ahead
  uint32_t niceLength;  // a match this long ends the search
  uint32_t maxLazy;     // a match this long is taken without looking further
  bool skipUnmatched;  // search less often in stretches without matches
  uint32_t maxInsert;  // 0: every position joins the table; else matches longer than it add their start only
  int recentChecks;    // recent distances tried at each position (0..4)
  int pricedPasses = 0;  // > 0: priced parsing over a binary tree (chainDepth nodes), run that many times
};
// The search runs over a 4 MB window, so every candidate is likely a cache
// miss: the fast levels (1-3, 3 the default) look at a few recent positions
// per hash kept side by side (one cache line), try only the last distance
// among the recent ones, leave most of a long match out of the table and
// search less often where nothing matches; the high levels follow chains.
constexpr LevelParams kLevels[5] = {
    {2, 16, 2, 0, 16, 0, true, 16, 1},         // greedy, two slots
    {4, 16, 4, 0, 32, 0, true, 32, 2},         // greedy, four slots
    {4, 16, 4, 1, 32, 16, true, 32, 1},        // one-step lazy
    {0, kHashBits, 24, 2, 48, 32, false, 0, 4, 1},
    {0, kHashBits, 48, 2, 192, 258, false, 0, 4, 2}};

enum TokenKind : uint8_t { kLiteral, kLong, kShort, kRecent, kRepeatLast, kFilter };

struct Token {
  uint32_t distance;
  uint16_t value;  // literal byte or match length
  uint8_t kind;
  uint8_t recentIndex;
};

// A token as table symbols and extra bits.
struct Coded {
  uint16_t main;
  uint8_t slot = 0xFF;   // distance slot (long) or length slot (recent)
  uint8_t low = 0xFF;    // low-distance symbol (0..16), 0xFF none
  uint8_t lengthBits = 0;
  uint8_t distanceBits = 0;  // bits written before the low symbol
  uint16_t lengthExtra = 0;
  uint32_t distanceExtra = 0;  // a filter's: the index of its record
};

struct Match {
  uint32_t length = 0;
  uint32_t distance = 0;
  uint8_t kind = kLiteral;
  uint8_t recentIndex = 0;
  int score = 0;  // bits saved against literals, roughly
};

inline int BitLength(uint32_t x) { return x ? 32 - __builtin_clz(x) : 0; }

inline uint32_t LengthBonus(uint32_t distance) {
  return (distance >= kLengthBonusDistance1 ? 1u : 0u) + (distance >= kLengthBonusDistance2 ? 1u : 0u);
}

// Slot of a length value 0..255, by table.
struct LengthSlots {
  uint8_t slot[256] = {};
  constexpr LengthSlots() {
    for (int v = 0; v < 256; v++) {
      int i = 27;
      while (LengthBase[i] > v) i--;
      slot[v] = uint8_t(i);
    }
  }
};
constexpr LengthSlots kLengthSlots;

inline uint8_t LengthSlot(uint32_t value) { return kLengthSlots.slot[value & 255]; }

// Slot of a distance value (distance - 1): a first guess from its two top
// bits, then corrected against the bases.
struct DistanceGuess {
  uint8_t slot[66] = {};
  constexpr DistanceGuess() {
    for (int bits = 0; bits < 33; bits++) {
      for (int second = 0; second < 2; second++) {
        uint64_t v = bits == 0 ? 0 : (uint64_t(1) << (bits - 1)) | (bits >= 2 ? uint64_t(second) << (bits - 2) : 0);
        int i = 0;
        while (i + 1 < kDistanceSymbols && DistanceBase[i + 1] <= v) i++;
        slot[bits * 2 + second] = uint8_t(i);
      }
    }
  }
};
constexpr DistanceGuess kDistanceGuess;

inline uint8_t DistanceSlot(uint32_t value) {
  int bits = value ? 32 - __builtin_clz(value) : 0;
  int second = bits >= 2 ? int(value >> (bits - 2)) & 1 : 0;
  int i = kDistanceGuess.slot[bits * 2 + second];
  while (i + 1 < kDistanceSymbols && DistanceBase[i + 1] <= value) i++;
  while (i > 0 && DistanceBase[i] > value) i--;
  return uint8_t(i);
}

struct Stats {
  uint32_t main[kMainSymbols] = {};
  uint32_t distance[kDistanceSymbols] = {};
  uint32_t low[kLowDistanceSymbols] = {};
  uint32_t repeat[kRepeatLengthSymbols] = {};
  void Add(const Stats& o) {
    for (int i = 0; i < kMainSymbols; i++) main[i] += o.main[i];
    for (int i = 0; i < kDistanceSymbols; i++) distance[i] += o.distance[i];
    for (int i = 0; i < kLowDistanceSymbols; i++) low[i] += o.low[i];
    for (int i = 0; i < kRepeatLengthSymbols; i++) repeat[i] += o.repeat[i];
  }
  // Everything but the low-distance symbols (counted per block).
  void CountNoLow(const Coded& c) {
    main[c.main]++;
    if (c.main >= kSymbolLongMatch) {
      distance[c.slot]++;
    } else if (c.main >= kSymbolRecentDistance && c.main < kSymbolShortMatch) {
      repeat[c.slot]++;
    }
  }
};

Coded Describe(const Token& t) {
  Coded c;
  switch (t.kind) {
    case kLiteral:
      c.main = t.value;
      break;
    case kRepeatLast:
      c.main = kSymbolRepeatLast;
      break;
    case kFilter:  // a filter record; `distance` indexes the record bytes
      c.main = kSymbolFilter;
      c.distanceExtra = t.distance;
      break;
    case kRecent: {
      c.main = uint16_t(kSymbolRecentDistance + t.recentIndex);
      uint32_t v = t.value - 2u;
      c.slot = LengthSlot(v);
      c.lengthBits = LengthBits[c.slot];
      c.lengthExtra = uint16_t(v - LengthBase[c.slot]);
      break;
    }
    case kShort: {
      int i = 0;
      while (i < 7 && t.distance > ShortDistanceBase[i + 1] + 0u) i++;
      c.main = uint16_t(kSymbolShortMatch + i);
      c.distanceBits = ShortDistanceBits[i];
      c.distanceExtra = t.distance - 1 - ShortDistanceBase[i];
      break;
    }
    default: {  // kLong
      uint32_t v = t.value - 3u - LengthBonus(t.distance);
      uint8_t ls = LengthSlot(v);
      c.main = uint16_t(kSymbolLongMatch + ls);
      c.lengthBits = LengthBits[ls];
      c.lengthExtra = uint16_t(v - LengthBase[ls]);
      uint32_t dv = t.distance - 1;
      c.slot = DistanceSlot(dv);
      uint32_t rest = dv - DistanceBase[c.slot];
      int b = DistanceBits[c.slot];
      if (c.slot <= 9) {
        c.distanceBits = uint8_t(b);
        c.distanceExtra = rest;
      } else {
        c.distanceBits = uint8_t(b - 4);
        c.distanceExtra = rest >> 4;
        c.low = uint8_t(rest & 15);
      }
      break;
    }
  }
  return c;
}

// Code lengths of one table set, in the order of the block header.
struct TableSet {
  uint8_t lengths[kTableLengths] = {};
  uint16_t codes[kTableLengths] = {};
  const uint8_t* Main() const { return lengths; }
  // `cover`: every symbol gets a code (the unused ones the longest), so
  // that a following solid file can keep these tables whatever it holds.
  void Build(const Stats& s, bool cover = false) {
    BuildOne(s.main, kMainSymbols, cover, lengths);
    BuildOne(s.distance, kDistanceSymbols, cover, lengths + kMainSymbols);
    BuildOne(s.low, kLowDistanceSymbols, cover, lengths + kMainSymbols + kDistanceSymbols);
    BuildOne(s.repeat, kRepeatLengthSymbols, cover, lengths + kMainSymbols + kDistanceSymbols + kLowDistanceSymbols);
  }
  static void BuildOne(const uint32_t* freq, int count, bool cover, uint8_t* out) {
    if (!cover) {
      BuildCodeLengths(freq, count, kMaxCodeBits, out);
      return;
    }
    uint32_t scaled[kMainSymbols];
    for (int i = 0; i < count; i++) scaled[i] = freq[i] * 256 + 1;
    BuildCodeLengths(scaled, count, kMaxCodeBits, out);
  }
  void AssignCodes() {
    AssignCanonicalCodes(lengths, kMainSymbols, codes);
    AssignCanonicalCodes(lengths + kMainSymbols, kDistanceSymbols, codes + kMainSymbols);
    AssignCanonicalCodes(lengths + kMainSymbols + kDistanceSymbols, kLowDistanceSymbols,
                         codes + kMainSymbols + kDistanceSymbols);
    AssignCanonicalCodes(lengths + kMainSymbols + kDistanceSymbols + kLowDistanceSymbols, kRepeatLengthSymbols,
                         codes + kMainSymbols + kDistanceSymbols + kLowDistanceSymbols);
  }
  // Bits of the symbols counted in `s`; UINT64_MAX when one has no code.
  uint64_t DataBits(const Stats& s) const {
    uint64_t bits = 0;
    auto add = [&bits](const uint32_t* freq, const uint8_t* len, int n) {
      for (int i = 0; i < n; i++) {
        if (!freq[i]) continue;
        if (!len[i]) return false;
        bits += uint64_t(freq[i]) * len[i];
      }
      return true;
    };
    if (!add(s.main, lengths, kMainSymbols) || !add(s.distance, lengths + kMainSymbols, kDistanceSymbols) ||
        !add(s.low, lengths + kMainSymbols + kDistanceSymbols, kLowDistanceSymbols) ||
        !add(s.repeat, lengths + kMainSymbols + kDistanceSymbols + kLowDistanceSymbols, kRepeatLengthSymbols))
      return UINT64_MAX;
    return bits;
  }
};

constexpr int kDistanceOffset = kMainSymbols;
constexpr int kLowOffset = kMainSymbols + kDistanceSymbols;
constexpr int kRepeatOffset = kMainSymbols + kDistanceSymbols + kLowDistanceSymbols;

// The code lengths of a block header as level symbols, absolute or as
// differences to the previous lengths.
struct HeaderPlan {
  bool delta = false;
  std::vector<uint16_t> symbols;  // level symbol | extra << 5
  uint8_t levelLengths[kLevelSymbols] = {};
  uint16_t levelCodes[kLevelSymbols] = {};
  uint64_t bits = 0;
};

void PlanHeader(const uint8_t* lengths, const uint8_t* previous, bool delta, HeaderPlan& plan) {
  plan.delta = delta;
  plan.symbols.clear();
  uint32_t freq[kLevelSymbols] = {};
  uint64_t extraBits = 0;
  for (int i = 0; i < kTableLengths;) {
    uint8_t l = lengths[i];
    int run = 1;
    bool zeros = l == 0;
    bool same = i > 0 && l == lengths[i - 1];
    if (zeros || same) {
      while (i + run < kTableLengths && lengths[i + run] == l && run < 138) run++;
      if (run >= 3) {
        bool big = run >= 11;
        uint16_t sym = uint16_t(zeros ? (big ? 19 : 18) : (big ? 17 : 16));
        uint16_t extra = uint16_t(run - (big ? 11 : 3));
        plan.symbols.push_back(uint16_t(sym | extra << 5));
        freq[sym]++;
        extraBits += big ? 7 : 3;
        i += run;
        continue;
      }
    }
    uint16_t sym = uint16_t((l - (delta ? previous[i] : 0)) & 15);
    plan.symbols.push_back(sym);
    freq[sym]++;
    i++;
  }
  BuildCodeLengths(freq, kLevelSymbols, kMaxCodeBits, plan.levelLengths);
  AssignCanonicalCodes(plan.levelLengths, kLevelSymbols, plan.levelCodes);
  uint64_t bits = 2 + extraBits;
  for (int i = 0; i < kLevelSymbols;) {
    uint8_t l = plan.levelLengths[i];
    int run = 1;
    while (l == 0 && i + run < kLevelSymbols && plan.levelLengths[i + run] == 0 && run < 17) run++;
    if (l == 0 && run >= 3) {
      bits += 8;
      i += run;
      continue;
    }
    bits += l == 15 ? 8 : 4;
    i++;
  }
  for (int s = 0; s < kLevelSymbols; s++) bits += uint64_t(freq[s]) * plan.levelLengths[s];
  plan.bits = bits;
}

void WriteHeader(BitWriter& w, const HeaderPlan& plan) {
  w.AlignToByte();
  w.WriteBits(plan.delta ? 1 : 0, 2);
  for (int i = 0; i < kLevelSymbols;) {
    uint8_t l = plan.levelLengths[i];
    int run = 1;
    while (l == 0 && i + run < kLevelSymbols && plan.levelLengths[i + run] == 0 && run < 17) run++;
    if (l == 0 && run >= 3) {
      w.WriteBits(15, 4);
      w.WriteBits(uint32_t(run - 2), 4);
      i += run;
      continue;
    }
    if (l == 15) {
      w.WriteBits(15, 4);
      w.WriteBits(0, 4);
    } else {
      w.WriteBits(l, 4);
    }
    i++;
  }
  for (uint16_t e : plan.symbols) {
    int sym = e & 31;
    w.WriteBits(plan.levelCodes[sym], plan.levelLengths[sym]);
    if (sym >= 16) w.WriteBits(uint32_t(e >> 5), sym == 16 || sym == 18 ? 3 : 7);
  }
}

uint64_t HeaderBits(const uint8_t* lengths, const uint8_t* previous, HeaderPlan& best) {
  HeaderPlan other;
  PlanHeader(lengths, previous, false, best);
  PlanHeader(lengths, previous, true, other);
  if (other.bits < best.bits) std::swap(best, other);
  return best.bits;
}

class LzEncoder : public LzStretchEncoder {
 public:
  LzEncoder(int level, bool filters, int threads)
      : filters_(filters),
        params_(kLevels[std::min(std::max(level, 1), 5) - 1]),
        threads_(threads) {}

  bool EncodeFile(const uint8_t* data, size_t size, bool solid, std::vector<uint8_t>& out) override {
    StartFile(solid);
    // Filtered blocks: the data is coded transformed, with a record sent
    // right at each block's start (no match crosses it).
    FilterPlan plan;
    if (filters_) {
      if (!solid) recordWriter_.Reset();
      if (PlanFilters(data, size, plan)) data = plan.data.data();
    }
    EncodeStretch(data, size, plan.blocks.data(), plan.blocks.size(), recordWriter_, true, out);
    return true;
  }

  void StartFile(bool solid) override {
    if (!solid) {
      // A new stream codes as a new encoder would: nothing of the files
      // before it counts (matches never reach them; the parse units and
      // slides keep their places relative to the file's start).
      std::memset(recent_, 0, sizeof recent_);
      lastDistance_ = lastLength_ = 0;
      std::memset(previousLengths_, 0, sizeof previousLengths_);
      blockOpen_ = false;
      fileStart_ = buf_.size();
      literals_ = parsed_ = 0;
      history_ = Stats();
      havePrices_ = false;
    }
    solidFile_ = solid;
    // Tables are set up on first use.
    if (params_.pricedPasses > 0) {
      if (!priced_) priced_.reset(new LzOptimalParser(params_.chainDepth, params_.niceLength, threads_));
    } else if (head_.empty()) {
      size_t slots = params_.bucketSlots > 0 ? size_t(params_.bucketSlots) : 1;
      head_.assign(slots << params_.hashBits, 0);
      if (params_.bucketSlots == 0) prev_.assign(kWindowSize, 0);
    }
    // The whole buffer at once: the system gives its pages only as the data
    // reaches them, and the buffer is never copied to grow.
    if (buf_.capacity() < kBufferCapacity) buf_.reserve(kBufferCapacity);
  }

  void EncodeStretch(const uint8_t* data, size_t size, const PlannedFilter* filters, size_t filterCount,
                     FilterRecordWriter& records, bool endOfFile, std::vector<uint8_t>& out) override {
    BitWriter w(out);
    if (priced_) {
      EncodeStretchPriced(data, size, filters, filterCount, records, w);
    } else {
      EncodeStretchPlain(data, size, filters, filterCount, records, w);
    }
    EndStretch(endOfFile, w);
  }

  void EncodeStretchPlain(const uint8_t* data, size_t size, const PlannedFilter* filters, size_t filterCount,
                          FilterRecordWriter& records, BitWriter& w) {
    size_t nextBlock = 0, fed = 0;
    while (size > 0) {
      size_t n = std::min(size, kParseUnit);
      if (buf_.size() + n > kSlideAbove) Slide();
      size_t start = buf_.size();
      buf_.insert(buf_.end(), data, data + n);
      data += n;
      size -= n;
      tokenCount_ = 0;
      records_.clear();
      // The fast levels look ahead only where matches are the rule: in data
      // of mostly literals (pictures, sound) that buys little.
      lazy_ = params_.skipUnmatched && literals_ * 4 > parsed_ ? 0 : params_.lazy;
      literals_ = 0;
      parsed_ = n;
      for (size_t p = start; p < buf_.size();) {
        size_t stop = buf_.size();
        if (nextBlock < filterCount) {
          size_t blockAt = start + (filters[nextBlock].start - fed);
          if (blockAt == p) {
            AddToken(Token{uint32_t(records_.size()), 0, kFilter, 0});
            records_.push_back(records.MakeRecord(filters[nextBlock++], 0));
            continue;
          }
          if (blockAt < stop) stop = blockAt;
        }
        Parse(p, stop);
        p = stop;
      }
      fed += n;
      EmitTokens(w);
      CountCoded(n);
    }
  }

  // A unit's stretches to parse, and the filter records between them.
  struct UnitItem {
    size_t start, end;
    size_t filter;  // < SIZE_MAX: the record of that filter block, at start
  };
  static constexpr size_t kNoFilter = SIZE_MAX;
  static void PlanUnit(size_t start, size_t end, const PlannedFilter* filters, size_t filterCount,
                       size_t& nextBlock, size_t fed, std::vector<UnitItem>& items) {
    items.clear();
    for (size_t p = start; p < end;) {
      size_t stop = end;
      if (nextBlock < filterCount) {
        const size_t blockAt = start + (filters[nextBlock].start - fed);
        if (blockAt == p) {
          items.push_back({p, p, nextBlock++});
          continue;
        }
        if (blockAt < stop) stop = blockAt;
      }
      items.push_back({p, stop, kNoFilter});
      p = stop;
    }
  }

  // The best levels: the matches of the next stretch (the rest of the unit,
  // or the start of the next unit, which joins the buffer early for it) are
  // found on the other threads while a stretch is parsed; the same work in
  // the same order on one thread.
  void EncodeStretchPriced(const uint8_t* data, size_t size, const PlannedFilter* filters, size_t filterCount,
                           FilterRecordWriter& records, BitWriter& w) {
    size_t nextBlock = 0, fed = 0;
    std::vector<UnitItem>& cur = unitItems_[0];
    std::vector<UnitItem>& next = unitItems_[1];
    cur.clear();
    next.clear();
    // Appends the next unit of the input and plans it into `items`; a slide
    // moves the pending unit `cur` along.
    auto append = [&](std::vector<UnitItem>& items) {
      const size_t n = std::min(size, kParseUnit);
      if (buf_.size() + n > kBufferCapacity) {
        Slide();
        for (UnitItem& it : cur) it.start -= kSlideBy, it.end -= kSlideBy;
      }
      const size_t start = buf_.size();
      buf_.insert(buf_.end(), data, data + n);
      data += n;
      size -= n;
      PlanUnit(start, start + n, filters, filterCount, nextBlock, fed, items);
      fed += n;
      return n;
    };
    if (size == 0) return;
    size_t unitSize = append(cur);
    bool found = false;  // the next stretch to parse has its matches
    for (;;) {
      tokenCount_ = 0;
      records_.clear();
      literals_ = 0;
      parsed_ = unitSize;
      size_t nextUnitSize = 0;
      for (size_t i = 0; i < cur.size(); i++) {
        if (cur[i].filter != kNoFilter) {
          AddToken(Token{uint32_t(records_.size()), 0, kFilter, 0});
          records_.push_back(records.MakeRecord(filters[cur[i].filter], 0));
          continue;
        }
        const UnitItem* ahead = nullptr;
        for (size_t j = i + 1; j < cur.size() && !ahead; j++)
          if (cur[j].filter == kNoFilter) ahead = &cur[j];
        if (!ahead && size > 0) {
          if (next.empty()) nextUnitSize = append(next);
          for (const UnitItem& it : next)
            if (it.filter == kNoFilter) {
              ahead = &it;
              break;
            }
        }
        ParsePriced(cur[i].start, cur[i].end, ahead, found);
      }
      EmitTokens(w);
      CountCoded(unitSize);
      if (next.empty()) break;
      cur.swap(next);
      next.clear();
      unitSize = nextUnitSize;
    }
  }

  void EndStretch(bool endOfFile, BitWriter& w) {
    if (!blockOpen_) {
      // An empty file that starts a stream still needs tables for its end code.
      tokenCount_ = 0;
      EmitTokens(w);
    }
    w.WriteBits(tables_.codes[kSymbolEndOfBlock], tables_.lengths[kSymbolEndOfBlock]);
    if (endOfFile) {
      w.WriteBits(0, 2);  // end of file; the next solid file may keep the tables
    } else {
      w.WriteBits(1, 1);  // a block header follows
      blockOpen_ = false;
    }
    w.AlignToByte();
  }

  void LeaveBlock(std::vector<uint8_t>& out) override {
    if (!blockOpen_) return;
    BitWriter w(out);
    w.WriteBits(tables_.codes[kSymbolEndOfBlock], tables_.lengths[kSymbolEndOfBlock]);
    w.WriteBits(1, 1);
    w.AlignToByte();
    blockOpen_ = false;
  }

  // Everything a stretch changes besides the window and the match finder.
  void Mark() override {
    mark_.recent[0] = recent_[0], mark_.recent[1] = recent_[1];
    mark_.recent[2] = recent_[2], mark_.recent[3] = recent_[3];
    mark_.lastDistance = lastDistance_;
    mark_.lastLength = lastLength_;
    std::memcpy(mark_.previousLengths, previousLengths_, sizeof previousLengths_);
    mark_.tables = tables_;
    mark_.blockOpen = blockOpen_;
    mark_.lowLast = lowLast_;
    mark_.staleBits = staleBits_;
    mark_.history = history_;
    mark_.literals = literals_;
    mark_.parsed = parsed_;
  }
  void Rewind() override {
    std::memcpy(recent_, mark_.recent, sizeof recent_);
    lastDistance_ = mark_.lastDistance;
    lastLength_ = mark_.lastLength;
    std::memcpy(previousLengths_, mark_.previousLengths, sizeof previousLengths_);
    tables_ = mark_.tables;
    blockOpen_ = mark_.blockOpen;
    lowLast_ = mark_.lowLast;
    staleBits_ = mark_.staleBits;
    history_ = mark_.history;
    literals_ = mark_.literals;
    parsed_ = mark_.parsed;
  }

 private:
  // ---- match finding ----
  // Chains link positions with the same hash of their next four bytes.
  // Hash of the next four bytes: the table index in the top bits, the
  // bucket tag below them.
  uint32_t HashWord(size_t p) const {
    uint32_t v;
    std::memcpy(&v, buf_.data() + p, 4);
    return v * 2654435761u;
  }
  uint32_t Hash(size_t p) const { return HashWord(p) >> (32 - params_.hashBits); }
  // The bucket levels hash five bytes: four-byte matches far away cost more
  // than their literals, and would take the few slots.
  uint32_t BucketWord(size_t p) const {
    uint32_t v;
    std::memcpy(&v, buf_.data() + p, 4);
    return (v * 2654435761u) ^ (uint32_t(buf_[p + 4]) * 0x9E3779B1u);
  }
  uint32_t* Bucket(uint32_t word) { return &head_[size_t(word >> (32 - params_.hashBits)) * params_.bucketSlots]; }
  static uint32_t Tag(uint32_t word) { return (word << 8) & ~kEntryPositionMask; }
  // Puts `pos` first in bucket `b`, the older entries one slot down.
  void BucketInsert(uint32_t* b, size_t pos, uint32_t word) const {
    // Fixed-size shifts stay in registers (a variable one becomes a call).
    switch (params_.bucketSlots) {
      case 2:
        b[1] = b[0];
        break;
      case 4: {
        uint32_t t0 = b[0], t1 = b[1], t2 = b[2];
        b[1] = t0;
        b[2] = t1;
        b[3] = t2;
        break;
      }
      default:
        for (int k = params_.bucketSlots - 1; k > 0; k--) b[k] = b[k - 1];
        break;
    }
    b[0] = uint32_t(pos + 1) | Tag(word);
  }
  void InsertUpTo(size_t p) {
    size_t limit = buf_.size() >= 4 ? buf_.size() - 3 : 0;
    if (p > limit) p = limit;
    if (params_.bucketSlots > 0) {
      if (p == limit && p > 0) p--;  // five bytes hashed
      for (; inserted_ < p; inserted_++) {
        uint32_t word = BucketWord(inserted_);
        BucketInsert(Bucket(word), inserted_, word);
      }
      return;
    }
    for (; inserted_ < p; inserted_++) {
      uint32_t h = Hash(inserted_);
      prev_[inserted_ & kWindowMask] = head_[h];
      head_[h] = uint32_t(inserted_ + 1);
    }
  }
  // Positions inside a long match are left out of the bucket table.
  void SkipInsertTo(size_t p) {
    if (params_.bucketSlots > 0 && inserted_ < p) inserted_ = p;
  }
  void Slide() {
    std::memmove(buf_.data(), buf_.data() + kSlideBy, buf_.size() - kSlideBy);
    buf_.resize(buf_.size() - kSlideBy);
    const uint32_t d = uint32_t(kSlideBy);
    if (params_.bucketSlots > 0) {
      for (auto& v : head_) v = (v & kEntryPositionMask) > d ? v - d : 0;
    } else {
      for (auto& v : head_) v = v > d ? v - d : 0;
    }
    for (auto& v : prev_) v = v > d ? v - d : 0;
    if (priced_) priced_->Slide(d);
    inserted_ = inserted_ > kSlideBy ? inserted_ - kSlideBy : 0;
    fileStart_ = fileStart_ > kSlideBy ? fileStart_ - kSlideBy : 0;
  }
  uint32_t MatchLength(size_t a, size_t b, uint32_t limit) const {
    return CommonLength(buf_.data() + a, buf_.data() + b, 0, limit);
  }

  static int LongScore(uint32_t length, uint32_t distance) {
    return kLiteralBits * int(length) - 11 - BitLength(distance);
  }

  Match FindBest(size_t p, size_t end) {
    Match best;
    if (end - p < 2) return best;
    size_t minPos = std::max(fileStart_, p > kMaxDistance ? p - kMaxDistance : size_t(0));
    uint32_t avail = uint32_t(std::min(end - p, size_t(kMaxLongLength)));
    // Recent distances and the repeat of the last match.
    for (int k = 0; k < params_.recentChecks; k++) {
      uint32_t d = recent_[k];
      if (d == 0 || d > p - minPos) continue;
      uint32_t len = MatchLength(p - d, p, std::min(avail, kMaxRepLength));
      if (len < 2) continue;
      if (k == 0 && lastLength_ >= 2 && len >= lastLength_) {
        int score = kLiteralBits * int(lastLength_) - 6;
        if (score > best.score) best = {lastLength_, d, kRepeatLast, 0, score};
      }
      int score = kLiteralBits * int(len) - (k == 0 ? 8 : 10) - (len > 9 ? 3 : 0);
      if (score > best.score) best = {len, d, kRecent, uint8_t(k), score};
    }
    if (end - p < 4 || p + 4 > buf_.size()) return best;
    uint32_t bestLen = std::max(best.length, 2u);
    // Weighs the candidate at c; true when the search can stop.
    auto consider = [&](size_t c) {
      uint32_t d = uint32_t(p - c);
      if (bestLen < avail && buf_[c + bestLen] == buf_[p + bestLen] && buf_[c] == buf_[p]) {
        uint32_t len = MatchLength(c, p, avail);
        uint32_t minLen = 3 + LengthBonus(d);
        if (len >= minLen || (len == 2 && d <= 256)) {
          int score = len == 2 ? kLiteralBits * 2 - 9 - BitLength(d) / 2 : LongScore(len, d);
          if (score > best.score) {
            best = {len, d, len == 2 ? kShort : kLong, 0, score};
            bestLen = len;
            if (len >= params_.niceLength || len == avail) return true;
          }
        }
      }
      return false;
    };
    if (params_.bucketSlots > 0) {
      if (p + 5 > buf_.size()) return best;
      // The next position's bucket is wanted soon (lazy step or literal).
      if (p + 7 <= buf_.size()) __builtin_prefetch(Bucket(BucketWord(p + 2)));
      uint32_t word = BucketWord(p);
      uint32_t* b = Bucket(word);
      const uint32_t tag = Tag(word);
      // Start loading every likely candidate's bytes before comparing any.
      for (int k = 0; k < params_.bucketSlots; k++) {
        uint32_t e = b[k];
        if ((e & ~kEntryPositionMask) == tag && e != 0)
          __builtin_prefetch(buf_.data() + ((e & kEntryPositionMask) - 1 + bestLen));
      }
      for (int k = 0; k < params_.bucketSlots; k++) {
        uint32_t e = b[k];
        if (e == 0) break;
        if ((e & ~kEntryPositionMask) != tag) continue;
        size_t c = (e & kEntryPositionMask) - 1;
        if (c < minPos || c >= p) break;  // slots hold newer positions first
        if (consider(c)) break;
      }
      // The search position joins its bucket while the line is at hand.
      if (inserted_ == p) {
        BucketInsert(b, p, word);
        inserted_ = p + 1;
      }
    } else {
      if (p + 5 <= buf_.size()) __builtin_prefetch(&head_[Hash(p + 1)]);
      uint32_t cand = head_[Hash(p)];
      int depth = params_.chainDepth;
      while (cand != 0 && depth-- > 0) {
        size_t c = cand - 1;
        if (c < minPos || c >= p) break;
        if (consider(c)) break;
        uint32_t next = prev_[c & kWindowMask];
        if (next == 0 || next - 1 >= c) break;
        __builtin_prefetch(&prev_[(next - 1) & kWindowMask]);
        __builtin_prefetch(&buf_[next - 1]);
        cand = next;
      }
    }
    if (best.kind == kLong || best.kind == kShort) {
      for (int k = 0; k < 4; k++) {
        if (recent_[k] == best.distance && best.length <= kMaxRepLength) {
          best.kind = kRecent;
          best.recentIndex = uint8_t(k);
          break;
        }
      }
    }
    return best;
  }

  void Push(const Match& m) {
    Token t{m.distance, uint16_t(m.length), m.kind, m.recentIndex};
    AddToken(t);
    switch (m.kind) {
      case kRepeatLast:
        break;
      case kRecent:
        for (int k = m.recentIndex; k > 0; k--) recent_[k] = recent_[k - 1];
        recent_[0] = m.distance;
        lastDistance_ = m.distance;
        lastLength_ = m.length;
        break;
      default:
        recent_[3] = recent_[2];
        recent_[2] = recent_[1];
        recent_[1] = recent_[0];
        recent_[0] = m.distance;
        lastDistance_ = m.distance;
        lastLength_ = m.length;
        break;
    }
  }
  void PushLiteral(size_t p) {
    literals_++;
    AddToken(Token{0, buf_[p], kLiteral, 0});
  }
  // Tokens go to a vector that only grows (no call on the common path).
  void AddToken(const Token& t) {
    if (tokenCount_ == tokens_.size()) tokens_.resize(tokens_.size() * 2 + 4096);
    tokens_[tokenCount_++] = t;
  }

  // ---- priced parsing (the best levels) ----
  static void FlatPrices(LzPrices& p) {
    std::fill(std::begin(p.main), std::end(p.main), uint16_t(8 * kPriceScale));
    std::fill(std::begin(p.distance), std::end(p.distance), uint16_t(5 * kPriceScale));
    std::fill(std::begin(p.low), std::end(p.low), uint16_t(4 * kPriceScale));
    std::fill(std::begin(p.repeat), std::end(p.repeat), uint16_t(4 * kPriceScale));
  }
  // Symbol statistics of `steps` coded from position p.
  static Stats StepStats(const std::vector<LzStep>& steps, const uint8_t* data) {
    Stats s;
    for (const LzStep& st : steps) {
      Token t{st.distance, st.length, kLiteral, st.recentIndex};
      switch (st.kind) {
        case LzStepKind::kLiteral: t.value = *data; break;
        case LzStepKind::kLong: t.kind = kLong; break;
        case LzStepKind::kShort: t.kind = kShort; break;
        case LzStepKind::kRecent: t.kind = kRecent; break;
        case LzStepKind::kRepeatLast: t.kind = kRepeatLast; break;
      }
      data += st.length;
      const Coded c = Describe(t);
      s.CountNoLow(c);
      if (c.low != 0xFF) s.low[c.low]++;
    }
    return s;
  }
  // Prices from statistics: what each symbol costs in an ideal code for
  // them (the block's tables come close), unseen symbols about as much as
  // the rarest seen ones.
  static void PricesFrom(const Stats& s, LzPrices& p) {
    auto one = [](const uint32_t* f, int n, uint16_t* out) {
      uint64_t total = 0;
      for (int i = 0; i < n; i++) total += f[i];
      const double t = double(total) + 1.0;
      for (int i = 0; i < n; i++) {
        double bits = std::log2(t / (f[i] ? double(f[i]) : 0.5));
        bits = std::min(std::max(bits, 1.0), double(kMaxCodeBits));
        out[i] = uint16_t(bits * kPriceScale + 0.5);
      }
    };
    one(s.main, kMainSymbols, p.main);
    one(s.distance, kDistanceSymbols, p.distance);
    one(s.low, kLowDistanceSymbols, p.low);
    one(s.repeat, kRepeatLengthSymbols, p.repeat);
  }
  // Small stretches (a small file, data between filter records) add to the
  // statistics the prices came from instead of replacing them.
  void LearnPrices(const Stats& s, size_t steps) {
    if (steps < 2048 && havePrices_) {
      auto mix = [](uint32_t* to, const uint32_t* from, int n) {
        for (int i = 0; i < n; i++) to[i] = (to[i] + 1) / 2 + from[i];
      };
      mix(priceStats_.main, s.main, kMainSymbols);
      mix(priceStats_.distance, s.distance, kDistanceSymbols);
      mix(priceStats_.low, s.low, kLowDistanceSymbols);
      mix(priceStats_.repeat, s.repeat, kRepeatLengthSymbols);
    } else {
      priceStats_ = s;
    }
    PricesFrom(priceStats_, prices_);
    havePrices_ = true;
  }
  static constexpr size_t kOwnPricesBytes = 32 << 10;
  // Parses buf_[start, end), whose matches are found when `found`; the
  // matches of `ahead` (when not null) are found meanwhile, and `found` says so.
  void ParsePriced(size_t start, size_t end, const UnitItem* ahead, bool& found) {
    if (!found) priced_->FindMatches(buf_.data(), start, end, buf_.size(), fileStart_);
    found = false;
    if (!ahead) {
      ParseFound(start, end);
      return;
    }
    priced_->FindMatchesDuring(buf_.data(), ahead->start, ahead->end, buf_.size(), fileStart_,
                               [&] { ParseFound(start, end); });
    found = true;
  }
  void ParseFound(size_t start, size_t end) {
    const uint8_t* data = buf_.data();
    LzHistory h{{recent_[0], recent_[1], recent_[2], recent_[3]}, lastLength_};
    // A first pass gives the statistics of this very data where there are
    // none yet, or where the level asks for it.
    // Small stretches (small files) are priced by what came before them.
    int passes = !havePrices_ ? 2 : end - start < kOwnPricesBytes ? 1 : params_.pricedPasses;
    if (!havePrices_) FlatPrices(prices_);
    for (int pass = 1; pass < passes; pass++) {
      steps_.clear();
      LzHistory trial = h;
      priced_->Parse(data, prices_, trial, steps_);
      LearnPrices(StepStats(steps_, data + start), steps_.size());
    }
    steps_.clear();
    priced_->Parse(data, prices_, h, steps_);
    size_t p = start;
    for (const LzStep& st : steps_) {
      if (st.kind == LzStepKind::kLiteral) {
        PushLiteral(p);
      } else {
        Match m;
        m.length = st.length;
        m.distance = st.distance;
        m.recentIndex = st.recentIndex;
        m.kind = st.kind == LzStepKind::kLong     ? kLong
                 : st.kind == LzStepKind::kShort  ? kShort
                 : st.kind == LzStepKind::kRecent ? kRecent
                                                  : kRepeatLast;
        Push(m);
      }
      p += st.length;
    }
    LearnPrices(StepStats(steps_, data + start), steps_.size());
  }

  void Parse(size_t start, size_t end) {
    size_t p = start;
    size_t misses = 0;
    while (p < end) {
      InsertUpTo(p);
      Match m = FindBest(p, end);
      if (m.score <= 0) {
        // In data without matches, look at fewer positions the longer the
        // stretch lasts (every one stays in the chains).
        size_t step = params_.skipUnmatched && misses > 64 ? std::min<size_t>(1 + (misses - 64) / 32, 8) : 1;
        step = std::min(step, end - p);
        for (size_t k = 0; k < step; k++) PushLiteral(p + k);
        p += step;
        SkipInsertTo(p);
        misses += step;
        continue;
      }
      // Short matches do not end a stretch of poor data.
      if (m.length >= 4) misses = 0;
      if (lazy_ > 0) {
        while (m.length < params_.maxLazy && p + 1 < end) {
          InsertUpTo(p + 1);
          Match next = FindBest(p + 1, end);
          bool better = next.score > m.score;
          if (!better && lazy_ > 1 && p + 2 < end && m.length > 2) {
            InsertUpTo(p + 2);
            Match after = FindBest(p + 2, end);
            if (after.score > m.score + kLiteralBits) {
              PushLiteral(p);
              PushLiteral(p + 1);
              p += 2;
              m = after;
              continue;
            }
          }
          if (!better) break;
          PushLiteral(p);
          p++;
          m = next;
        }
      }
      Push(m);
      if (params_.maxInsert > 0 && m.length > params_.maxInsert) {
        InsertUpTo(p + 1);
        SkipInsertTo(p + m.length);
      }
      p += m.length;
    }
    InsertUpTo(end);
  }

  // ---- block coding ----
  // Low-distance symbols of one block's large distances, in order: symbol
  // 16 where the next 16 share the last low bits; 0xFE for those it covers
  // (nothing written). `lowLast`: the decoder's last low symbol at the start.
  static void DecideLow(const uint8_t* raw, size_t n, int lowLast, std::vector<uint8_t>& out) {
    out.resize(n);
    size_t run = 0;  // equal values from k on
    int repeats = 0;
    for (size_t k = 0; k < n; k++) {
      if (run == 0) {
        run = 1;
        while (k + run < n && raw[k + run] == raw[k]) run++;
      }
      if (repeats > 0) {
        repeats--;
        out[k] = 0xFE;
      } else if (raw[k] == lowLast && run >= 16) {
        out[k] = uint8_t(kLowDistanceRepeat);
        repeats = kLowDistanceRepeatCount;
      } else {
        out[k] = raw[k];
        lowLast = raw[k];
      }
      run--;
    }
  }

  static void CountLows(const std::vector<uint8_t>& lows, Stats& s) {
    for (uint8_t l : lows)
      if (l < kLowDistanceSymbols) s.low[l]++;
  }

  // Rough bits of a block with its own tables: the entropy of each table's
  // symbols plus about four header bits per used symbol.
  static double EstimateBits(const Stats& s) {
    // n * log2(n), from a table for the common small counts.
    struct Table {
      float v[4096];
      Table() {
        for (int n = 0; n < 4096; n++) v[n] = n ? float(n) * std::log2(float(n)) : 0.0f;
      }
    };
    static const Table kTable;
    auto nlogn = [](uint64_t n) {
      return n < 4096 ? double(kTable.v[n]) : double(n) * double(std::log2(double(n)));
    };
    double bits = 0;
    auto table = [&](const uint32_t* f, int n) {
      uint64_t total = 0;
      double sum = 0;
      int used = 0;
      for (int i = 0; i < n; i++) {
        if (!f[i]) continue;
        total += f[i];
        sum += nlogn(f[i]);
        used++;
      }
      if (total) bits += nlogn(total) - sum + 4.0 * used;
    };
    table(s.main, kMainSymbols);
    table(s.distance, kDistanceSymbols);
    table(s.low, kLowDistanceSymbols);
    table(s.repeat, kRepeatLengthSymbols);
    return bits + 100;
  }

  void EmitTokens(BitWriter& w) {
    const size_t count = tokenCount_;
    const size_t seg_ = priced_ ? kFineSegmentTokens : kSegmentTokens;
    // One pass: the coded form of every token, the statistics of each
    // segment (low-distance symbols apart: they depend on where the block
    // starts) and the raw low-distance symbols with each segment's first.
    const size_t segments = (count + seg_ - 1) / seg_;
    coded_.resize(count);
    segStats_.resize(std::max<size_t>(segments, 1));
    segLows_.assign(1, 0);
    allLows_.clear();
    for (size_t seg = 0; seg < segments; seg++) {
      Stats& st = segStats_[seg];
      st = Stats();
      const size_t to = std::min(count, (seg + 1) * seg_);
      for (size_t i = seg * seg_; i < to; i++) {
        const Coded c = Describe(tokens_[i]);
        coded_[i] = c;
        st.CountNoLow(c);
        if (c.low != 0xFF) allLows_.push_back(c.low);
      }
      segLows_.push_back(allLows_.size());
    }

    // Split where a segment coded with tables of its own costs less than
    // joined to the block before it.
    bounds_.assign(1, 0);
    blockStats_.clear();
    if (count > 0) {
      Stats cur = segStats_[0];
      double curCost = EstimateBits(cur);
      for (size_t seg = 1; seg < segments; seg++) {
        const Stats& next = segStats_[seg];
        Stats merged = cur;
        merged.Add(next);
        double segCost = EstimateBits(next);
        double mergedCost = EstimateBits(merged);
        if (mergedCost <= curCost + segCost) {
          cur = merged;
          curCost = mergedCost;
        } else {
          bounds_.push_back(seg);
          blockStats_.push_back(cur);
          cur = next;
          curCost = segCost;
        }
      }
      blockStats_.push_back(cur);
    } else {
      blockStats_.push_back(Stats());
    }
    bounds_.push_back(segments);

    for (size_t b = 0; b + 1 < bounds_.size(); b++) {
      const size_t from = bounds_[b] * seg_, to = std::min(count, bounds_[b + 1] * seg_);
      const uint8_t* raw = allLows_.data() + segLows_[bounds_[b]];
      const size_t rawCount = segLows_[bounds_[b + 1]] - segLows_[bounds_[b]];
      DecideLow(raw, rawCount, 0, lows_);
      Stats fs = blockStats_[b];
      CountLows(lows_, fs);
      // New tables lean on the recent statistics too, so that they still
      // suit the stream when later (small) files keep them; the tables in
      // force at the end of a file code every symbol.
      Stats tableStats = fs;
      if (solidFile_) tableStats.Add(history_);
      tableStats.main[kSymbolEndOfBlock]++;
      TableSet t;
      t.Build(tableStats, b + 2 == bounds_.size());
      if (solidFile_) KeepLargeBlocksOwnTables(fs, b + 2 == bounds_.size(), t);
      HeaderPlan plan;
      uint64_t headerBits = HeaderBits(t.lengths, previousLengths_, plan);
      uint64_t freshBits = t.DataBits(fs);
      bool keep = false;
      if (blockOpen_) {
        DecideLow(raw, rawCount, lowLast_, keptLows_);
        Stats ks = blockStats_[b];
        CountLows(keptLows_, ks);
        uint64_t keepBits = tables_.DataBits(ks);
        if (keepBits != UINT64_MAX) {
          // Keep the tables while they cost less than a header, counting
          // what they have lost since they were written.
          if (keepBits > freshBits) staleBits_ += keepBits - freshBits;
          keep = keepBits <= freshBits + headerBits && staleBits_ < headerBits;
          if (keep) {
            lows_.swap(keptLows_);
            fs = ks;
          }
        }
      }
      AddHistory(fs);
      if (!keep) {
        t.AssignCodes();
        if (blockOpen_) {
          w.WriteBits(tables_.codes[kSymbolEndOfBlock], tables_.lengths[kSymbolEndOfBlock]);
          w.WriteBits(1, 1);  // new table follows
        }
        WriteHeader(w, plan);
        std::memcpy(previousLengths_, t.lengths, sizeof previousLengths_);
        tables_ = t;
        blockOpen_ = true;
        lowLast_ = 0;
        staleBits_ = 0;
      }
      WriteBlock(w, from, to);
    }
  }

  // A large block whose statistics differ from the recent ones (a sound
  // after a picture in a solid stream) codes with tables of its own: the
  // recent statistics only help small files, which have too few symbols
  // for good tables.
  static void KeepLargeBlocksOwnTables(const Stats& fs, bool cover, TableSet& t) {
    constexpr uint64_t kLargeBlockSymbols = 4096;
    constexpr uint64_t kMaxLossBasisPoints = 25;  // 0.25% of the block's bits
    uint64_t symbols = 0;
    for (uint32_t f : fs.main) symbols += f;
    if (symbols < kLargeBlockSymbols) return;
    Stats own = fs;
    own.main[kSymbolEndOfBlock]++;
    TableSet o;
    o.Build(own, cover);
    uint64_t ownBits = o.DataBits(fs), blendedBits = t.DataBits(fs);
    if (blendedBits > ownBits + ownBits * kMaxLossBasisPoints / 10000) t = o;
  }

  void AddHistory(const Stats& s) {
    history_.Add(s);
    uint64_t total = 0;
    for (uint32_t f : history_.main) total += f;
    if (total > (1u << 15)) {
      auto halve = [](uint32_t* f, int n) {
        for (int i = 0; i < n; i++) f[i] = (f[i] + 1) / 2;
      };
      halve(history_.main, kMainSymbols);
      halve(history_.distance, kDistanceSymbols);
      halve(history_.low, kLowDistanceSymbols);
      halve(history_.repeat, kRepeatLengthSymbols);
    }
  }

  // Writes tokens [from, to) with the tables in force and lows_.
  void WriteBlock(BitWriter& w, size_t from, size_t to) {
    const uint8_t* len = tables_.lengths;
    const uint16_t* code = tables_.codes;
    size_t nextLow = 0;
    for (size_t i = from; i < to; i++) {
      const Coded& c = coded_[i];
      w.WriteBits(code[c.main], len[c.main]);
      if (c.main < 256 || c.main == kSymbolRepeatLast) continue;
      if (c.main == kSymbolFilter) {
        for (uint8_t b : records_[c.distanceExtra]) w.WriteBits(b, 8);
        continue;
      }
      if (c.main >= kSymbolLongMatch) {
        if (c.lengthBits) w.WriteBits(c.lengthExtra, c.lengthBits);
        w.WriteBits(code[kDistanceOffset + c.slot], len[kDistanceOffset + c.slot]);
        if (c.distanceBits) w.WriteBits(c.distanceExtra, c.distanceBits);
        if (c.low != 0xFF) {
          uint8_t low = lows_[nextLow++];
          if (low < kLowDistanceSymbols) {
            w.WriteBits(code[kLowOffset + low], len[kLowOffset + low]);
            if (low != kLowDistanceRepeat) lowLast_ = low;
          }
        }
      } else if (c.main >= kSymbolShortMatch) {
        w.WriteBits(c.distanceExtra, c.distanceBits);
      } else {
        w.WriteBits(code[kRepeatOffset + c.slot], len[kRepeatOffset + c.slot]);
        if (c.lengthBits) w.WriteBits(c.lengthExtra, c.lengthBits);
      }
    }
  }

  bool filters_;
  FilterRecordWriter recordWriter_;
  std::vector<std::vector<uint8_t>> records_;  // record bytes of the tokens being coded
  LevelParams params_;
  int threads_;
  std::unique_ptr<LzOptimalParser> priced_;  // the best levels' parser and match finder
  std::vector<LzStep> steps_;
  std::vector<UnitItem> unitItems_[2];  // the unit being parsed and the next one
  LzPrices prices_;
  Stats priceStats_;  // what prices_ was built from
  bool havePrices_ = false;
  // History and the data being coded; positions are indices into buf_.
  std::vector<uint8_t> buf_;
  std::vector<uint32_t> head_;  // position + 1 of the newest string per hash
  std::vector<uint32_t> prev_;  // position + 1 of the previous string, by position in the window
  size_t inserted_ = 0;         // positions below it are in the chains
  size_t fileStart_ = 0;        // matches never reach before it (start of a non-solid file)
  std::vector<Token> tokens_;  // the first tokenCount_ are the tokens of the data being coded
  size_t tokenCount_ = 0;
  int lazy_ = 0;           // the parse unit's laziness (LevelParams::lazy)
  size_t literals_ = 0;    // literals of the unit being parsed
  size_t parsed_ = 0;      // bytes of the unit
  // Block coding scratch, kept between calls.
  std::vector<Coded> coded_;
  std::vector<size_t> bounds_;  // block starts, in segments
  std::vector<Stats> segStats_, blockStats_;
  std::vector<size_t> segLows_;  // index in allLows_ of each segment's first
  std::vector<uint8_t> allLows_, lows_, keptLows_;

  // The decoder's state, mirrored.
  uint32_t recent_[4] = {};
  uint32_t lastDistance_ = 0;
  uint32_t lastLength_ = 0;
  uint8_t previousLengths_[kTableLengths] = {};
  TableSet tables_;
  bool blockOpen_ = false;  // the decoder holds tables it will keep using
  int lowLast_ = 0;
  uint64_t staleBits_ = 0;  // bits the kept tables lost against fresh ones
  Stats history_;           // recent symbol statistics, decaying
  bool solidFile_ = false;  // the file being coded continues a solid stream
  struct {
    uint32_t recent[4];
    uint32_t lastDistance, lastLength;
    uint8_t previousLengths[kTableLengths];
    TableSet tables;
    bool blockOpen;
    int lowLast;
    uint64_t staleBits;
    Stats history;
    size_t literals, parsed;
  } mark_ = {};  // Mark()
};

}  // namespace

std::unique_ptr<FileEncoder> MakeLzEncoder(int level, bool filters, int threads) {
  return std::unique_ptr<FileEncoder>(new LzEncoder(level, filters, threads));
}

std::unique_ptr<LzStretchEncoder> MakeLzStretchEncoder(int level, int threads) {
  return std::unique_ptr<LzStretchEncoder>(new LzEncoder(level, false, threads));
}

}  // namespace zol
