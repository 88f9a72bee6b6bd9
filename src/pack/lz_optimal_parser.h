// Price-driven parsing for the best LZ levels: the matches of a stretch are
// found first (LzMatchFinder), then a forward dynamic programme over a few KB
// at a time picks the cheapest sequence of literals, matches, recent-distance
// matches and repeats of the last match, carrying the decoder's recent
// distances along every path and pricing each choice with the current code
// lengths.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "pack/lz_match_finder.h"
#include "pack/part_threads.h"
#include "unpack/lz_tables.h"

namespace zol {

// Prices in 1/kPriceScale bits: of every symbol of the four tables (none
// free), and of extra bits.
constexpr uint32_t kPriceScale = 16;
struct LzPrices {
  uint16_t main[kMainSymbols];
  uint16_t distance[kDistanceSymbols];
  uint16_t low[kLowDistanceSymbols];
  uint16_t repeat[kRepeatLengthSymbols];
};

enum class LzStepKind : uint8_t { kLiteral, kLong, kShort, kRecent, kRepeatLast };

struct LzStep {
  uint32_t distance;
  uint16_t length;
  LzStepKind kind;
  uint8_t recentIndex;
};

// The decoder's match history; the last match's distance is always recent[0].
struct LzHistory {
  uint32_t recent[4];
  uint32_t lastLength;
};

class LzOptimalParser {
 public:
  // `threads` > 1: the match trees are grown on that many threads, with the
  // same matches as on one.
  LzOptimalParser(int depth, uint32_t niceLength, int threads = 1);

  // Finds the matches of every position of buf[start, end) (the positions
  // before `start` were found earlier); none reaches before `minPos`.
  // buf[end, known) may be read but is not matched.
  void FindMatches(const uint8_t* buf, size_t start, size_t end, size_t known, size_t minPos);
  // The same for a stretch of at most kMaxStretch bytes, with `meanwhile`
  // run on the calling thread while the other threads grow the trees (the
  // calling thread helps once it returns). `meanwhile` may parse the
  // stretch found before, and must leave buf alone; the new matches replace
  // that stretch's only after it returns. They are those FindMatches finds.
  void FindMatchesDuring(const uint8_t* buf, size_t start, size_t end, size_t known, size_t minPos,
                         const std::function<void()>& meanwhile);
  // Appends the cheapest steps over the stretch found last, starting from
  // `history`, which is left as the decoder will have it after them.
  // May run more than once over the same stretch (with other prices).
  void Parse(const uint8_t* buf, const LzPrices& prices, LzHistory& history, std::vector<LzStep>& steps);
  // The data moved down by `by` bytes (the stretch found last moves along).
  void Slide(uint32_t by);

 private:
  struct Node {
    uint32_t price;
    uint32_t from;  // index of the node the step starts at
    uint32_t distance;
    uint16_t length;  // 1 for a literal
    LzStepKind kind;
    uint8_t recentIndex;
    // > 0: the step is followed by a literal and a match of this length at
    // the step's distance (the most recent one then), or, after a literal,
    // by that match alone.
    uint16_t tail;
    LzHistory history;  // after the steps (set when the node is reached in order)
  };
  // A piece of at most kMaxStretch bytes of a stretch ending at `stretchEnd`:
  // the short candidates of its positions in order and their parts, the
  // trees on every thread, then the matches joined in order (to the stretch
  // parsed next).
  void FindShortOfPiece(const uint8_t* buf, size_t start, size_t end, size_t stretchEnd, size_t known,
                        size_t minPos);
  void GrowTrees(const std::function<void()>* meanwhile);
  void JoinPiece();
  void FindPart(uint32_t part);
  void StartStretch(const uint8_t* buf, size_t start, size_t end, size_t minPos);
  void Prepare(const LzPrices& prices);
  void Backtrack(uint32_t to, std::vector<LzStep>& steps);
  static void NodeSteps(const Node& n, LzStep* out, int& count);

  LzMatchFinder finder_;
  PartThreads threads_;
  uint32_t nice_;
  const uint8_t* buf_ = nullptr;
  size_t start_ = 0, end_ = 0, minPos_ = 0, skipTo_ = 0;
  // The piece being found.
  struct {
    const uint8_t* buf;
    size_t start, end, stretchEnd, known, minPos;
    uint32_t parts;
  } piece_ = {};
  std::vector<uint32_t> first_;  // per position of the stretch: index of its first match
  std::vector<LzMatch> matches_;
  // A piece's matches before they are joined: per position its short ones
  // (at most two), the longest short length (1: none) and its part; per
  // part its positions and, in their order, how many tree matches each has
  // (the longest few kept) and the matches.
  struct Short {
    LzMatch match[2];
    uint32_t count;
    uint32_t best;
  };
  struct Part {
    std::vector<uint32_t> positions;  // offsets in the piece
    std::vector<uint8_t> counts;
    std::vector<LzMatch> matches;
  };
  static constexpr uint8_t kNoPart = 0xFF;
  std::vector<Short> short_;
  std::vector<uint8_t> partOf_;
  std::vector<Part> parts_;
  std::vector<std::pair<uint32_t, uint32_t>> cursor_;  // per part: next count, next match
  std::vector<Node> nodes_;
  std::vector<LzStep> path_;
  // Prices by length: long matches (by length bonus), recent-distance lengths.
  uint32_t longLength_[3][262];
  uint32_t recentLength_[262];
};

}  // namespace zol
