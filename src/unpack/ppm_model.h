// PPM model (order 2..64, statistics inherited by new contexts, secondary
// escape estimation, binary contexts) driven by a carry-less range coder.
// The same model drives the decoder (DecodeByte) and the archiver's encoder
// (pack/ppm_encoder.h), which instantiates CodeSymbol with a range encoder.
//
// Heap layout (all references are 32-bit offsets into the UnitHeap, 0 = none):
//   state, 6 bytes:    symbol (0), freq (1), successor (2..5)
//   context, 12 bytes: stateCount (0..1), totalFreq (2..3), states (4..7),
//                      suffix (8..11); a one-state context keeps its state
//                      in bytes 2..7 instead of totalFreq and states.
#pragma once
#include <cstdint>
#include <cstring>

#include "unpack/unit_heap.h"

namespace zol {

// Where the range decoder takes its bytes from.
class PpmByteSource {
 public:
  virtual ~PpmByteSource() = default;
  virtual uint8_t NextPpmByte() = 0;
};

struct RangeDecoder {
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBottom = 1u << 15;
  uint32_t low = 0, code = 0, range = 0;
  PpmByteSource* source = nullptr;

  void Start(PpmByteSource* src) {
    source = src;
    low = code = 0;
    range = 0xFFFFFFFFu;
    for (int i = 0; i < 4; i++) code = (code << 8) | source->NextPpmByte();
  }
  void Normalize() {
    for (;;) {
      if ((low ^ (low + range)) >= kTop) {
        if (range >= kBottom) break;
        range = (0u - low) & (kBottom - 1);
      }
      code = (code << 8) | source->NextPpmByte();
      range <<= 8;
      low <<= 8;
    }
  }
};

class PpmModel {
 public:
  static constexpr int kMaxOrder = 64;
  static constexpr int kMaxFreq = 124;

  PpmModel();
  PpmModel(const PpmModel&) = delete;
  PpmModel& operator=(const PpmModel&) = delete;

  // Block start: reads the flags, memory and escape bytes and the four code
  // bytes from `source`; `escapeSymbol` is replaced when the flags carry one.
  // False when the block cannot be decoded (order code 0, no model to
  // continue, no memory: then HeapFailed() tells).
  bool PpmBlockStart(PpmByteSource& source, int& escapeSymbol);
  bool HeapFailed() const { return heapFailed_; }
  // Next byte value, or -1 for a corrupt or ended stream.
  int DecodeByte();

  // Starts a fresh model of `order` (2..64) in a heap of `megabytes`
  // (1..256); false when the heap cannot be had.
  bool StartModel(int order, uint32_t megabytes);
  void StopModel();
  // Becomes a copy of `other`, heap included (an encoder tries a stretch
  // on the copy); false when the memory is not available.
  bool CopyFrom(const PpmModel& other);
  bool HasModel() const { return heap_.heapSize != 0 && currentContext_ != 0; }
  int ModelOrder() const { return modelOrder_; }
  uint32_t HeapMegabytes() const { return heap_.heapSize >> 20; }

  // Codes one symbol with `coder` (see ppm_model_coding.h); returns the
  // symbol or -1.
  template <class Coder>
  int CodeSymbol(Coder& coder);

  // Inspection for tests.
  const UnitHeap& Heap() const { return heap_; }
  uint32_t RestartCount() const { return restartCount_; }
  uint8_t MaskStamp() const { return maskStamp_; }

 private:
  struct SeeContext {
    uint16_t sum;
    uint8_t shift;
    uint8_t count;
    uint32_t Mean() {
      uint32_t r = uint32_t(sum >> shift);
      sum = uint16_t(sum - r);
      return r + (r == 0);
    }
    void Update() {
      if (shift < 7 && --count == 0) {
        sum = uint16_t(sum * 2);
        count = uint8_t(3 << shift++);
      }
    }
  };

  // --- heap access ---------------------------------------------------------
  uint8_t* At(uint32_t ref) const { return base_ + ref; }
  static uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
  static uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  static void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

  // Contexts.
  unsigned StateCount(uint32_t c) const { return Load16(At(c)); }
  void SetStateCount(uint32_t c, unsigned n) { Store16(At(c), uint16_t(n)); }
  unsigned TotalFreq(uint32_t c) const { return Load16(At(c) + 2); }
  void SetTotalFreq(uint32_t c, unsigned f) { Store16(At(c) + 2, uint16_t(f)); }
  uint32_t States(uint32_t c) const { return Load32(At(c) + 4); }
  void SetStates(uint32_t c, uint32_t s) { Store32(At(c) + 4, s); }
  uint32_t Suffix(uint32_t c) const { return Load32(At(c) + 8); }
  void SetSuffix(uint32_t c, uint32_t s) { Store32(At(c) + 8, s); }
  static uint32_t OnlyState(uint32_t c) { return c + 2; }

  // States.
  uint8_t& Sym(uint32_t s) const { return base_[s]; }
  uint8_t& Freq(uint32_t s) const { return base_[s + 1]; }
  uint32_t Successor(uint32_t s) const { return Load32(At(s) + 2); }
  void SetSuccessor(uint32_t s, uint32_t v) { Store32(At(s) + 2, v); }
  void SwapStates(uint32_t a, uint32_t b) {
    uint8_t t[6];
    std::memcpy(t, At(a), 6);
    std::memmove(At(a), At(b), 6);
    std::memcpy(At(b), t, 6);
  }

  // Asks the processor for the bytes at `ref` (the next context, most
  // likely) while the present symbol is still being coded.
  void Prefetch(uint32_t ref) const {
#if defined(__GNUC__)
    __builtin_prefetch(base_ + (ref <= heap_.heapEnd ? ref : 0));
#else
    (void)ref;
#endif
  }

  // A context or state array reference: above the text area, not past the
  // last unit.
  bool ValidRef(uint32_t ref) const { return ref > heap_.textPos && ref <= heap_.heapEnd; }
  // The state of `c` (two or more states) with `symbol`, or 0.
  uint32_t FindState(uint32_t c, unsigned symbol) const;

  // --- model ---------------------------------------------------------------
  void NewModel(int order);
  void ClearModel();
  void ClearMask();
  void HalveFrequencies(uint32_t c);
  void LearnSymbol();
  uint32_t MakeSuccessors(bool skip, uint32_t p1);

  template <class Coder>
  bool CodeBinaryContext(Coder& coder, uint32_t c);
  template <class Coder>
  bool CodeInContext(Coder& coder, uint32_t c);
  template <class Coder>
  bool CodeAfterEscape(Coder& coder, uint32_t c);
  // The escape step over the first `diff` unmasked states one by one, for a
  // context that lacks some masked symbol.
  template <class Coder>
  bool CodeAfterEscapeCollected(Coder& coder, uint32_t c, SeeContext* see, uint32_t escape, int32_t diff);
  // A symbol found after an escape: counts and stamps.
  void EscapeHit(SeeContext* see, uint32_t c, uint32_t p);

  UnitHeap heap_;
  uint8_t* base_ = nullptr;  // heap_.Base(), cached

  SeeContext seeTable_[25][16];
  SeeContext fallbackSee_;
  uint32_t currentContext_ = 0;
  uint32_t topContext_ = 0;
  uint32_t foundState_ = 0;
  int32_t maskedCount_ = 0;
  int32_t escapeInit_ = 0;
  int32_t orderDrop_ = 0;
  int32_t modelOrder_ = 0;
  int32_t successRun_ = 0;
  int32_t successRunStart_ = 0;
  uint8_t symbolMask_[256];
  uint8_t maskStamp_ = 0;
  uint8_t lastWasSuccess_ = 0;
  uint8_t lastSymbolHigh_ = 0;
  uint16_t binaryEscape_[128][64];
  uint32_t restartCount_ = 0;
  bool heapFailed_ = false;

  RangeDecoder decoder_;
};

}  // namespace zol
