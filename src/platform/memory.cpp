// Portable memory routines and the process-end and clock hooks.
#include "platform/memory.h"

#include "platform/sys.h"

namespace zol {

namespace {
// Exit handler installed through SetExitHandler. While it is null, ExitWithCode goes straight to
// sys::EndProcess.
ExitHandler exitHandler = nullptr;
// Clock installed through SetTickSource. While it is null, TickCount reads sys::SystemTicks.
TickSource tickSource = nullptr;
}  // namespace

void* FillBytes(void* dest, int value, size_t count) {
  uint8_t* d = static_cast<uint8_t*>(dest);
  for (size_t i = 0; i < count; i++) d[i] = uint8_t(value);
  return dest;
}

void* CopyBytes(void* dest, const void* source, size_t count) {
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  for (size_t i = 0; i < count; i++) d[i] = s[i];
  return dest;
}

void* MoveBytes(void* dest, const void* source, size_t count) {
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  // The direction keeps overlapping bytes from being overwritten before they are read. Example:
  // source 100, dest 102, count 4 copies backward, so byte 103 moves to 105 before 103 is
  // overwritten. Equal pointers copy nothing.
  if (d < s) {
    for (size_t i = 0; i < count; i++) d[i] = s[i];
  } else if (d > s) {
    for (size_t i = count; i > 0; i--) d[i - 1] = s[i - 1];
  }
  return dest;
}

int BytesEqual(const void* a, const void* b, size_t count) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < count; i++) {
    // Reports only equality, not order: any differing byte gives -1, and count 0 gives 0.
    if (x[i] != y[i]) return -1;
  }
  return 0;
}

void ExitWithCode(int code) {
  // If the handler returns anyway, the process still ends through sys::EndProcess.
  if (exitHandler != nullptr) exitHandler(code);
  sys::EndProcess(code);
}

ExitHandler SetExitHandler(ExitHandler handler) {
  ExitHandler previous = exitHandler;
  exitHandler = handler;
  return previous;
}

uint32_t TickCount() { return tickSource != nullptr ? tickSource() : sys::SystemTicks(); }

TickSource SetTickSource(TickSource source) {
  TickSource previous = tickSource;
  tickSource = source;
  return previous;
}

}  // namespace zol
