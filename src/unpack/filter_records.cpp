/*
 * Turns filter records from the packed stream into pending filter uses, each tied to bytecode
 * loaded once per filter number, and runs them over the decoding window as it is flushed.
 * AddFilter decodes a record, picks or creates the code entry in filterCodes_ (with filterLengths_
 * kept at the same size), and queues a pending entry with its block, registers and global data.
 * FlushOutput writes window bytes up to each due block, runs its program in vm_, chains follow-on
 * filters over the same block, and hands the results to FilterOutput. ResetFilters clears the
 * numbering, the code entries and the pending list together.
 */
#include "unpack/filter_records.h"

#include <algorithm>
#include <cstring>

namespace zol {
namespace {

// Lists grow to the larger of the needed count and capacity * 5/4 + 32.
template <typename T>
void GrowFor(std::vector<T>& list, size_t needed) {
  if (needed <= list.capacity()) return;
  // Capacity 100 grows to 100 + 25 + 32 = 157, unless more is needed.
  size_t grown = list.capacity() + list.capacity() / 4 + 32;
  list.reserve(needed > grown ? needed : grown);
}

}  // namespace

void FilterRecords::ResetFilters() {
  filterLengths_.clear();
  lastFilter_ = 0;
  filterCodes_.clear();
  pendingFilters_.clear();
}

bool FilterRecords::HasPending() const {
  // Entries consumed by FlushOutput stay in the list as null until the next AddFilter compacts it.
  for (const auto& p : pendingFilters_)
    if (p) return true;
  return false;
}

bool FilterRecords::AddFilter(uint8_t first, const uint8_t* bytes, uint32_t length, uint32_t windowPos,
                              uint32_t flushedPos) {
  // VM memory must exist before any record is parsed.
  if (!vm_.AllocateMemory()) return false;
  VmBitInput reader(bytes, length);

  // Without bit 0x80 the record reuses the last filter number. With it, a read value of 0 resets
  // all filters and uses number 0, and a value n means number n - 1.
  uint32_t number = lastFilter_;
  if (first & 0x80) {
    uint32_t n = FilterVM::ReadVmNumber(reader);
    if (n == 0) {
      ResetFilters();
      number = 0;
    } else {
      number = n - 1;
    }
  }
  // A number equal to the current count means a new filter. A number past the end is rejected.
  if (number > filterCodes_.size() || number > filterLengths_.size()) return false;
  lastFilter_ = number;
  bool newCode = number == filterCodes_.size();

  FilterEntry* code;
  if (newCode) {
    GrowFor(filterCodes_, filterCodes_.size() + 1);
    filterCodes_.emplace_back(new FilterEntry);
    GrowFor(filterLengths_, filterLengths_.size() + 1);
    filterLengths_.push_back(0);
    code = filterCodes_.back().get();
  } else {
    code = filterCodes_[number].get();
    // execCount counts uses of an existing filter. A new entry starts from FilterEntry's defaults.
    code->execCount++;
  }

  // Filled slots keep their order; the new use goes after them.
  pendingFilters_.erase(std::remove(pendingFilters_.begin(), pendingFilters_.end(), nullptr), pendingFilters_.end());
  GrowFor(pendingFilters_, pendingFilters_.size() + 1);
  pendingFilters_.emplace_back(new FilterEntry);
  FilterEntry& p = *pendingFilters_.back();
  p.execCount = code->execCount;

  uint32_t start = FilterVM::ReadVmNumber(reader);
  // Bit 0x40 adds 258 to the start offset.
  if (first & 0x40) start += 258;
  p.blockStart = (start + windowPos) & kFilterWindowMask;
  // Without bit 0x20, the block length of the previous use of this filter number is reused.
  p.blockLength = (first & 0x20) ? FilterVM::ReadVmNumber(reader) : filterLengths_[number];
  // The entry is deferred when flushedPos differs from windowPos and start is at least the wrapped
  // distance from windowPos to flushedPos. FlushOutput then passes over it once.
  p.deferred = flushedPos != windowPos && ((flushedPos - windowPos) & kFilterWindowMask) <= start;
  filterLengths_[number] = p.blockLength;

  // Registers 3, 4 and 5 default to the global address, the block length and the use count.
  uint32_t regs[7] = {0, 0, 0, kVmGlobalAddress, p.blockLength, p.execCount, 0};
  if (first & 0x10) {
    // Bit i of the 7-bit mask means register i is read from the record.
    uint32_t mask = reader.ReadBits(7);
    for (int i = 0; i < 7; i++)
      if (mask & (1u << i)) regs[i] = FilterVM::ReadVmNumber(reader);
  }
  std::memcpy(p.program.initRegisters, regs, sizeof regs);

  if (newCode) {
    uint32_t size = FilterVM::ReadVmNumber(reader);
    // The bytecode size must be 1 to 0xFFFF bytes.
    if (size == 0 || size >= 0x10000) return false;
    std::vector<uint8_t> bytecode(size);
    for (uint32_t i = 0; i < size; i++) bytecode[i] = uint8_t(reader.ReadBits(8));
    FilterVM::LoadProgram(bytecode.data(), size, code->program);
  }
  // The pending entry points into the code entry's command list, which filterCodes_ owns until
  // ResetFilters clears it.
  p.program.sharedCommands = code->program.commands.empty() ? nullptr : code->program.commands.data();
  p.program.commandCount = code->program.commandCount;
  size_t staticSize = code->program.staticData.size();
  // Static data is copied only when it is non-empty and smaller than kVmGlobalSize.
  if (staticSize > 0 && staticSize < kVmGlobalSize) p.program.staticData = code->program.staticData;

  std::vector<uint8_t>& global = p.program.globalData;
  global.assign(kVmFixedGlobalSize, 0);
  // The fixed global area starts with the seven registers at 4-byte steps, followed by the block
  // length and use count fields.
  for (int i = 0; i < 7; i++) VmStore32(&global[i * 4], regs[i]);
  VmStore32(&global[kVmGlobalBlockLength], p.blockLength);
  VmStore32(&global[kVmGlobalExecCount], p.execCount);
  if (first & 0x08) {
    uint32_t n = FilterVM::ReadVmNumber(reader);
    // Up to 0xFFFF extra global bytes may follow the fixed area.
    if (n >= 0x10000) return false;
    global.resize(kVmFixedGlobalSize + n);
    for (uint32_t i = 0; i < n; i++) global[kVmFixedGlobalSize + i] = uint8_t(reader.ReadBits(8));
  }
  return true;
}

void FilterRecords::RunFilter(FilterProgram& program, uint64_t outputCount) {
  program.outputData = nullptr;
  program.outputSize = 0;
  // With a global area shorter than the fixed size the program is not run and its output stays
  // empty.
  if (program.globalData.size() < kVmFixedGlobalSize) return;
  // Register 6 and the two written-count fields tell the program how many bytes have been output
  // so far.
  program.initRegisters[6] = uint32_t(outputCount);
  VmStore32(&program.globalData[kVmGlobalWrittenLow], uint32_t(outputCount));
  VmStore32(&program.globalData[kVmGlobalWrittenHigh], uint32_t(outputCount >> 32));
  vm_.Run(program);
}

void FilterRecords::FlushOutput(const uint8_t* window, uint32_t windowPos, uint32_t& flushedPos, FilterOutput& out) {
  uint32_t border = flushedPos;
  // The number of decoded bytes between border and windowPos, measured around the window.
  uint32_t remaining = (windowPos - border) & kFilterWindowMask;
  for (size_t i = 0; i < pendingFilters_.size(); i++) {
    FilterEntry* entry = pendingFilters_[i].get();
    if (!entry) continue;
    // A deferred entry is passed over in this flush only: its flag is cleared for the next one.
    if (entry->deferred) {
      entry->deferred = false;
      continue;
    }
    uint32_t blockStart = entry->blockStart;
    uint32_t blockLength = entry->blockLength;
    // A block that does not start within the unflushed range is left for a later flush.
    if (((blockStart - border) & kFilterWindowMask) >= remaining) continue;
    if (border != blockStart) {
      out.WriteWindowRange(border, blockStart);
      border = blockStart;
      remaining = (windowPos - border) & kFilterWindowMask;
    }
    // If the block is not fully decoded yet, flushing stops at its start: the later entries lose
    // their deferral and flushedPos is set to border, so the block is tried again next time.
    if (blockLength > remaining) {
      for (size_t j = i; j < pendingFilters_.size(); j++)
        if (pendingFilters_[j]) pendingFilters_[j]->deferred = false;
      flushedPos = border;
      return;
    }
    uint32_t end = (blockStart + blockLength) & kFilterWindowMask;
    // end == 0 means the block ends exactly at the window end. Otherwise a wrapped block is loaded
    // in two parts: a start 10 bytes before the end with length 30 loads 10 bytes, then 20 from
    // the window start.
    if (blockStart < end || end == 0) {
      vm_.LoadMemory(0, window + blockStart, blockLength);
    } else {
      vm_.LoadMemory(0, window + blockStart, kFilterWindowSize - blockStart);
      vm_.LoadMemory(kFilterWindowSize - blockStart, window, end);
    }
    RunFilter(entry->program, out.OutputCount());
    const uint8_t* data = entry->program.outputData;
    uint32_t size = entry->program.outputSize;
    pendingFilters_[i].reset();
    while (i + 1 < pendingFilters_.size()) {
      FilterEntry* next = pendingFilters_[i + 1].get();
      // A following entry with the same start and a length equal to the last output takes that
      // output as its input, chaining the filters.
      if (!next || next->deferred || next->blockStart != blockStart || next->blockLength != size) break;
      vm_.LoadMemory(0, data, size);
      RunFilter(next->program, out.OutputCount());
      data = next->program.outputData;
      size = next->program.outputSize;
      pendingFilters_[++i].reset();
    }
    // Only the last output of the chain is written, and border then moves past the block.
    out.WriteFilteredBlock(data, size);
    border = end;
    remaining = (windowPos - border) & kFilterWindowMask;
  }
  // The bytes after the last filtered block are written as they are.
  out.WriteWindowRange(border, windowPos);
  flushedPos = windowPos;
}

}  // namespace zol
