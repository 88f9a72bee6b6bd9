/*
 * Finds the matches of a stretch in pieces of at most kMaxStretch bytes, then parses it by price.
 * For each piece, FindShortOfPiece gathers every position's two- and three-byte candidates and
 * sorts the indexed positions into hash parts. GrowTrees hands the parts out to the threads, which
 * grow them with FindPart. JoinPiece then merges the results back in position order into matches_,
 * with first_ indexing them. Parse runs a forward cheapest-path search over up to kWindowSteps
 * positions at a time, and each node carries the decoder history of its cheapest path. Backtrack
 * appends the chosen steps, so FindMatches or FindMatchesDuring must come before Parse.
 */
#include "pack/lz_optimal_parser.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace zol {

namespace {

constexpr uint32_t kMaxLongLength = 258;  // without the far-distance bonus
constexpr uint32_t kMaxRecentLength = 257;
constexpr uint32_t kWindowSteps = 4096;   // positions weighed before a stretch's path is fixed
constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr size_t kKeptMatches = 16;  // per position

// Returns 0, 1 or 2, by how many thresholds the distance reaches. A long match must then be at
// least 3 + bonus long, and the coded length has the bonus taken off.
inline uint32_t Bonus(uint32_t distance) {
  return (distance >= kLengthBonusDistance1 ? 1u : 0u) + (distance >= kLengthBonusDistance2 ? 1u : 0u);
}

// Searches down from slot 27 for the last slot whose base does not exceed the value. Callers pass
// coded lengths in 0..255.
inline int LengthSlotOf(uint32_t value) {
  int i = 27;
  while (LengthBase[i] > value) i--;
  return i;
}

// Slot of a distance value (distance - 1).
inline int DistanceSlotOf(uint32_t value) {
  // Worked values: 6 (binary 110) has bits 3, giving 2*3-2 plus the bit below the top, 1, so slot
  // 5. 0x1FFFF gives slot 33, 0x20000 gives 32+2 = 34, and 0x100000 gives 44+4 = 48, so the slots
  // follow on without gaps.
  if (value < 4) return int(value);
  if (value < 0x20000) {
    int bits = 32 - __builtin_clz(value);
    return 2 * bits - 2 + int((value >> (bits - 2)) & 1);
  }
  if (value < 0x100000) return 32 + int(value >> 16);
  return 44 + int(value >> 18);
}

// Changes the history as the decoder does. A recent step moves its entry to the front: with
// recentIndex 2, {a,b,c,d} becomes {c,a,b,d}. Any other match pushes its distance in front and
// drops recent[3].
void Apply(LzHistory& h, const LzStep& s) {
  switch (s.kind) {
    case LzStepKind::kLiteral:
    case LzStepKind::kRepeatLast:
      break;
    case LzStepKind::kRecent:
      for (int k = s.recentIndex; k > 0; k--) h.recent[k] = h.recent[k - 1];
      h.recent[0] = s.distance;
      h.lastLength = s.length;
      break;
    default:
      h.recent[3] = h.recent[2];
      h.recent[2] = h.recent[1];
      h.recent[1] = h.recent[0];
      h.recent[0] = s.distance;
      h.lastLength = s.length;
      break;
  }
}

}  // namespace

// niceLength is clamped to 8..258 and threads to at least 1.
LzOptimalParser::LzOptimalParser(int depth, uint32_t niceLength, int threads)
    : finder_(depth),
      threads_(std::max(threads, 1)),
      nice_(std::min(std::max(niceLength, 8u), kMaxLongLength)) {
  nodes_.resize(kWindowSteps + kMaxLongLength + 1 + kMaxRecentLength + 8);  // room for a match, literal, match
}

// Positions below `by` become 0 rather than wrapping round.
void LzOptimalParser::Slide(uint32_t by) {
  finder_.Slide(by);
  for (size_t* x : {&start_, &end_, &minPos_, &skipTo_}) *x = *x > by ? *x - by : 0;
}

void LzOptimalParser::StartStretch(const uint8_t* buf, size_t start, size_t end, size_t minPos) {
  buf_ = buf;
  start_ = start;
  end_ = end;
  minPos_ = minPos;
  // One entry per position plus a closing one, so a position's match count is first_[i+1] -
  // first_[i].
  first_.resize(end - start + 1);
  matches_.clear();
  skipTo_ = start;
}

void LzOptimalParser::FindMatches(const uint8_t* buf, size_t start, size_t end, size_t known, size_t minPos) {
  StartStretch(buf, start, end, minPos);
  for (size_t from = start; from < end;) {
    // Pieces keep every position whose tree is grown at once within the finder's kMaxStretch
    // bound.
    const size_t to = std::min(end, from + LzMatchFinder::kMaxStretch);
    FindShortOfPiece(buf, from, to, end, known, minPos);
    GrowTrees(nullptr);
    JoinPiece();
    from = to;
  }
  first_[end - start] = uint32_t(matches_.size());
}

void LzOptimalParser::FindMatchesDuring(const uint8_t* buf, size_t start, size_t end, size_t known, size_t minPos,
                                        const std::function<void()>& meanwhile) {
  FindShortOfPiece(buf, start, end, end, known, minPos);
  GrowTrees(&meanwhile);
  // The stretch is reset only after GrowTrees returns, because `meanwhile` may still be parsing
  // the previous stretch from start_, end_, first_ and matches_.
  StartStretch(buf, start, end, minPos);
  JoinPiece();
  first_[end - start] = uint32_t(matches_.size());
}

// The trees of one part: its positions in order.
void LzOptimalParser::FindPart(uint32_t part) {
  Part& pt = parts_[part];
  pt.counts.clear();
  pt.matches.clear();
  LzMatch found[LzMatchFinder::kMaxMatches];
  const uint8_t* buf = piece_.buf;
  for (uint32_t offset : pt.positions) {
    const size_t q = piece_.start + offset;
    // Trees may index bytes up to `known`, while reported matches stop at the end of the stretch,
    // not of the piece.
    const uint32_t treeLimit = uint32_t(std::min(piece_.known - q, size_t(kMaxLongLength)));
    const uint32_t limit = uint32_t(std::min(piece_.stretchEnd - q, size_t(kMaxLongLength)));
    // Passing the short best makes the tree report only longer matches, so the two lists join in
    // growing length.
    const size_t n = finder_.FindInTree(buf, q, limit, treeLimit, piece_.minPos, short_[offset].best, found);
    // The longest few are kept (the shorter lengths then come from a
    // farther one), which bounds the memory of a stretch.
    const size_t keep = std::min(n, kKeptMatches);
    pt.counts.push_back(uint8_t(keep));
    // The matches come by growing length, so the last `keep` are the longest.
    pt.matches.insert(pt.matches.end(), found + n - keep, found + n);
  }
}

void LzOptimalParser::FindShortOfPiece(const uint8_t* buf, size_t start, size_t end, size_t stretchEnd,
                                       size_t known, size_t minPos) {
  // Pieces too small to be worth waking the other threads for (small
  // files) are found in one part; larger ones in parts enough to share out
  // evenly, which the threads take in turn.
  constexpr size_t kSharedPiece = 1 << 10;
  constexpr uint32_t kPartsPerThread = 8, kMaxParts = 64;
  // For example, 4 threads give 32 parts, and 12 threads are capped at 64, which fits partOf_'s
  // bytes beside kNoPart.
  const uint32_t parts = threads_.Threads() > 1 && end - start >= kSharedPiece
                             ? std::min(kPartsPerThread * uint32_t(threads_.Threads()), kMaxParts)
                             : 1;
  piece_ = {buf, start, end, stretchEnd, known, minPos, parts};
  if (parts_.size() < parts) parts_.resize(parts);
  for (uint32_t i = 0; i < parts; i++) parts_[i].positions.clear();
  // The short candidates of every position, in order, and the parts.
  short_.resize(end - start);
  partOf_.resize(end - start);
  for (size_t q = start; q < end; q++) {
    const size_t offset = q - start;
    Short& f = short_[offset];
    f.count = 0;
    f.best = 1;
    partOf_[offset] = kNoPart;
    const uint32_t treeLimit = uint32_t(std::min(known - q, size_t(kMaxLongLength)));
    // Such a position keeps count 0, best 1 and no part, so JoinPiece takes no tree matches for
    // it.
    if (treeLimit < 4) continue;
    const uint32_t limit = uint32_t(std::min(stretchEnd - q, size_t(kMaxLongLength)));
    f.count = uint32_t(finder_.FindShort(buf, q, limit, minPos, f.match, f.best));
    const uint32_t part = parts > 1 ? LzMatchFinder::PartOf(buf, q, parts) : 0;
    partOf_[offset] = uint8_t(part);
    // Offsets go in increasing order, so each part's results come back in the order JoinPiece
    // walks them.
    parts_[part].positions.push_back(uint32_t(offset));
  }
}

// The trees, part by part on every thread; the calling thread runs
// `meanwhile` first. The parts' results do not depend on which thread
// grew them.
void LzOptimalParser::GrowTrees(const std::function<void()>* meanwhile) {
  const uint32_t parts = piece_.parts;
  std::atomic<uint32_t> next{0};
  auto work = [&] {
    // fetch_add gives each part to exactly one thread.
    for (uint32_t part; (part = next.fetch_add(1, std::memory_order_relaxed)) < parts;) FindPart(part);
  };
  // A single part with nothing to run meanwhile needs no other threads.
  const int threads = parts > 1 || meanwhile ? threads_.Threads() : 1;
  threads_.Run(threads, [&](int index) {
    if (index == 0 && meanwhile) (*meanwhile)();
    work();
  });
}

// The piece's matches, in order, after the stretch's so far.
void LzOptimalParser::JoinPiece() {
  const uint32_t parts = piece_.parts;
  const size_t start = piece_.start, end = piece_.end;
  // Each part's cursor holds the index of its next count and the offset of its next match.
  cursor_.assign(parts, {0, 0});
  for (size_t q = start; q < end; q++) {
    const size_t offset = q - start;
    first_[q - start_] = uint32_t(matches_.size());
    const Short& f = short_[offset];
    const LzMatch* tree = nullptr;
    size_t treeCount = 0;
    // The cursor advances even for positions skipped below, which keeps it in step with the part's
    // results.
    if (partOf_[offset] != kNoPart) {
      Part& pt = parts_[partOf_[offset]];
      auto& at = cursor_[partOf_[offset]];
      treeCount = pt.counts[at.first++];
      tree = pt.matches.data() + at.second;
      at.second += uint32_t(treeCount);
    }
    // Inside a match long enough to be taken outright the parse never
    // stops, so those positions need none.
    if (q < skipTo_) continue;
    const size_t n = f.count + treeCount;
    const size_t keep = std::min(n, kKeptMatches);
    // Short matches come first, then tree ones, all by growing length. With 2 short and 16 tree
    // matches, n is 18 and both short ones are dropped.
    for (size_t i = n - keep; i < n; i++) matches_.push_back(i < f.count ? f.match[i] : tree[i - f.count]);
    // skipTo_ carries across pieces, so a nice match near a piece's end still empties the
    // positions it covers in the next piece.
    if (n > 0 && matches_.back().length >= nice_) skipTo_ = q + matches_.back().length;
  }
}

void LzOptimalParser::Prepare(const LzPrices& prices) {
  for (uint32_t bonus = 0; bonus < 3; bonus++) {
    for (uint32_t l = 0; l < 262; l++) {
      // A long match of length l codes l - 3 - bonus, which must lie in 0..255; with bonus 1,
      // lengths 4..259 can be coded. Other lengths get kInfinite / 4 as an uncodable price.
      if (l < 3 + bonus || l - 3 - bonus > 255) {
        longLength_[bonus][l] = kInfinite / 4;
        continue;
      }
      int s = LengthSlotOf(l - 3 - bonus);
      // The price is the length symbol plus the slot's extra bits at kPriceScale each.
      longLength_[bonus][l] = prices.main[kSymbolLongMatch + s] + LengthBits[s] * kPriceScale;
    }
  }
  for (uint32_t l = 0; l < 262; l++) {
    if (l < 2 || l > kMaxRecentLength) {
      recentLength_[l] = kInfinite / 4;
      continue;
    }
    // Recent-distance lengths 2..257 code l - 2.
    int s = LengthSlotOf(l - 2);
    recentLength_[l] = prices.repeat[s] + LengthBits[s] * kPriceScale;
  }
}

// The steps that reach a node, last first.
void LzOptimalParser::NodeSteps(const Node& n, LzStep* out, int& count) {
  count = 0;
  // With a tail, the tail match comes last, as recent index 0, since its distance is recent[0] by
  // then. A literal comes between unless the node's own step is that literal, so a node yields one
  // to three steps.
  if (n.tail > 0) {
    out[count++] = LzStep{n.distance, n.tail, LzStepKind::kRecent, 0};
    if (n.kind != LzStepKind::kLiteral) out[count++] = LzStep{0, 1, LzStepKind::kLiteral, 0};
  }
  out[count++] = LzStep{n.distance, n.length, n.kind, n.recentIndex};
}

void LzOptimalParser::Backtrack(uint32_t to, std::vector<LzStep>& steps) {
  path_.clear();
  // Node 0 is the window's start, and the from links lead back to it.
  for (uint32_t i = to; i > 0; i = nodes_[i].from) {
    LzStep part[3];
    int count;
    NodeSteps(nodes_[i], part, count);
    path_.insert(path_.end(), part, part + count);
  }
  steps.insert(steps.end(), path_.rbegin(), path_.rend());
}

void LzOptimalParser::Parse(const uint8_t* buf, const LzPrices& prices, LzHistory& history,
                            std::vector<LzStep>& steps) {
  buf_ = buf;
  Prepare(prices);
  size_t pos = start_;
  while (pos < end_) {
    Node* nodes = nodes_.data();
    nodes[0].price = 0;
    nodes[0].history = history;
    uint32_t last = 0;  // highest node with a price
    auto relax = [&](uint32_t to, uint32_t price, uint32_t from, LzStepKind kind, uint32_t length,
                     uint32_t distance, int recentIndex, uint32_t tail = 0) {
      while (last < to) nodes[++last].price = kInfinite;
      Node& n = nodes[to];
      if (price < n.price) {
        n.price = price;
        n.from = from;
        n.kind = kind;
        n.length = uint16_t(length);
        n.distance = distance;
        n.recentIndex = uint8_t(recentIndex);
        n.tail = uint16_t(tail);
      }
    };
    // A literal and then a match at distance d from q on, as long as it goes.
    auto tailAfter = [&](size_t q, uint32_t d) -> uint32_t {
      // There must be room for the literal and at least two bytes, and the match must not reach
      // before minPos_.
      if (q + 3 > end_ || d > q - minPos_) return 0;
      const uint32_t room = uint32_t(std::min(end_ - q - 1, size_t(kMaxRecentLength)));
      if (buf[q] == buf[q - d]) return 0;  // then the match would just be longer
      const uint32_t n = CommonLength(buf + q + 1 - d, buf + q + 1, 0, room);
      return n >= 2 ? n : 0;
    };
    uint32_t cur = 0;
    bool forced = false;
    LzStep forcedStep{};
    for (;; cur++) {
      Node& nd = nodes[cur];
      if (cur > 0) {
        // Every node up to cur has been reached by at least the literal from the node before it.
        // The from node's history plus this node's steps, applied oldest first, give its history.
        nd.history = nodes[nd.from].history;
        LzStep part[3];
        int count;
        NodeSteps(nd, part, count);
        while (count > 0) Apply(nd.history, part[--count]);
      }
      const size_t q = pos + cur;
      // Parsing stops at the stretch end or once the window is full; cur is then the node the path
      // ends at.
      if (q >= end_ || cur >= kWindowSteps) break;
      const uint8_t* s = buf + q;
      const uint32_t avail = uint32_t(std::min(end_ - q, size_t(kMaxLongLength)));
      // A distance may reach neither before minPos_ nor past the window.
      const uint32_t reach = uint32_t(std::min(q - minPos_, size_t(kWindowSize)));
      const LzMatch* ms = matches_.data() + first_[q - start_];
      const uint32_t count = first_[q - start_ + 1] - first_[q - start_];
      const LzHistory& h = nd.history;

      uint32_t repLen[4] = {};
      int bestRep = -1;
      for (int k = 0; k < 4; k++) {
        const uint32_t d = h.recent[k];
        if (d == 0 || d > reach || avail < 2) continue;
        repLen[k] = CommonLength(s - d, s, 0, avail);
        if (bestRep < 0 || repLen[k] > repLen[bestRep]) bestRep = k;
      }
      // A long enough match is taken without weighing what it covers.
      if (bestRep >= 0 && repLen[bestRep] >= nice_) {
        forced = true;
        forcedStep = {h.recent[bestRep], uint16_t(std::min(repLen[bestRep], kMaxRecentLength)), LzStepKind::kRecent,
                      uint8_t(bestRep)};
        break;
      }
      if (count > 0 && ms[count - 1].length >= nice_) {
        forced = true;
        forcedStep = {ms[count - 1].distance, uint16_t(ms[count - 1].length), LzStepKind::kLong, 0};
        break;
      }

      const uint32_t base = nd.price;
      const uint32_t literal = prices.main[*s];
      relax(cur + 1, base + literal, cur, LzStepKind::kLiteral, 1, 0, 0);
      // The literal, then the most recent distance again (whatever path
      // reaches the next position).
      if (h.recent[0] != 0 && repLen[0] == 0 && avail > 3) {
        const uint32_t d = h.recent[0];
        if (d + 1 <= reach) {
          const uint32_t n = CommonLength(s + 1 - d, s + 1, 0, std::min(avail - 1, kMaxRecentLength));
          if (n >= 2)
            relax(cur + 1 + n, base + literal + prices.main[kSymbolRecentDistance] + recentLength_[n], cur,
                  LzStepKind::kLiteral, 1, d, 0, n);
        }
      }
      // When recent[0] matches at least lastLength bytes, a repeat covers them for the price of
      // one symbol.
      if (h.lastLength >= 2 && repLen[0] >= h.lastLength)
        relax(cur + h.lastLength, base + prices.main[kSymbolRepeatLast], cur, LzStepKind::kRepeatLast,
              h.lastLength, h.recent[0], 0);
      for (int k = 0; k < 4; k++) {
        const uint32_t top = std::min(repLen[k], kMaxRecentLength);
        if (top < 2) continue;
        const uint32_t p0 = base + prices.main[kSymbolRecentDistance + k];
        for (uint32_t l = 2; l <= top; l++)
          relax(cur + l, p0 + recentLength_[l], cur, LzStepKind::kRecent, l, h.recent[k], k);
        // For example, if recent[k] matches 10 bytes, lengths 2..10 are relaxed, and a tail of n
        // more bytes after one literal reaches cur + 11 + n.
        if (const uint32_t n = tailAfter(q + top, h.recent[k]))
          relax(cur + top + 1 + n,
                p0 + recentLength_[top] + prices.main[buf[q + top]] + prices.main[kSymbolRecentDistance] +
                    recentLength_[n],
                cur, LzStepKind::kRecent, top, h.recent[k], k, n);
      }
      // Each length is priced with the first match that reaches it; a match covers the lengths
      // from the previous match's length + 1 up to its own.
      uint32_t shorter = 1;
      for (uint32_t m = 0; m < count; m++) {
        const uint32_t d = ms[m].distance, len = ms[m].length;
        // Only the first match is tried with the short code, and only when its distance is at most
        // 256.
        if (shorter == 1 && d <= 256) {  // length 2 with a short distance
          int i = 0;
          while (i < 7 && d > ShortDistanceBase[i + 1] + 0u) i++;
          relax(cur + 2, base + prices.main[kSymbolShortMatch + i] + ShortDistanceBits[i] * kPriceScale, cur, LzStepKind::kShort, 2,
                d, 0);
        }
        const uint32_t bonus = Bonus(d);
        // For example, with bonus 2 and a previous length of 3, lengths start at max(4, 5) = 5.
        const uint32_t from = std::max(shorter + 1, 3 + bonus);
        if (from <= len) {
          const uint32_t dv = d - 1;
          const int slot = DistanceSlotOf(dv);
          uint32_t dp = prices.distance[slot];
          const uint32_t bits = DistanceBits[slot];
          // Up to slot 9 all extra bits are priced as raw. Above it, the low four bits are priced
          // by the low table and the rest as raw.
          if (slot <= 9) {
            dp += bits * kPriceScale;
          } else {
            dp += (bits - 4) * kPriceScale + prices.low[(dv - DistanceBase[slot]) & 15];
          }
          const uint32_t* lp = longLength_[bonus];
          for (uint32_t l = from; l <= len; l++)
            relax(cur + l, base + dp + lp[l], cur, LzStepKind::kLong, l, d, 0);
          // The whole match, a literal, and the match's distance again.
          if (const uint32_t n = tailAfter(q + len, d))
            relax(cur + len + 1 + n,
                  base + dp + lp[len] + prices.main[buf[q + len]] + prices.main[kSymbolRecentDistance] +
                      recentLength_[n],
                  cur, LzStepKind::kLong, len, d, 0, n);
        }
        shorter = len;
      }
    }
    // The next window starts where this one's path ended, with that path's history.
    Backtrack(cur, steps);
    history = nodes[cur].history;
    pos += cur;
    if (forced) {
      steps.push_back(forcedStep);
      Apply(history, forcedStep);
      pos += forcedStep.length;
    }
  }
}

}  // namespace zol
