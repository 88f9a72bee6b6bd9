// Match finder of the best LZ levels: a binary tree per hash of four bytes
// over the 4 MB window, which reports at each position the nearest match of
// every length it passes (lengths strictly growing), plus the newest
// two- and three-byte candidates for the short codes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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

  // Adds position `p` of `buf` (every position before it that will be
  // searched was added) and writes its matches to `out`, by growing length,
  // none longer than `limit` nor reaching before `minPos` or further back
  // than the window; returns their count (at most kMaxMatches).
  // `treeLimit` (>= limit): bytes from p on that are known, at most the
  // longest match length; fewer than 4 bytes are not indexed.
  size_t Find(const uint8_t* buf, size_t p, uint32_t limit, uint32_t treeLimit, size_t minPos, LzMatch* out);
  // Adds `p` without reporting matches.
  void Skip(const uint8_t* buf, size_t p, uint32_t treeLimit, size_t minPos);
  // The data moved down by `by` bytes (a multiple of the window).
  void Slide(uint32_t by);

  static constexpr size_t kMaxMatches = 272;

 private:
  template <bool kReport>
  size_t Walk(const uint8_t* buf, size_t p, uint32_t limit, uint32_t treeLimit, size_t minPos, uint32_t bestLen,
              LzMatch* out);

  int depth_;
  std::vector<uint32_t> head2_, head3_, head4_;  // position + 1, 0 none
  std::vector<uint32_t> tree_;                   // two children per window position
};

}  // namespace zol
