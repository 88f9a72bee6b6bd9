#include "pack/huffman_builder.h"

#include <algorithm>
#include <vector>

namespace zol {

void BuildCodeLengths(const uint32_t* freq, int count, int maxBits, uint8_t* lengths) {
  std::vector<int> used;
  for (int s = 0; s < count; s++) {
    lengths[s] = 0;
    if (freq[s] > 0) used.push_back(s);
  }
  int n = int(used.size());
  if (n == 0) return;
  if (n == 1) {
    lengths[used[0]] = 1;
    return;
  }
  // Ascending by frequency (ties by symbol, for a stable result).
  std::sort(used.begin(), used.end(), [freq](int a, int b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });

  // Two-queue Huffman construction: leaves 0..n-1, internal nodes n.. in the
  // order they are made (their weights never decrease).
  std::vector<uint64_t> weight(size_t(2 * n));
  std::vector<int> parent(size_t(2 * n), -1);
  for (int i = 0; i < n; i++) weight[size_t(i)] = freq[used[size_t(i)]];
  int leaf = 0, node = n, made = n;
  auto take = [&]() {
    if (leaf < n && (node >= made || weight[size_t(leaf)] <= weight[size_t(node)])) return leaf++;
    return node++;
  };
  while (made < 2 * n - 1) {
    int a = take();
    int b = take();
    weight[size_t(made)] = weight[size_t(a)] + weight[size_t(b)];
    parent[size_t(a)] = parent[size_t(b)] = made;
    made++;
  }
  // Depths: the root is the last node made.
  std::vector<int> depth(size_t(2 * n - 1), 0);
  for (int i = 2 * n - 3; i >= 0; i--) depth[size_t(i)] = depth[size_t(parent[size_t(i)])] + 1;

  // Histogram of leaf depths, then pull over-long codes up to maxBits while
  // keeping the code complete.
  int maxDepth = 0;
  for (int i = 0; i < n; i++) maxDepth = std::max(maxDepth, depth[size_t(i)]);
  std::vector<int> bits(size_t(std::max(maxDepth, maxBits) + 2), 0);
  for (int i = 0; i < n; i++) bits[size_t(depth[size_t(i)])]++;
  for (int i = maxDepth; i > maxBits; i--) {
    while (bits[size_t(i)] > 0) {
      int j = i - 2;
      while (bits[size_t(j)] == 0) j--;
      bits[size_t(i)] -= 2;
      bits[size_t(i - 1)] += 1;
      bits[size_t(j + 1)] += 2;
      bits[size_t(j)] -= 1;
    }
  }
  // The most frequent symbols (at the end of `used`) get the shortest codes.
  int k = n - 1;
  for (int len = 1; len <= maxBits; len++) {
    for (int c = 0; c < bits[size_t(len)]; c++) lengths[used[size_t(k--)]] = uint8_t(len);
  }
}

void AssignCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
  int lengthCount[16] = {};
  for (int s = 0; s < count; s++) lengthCount[lengths[s] & 15]++;
  lengthCount[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int len = 1; len < 16; len++) {
    code = (code + uint32_t(lengthCount[len - 1])) << 1;
    next[len] = code;
  }
  for (int s = 0; s < count; s++) {
    int len = lengths[s] & 15;
    codes[s] = len ? uint16_t(next[len]++) : 0;
  }
}

}  // namespace zol
