/*
 * Decodes PPM-coded bytes. PpmBlockStart reads a block header, starts the range decoder and may
 * build a fresh model; DecodeByte then runs the shared CodeSymbol steps through a DecodeCoder over
 * decoder_. After each symbol, CodeSymbol either steps to a deeper context or calls LearnSymbol,
 * which updates the statistics, builds new contexts through MakeSuccessors and sets
 * currentContext_ for the next symbol. All model data is 32-bit offsets into the UnitHeap, reached
 * through base_, so base_ is re-read after StartHeap or CopyFrom. When the heap runs out or a
 * reference fails its check, LearnSymbol rebuilds the model from a single root context.
 */
#include "unpack/ppm_model.h"

#include "unpack/ppm_model_coding.h"

namespace zol {

namespace {

// Range decoder side of CodeSymbol: the coded count selects the state.
struct DecodeCoder {
  RangeDecoder& rc;
  // The decoded position within the current total, set by Begin or BeginBinary and compared by the
  // Hit and Select methods.
  uint32_t count = 0;

  // False on a zero total, on a range the division leaves at 0, or on a count past the total; e.g.
  // range 0x10000 / total 16 gives steps of 0x1000, so code - low = 0x3500 gives count 3.
  bool Begin(uint32_t total) {
    if (total == 0) return false;
    rc.range /= total;
    if (rc.range == 0) return false;
    count = (rc.code - rc.low) / rc.range;
    return count < total;
  }
  // Binary contexts code against a fixed total of 16384 (2^14), the scale of the probabilities in
  // binaryEscape_.
  void BeginBinary() {
    rc.range >>= 14;
    count = (rc.code - rc.low) / rc.range;
  }
  bool HitBinary(uint32_t b, unsigned) const { return count < b; }
  bool Hit(uint32_t cumHigh, unsigned) const { return cumHigh > count; }
  // A count at or above the last cumulative sum lies in the escape share and is reported as -1.
  int32_t Select(const uint32_t* cum, const uint8_t*, int32_t n) const {
    return count < cum[n - 1] ? ppm_coding::FirstAbove(cum, n, count) : -1;
  }
  // Narrows the interval to [lo, hi), in steps of the range that Begin divided.
  void Consume(uint32_t lo, uint32_t hi) {
    rc.low += rc.range * lo;
    rc.range *= hi - lo;
  }
  void Normalize() { rc.Normalize(); }
};

}  // namespace

PpmModel::PpmModel() {
  std::memset(seeTable_, 0, sizeof seeTable_);
  // With shift 7, Update never changes this context, because it only acts while shift < 7.
  fallbackSee_ = SeeContext{0, 7, 0};
  std::memset(symbolMask_, 0, sizeof symbolMask_);
  std::memset(binaryEscape_, 0, sizeof binaryEscape_);
}

// Flag bit 0x20 asks for a new model and brings a memory byte, bit 0x40 brings an escape symbol,
// and the low five bits hold the order code. Without a reset, the block continues the existing
// model, which needs a heap.
bool PpmModel::PpmBlockStart(PpmByteSource& source, int& escapeSymbol) {
  uint8_t flags = source.NextPpmByte();
  bool reset = (flags & 0x20) != 0;
  uint32_t megabytes = 0;
  if (reset)
    megabytes = source.NextPpmByte();
  else if (heap_.heapSize == 0)
    return false;
  if (flags & 0x40) escapeSymbol = source.NextPpmByte();
  // The four code bytes follow the header bytes, so the decoder starts only after those have been
  // read.
  decoder_.Start(&source);
  if (reset) {
    // Codes above 15 step by three: low bits 17 give 18, then 16 + 2*3 = 22; low bits 31 give 64,
    // the maximum.
    int order = (flags & 0x1F) + 1;
    if (order > 16) order = 16 + (order - 16) * 3;
    if (order == 1) {
      StopModel();
      return false;
    }
    // The memory byte, 0..255, maps to 1..256 megabytes.
    if (!StartModel(order, megabytes + 1)) return false;
  }
  return currentContext_ != 0;
}

int PpmModel::DecodeByte() {
  DecodeCoder coder{decoder_};
  return CodeSymbol(coder);
}

template int PpmModel::CodeSymbol<DecodeCoder>(DecodeCoder&);

bool PpmModel::StartModel(int order, uint32_t megabytes) {
  heapFailed_ = false;
  if (order < 2 || order > kMaxOrder) return false;
  // heapFailed_ separates a memory failure from a bad header for the caller.
  if (!heap_.StartHeap(megabytes)) {
    StopModel();
    heapFailed_ = true;
    return false;
  }
  base_ = heap_.Base();
  NewModel(order);
  return true;
}

void PpmModel::StopModel() {
  heap_.StopHeap();
  base_ = nullptr;
  currentContext_ = topContext_ = foundState_ = 0;
}

// The model is offsets into the heap, so copying the heap bytes and the fields reproduces it;
// base_ must point at this object's own heap.
bool PpmModel::CopyFrom(const PpmModel& other) {
  if (&other == this) return true;
  if (!heap_.CopyFrom(other.heap_)) {
    StopModel();
    return false;
  }
  base_ = heap_.Base();
  std::memcpy(seeTable_, other.seeTable_, sizeof seeTable_);
  fallbackSee_ = other.fallbackSee_;
  currentContext_ = other.currentContext_;
  topContext_ = other.topContext_;
  foundState_ = other.foundState_;
  maskedCount_ = other.maskedCount_;
  escapeInit_ = other.escapeInit_;
  orderDrop_ = other.orderDrop_;
  modelOrder_ = other.modelOrder_;
  successRun_ = other.successRun_;
  successRunStart_ = other.successRunStart_;
  std::memcpy(symbolMask_, other.symbolMask_, sizeof symbolMask_);
  maskStamp_ = other.maskStamp_;
  lastWasSuccess_ = other.lastWasSuccess_;
  lastSymbolHigh_ = other.lastSymbolHigh_;
  std::memcpy(binaryEscape_, other.binaryEscape_, sizeof binaryEscape_);
  restartCount_ = other.restartCount_;
  heapFailed_ = other.heapFailed_;
  return true;
}

void PpmModel::NewModel(int order) {
  // Stamp 1 differs from the cleared mask entries (0), so no symbol starts masked.
  maskStamp_ = 1;
  modelOrder_ = order;
  ClearModel();
  fallbackSee_ = SeeContext{0, 7, 0};
}

void PpmModel::ClearMask() { std::memset(symbolMask_, 0, sizeof symbolMask_); }

void PpmModel::ClearModel() {
  ClearMask();
  heap_.ResetHeap();
  // successRunStart_ is -min(order, 12) - 1, e.g. -7 for order 6; EscapeHit resets successRun_ to
  // it.
  successRunStart_ = -(modelOrder_ < 12 ? modelOrder_ : 12) - 1;
  // The root holds all 256 symbols at frequency 1 plus one for escape, hence 257. Its 256 six-byte
  // states fill 128 twelve-byte units.
  uint32_t root = heap_.NewContextUnit();
  currentContext_ = topContext_ = root;
  SetSuffix(root, 0);
  orderDrop_ = modelOrder_;
  SetStateCount(root, 256);
  SetTotalFreq(root, 257);
  uint32_t states = heap_.NewUnits(128);
  SetStates(root, states);
  foundState_ = states;
  successRun_ = successRunStart_;
  lastWasSuccess_ = 0;
  for (unsigned i = 0; i < 256; i++) {
    uint32_t s = states + 6 * i;
    Sym(s) = uint8_t(i);
    Freq(s) = 1;
    SetSuccessor(s, 0);
  }
  // Each of the eight initial probabilities repeats across eight column groups (k + m), and row i
  // subtracts init / (i + 2) from 16384.
  for (int i = 0; i < 128; i++)
    for (int k = 0; k < 8; k++)
      for (int m = 0; m < 64; m += 8)
        binaryEscape_[i][k + m] = uint16_t(16384 - ppm_tables::kBinaryEscapeInit[k] / (i + 2));
  // SEE means start at 10 for row 0 and rise by 5 per row, since sum (5i+10)*8 is read with shift
  // 3.
  for (int i = 0; i < 25; i++)
    for (int k = 0; k < 16; k++) seeTable_[i][k] = SeeContext{uint16_t((5 * i + 10) * 8), 3, 4};
}

// The found state is bubbled to the front, and every frequency is halved, rounding up while
// orderDrop_ != 0. Insertion keeps the states sorted descending.
void PpmModel::HalveFrequencies(uint32_t c) {
  unsigned oldCount = StateCount(c);
  uint32_t first = States(c);
  for (uint32_t p = foundState_; p > first; p -= 6) SwapStates(p, p - 6);
  Freq(first) = uint8_t(Freq(first) + 4);
  SetTotalFreq(c, TotalFreq(c) + 4);
  // esc ends up as the total minus every old state frequency, which is the escape share.
  int32_t esc = int32_t(TotalFreq(c)) - Freq(first);
  unsigned adder = orderDrop_ != 0 ? 1 : 0;
  Freq(first) = uint8_t((Freq(first) + adder) >> 1);
  unsigned total = Freq(first);
  for (unsigned i = 1; i < oldCount; i++) {
    uint32_t p = first + 6 * i;
    esc -= Freq(p);
    Freq(p) = uint8_t((Freq(p) + adder) >> 1);
    total += Freq(p);
    if (Freq(p) > Freq(p - 6)) {
      uint8_t moved[6];
      std::memcpy(moved, At(p), 6);
      uint32_t q = p;
      do {
        std::memcpy(At(q), At(q - 6), 6);
        q -= 6;
      } while (q != first && moved[1] > Freq(q - 6));
      std::memcpy(At(q), moved, 6);
    }
  }
  SetTotalFreq(c, total);

  uint32_t last = first + 6 * (oldCount - 1);
  // States halved to 0 sit at the tail because of the sort; they are dropped, and each adds one to
  // esc.
  if (Freq(last) == 0) {
    unsigned zeros = 0;
    for (uint32_t p = last; p > first && Freq(p) == 0; p -= 6) zeros++;
    esc += int32_t(zeros);
    unsigned count = oldCount - zeros;
    SetStateCount(c, count);
    // A context left with one state frees its array and keeps the state inline. Its frequency is
    // halved once per halving of esc; e.g. esc 5 halves it twice.
    if (count == 1) {
      uint8_t t[6];
      std::memcpy(t, At(first), 6);
      do {
        t[1] = uint8_t(t[1] - (t[1] >> 1));
        esc >>= 1;
      } while (esc > 1);
      heap_.ReleaseUnits(first, UnitHeap::indexForUnits[(oldCount + 1) / 2 - 1]);
      std::memcpy(At(OnlyState(c)), t, 6);
      foundState_ = OnlyState(c);
      return;
    }
  }
  // The escape share is halved, rounding up: 7 becomes 4.
  esc -= esc >> 1;
  SetTotalFreq(c, TotalFreq(c) + unsigned(esc));
  unsigned n0 = (oldCount + 1) / 2, n1 = (StateCount(c) + 1) / 2;
  // Two states share a unit, so the array shrinks only when (count + 1) / 2 changes; 6 states down
  // to 5 keep 3 units.
  if (n0 != n1) SetStates(c, heap_.CutUnits(first, int(n0), int(n1)));
  foundState_ = States(c);
}

// Walks the suffix chain and collects the states of the found symbol whose successor is still the
// text position `up`. It stops at the first state whose successor differs, then chains one-state
// contexts in front of it. p1 is the suffix state LearnSymbol already found. Returns the new top
// context, or 0.
uint32_t PpmModel::MakeSuccessors(bool skip, uint32_t p1) {
  uint32_t pc = currentContext_;
  uint32_t up = Successor(foundState_);
  unsigned symbol = Sym(foundState_);
  uint32_t list[kMaxOrder];
  int count = 0;
  bool walk = true;
  if (!skip) {
    list[count++] = foundState_;
    if (!Suffix(pc)) walk = false;
  }
  if (walk) {
    uint32_t p = p1;
    if (p) pc = Suffix(pc);
    for (;;) {
      if (!p) {
        pc = Suffix(pc);
        if (!ValidRef(pc)) return 0;
        if (StateCount(pc) != 1) {
          if (!ValidRef(States(pc))) return 0;
          p = FindState(pc, symbol);
          if (!p) return 0;
        } else {
          p = OnlyState(pc);
        }
      }
      if (Successor(p) != up) {
        pc = Successor(p);
        break;
      }
      if (count == kMaxOrder) return 0;
      list[count++] = p;
      p = 0;
      if (!Suffix(pc)) break;
    }
  }
  if (count == 0) return pc;

  // pc may be a text position here; its bytes are then read as a context,
  // which is what decides the new state's frequency.
  if (pc > heap_.heapEnd || up > heap_.heapEnd) return 0;
  // The byte at up is the symbol that followed this context in the text; up + 1 is the position
  // after it.
  uint8_t uSymbol = base_[up];
  uint32_t uSuccessor = up + 1;
  uint8_t uFreq;
  if (StateCount(pc) != 1) {
    if (pc <= heap_.textPos || !ValidRef(States(pc))) return 0;
    uint32_t p = FindState(pc, uSymbol);
    if (!p) return 0;
    // The symbol's share in pc sets the new frequency: cf 3 with s0 10 gives 2; cf 10 with s0 5
    // gives 1 + 34/10 = 4.
    uint32_t cf = Freq(p) - 1u;
    uint32_t s0 = TotalFreq(pc) - StateCount(pc) - cf;
    if (2 * cf <= s0)
      uFreq = uint8_t(1 + (5 * cf > s0 ? 1 : 0));
    else if (s0 != 0)
      uFreq = uint8_t(1 + (2 * cf + 3 * s0 - 1) / (2 * s0));
    else
      uFreq = uint8_t(cf + 1);  // all other states at frequency 1 and no escape share
  } else {
    uFreq = Freq(OnlyState(pc));
  }
  // Contexts are built from the list's end. Each new context's suffix is the previous one, and the
  // collected state points at it.
  while (count > 0) {
    uint32_t ctx = heap_.NewContextUnit();
    if (!ctx) return 0;
    SetStateCount(ctx, 1);
    uint32_t s = OnlyState(ctx);
    Sym(s) = uSymbol;
    Freq(s) = uFreq;
    SetSuccessor(s, uSuccessor);
    SetSuffix(ctx, pc);
    SetSuccessor(list[--count], ctx);
    pc = ctx;
  }
  return pc;
}

void PpmModel::LearnSymbol() {
  const uint8_t fsSymbol = Sym(foundState_);
  const uint8_t fsFreq = Freq(foundState_);
  uint32_t fsSuccessor = Successor(foundState_);
  uint32_t p = 0;
  uint32_t pc = Suffix(currentContext_);
  if (fsFreq < 31 && pc != 0) {
    if (!ValidRef(pc)) goto restart;
    if (StateCount(pc) != 1) {
      if (!ValidRef(States(pc))) goto restart;
      p = States(pc);
      if (Sym(p) != fsSymbol) {
        p = FindState(pc, fsSymbol);
        if (!p) goto restart;
        // Moving the symbol up one place when it catches its neighbour keeps the suffix states
        // roughly sorted.
        if (Freq(p) >= Freq(p - 6)) {
          SwapStates(p, p - 6);
          p -= 6;
        }
      }
      if (Freq(p) < kMaxFreq - 9) {
        Freq(p) = uint8_t(Freq(p) + 2);
        SetTotalFreq(pc, TotalFreq(pc) + 2);
      }
    } else {
      p = OnlyState(pc);
      if (Freq(p) < 32) Freq(p) = uint8_t(Freq(p) + 1);
    }
  }

  // At full order the found state gets real successor contexts built from the suffix state p.
  if (orderDrop_ == 0) {
    uint32_t ctx = MakeSuccessors(true, p);
    SetSuccessor(foundState_, ctx);
    currentContext_ = topContext_ = ctx;
    if (!ctx) goto restart;
    return;
  }

  {
    // Meeting unitsStart means the text area has reached the units, so the model restarts.
    base_[heap_.textPos++] = fsSymbol;
    uint32_t successor = heap_.textPos;
    if (heap_.textPos >= heap_.unitsStart) goto restart;

    if (fsSuccessor) {
      // A successor at or below textPos is a text pointer, so it is turned into contexts here.
      if (fsSuccessor <= heap_.textPos) {
        fsSuccessor = MakeSuccessors(false, p);
        if (!fsSuccessor) goto restart;
      }
      if (--orderDrop_ == 0) {
        successor = fsSuccessor;
        if (topContext_ != currentContext_) heap_.textPos--;
      }
    } else {
      SetSuccessor(foundState_, successor);
      fsSuccessor = currentContext_;
    }

    const uint32_t ns = StateCount(currentContext_);
    const uint32_t s0 = TotalFreq(currentContext_) - ns - (fsFreq - 1u);
    // A damaged suffix chain restarts the model instead of looping.
    int guard = kMaxOrder + 2;
    for (pc = topContext_; pc != currentContext_; pc = Suffix(pc)) {
      if (!ValidRef(pc) || --guard == 0) goto restart;
      uint32_t n = StateCount(pc);
      if (n != 1) {
        if (n > 255 || !ValidRef(States(pc))) goto restart;
        // An even count fills its n/2 units exactly, so one more state needs the array grown.
        if ((n & 1) == 0) {
          uint32_t grown = heap_.GrowUnits(States(pc), int(n >> 1));
          if (!grown) goto restart;
          SetStates(pc, grown);
        }
        uint32_t tf = TotalFreq(pc);
        SetTotalFreq(pc, tf + (2 * n < ns ? 1 : 0) + 2 * ((4 * n <= ns && tf <= 8 * n) ? 1 : 0));
      } else {
        // The inline state moves into a one-unit array, with room for two states, at doubled
        // frequency capped at kMaxFreq - 4.
        uint32_t a = heap_.NewUnits(1);
        if (!a) goto restart;
        std::memcpy(At(a), At(OnlyState(pc)), 6);
        SetStates(pc, a);
        Freq(a) = Freq(a) < 30 ? uint8_t(2 * Freq(a)) : uint8_t(kMaxFreq - 4);
        SetTotalFreq(pc, Freq(a) + uint32_t(escapeInit_) + (ns > 3 ? 1 : 0));
      }
      uint32_t tf = TotalFreq(pc);
      // fsFreq 1, tf 10 and s0 20 give cf 32 and sf 30; since 32 < 180, cf becomes 2 and the total
      // grows by 3.
      uint32_t cf = 2u * fsFreq * (tf + 6);
      uint32_t sf = s0 + tf;
      if (cf < 6 * sf) {
        cf = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
        SetTotalFreq(pc, tf + 3);
      } else {
        cf = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
        SetTotalFreq(pc, tf + cf);
      }
      uint32_t ns1 = States(pc) + 6 * n;
      SetSuccessor(ns1, successor);
      Sym(ns1) = fsSymbol;
      Freq(ns1) = uint8_t(cf);
      SetStateCount(pc, n + 1);
    }
    currentContext_ = topContext_ = fsSuccessor;
    return;
  }

// The model is rebuilt from the root. maskStamp_ 0 makes CodeSymbol set the stamp to 1 and clear
// the mask.
restart:
  restartCount_++;
  ClearModel();
  maskStamp_ = 0;
}

}  // namespace zol
