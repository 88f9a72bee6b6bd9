// Match finder of the best LZ levels: a binary tree per hash of four bytes
// over the 4 MB window, which reports at each position the nearest match of
// every length it passes (lengths strictly growing), plus the newest
// two- and three-byte candidates for the short codes.
//
// The trees of different hashes share nothing, so the hashes are split into
// parts whose trees can be grown on several threads at once over the same
// stretch (FindShort for every position first, then FindInTree for the
// positions of each part): the matches are those of one thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/memory.h"

namespace zol {

// Length of the common run of `a` and `b` from `n` on, at most `limit`
// (eight bytes compared at a time).
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t limit) {
  while (n + 8 <= limit) {
    uint64_t u, v;
    std::memcpy(&u, a + n, 8);
    std::memcpy(&v, b + n, 8);
    if (u != v) return n + uint32_t(__builtin_ctzll(u ^ v) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) n++;
  return n;
}

struct LzMatch {
  uint32_t length;
  uint32_t distance;
};

class LzMatchFinder {
 public:
  // `depth`: tree nodes visited per position at most.
  explicit LzMatchFinder(int depth);
  ~LzMatchFinder();
  LzMatchFinder(const LzMatchFinder&) = delete;
  LzMatchFinder& operator=(const LzMatchFinder&) = delete;

  // Adds position `p` of `buf` (every position before it that will be
  // searched was added) and writes its matches to `out`, by growing length,
  // none longer than `limit` nor reaching before `minPos` or further back
  // than the window; returns their count (at most kMaxMatches).
  // `treeLimit` (>= limit): bytes from p on that are known, at most the
  // longest match length; fewer than 4 bytes are not indexed.
  size_t Find(const uint8_t* buf, size_t p, uint32_t limit, uint32_t treeLimit, size_t minPos, LzMatch* out);
  // Adds `p` without reporting matches.
  void Skip(const uint8_t* buf, size_t p, uint32_t treeLimit, size_t minPos);
  // The data moved down by `by` bytes (a multiple of two windows).
  void Slide(uint32_t by);

  // Find in two steps. FindShort: the two- and three-byte candidates of
  // `p` (treeLimit >= 4) into `out`, their count returned and the longest
  // length in `best` (1 when none); with limit < 4 it only records p.
  size_t FindShort(const uint8_t* buf, size_t p, uint32_t limit, size_t minPos, LzMatch* out, uint32_t& best);
  // FindInTree: adds p (treeLimit >= 4) to its tree and reports the tree's
  // matches longer than `best`; none when best >= limit or limit < 4.
  // Calls for positions of different parts may run at once, as long as
  // every position of the stretch is at most kMaxStretch past the first.
  size_t FindInTree(const uint8_t* buf, size_t p, uint32_t limit, uint32_t treeLimit, size_t minPos, uint32_t best,
                    LzMatch* out);
  // The part (0 .. parts-1) of p's tree (treeLimit >= 4).
  static uint32_t PartOf(const uint8_t* buf, size_t p, uint32_t parts);

  static constexpr size_t kMaxMatches = 272;
  // Longest stretch whose trees may be grown at once.
  static constexpr size_t kMaxStretch = size_t(1) << 18;

 private:
  template <bool kReport>
  size_t Walk(const uint8_t* buf, size_t p, uint32_t limit, uint32_t treeLimit, size_t minPos, uint32_t bestLen,
              LzMatch* out);

  int depth_;
  std::vector<uint32_t> head2_, head3_, head4_;  // position + 1, 0 none
  // Two children per position of two windows: 64 MB, from zeroed pages
  // that the system supplies as positions reach them (a slot is read only
  // for a position added since the finder was made, which wrote it).
  LargeBlock treeBlock_;
  uint32_t* tree_ = nullptr;
};

}  // namespace zol
