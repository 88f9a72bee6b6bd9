// Fuzz target for the filter machine and filter records: random bytecode
// run on random memory, and random sequences of window bytes, records and
// flushes. Every access must stay inside the filter memory and every run
// must end; outputs must lie inside the memory.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "unpack/filter_records.h"
#include "unpack/filter_vm.h"

namespace {

using namespace zol;

// Small budget: runaway programs end quickly (the full budget is tested in
// the unit tests).
constexpr int64_t kFuzzBudget = 20000;

void CheckOutput(FilterVM& vm, const FilterProgram& p) {
  const uint8_t* mem = vm.Memory();
  if (p.outputData && (p.outputData < mem || p.outputData + p.outputSize > mem + kVmMemorySize)) std::abort();
}

struct Sink : FilterOutput {
  uint64_t count = 0;
  std::vector<uint8_t> window;
  uint8_t sum = 0;
  void WriteWindowRange(uint32_t start, uint32_t end) override {
    if (start >= kFilterWindowSize || end >= kFilterWindowSize) std::abort();
    count += (end - start) & kFilterWindowMask;
  }
  void WriteFilteredBlock(const uint8_t* data, uint32_t size) override {
    for (uint32_t i = 0; i < size; i++) sum ^= data[i];
    count += size;
  }
  uint64_t OutputCount() const override { return count; }
};

// Every run starts from cleared memory, as a new machine would: a fault
// found must show again when its input is replayed alone.
void ClearMemory(FilterVM& vm) { std::memset(vm.Memory(), 0, kVmMemorySize + 4); }

void RunProgram(const uint8_t* data, size_t size) {
  static FilterVM vm;
  if (!vm.AllocateMemory()) return;
  ClearMemory(vm);
  vm.operationBudget = kFuzzBudget;
  if (size < 32) return;
  // 28 bytes of registers, then the bytecode with a corrected check byte.
  FilterProgram p;
  for (int i = 0; i < 7; i++) p.initRegisters[i] = VmLoad32(data + 4 * i);
  std::vector<uint8_t> code(data + 28, data + size);
  uint8_t x = 0;
  for (size_t i = 1; i < code.size(); i++) x ^= code[i];
  code[0] = x;
  FilterVM::LoadProgram(code.data(), uint32_t(code.size()), p);
  p.globalData.assign(data, data + (size < 0x60 ? size : 0x60));
  vm.LoadMemory(0, data, uint32_t(size));
  vm.Run(p);
  CheckOutput(vm, p);
  vm.Run(p);  // again: shared immediates and a possibly disabled program
  CheckOutput(vm, p);
}

void RunRecords(const uint8_t* data, size_t size) {
  static Sink sink;
  if (sink.window.empty()) sink.window.assign(kFilterWindowSize, 0);
  // One set of records for every input, reset and cleared: a fresh one
  // took a new filter memory each run (most of the time of a run).
  static FilterRecords records;
  records.ResetFilters();
  if (!records.Vm().AllocateMemory()) return;
  ClearMemory(records.Vm());
  records.Vm().operationBudget = kFuzzBudget;
  uint32_t windowPos = 0, flushedPos = 0;
  size_t pos = 0;
  auto byte = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
  while (pos < size) {
    uint8_t op = byte();
    switch (op % 4) {
      case 0: {  // window bytes, sometimes jumping far ahead
        uint32_t n = byte();
        if (op & 0x80) n = n * 256 + byte();
        uint32_t freeSpace = (flushedPos - windowPos) & kFilterWindowMask;
        if (flushedPos != windowPos && n >= freeSpace) n = freeSpace - 1;
        for (uint32_t i = 0; i < n; i++) sink.window[(windowPos + i) & kFilterWindowMask] = uint8_t(i * 7 + op);
        windowPos = (windowPos + n) & kFilterWindowMask;
        break;
      }
      case 1:
      case 2: {  // a record
        uint8_t first = byte();
        uint32_t length = byte();
        if (op & 0x40) length = length * 256 + byte();
        size_t available = size - pos;
        if (length > available) length = uint32_t(available);
        records.AddFilter(first, data + pos, length, windowPos, flushedPos);
        pos += length;
        break;
      }
      default:
        records.FlushOutput(sink.window.data(), windowPos, flushedPos, sink);
        if (flushedPos != windowPos && records.HasPending() == false) std::abort();
        break;
    }
  }
  records.FlushOutput(sink.window.data(), windowPos, flushedPos, sink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1)
    RunProgram(data + 1, size - 1);
  else
    RunRecords(data + 1, size - 1);
  return 0;
}
