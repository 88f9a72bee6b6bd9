#include <gtest/gtest.h>

#include "unpack/unit_heap.h"

namespace zol {
namespace {

constexpr uint32_t U = UnitHeap::kUnitSize;

TEST(UnitHeap, ClassTablesFollowTheirRule) {
  // 1, 2, 3, 4, 6, 8, 10, 12, 15, 18, 21, 24, then steps of 4 up to 128.
  const int head[12] = {1, 2, 3, 4, 6, 8, 10, 12, 15, 18, 21, 24};
  for (int i = 0; i < 12; i++) EXPECT_EQ(UnitHeap::unitsForIndex[i], head[i]);
  for (int i = 12; i < 38; i++) EXPECT_EQ(UnitHeap::unitsForIndex[i], 28 + 4 * (i - 12));
  for (int n = 1; n <= 128; n++) {
    int smallest = 0;
    while (UnitHeap::unitsForIndex[smallest] < n) smallest++;
    EXPECT_EQ(UnitHeap::indexForUnits[n - 1], smallest) << "n=" << n;
  }
  EXPECT_EQ(UnitHeap::indexForUnits[5 - 1], 4);
  EXPECT_EQ(UnitHeap::indexForUnits[13 - 1], 8);
}

TEST(UnitHeap, OneMegabyteLayout) {
  UnitHeap heap;
  ASSERT_TRUE(heap.StartHeap(1));
  EXPECT_EQ(heap.heapSize, 1u << 20);
  EXPECT_EQ(heap.AllocatedSize(), (1048576u / 12) * 12 + 12);
  EXPECT_EQ(heap.heapEnd, heap.AllocatedSize() - 12);
  EXPECT_EQ(heap.textPos, 0u);
  EXPECT_EQ(heap.unitsStart, 131128u);
  EXPECT_EQ(heap.LowUnit(), 131128u);
  EXPECT_EQ(heap.HighUnit() - heap.LowUnit(), 917448u);  // 76 454 units
  EXPECT_EQ(heap.HighUnit(), 1u << 20);

  // Contexts come from the top of the gap, state arrays from its bottom.
  EXPECT_EQ(heap.NewContextUnit(), (1u << 20) - U);
  EXPECT_EQ(heap.NewUnits(5), 131128u);  // class 4: 6 units
  EXPECT_EQ(heap.LowUnit(), 131128u + 6 * U);
  heap.StopHeap();
  EXPECT_EQ(heap.heapSize, 0u);
}

// Fills the gap so that further requests take the slow path.
void ExhaustGap(UnitHeap& heap) {
  while (heap.HighUnit() - heap.LowUnit() >= 128 * U) heap.NewUnits(128);
  while (heap.HighUnit() != heap.LowUnit()) heap.NewContextUnit();
}

TEST(UnitHeap, SlowPathSplitsLargerBlocks) {
  struct Case {
    int blockUnits, request;
    int restClass[2];  // classes of the split-off remainder, -1 for none
    uint32_t restOffset[2];
  };
  const Case cases[] = {
      {24, 3, {10, -1}, {3 * U, 0}},     // 21 units stay one block
      {15, 10, {3, 0}, {10 * U, 14 * U}},  // 5 units: 4 + 1
      {128, 1, {36, 2}, {1 * U, 125 * U}},  // 127 units: 124 + 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blockUnits);
    UnitHeap heap;
    ASSERT_TRUE(heap.StartHeap(1));
    int cls = UnitHeap::indexForUnits[c.blockUnits - 1];
    ASSERT_EQ(UnitHeap::unitsForIndex[cls], c.blockUnits);
    uint32_t block = heap.NewUnits(c.blockUnits);
    heap.NewUnits(1);  // keeps the block from touching the gap
    ExhaustGap(heap);
    heap.ReleaseUnits(block, cls);
    EXPECT_EQ(heap.NewUnits(c.request), block);
    EXPECT_EQ(heap.FreeListLength(cls), 0);
    for (int k = 0; k < 2; k++) {
      if (c.restClass[k] < 0) continue;
      EXPECT_EQ(heap.FreeListLength(c.restClass[k]), 1);
      EXPECT_EQ(heap.FreeListHead(c.restClass[k]), block + c.restOffset[k]);
    }
  }
}

TEST(UnitHeap, MergeJoinsAdjacentFreeBlocks) {
  UnitHeap heap;
  ASSERT_TRUE(heap.StartHeap(1));
  uint32_t a = heap.NewUnits(128);
  uint32_t b = heap.NewUnits(128);
  uint32_t c = heap.NewUnits(4);
  uint32_t inUse = heap.NewUnits(2);
  uint32_t d = heap.NewUnits(3);
  heap.NewUnits(1);
  ASSERT_EQ(b, a + 128 * U);
  ASSERT_EQ(c, b + 128 * U);
  ASSERT_EQ(d, inUse + 2 * U);
  heap.ReleaseUnits(b, 37);
  heap.ReleaseUnits(a, 37);  // list 37: a, b
  heap.ReleaseUnits(c, 3);
  heap.ReleaseUnits(d, 2);
  heap.MergeFreeBlocks();
  // a + b + c = 260 units: 128 at a, 128 at b, then 4 units at c.
  EXPECT_EQ(heap.FreeListLength(37), 2);
  EXPECT_EQ(heap.FreeListHead(37), b);
  EXPECT_EQ(heap.FreeListHead(3), c);
  // d follows a block in use and precedes one in use: unchanged.
  EXPECT_EQ(heap.FreeListLength(2), 1);
  EXPECT_EQ(heap.FreeListHead(2), d);
}

TEST(UnitHeap, MergeRefilesOddSizesAsTwoBlocks) {
  // 6 + 1 = 7 units: class 4 (6 units) plus a 1-unit block at the end;
  // 24 + 3 = 27 units: 24 + 3.
  struct Case {
    int first, second;
    int cls, tailClass, tailUnits;
  };
  const Case cases[] = {{6, 1, 4, 0, 1}, {24, 3, 11, 2, 3}, {4, 4, 5, -1, 0}};
  for (const Case& k : cases) {
    UnitHeap heap;
    ASSERT_TRUE(heap.StartHeap(1));
    uint32_t x = heap.NewUnits(k.first);
    uint32_t y = heap.NewUnits(k.second);
    heap.NewUnits(1);
    heap.ReleaseUnits(x, UnitHeap::indexForUnits[k.first - 1]);
    heap.ReleaseUnits(y, UnitHeap::indexForUnits[k.second - 1]);
    heap.MergeFreeBlocks();
    EXPECT_EQ(heap.FreeListHead(k.cls), x);
    if (k.tailClass >= 0) {
      uint32_t total = uint32_t(k.first + k.second);
      EXPECT_EQ(heap.FreeListHead(k.tailClass), x + (total - k.tailUnits) * U);
    }
  }
}

TEST(UnitHeap, MergeNeverReachesIntoTheGap) {
  UnitHeap heap;
  ASSERT_TRUE(heap.StartHeap(1));
  uint32_t x = heap.NewUnits(2);
  ASSERT_EQ(heap.LowUnit(), x + 2 * U);
  // Bytes at the gap's start that look like a free block of 2 units.
  uint8_t* gap = heap.Base() + heap.LowUnit();
  gap[0] = 0xFF, gap[1] = 0xFF, gap[2] = 2, gap[3] = 0;
  heap.ReleaseUnits(x, 1);
  heap.MergeFreeBlocks();
  EXPECT_EQ(heap.FreeListHead(1), x);
  EXPECT_EQ(heap.FreeListLength(3), 0);
  EXPECT_EQ(gap[0], 0);
}

TEST(UnitHeap, BorrowsFromTextAreaOnlyWithRoomToSpare) {
  UnitHeap heap;
  ASSERT_TRUE(heap.StartHeap(1));
  ExhaustGap(heap);
  uint32_t start = heap.unitsStart;
  heap.textPos = start - 37;
  EXPECT_EQ(heap.NewUnits(3), start - 36);  // 37 bytes free > 36 needed
  EXPECT_EQ(heap.unitsStart, start - 36);
  EXPECT_EQ(heap.NewUnits(1), 0u);  // 1 byte free
  heap.textPos = heap.unitsStart - 12;
  EXPECT_EQ(heap.NewContextUnit(), 0u);  // exactly 12 bytes free is not enough
  heap.textPos = heap.unitsStart - 13;
  uint32_t expected = heap.unitsStart - 12;
  EXPECT_EQ(heap.NewContextUnit(), expected);
  EXPECT_EQ(heap.unitsStart, expected);
}

TEST(UnitHeap, GrowAndCutMoveOnlyAcrossClasses) {
  UnitHeap heap;
  ASSERT_TRUE(heap.StartHeap(1));
  uint32_t b = heap.NewUnits(2);
  uint8_t* base = heap.Base();
  for (int i = 0; i < 24; i++) base[b + i] = uint8_t(i + 1);
  EXPECT_EQ(heap.GrowUnits(b, 2), b + 2 * U) << "2 -> 3 units changes class";
  uint32_t g = b + 2 * U;
  for (int i = 0; i < 24; i++) EXPECT_EQ(base[g + i], i + 1);
  EXPECT_EQ(heap.FreeListHead(1), b);
  uint32_t big = heap.NewUnits(6);
  EXPECT_EQ(heap.GrowUnits(big, 5), big) << "5 -> 6 units stays in class 4";
  // Cutting 3 -> 2 units takes the free 2-unit block and copies into it.
  EXPECT_EQ(heap.CutUnits(g, 3, 2), b);
  for (int i = 0; i < 24; i++) EXPECT_EQ(base[b + i], i + 1);
  EXPECT_EQ(heap.FreeListHead(2), g);
  // With no free block of the smaller class the block is split in place.
  uint32_t h = heap.NewUnits(8);
  EXPECT_EQ(heap.CutUnits(h, 8, 1), h);
  EXPECT_EQ(heap.FreeListHead(4), h + 1 * U) << "7 units left: 6 + 1";
  EXPECT_EQ(heap.FreeListHead(0), h + 7 * U);
}

TEST(UnitHeap, SameSizeKeepsHeapOtherSizeReplacesIt) {
  UnitHeap heap;
  ASSERT_TRUE(heap.StartHeap(2));
  uint8_t* base = heap.Base();
  base[heap.AllocatedSize() + 1] = 0xAB;  // a byte past the units that nobody writes
  ASSERT_TRUE(heap.StartHeap(2));
  EXPECT_EQ(heap.Base()[heap.AllocatedSize() + 1], 0xAB);
  ASSERT_TRUE(heap.StartHeap(1));
  EXPECT_EQ(heap.heapSize, 1u << 20);
  EXPECT_EQ(heap.Base()[heap.AllocatedSize() + 1], 0);
  EXPECT_FALSE(heap.StartHeap(0));
  EXPECT_FALSE(heap.StartHeap(257));
}

}  // namespace
}  // namespace zol
