// Filter records and filtered output: the bookkeeping of filter codes and of
// their scheduled uses on blocks of the decoder's circular window, and the
// flush that hands window bytes on with the filters applied.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "unpack/filter_vm.h"

namespace zol {

constexpr uint32_t kFilterWindowSize = 0x400000;
constexpr uint32_t kFilterWindowMask = kFilterWindowSize - 1;

struct FilterEntry {
  uint32_t blockStart = 0;
  uint32_t blockLength = 0;
  uint32_t execCount = 0;
  bool deferred = false;
  FilterProgram program;
};

// What the flush needs from its owner: plain window output (clamped to the
// file's size by the owner) and whole filtered blocks.
class FilterOutput {
 public:
  virtual ~FilterOutput() = default;
  // Writes window bytes from `start` up to `end` (circularly).
  virtual void WriteWindowRange(uint32_t start, uint32_t end) = 0;
  // Writes a filtered block whole (not clamped) and counts it as output.
  virtual void WriteFilteredBlock(const uint8_t* data, uint32_t size) = 0;
  // Bytes produced for the current file so far, including the writes above.
  virtual uint64_t OutputCount() const = 0;
};

class FilterRecords {
 public:
  // Parses one record (`first` and its `length` bytes) and schedules its use
  // on a block ahead of `windowPos`. False for a malformed record or when the
  // filter memory cannot be obtained.
  bool AddFilter(uint8_t first, const uint8_t* bytes, uint32_t length, uint32_t windowPos, uint32_t flushedPos);
  void ResetFilters();
  // Hands on the window bytes from `flushedPos` to `windowPos`, applying
  // every pending filter whose block lies complete in that range; stops at
  // the first incomplete block.
  void FlushOutput(const uint8_t* window, uint32_t windowPos, uint32_t& flushedPos, FilterOutput& out);
  void RunFilter(FilterProgram& program, uint64_t outputCount);
  bool HasPending() const;

  // Exposed for tests.
  const std::vector<std::unique_ptr<FilterEntry>>& Codes() const { return filterCodes_; }
  const std::vector<std::unique_ptr<FilterEntry>>& Pending() const { return pendingFilters_; }
  uint32_t LastFilter() const { return lastFilter_; }
  FilterVM& Vm() { return vm_; }

 private:
  std::vector<std::unique_ptr<FilterEntry>> filterCodes_;
  std::vector<uint32_t> filterLengths_;
  uint32_t lastFilter_ = 0;
  std::vector<std::unique_ptr<FilterEntry>> pendingFilters_;
  FilterVM vm_;
};

}  // namespace zol
