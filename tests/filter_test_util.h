// A decoder window around FilterRecords for the filter tests: bytes are put
// in, records added, and flushes collect the output.
#pragma once
#include <cstdint>
#include <vector>

#include "unpack/filter_records.h"

namespace zol {
namespace testfilters {

struct Stream : FilterOutput {
  std::vector<uint8_t> window = std::vector<uint8_t>(kFilterWindowSize);
  uint32_t windowPos = 0, flushedPos = 0;
  uint64_t outputCount = 0;
  std::vector<uint8_t> out;
  FilterRecords records;

  explicit Stream(uint32_t start = 0) : windowPos(start), flushedPos(start) {}
  // One byte; flushes as the decoder does when fewer than 260 bytes are free.
  void Put(uint8_t b) {
    window[windowPos] = b;
    windowPos = (windowPos + 1) & kFilterWindowMask;
    if (((flushedPos - windowPos) & kFilterWindowMask) < 260 && flushedPos != windowPos) Flush();
  }
  void Put(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) Put(b);
  }
  bool Add(uint8_t first, const std::vector<uint8_t>& body) {
    return records.AddFilter(first, body.data(), uint32_t(body.size()), windowPos, flushedPos);
  }
  void Flush() { records.FlushOutput(window.data(), windowPos, flushedPos, *this); }
  void WriteWindowRange(uint32_t start, uint32_t end) override {
    if (end < start) {
      Emit(window.data() + start, kFilterWindowSize - start);
      Emit(window.data(), end);
    } else {
      Emit(window.data() + start, end - start);
    }
  }
  void WriteFilteredBlock(const uint8_t* data, uint32_t size) override { Emit(data, size); }
  uint64_t OutputCount() const override { return outputCount; }
  void Emit(const uint8_t* d, size_t n) {
    out.insert(out.end(), d, d + n);
    outputCount += n;
  }
};

}  // namespace testfilters
}  // namespace zol
