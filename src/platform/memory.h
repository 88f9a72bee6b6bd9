// Memory and process: every dynamic block comes from the process heap through
// these three functions; the process ends through ExitWithCode.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zol {

// A block of at least `size` bytes (not zeroed), or null on failure.
void* MemAlloc(size_t size);
// Gives a block back; nothing for null.
void MemFree(void* block);
// Resizes a block (MemAlloc for null); null on failure, the old block stays.
void* MemRealloc(void* block, size_t size);

// A large zeroed block whose pages the system supplies as they are first
// touched, for models that read it at random. Where the system offers large
// pages the block is aligned for them and asks for them.
struct LargeBlock {
  uint8_t* data = nullptr;  // the usable bytes, null when allocation failed
  void* base = nullptr;     // what the system handed out
  size_t reserved = 0;      // and its size
};
bool AllocateLargeBlock(size_t size, LargeBlock& block);
// Gives the block back and clears it; nothing for an empty one.
void FreeLargeBlock(LargeBlock& block);

void* FillBytes(void* dest, int value, size_t count);
void* CopyBytes(void* dest, const void* source, size_t count);  // no overlap
void* MoveBytes(void* dest, const void* source, size_t count);  // overlap allowed
int BytesEqual(const void* a, const void* b, size_t count);     // 0 or -1

// Ends the process with `code`. When an exit handler is installed (tests) it is
// called instead; it must not return (a test handler throws).
[[noreturn]] void ExitWithCode(int code);
using ExitHandler = void (*)(int code);
// Installs a handler (null restores the real exit); returns the previous one.
ExitHandler SetExitHandler(ExitHandler handler);

// Milliseconds of a monotonic clock (wraps at 2^32).
uint32_t TickCount();
// Replaces the clock (tests); null restores the system clock. Returns the
// previous source.
using TickSource = uint32_t (*)();
TickSource SetTickSource(TickSource source);

}  // namespace zol
