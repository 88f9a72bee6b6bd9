// Sub-allocator of the PPM model: one heap of 1..256 MB carved into 12-byte
// units. Contexts (one unit) are taken from the top of a never-used gap,
// state arrays from its bottom; released blocks go to one free list per size
// class. Below the units lies the text area, a record of recent symbols that
// grows upward from the start of the heap.
//
// Every reference is a 32-bit offset from the start of the heap, so 32-bit
// and 64-bit builds allocate (and therefore run out of memory) identically.
// Offset 0 is "none": it is the first text byte, which no reference names
// (text references point one past a written symbol, units lie above the
// text area).
#pragma once
#include "platform/memory.h"
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zol {

class UnitHeap {
 public:
  static constexpr uint32_t kUnitSize = 12;
  static constexpr int kClassCount = 38;
  // Zeroed bytes kept after the allocation, so that a state array whose
  // start has been checked against heapEnd can never be read past the end.
  static constexpr uint32_t kSlack = 256 * 6 + 16;

  static const uint8_t unitsForIndex[kClassCount];
  static const uint8_t indexForUnits[128];

  UnitHeap() = default;
  ~UnitHeap();
  UnitHeap(const UnitHeap&) = delete;
  UnitHeap& operator=(const UnitHeap&) = delete;

  // Allocates a heap of `megabytes` MB, keeping the present one when the size
  // is unchanged. False when the memory is not available.
  bool StartHeap(uint32_t megabytes);
  void StopHeap();
  // Becomes a copy of `other` (its size, contents and free lists); false
  // when the memory is not available.
  bool CopyFrom(const UnitHeap& other);
  // Makes every unit free again and empties the text area.
  void ResetHeap();

  uint32_t NewContextUnit();
  uint32_t NewUnits(int n);  // n = 1..128
  uint32_t GrowUnits(uint32_t block, int n);
  uint32_t CutUnits(uint32_t block, int oldN, int newN);
  void ReleaseUnits(uint32_t block, int index);

  uint8_t* Base() const { return heap_; }
  uint32_t AllocatedSize() const { return allocSize_; }

  // Requested size in bytes, 0 when there is no heap.
  uint32_t heapSize = 0;
  uint32_t heapEnd = 0;     // offset of the allocation's last unit
  uint32_t textPos = 0;     // end of the text area
  uint32_t unitsStart = 0;  // start of the units area

  // Inspection for tests.
  uint32_t LowUnit() const { return lowUnit_; }
  uint32_t HighUnit() const { return highUnit_; }
  uint32_t FreeListHead(int index) const { return freeLists_[index]; }
  int FreeListLength(int index) const;
  uint8_t MergeCountdown() const { return mergeCountdown_; }
  // Joins adjacent free blocks and refiles them (run by the slow path of
  // NewUnits every 256th time; public for tests).
  void MergeFreeBlocks();

 private:
  uint32_t Load32(uint32_t off) const {
    uint32_t v;
    std::memcpy(&v, heap_ + off, 4);
    return v;
  }
  void Store32(uint32_t off, uint32_t v) { std::memcpy(heap_ + off, &v, 4); }
  uint16_t Load16(uint32_t off) const {
    uint16_t v;
    std::memcpy(&v, heap_ + off, 2);
    return v;
  }
  void Store16(uint32_t off, uint16_t v) { std::memcpy(heap_ + off, &v, 2); }

  // StartHeap for a size in bytes.
  bool StartHeapBytes(uint32_t bytes);
  uint32_t PopFreeBlock(int index);
  uint32_t NewUnitsSlow(int index);
  void SplitFreeBlock(uint32_t block, int oldIndex, int newIndex);
  void CopyUnits(uint32_t to, uint32_t from, int units) {
    std::memmove(heap_ + to, heap_ + from, size_t(units) * kUnitSize);
  }

  uint8_t* heap_ = nullptr;
  LargeBlock block_;  // the allocation that holds heap_
  uint32_t allocSize_ = 0;  // (heapSize / 12) * 12 + 12
  uint32_t lowUnit_ = 0;
  uint32_t highUnit_ = 0;
  uint32_t freeLists_[kClassCount] = {};
  uint8_t mergeCountdown_ = 0;
};

}  // namespace zol
