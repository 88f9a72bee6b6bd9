/*
 * Carves one heap into 12-byte units addressed by 32-bit offsets, with single context units taken
 * from the top of the lowUnit_..highUnit_ gap and other blocks from its bottom. When the gap and
 * the free list of the needed class are both empty, NewUnitsSlow takes over. It merges free blocks
 * from time to time, otherwise splits a larger free block, and as a last resort takes units just
 * below unitsStart while they stay above textPos. A return of 0 means out of memory.
 * StartHeapBytes calls ResetHeap before the heap is used.
 */
#include "unpack/unit_heap.h"

#include <cstdlib>

#include "platform/memory.h"

namespace zol {

namespace {

// Stamp written to the first two bytes of each block taking part in a merge; a neighbour without
// it ends the joining.
constexpr uint16_t kFreeStamp = 0xFFFF;
constexpr uint32_t kAnchor = 0xFFFFFFFFu;  // list anchor of MergeFreeBlocks, not in the heap

}  // namespace

// Class sizes in units go up in steps of 1 to 4, then 2 to 12, then 3 to 24, then 4 to 128.
const uint8_t UnitHeap::unitsForIndex[kClassCount] = {
    1,  2,  3,  4,  6,  8,  10, 12, 15, 18, 21,  24,  28,  32,  36,  40,  44,  48,  52,
    56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128};

// Entry n - 1: the smallest class holding n units.
const uint8_t UnitHeap::indexForUnits[128] = {
    0,  1,  2,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  8,  9,  9,  9,  10, 10, 10, 11,
    11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15, 16, 16, 16, 16,
    17, 17, 17, 17, 18, 18, 18, 18, 19, 19, 19, 19, 20, 20, 20, 20, 21, 21, 21, 21, 22, 22,
    22, 22, 23, 23, 23, 23, 24, 24, 24, 24, 25, 25, 25, 25, 26, 26, 26, 26, 27, 27, 27, 27,
    28, 28, 28, 28, 29, 29, 29, 29, 30, 30, 30, 30, 31, 31, 31, 31, 32, 32, 32, 32, 33, 33,
    33, 33, 34, 34, 34, 34, 35, 35, 35, 35, 36, 36, 36, 36, 37, 37, 37, 37};

UnitHeap::~UnitHeap() { StopHeap(); }

bool UnitHeap::StartHeap(uint32_t megabytes) {
  // At most 256 MB, so megabytes << 20 (at most 2^28) fits 32 bits together with the slack.
  if (megabytes < 1 || megabytes > 256) return false;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // Fuzzing: every heap is 64 KB (for encoders and decoder alike), kept
  // from run to run; a damaged block start asking for 256 MB would
  // otherwise cost a clear of 256 MB per run. The model code is the same,
  // and its restarts on a full heap come within the few KB of one input.
  return StartHeapBytes(64u << 10);
#else
  return StartHeapBytes(megabytes << 20);
#endif
}

bool UnitHeap::StartHeapBytes(uint32_t t) {
  // An unchanged size keeps the allocation and its contents without calling ResetHeap.
  if (t == heapSize) return true;
  StopHeap();
  // Rounds down to whole units and adds one unit. For example, t = 1048576 gives 87381 units
  // (1048572 bytes) + 12 = 1048584, and heapEnd is 1048572.
  uint32_t size = (t / kUnitSize) * kUnitSize + kUnitSize;
  // Zeroed, so that the bytes past the units area never look like a free
  // block to MergeFreeBlocks.
  if (!AllocateLargeBlock(size_t(size) + kSlack, block_)) return false;
  heap_ = block_.data;
  allocSize_ = size;
  heapEnd = size - kUnitSize;
  heapSize = t;
  ResetHeap();
  return true;
}

void UnitHeap::StopHeap() {
  FreeLargeBlock(block_);
  heap_ = nullptr;
  heapSize = 0;
  allocSize_ = 0;
  heapEnd = textPos = unitsStart = lowUnit_ = highUnit_ = 0;
  for (uint32_t& head : freeLists_) head = 0;
}

bool UnitHeap::CopyFrom(const UnitHeap& other) {
  if (&other == this) return true;
  if (other.heapSize == 0) {
    StopHeap();
    return true;
  }
  if (!StartHeapBytes(other.heapSize)) return false;
  // allocSize_ equals other's, since both were derived from the same heapSize, so the whole area
  // and its slack are copied.
  std::memcpy(heap_, other.heap_, size_t(allocSize_) + kSlack);
  textPos = other.textPos;
  unitsStart = other.unitsStart;
  lowUnit_ = other.lowUnit_;
  highUnit_ = other.highUnit_;
  std::memcpy(freeLists_, other.freeLists_, sizeof freeLists_);
  mergeCountdown_ = other.mergeCountdown_;
  return true;
}

void UnitHeap::ResetHeap() {
  for (uint32_t& head : freeLists_) head = 0;
  textPos = 0;
  // The last 84/96 of the heap becomes the units area. Example: heapSize 96000 gives size2 84000
  // and unitsStart 12000. Because 84 is a multiple of 12, the gap is always whole units.
  uint32_t size2 = 84 * (heapSize / 96);
  uint32_t size1 = heapSize - size2;
  unitsStart = lowUnit_ = size1;
  highUnit_ = lowUnit_ + size2;
  mergeCountdown_ = 0;
}

int UnitHeap::FreeListLength(int index) const {
  int n = 0;
  for (uint32_t b = freeLists_[index]; b != 0; b = Load32(b)) n++;
  return n;
}

// Pushes the block onto its class list by storing the old head in its first 4 bytes. 0 ends a
// list, since no unit lies at offset 0.
void UnitHeap::ReleaseUnits(uint32_t block, int index) {
  Store32(block, freeLists_[index]);
  freeLists_[index] = block;
}

// The list must be non-empty.
uint32_t UnitHeap::PopFreeBlock(int index) {
  uint32_t b = freeLists_[index];
  freeLists_[index] = Load32(b);
  return b;
}

uint32_t UnitHeap::NewContextUnit() {
  // Context units come down from highUnit_ one unit at a time, meeting lowUnit_ exactly because
  // the gap is whole units.
  if (highUnit_ != lowUnit_) return highUnit_ -= kUnitSize;
  if (freeLists_[0]) return PopFreeBlock(0);
  return NewUnitsSlow(0);
}

uint32_t UnitHeap::NewUnits(int n) {
  // n - 1 selects the smallest class holding n units, with n from 1 to 128.
  int i = indexForUnits[n - 1];
  if (freeLists_[i]) return PopFreeBlock(i);
  uint32_t block = lowUnit_;
  uint32_t next = lowUnit_ + kUnitSize * unitsForIndex[i];
  // The block is taken from the bottom of the gap only if the whole class size fits below
  // highUnit_.
  if (next <= highUnit_) {
    lowUnit_ = next;
    return block;
  }
  return NewUnitsSlow(i);
}

uint32_t UnitHeap::NewUnitsSlow(int index) {
  // Starts at 0, so the first slow call merges. After that it is set to 255 and lowered by each
  // call that finds no larger free block.
  if (mergeCountdown_ == 0) {
    mergeCountdown_ = 255;
    MergeFreeBlocks();
    if (freeLists_[index]) return PopFreeBlock(index);
  }
  // The head of the smallest non-empty larger class is returned, and its tail is refiled by
  // SplitFreeBlock.
  for (int j = index + 1; j < kClassCount; j++) {
    if (freeLists_[j]) {
      uint32_t b = PopFreeBlock(j);
      SplitFreeBlock(b, j, index);
      return b;
    }
  }
  mergeCountdown_--;
  uint32_t need = kUnitSize * unitsForIndex[index];
  // Takes units below unitsStart only while more than `need` bytes would remain above textPos.
  if (unitsStart > textPos && unitsStart - textPos > need) {
    unitsStart -= need;
    return unitsStart;
  }
  return 0;
}

void UnitHeap::SplitFreeBlock(uint32_t block, int oldIndex, int newIndex) {
  // Frees the part beyond the new size. Example: splitting 8 units (class 5) down to 1 leaves 7;
  // indexForUnits[6] is class 5 (8 units, not 7), so 6 units go to class 4 and the last unit to
  // class 0.
  int diff = unitsForIndex[oldIndex] - unitsForIndex[newIndex];
  uint32_t p = block + kUnitSize * unitsForIndex[newIndex];
  int k = indexForUnits[diff - 1];
  if (unitsForIndex[k] != diff) {
    k--;
    ReleaseUnits(p, k);
    p += kUnitSize * unitsForIndex[k];
    diff -= unitsForIndex[k];
    k = indexForUnits[diff - 1];
  }
  ReleaseUnits(p, k);
}

// Grows an n-unit block to n + 1 units; n must be at most 127. Within the same class the block
// already has room. Otherwise the data moves to a new block and the old one is freed; on failure 0
// is returned and the old block stays allocated.
uint32_t UnitHeap::GrowUnits(uint32_t block, int n) {
  int i0 = indexForUnits[n - 1];
  int i1 = indexForUnits[n];
  if (i0 == i1) return block;
  uint32_t b = NewUnits(n + 1);
  if (!b) return 0;
  CopyUnits(b, block, n);
  ReleaseUnits(block, i0);
  return b;
}

uint32_t UnitHeap::CutUnits(uint32_t block, int oldN, int newN) {
  int i0 = indexForUnits[oldN - 1];
  int i1 = indexForUnits[newN - 1];
  if (i0 == i1) return block;
  // Moves the block to a waiting block of the smaller class, or else frees the tail in place, so
  // cutting never needs the gap and never fails.
  if (freeLists_[i1]) {
    uint32_t b = PopFreeBlock(i1);
    CopyUnits(b, block, newN);
    ReleaseUnits(block, i0);
    return b;
  }
  SplitFreeBlock(block, i0, i1);
  return block;
}

// Free block view during the merge: stamp (0..1), length in units (2..3),
// next (4..7) and previous (8..11) of a circular list around an anchor that
// lives outside the heap.
void UnitHeap::MergeFreeBlocks() {
  uint32_t anchorNext = kAnchor, anchorPrev = kAnchor;
  auto next = [&](uint32_t b) { return b == kAnchor ? anchorNext : Load32(b + 4); };
  auto setNext = [&](uint32_t b, uint32_t v) {
    if (b == kAnchor) anchorNext = v; else Store32(b + 4, v);
  };
  auto setPrev = [&](uint32_t b, uint32_t v) {
    if (b == kAnchor) anchorPrev = v; else Store32(b + 8, v);
  };
  auto prev = [&](uint32_t b) { return b == kAnchor ? anchorPrev : Load32(b + 8); };
  auto unlink = [&](uint32_t b) {
    uint32_t n = next(b), p = prev(b);
    setNext(p, n);
    setPrev(n, p);
  };

  // Clears a byte at the gap start so it cannot read as a free stamp that a block below would
  // absorb. When the gap is empty, that unit may be in use, so it is left alone.
  if (lowUnit_ != highUnit_) heap_[lowUnit_] = 0;

  // Empties every free list into one doubly linked list, stamping each block with its class size
  // in units.
  for (int i = 0; i < kClassCount; i++) {
    while (freeLists_[i]) {
      uint32_t b = PopFreeBlock(i);
      uint32_t n = anchorNext;
      Store16(b, kFreeStamp);
      Store16(b + 2, unitsForIndex[i]);
      Store32(b + 4, n);
      Store32(b + 8, kAnchor);
      setPrev(n, b);
      anchorNext = b;
    }
  }

  // Absorbs each following free neighbour while the sum stays below 65536, so the 16-bit length
  // holds; absorbed blocks are unlinked from the list.
  for (uint32_t b = anchorNext; b != kAnchor; b = next(b)) {
    for (;;) {
      uint32_t len = Load16(b + 2);
      uint32_t f = b + kUnitSize * len;
      if (f > heapEnd + kUnitSize) break;  // never true for a well-formed heap
      if (Load16(f) != kFreeStamp) break;
      uint32_t sum = len + Load16(f + 2);
      if (sum >= 0x10000) break;
      unlink(f);
      Store16(b + 2, uint16_t(sum));
    }
  }

  // Refiles each block in 128-unit pieces, then the rest under its exact class or the next smaller
  // class plus a remainder of k units filed as class k - 1. Example: 7 units go as 6 (class 4)
  // followed by 1 (class 0).
  while (anchorNext != kAnchor) {
    uint32_t b = anchorNext;
    unlink(b);
    int sz = Load16(b + 2);
    while (sz > 128) {
      ReleaseUnits(b, kClassCount - 1);
      b += 128 * kUnitSize;
      sz -= 128;
    }
    int i = indexForUnits[sz - 1];
    if (unitsForIndex[i] != sz) {
      i--;
      int k = sz - unitsForIndex[i];
      ReleaseUnits(b + kUnitSize * (sz - k), k - 1);
    }
    ReleaseUnits(b, i);
  }
}

}  // namespace zol
