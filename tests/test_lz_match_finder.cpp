// The binary-tree match finder of the best LZ levels against a brute-force
// search: every reported match is real, lengths grow, and with a deep
// enough search the longest match at each position is found.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pack/lz_match_finder.h"

namespace zol {
namespace {

uint32_t Common(const std::vector<uint8_t>& d, size_t a, size_t b, uint32_t limit) {
  uint32_t n = 0;
  while (n < limit && d[a + n] == d[b + n]) n++;
  return n;
}

TEST(LzMatchFinder, AgreesWithBruteForce) {
  struct Case {
    const char* name;
    int alphabet;     // bytes drawn from 0..alphabet-1
    size_t size;
    size_t stretch;   // found in stretches of this size, as the encoder feeds them
    size_t minPos;    // nothing before it may be matched
  } cases[] = {{"small alphabet", 3, 6000, 6000, 0},
               {"stretches", 4, 6000, 700, 0},
               {"bytes", 256, 4000, 4000, 0},
               {"file start", 2, 5000, 1200, 2500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(5);
    std::vector<uint8_t> d(c.size);
    for (auto& b : d) b = uint8_t(rng() % unsigned(c.alphabet));
    // A long copy with a few changes, for matches of the longest length.
    for (size_t i = 0; i < 800; i++) d[c.size - 900 + i] = i % 301 == 0 ? uint8_t(7) : d[1000 + i];
    LzMatchFinder finder(1 << 20);
    LzMatch found[LzMatchFinder::kMaxMatches];
    size_t checked = 0;
    for (size_t start = 0; start < c.size; start += c.stretch) {
      const size_t end = std::min(c.size, start + c.stretch);
      for (size_t p = start; p < end; p++) {
        const uint32_t limit = uint32_t(std::min<size_t>(end - p, 258));
        const uint32_t treeLimit = uint32_t(std::min<size_t>(c.size - p, 258));
        const size_t minPos = p >= c.minPos ? c.minPos : 0;  // the earlier file's own start
        const size_t n = finder.Find(d.data(), p, limit, treeLimit, minPos, found);
        uint32_t previous = 0;
        for (size_t i = 0; i < n; i++) {
          ASSERT_GT(found[i].length, previous) << "at " << p;
          ASSERT_LE(found[i].length, limit);
          ASSERT_GE(found[i].distance, 1u);
          ASSERT_LE(found[i].distance, p - minPos) << "at " << p;
          ASSERT_EQ(Common(d, p - found[i].distance, p, limit), found[i].length) << "at " << p;
          previous = found[i].length;
        }
        if (limit < 4) continue;
        uint32_t longest = 0;
        for (size_t q = minPos; q < p; q++) longest = std::max(longest, Common(d, q, p, limit));
        if (longest >= 4) {
          ASSERT_GT(n, 0u) << "at " << p;
          EXPECT_EQ(found[n - 1].length, longest) << "at " << p;
          checked++;
        }
      }
    }
    EXPECT_GT(checked, 700u);  // the long copy at least
  }
}

}  // namespace
}  // namespace zol
