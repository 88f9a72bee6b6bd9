// The symbol coding steps of PpmModel, shared by the decoder and the encoder.
// A Coder provides:
//   bool Begin(uint32_t total)      divide the range by total; false = corrupt
//   void BeginBinary()              range >>= 14
//   bool HitBinary(uint32_t b, unsigned symbol)   the one state is coded
//   bool Hit(uint32_t cumHigh, unsigned symbol)   the state ending at cumHigh
//   int32_t Select(const uint32_t* cum, const uint8_t* states, int32_t n)
//                                   after an escape: the state coded (cum
//                                   rises at the unmasked states), or -1
//   void Consume(uint32_t lo, uint32_t hi)
//   void Normalize()
// The decoder answers Hit from the decoded count, the encoder from the
// symbol it is coding; everything else is one code path.
#pragma once
#include "unpack/ppm_model.h"

// The eight-states-per-step symbol search where SSE2 is there, except in
// the static module, whose size limit leaves no room for its three inlined
// copies (about 400 bytes); it and the 32-bit Windows module search one
// state at a time.
#if defined(__SSE2__) && !defined(ZOL_STATIC_MODULE)
#define ZOL_PPM_WIDE_SEARCH 1
#include <emmintrin.h>
#endif

namespace zol {

namespace ppm_tables {

constexpr uint16_t kBinaryEscapeInit[8] = {15581, 7999, 22975, 18675, 25761, 23228, 26162, 24657};
constexpr uint8_t kEscapeInit[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

struct Tables {
  uint8_t seeRowOf[256];
  uint8_t binaryColumnOf[256];
  uint8_t symbolHighFlag[256];
  constexpr Tables() : seeRowOf(), binaryColumnOf(), symbolHighFlag() {
    for (int i = 0; i < 256; i++) {
      symbolHighFlag[i] = i < 0x40 ? 0 : 8;
      binaryColumnOf[i] = i == 0 ? 0 : i == 1 ? 2 : i <= 10 ? 4 : 6;
    }
    seeRowOf[0] = 0;
    seeRowOf[1] = 1;
    seeRowOf[2] = 2;
    int m = 3, k = 1, step = 1;
    for (int i = 3; i < 256; i++) {
      seeRowOf[i] = uint8_t(m);
      if (--k == 0) {
        k = ++step;
        m++;
      }
    }
  }
};

constexpr Tables kTables;

}  // namespace ppm_tables

namespace ppm_coding {

// Sums the frequencies of the `n` states at `states` whose symbol is not
// masked (mask entry != stamp); cum[k] = the sum over states 0..k, `live` =
// how many are not masked. Without a branch per state: masked and unmasked
// states alternate at random, which no branch predictor follows.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
inline uint32_t
SumUnmasked(const uint8_t* states, int32_t n, const uint8_t* mask, uint8_t stamp, uint32_t* cum, int32_t& live) {
  uint32_t hi = 0;
  int32_t count = 0;
  for (int32_t k = 0; k < n; k++, states += 6) {
    uint32_t on = 0u - uint32_t(mask[states[0]] != stamp);
    count -= int32_t(on);
    hi += states[1] & on;
    cum[k] = hi;
  }
  live = int32_t(count);
  return hi;
}

// The first k with cum[k] > count, for count < cum[n - 1]: a binary search
// whose steps are arithmetic, not branches (the count falls anywhere).
inline int32_t FirstAbove(const uint32_t* cum, int32_t n, uint32_t count) {
  uint32_t base = 0, len = uint32_t(n);
  while (len > 1) {
    uint32_t half = len / 2;
    base += half & (0u - uint32_t(cum[base + half - 1] <= count));
    len -= half;
  }
  return int32_t(base);
}

// The index of the first of the `n` states at `states` with `symbol`, or -1.
inline int32_t FindSymbolPortable(const uint8_t* states, int32_t n, uint8_t symbol) {
  for (int32_t k = 0; k < n; k++)
    if (states[6 * k] == symbol) return k;
  return -1;
}

#if defined(ZOL_PPM_WIDE_SEARCH)
// The same, eight states (48 bytes) per step: one loop exit to mispredict
// for most contexts instead of one per state. Reads up to 47 bytes past the
// last state, which the heap's slack after its last unit allows.
inline int32_t FindSymbolWide(const uint8_t* states, int32_t n, uint8_t symbol) {
  const __m128i key = _mm_set1_epi8(char(symbol));
  for (int32_t k = 0; k < n; k += 8, states += 48) {
    uint64_t hits =
        uint64_t(uint32_t(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(states)), key)))) |
        uint64_t(uint32_t(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(states + 16)), key))))
            << 16 |
        uint64_t(uint32_t(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(states + 32)), key))))
            << 32;
    hits &= 0x041041041041ull;  // the symbol bytes: every sixth
    if (hits != 0) {
      int32_t at = k + __builtin_ctzll(hits) / 6;
      return at < n ? at : -1;
    }
  }
  return -1;
}
#endif

inline int32_t FindSymbol(const uint8_t* states, int32_t n, uint8_t symbol) {
#if defined(ZOL_PPM_WIDE_SEARCH)
  return FindSymbolWide(states, n, symbol);
#else
  return FindSymbolPortable(states, n, symbol);
#endif
}

}  // namespace ppm_coding

// The success counter runs modulo 2^32 (a long enough stream wraps it).
inline int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

inline uint32_t PpmModel::FindState(uint32_t c, unsigned symbol) const {
  uint32_t p = States(c);
  int32_t k = ppm_coding::FindSymbol(At(p), int32_t(StateCount(c)), uint8_t(symbol));
  return k >= 0 ? p + 6 * uint32_t(k) : 0;
}

template <class Coder>
bool PpmModel::CodeBinaryContext(Coder& coder, uint32_t c) {
  using ppm_tables::kTables;
  uint32_t s = OnlyState(c);
  Prefetch(Successor(s));
  uint32_t suffix = Suffix(c);
  // Only after a failed symbol is there no previous one; a one-state
  // context always has a suffix in a consistent model.
  if (!foundState_ || !ValidRef(suffix)) return false;
  lastSymbolHigh_ = kTables.symbolHighFlag[Sym(foundState_)];
  unsigned freq = Freq(s);
  unsigned suffixCount = StateCount(suffix);
  if (freq == 0 || suffixCount == 0 || suffixCount > 256) return false;
  uint16_t& b = binaryEscape_[freq - 1]
                             [lastWasSuccess_ + kTables.binaryColumnOf[suffixCount - 1] + lastSymbolHigh_ +
                              2 * kTables.symbolHighFlag[Sym(s)] + ((successRun_ >> 26) & 0x20)];
  coder.BeginBinary();
  if (coder.HitBinary(b, Sym(s))) {
    foundState_ = s;
    if (freq < 128) Freq(s) = uint8_t(freq + 1);
    coder.Consume(0, b);
    b = uint16_t(b + 128 - ((b + 32) >> 7));
    lastWasSuccess_ = 1;
    successRun_ = WrapAdd(successRun_, 1);
  } else {
    coder.Consume(b, 16384);
    b = uint16_t(b - ((b + 32) >> 7));
    escapeInit_ = ppm_tables::kEscapeInit[(b >> 10) & 15];
    maskedCount_ = 1;
    symbolMask_[Sym(s)] = maskStamp_;
    lastWasSuccess_ = 0;
    foundState_ = 0;
  }
  return true;
}

template <class Coder>
bool PpmModel::CodeInContext(Coder& coder, uint32_t c) {
  uint32_t total = TotalFreq(c);
  unsigned n = StateCount(c);
  if (n > 256) return false;
  if (!coder.Begin(total)) return false;
  uint32_t p = States(c);
  uint32_t hi = Freq(p);
  if (coder.Hit(hi, Sym(p))) {
    Prefetch(Successor(p));
    coder.Consume(0, hi);
    lastWasSuccess_ = 2 * hi > total ? 1 : 0;
    successRun_ = WrapAdd(successRun_, lastWasSuccess_);
    foundState_ = p;
    Freq(p) = uint8_t(hi + 4);
    SetTotalFreq(c, total + 4);
    if (hi + 4 > kMaxFreq) HalveFrequencies(c);
    return true;
  }
  if (!foundState_) return false;
  lastWasSuccess_ = 0;
  for (unsigned i = 1; i < n; i++) {
    p += 6;
    hi += Freq(p);
    if (coder.Hit(hi, Sym(p))) {
      Prefetch(Successor(p));
      coder.Consume(hi - Freq(p), hi);
      foundState_ = p;
      Freq(p) = uint8_t(Freq(p) + 4);
      SetTotalFreq(c, TotalFreq(c) + 4);
      if (Freq(p) > Freq(p - 6)) {
        SwapStates(p, p - 6);
        foundState_ = p - 6;
        if (Freq(p - 6) > kMaxFreq) HalveFrequencies(c);
      }
      return true;
    }
  }
  // Escape: every symbol of this context is excluded below.
  if (hi >= total) return false;  // no room for the escape (a decoder would have hit)
  lastSymbolHigh_ = ppm_tables::kTables.symbolHighFlag[Sym(foundState_)];
  coder.Consume(hi, total);
  p = States(c);
  for (unsigned i = 0; i < n; i++, p += 6) symbolMask_[Sym(p)] = maskStamp_;
  maskedCount_ = int32_t(n);
  foundState_ = 0;
  return true;
}

template <class Coder>
bool PpmModel::CodeAfterEscape(Coder& coder, uint32_t c) {
  using ppm_tables::kTables;
  int32_t n = int32_t(StateCount(c));
  int32_t diff = n - maskedCount_;
  if (diff <= 0 || n > 256) return false;
  SeeContext* see;
  uint32_t escape;
  if (n != 256) {
    uint32_t suffix = Suffix(c);
    if (!ValidRef(suffix)) return false;
    int32_t i = (diff < int32_t(StateCount(suffix)) - n ? 1 : 0) +
                2 * (int32_t(TotalFreq(c)) < 11 * n ? 1 : 0) + 4 * (maskedCount_ > diff ? 1 : 0) +
                lastSymbolHigh_;
    see = &seeTable_[kTables.seeRowOf[diff - 1]][i];
    escape = see->Mean();
  } else {
    see = &fallbackSee_;
    escape = 1;
  }

  // One pass over the context: the running sum of the unmasked states'
  // frequencies at each state.
  uint32_t first = States(c);
  const uint8_t* states = At(first);
  uint32_t cum[256];
  int32_t live = 0;
  uint32_t hi = ppm_coding::SumUnmasked(states, n, symbolMask_, maskStamp_, cum, live);
  // Only the first diff unmasked states take part. Every masked symbol
  // normally has a state here, so those are all of them; otherwise the
  // states are collected one by one.
  if (live != diff) return live > diff && CodeAfterEscapeCollected(coder, c, see, escape, diff);
  uint32_t total = escape + hi;
  if (!coder.Begin(total)) return false;
  int32_t k = coder.Select(cum, states, n);
  if (k >= 0) {
    uint32_t p = first + 6 * uint32_t(k);
    coder.Consume(k != 0 ? cum[k - 1] : 0, cum[k]);
    EscapeHit(see, c, p);
    return true;
  }
  coder.Consume(hi, total);
  const uint8_t stamp = maskStamp_;
  for (k = 0; k < n; k++) symbolMask_[states[6 * k]] = stamp;
  see->sum = uint16_t(see->sum + total);
  maskedCount_ = n;
  return true;
}

inline void PpmModel::EscapeHit(SeeContext* see, uint32_t c, uint32_t p) {
  see->Update();
  foundState_ = p;
  Freq(p) = uint8_t(Freq(p) + 4);
  SetTotalFreq(c, TotalFreq(c) + 4);
  if (Freq(p) > kMaxFreq) HalveFrequencies(c);
  maskStamp_++;
  successRun_ = successRunStart_;
}

template <class Coder>
bool PpmModel::CodeAfterEscapeCollected(Coder& coder, uint32_t c, SeeContext* see, uint32_t escape,
                                        int32_t diff) {
  int32_t n = int32_t(StateCount(c));
  uint32_t collected[256];
  uint32_t hi = 0;
  int32_t found = 0;
  uint32_t p = States(c);
  const uint8_t* q = At(p);
  const uint8_t stamp = maskStamp_;
  for (int32_t k = 0; k < n; k++, q += 6) {
    uint32_t live = symbolMask_[q[0]] != stamp ? 1 : 0;
    collected[found] = p + 6 * uint32_t(k);
    found += int32_t(live);
    hi += q[1] & (0u - live);
    if (found == diff) break;
  }
  if (found != diff) return false;
  uint32_t total = escape + hi;
  if (!coder.Begin(total)) return false;

  uint32_t sum = 0;
  for (int32_t k = 0; k < found; k++) {
    p = collected[k];
    sum += Freq(p);
    if (coder.Hit(sum, Sym(p))) {
      coder.Consume(sum - Freq(p), sum);
      EscapeHit(see, c, p);
      return true;
    }
  }
  coder.Consume(hi, total);
  for (int32_t k = 0; k < found; k++) symbolMask_[Sym(collected[k])] = maskStamp_;
  see->sum = uint16_t(see->sum + total);
  maskedCount_ = n;
  return true;
}

template <class Coder>
int PpmModel::CodeSymbol(Coder& coder) {
  uint32_t c = currentContext_;
  if (!ValidRef(c)) return -1;
  if (StateCount(c) != 1) {
    if (!ValidRef(States(c))) return -1;
    if (!CodeInContext(coder, c)) return -1;
  } else {
    if (!CodeBinaryContext(coder, c)) return -1;
  }
  while (!foundState_) {
    coder.Normalize();
    do {
      orderDrop_++;
      c = Suffix(c);
      currentContext_ = c;
      if (!ValidRef(c)) return -1;
    } while (int32_t(StateCount(c)) == maskedCount_);
    if (!ValidRef(States(c))) return -1;
    if (!CodeAfterEscape(coder, c)) return -1;
  }
  int symbol = Sym(foundState_);
  uint32_t successor = Successor(foundState_);
  if (orderDrop_ == 0 && successor > heap_.textPos) {
    currentContext_ = topContext_ = successor;
  } else {
    LearnSymbol();
    if (maskStamp_ == 0) {
      maskStamp_ = 1;
      ClearMask();
    }
  }
  coder.Normalize();
  return symbol;
}

}  // namespace zol
