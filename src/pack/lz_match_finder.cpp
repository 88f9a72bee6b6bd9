#include "pack/lz_match_finder.h"

#include <cstring>
#include <new>

#include "unpack/lz_tables.h"

namespace zol {

namespace {

constexpr int kHash3Bits = 16;
constexpr int kHash4Bits = 20;
constexpr uint32_t kTreeReach = kWindowSize - 1;
// Tree nodes, one per position of two windows: the node of a position ahead
// in a stretch (kMaxStretch) is never one a position behind it visits.
constexpr size_t kTreeSlots = size_t(2) * kWindowSize;
constexpr size_t kSlotMask = kTreeSlots - 1;
static_assert(LzMatchFinder::kMaxStretch <= kTreeSlots - kWindowSize, "stretches overwrite visited nodes");
constexpr uint32_t kShortReach = 256;   // farthest two-byte match worth a code
constexpr uint32_t kThreeReach = 0x2000;  // farthest three-byte one

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint32_t Hash4(const uint8_t* p) { return (Load32(p) * 2654435761u) >> (32 - kHash4Bits); }

}  // namespace

LzMatchFinder::LzMatchFinder(int depth)
    : depth_(depth),
      head2_(size_t(1) << 16, 0),
      head3_(size_t(1) << kHash3Bits, 0),
      head4_(size_t(1) << kHash4Bits, 0) {
  if (!AllocateLargeBlock(size_t(2) * kTreeSlots * sizeof(uint32_t), treeBlock_)) throw std::bad_alloc();
  tree_ = reinterpret_cast<uint32_t*>(treeBlock_.data);
}

LzMatchFinder::~LzMatchFinder() { FreeLargeBlock(treeBlock_); }

void LzMatchFinder::Slide(uint32_t by) {
  for (auto* v : {&head2_, &head3_, &head4_})
    for (auto& x : *v) x = x > by ? x - by : 0;
  for (size_t i = 0; i < size_t(2) * kTreeSlots; i++) tree_[i] = tree_[i] > by ? tree_[i] - by : 0;
}

size_t LzMatchFinder::Find(const uint8_t* buf, size_t p, uint32_t limit, uint32_t treeLimit, size_t minPos,
                           LzMatch* out) {
  if (treeLimit < 4 || treeLimit < limit) return 0;
  uint32_t best = 1;
  const size_t n = FindShort(buf, p, limit, minPos, out, best);
  return n + FindInTree(buf, p, limit, treeLimit, minPos, best, out + n);
}

size_t LzMatchFinder::FindShort(const uint8_t* buf, size_t p, uint32_t limit, size_t minPos, LzMatch* out,
                                uint32_t& best) {
  const uint32_t word = Load32(buf + p);
  // The newest position with the same two bytes, then with the same three.
  const uint32_t h2 = word & 0xFFFF;
  const uint32_t c2 = head2_[h2];
  head2_[h2] = uint32_t(p + 1);
  const uint32_t h3 = ((word & 0xFFFFFF) * 2654435761u) >> (32 - kHash3Bits);
  const uint32_t c3 = head3_[h3];
  head3_[h3] = uint32_t(p + 1);
  best = 1;
  if (limit < 4) return 0;  // too close to the end of the stretch to report a match
  size_t n = 0;
  if (c2 != 0 && c2 - 1 >= minPos && p - (c2 - 1) <= kShortReach) {
    uint32_t len = CommonLength(buf + c2 - 1, buf + p, 0, limit);
    if (len >= 2) {
      out[n++] = {len, uint32_t(p - (c2 - 1))};
      best = len;
    }
  }
  if (c3 != 0 && c3 - 1 >= minPos && p - (c3 - 1) < kThreeReach) {
    uint32_t len = CommonLength(buf + c3 - 1, buf + p, 0, limit);
    if (len > best && len >= 3) {
      out[n++] = {len, uint32_t(p - (c3 - 1))};
      best = len;
    }
  }
  return n;
}

size_t LzMatchFinder::FindInTree(const uint8_t* buf, size_t p, uint32_t limit, uint32_t treeLimit, size_t minPos,
                                 uint32_t best, LzMatch* out) {
  if (limit < 4 || best >= limit) {
    Walk<false>(buf, p, treeLimit, treeLimit, minPos, 0, nullptr);
    return 0;
  }
  return Walk<true>(buf, p, limit, treeLimit, minPos, best, out);
}

uint32_t LzMatchFinder::PartOf(const uint8_t* buf, size_t p, uint32_t parts) {
  return uint32_t((uint64_t(Hash4(buf + p)) * parts) >> kHash4Bits);
}

void LzMatchFinder::Skip(const uint8_t* buf, size_t p, uint32_t treeLimit, size_t minPos) {
  if (treeLimit < 4) return;
  uint32_t best;
  FindShort(buf, p, 0, minPos, nullptr, best);
  Walk<false>(buf, p, treeLimit, treeLimit, minPos, 0, nullptr);
}

// Inserts p at the root of its tree, splitting the old tree into the
// strings below and above it; the nodes passed on the way are the nearest
// candidates of growing common length. The tree orders strings by their
// first `treeLimit` bytes; strings added near the end of the data were
// ordered by fewer, so a reported length is measured afresh.
template <bool kReport>
size_t LzMatchFinder::Walk(const uint8_t* buf, size_t p, uint32_t limit, uint32_t treeLimit, size_t minPos,
                           uint32_t bestLen, LzMatch* out) {
  const uint32_t h4 = Hash4(buf + p);
  uint32_t cur = head4_[h4];
  head4_[h4] = uint32_t(p + 1);
  uint32_t* below = &tree_[2 * (p & kSlotMask)];  // where the next smaller string goes
  uint32_t* above = below + 1;                      // where the next greater one goes
  uint32_t lenBelow = 0, lenAbove = 0;
  size_t n = 0;
  const uint8_t* s = buf + p;
  for (int depth = depth_;; depth--) {
    if (cur == 0 || cur - 1 < minPos || p - (cur - 1) > kTreeReach || depth == 0) {
      *below = *above = 0;
      break;
    }
    const size_t c = cur - 1;
    uint32_t* pair = &tree_[2 * (c & kSlotMask)];
    const uint8_t* t = buf + c;
    uint32_t len = lenBelow < lenAbove ? lenBelow : lenAbove;
    if (t[len] == s[len]) {
      len = CommonLength(t, s, len + 1, treeLimit);
      if (kReport && len > bestLen) {
        const uint32_t real = CommonLength(t, s, 0, limit);
        if (real > bestLen) {
          out[n++] = {real, uint32_t(p - c)};
          bestLen = real;
        }
      }
      if (len >= treeLimit) {  // equal as far as compared: p takes c's place
        *below = pair[0];
        *above = pair[1];
        break;
      }
    }
    if (t[len] < s[len]) {
      *below = cur;
      below = &pair[1];
      cur = *below;
      lenBelow = len;
    } else {
      *above = cur;
      above = &pair[0];
      cur = *above;
      lenAbove = len;
    }
  }
  return n;
}

}  // namespace zol
