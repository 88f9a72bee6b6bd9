// The module's own small C++ runtime pieces (linked into the modules
// only, never into the library the tests and tools use).
//
// The module is built without exceptions, yet the runtime's operator new and
// the containers' error helpers throw: linking them brings in the exception
// classes, the reference-counted strings they hold, the unwinder and the
// threads library behind it (over 100 KB). These replacements end the run
// instead. A failed allocation, or a container asked to grow past what it
// can hold, is the out-of-memory case of the fatal path (message, exit code
// 8); an index out of range or a broken precondition is a program error and
// aborts.
#include <cstdlib>
#include <new>

#include "extract/error_reporter.h"

namespace {

// Out of memory: the fatal path reports it and ends the process. If that
// path itself runs out of memory, there is nothing left to report with.
[[noreturn]] void NoMemory() {
  static bool reporting = false;
  if (reporting) abort();
  reporting = true;
  zol::OutOfMemory();
}

void* Allocate(std::size_t size) {
  void* block = malloc(size != 0 ? size : 1);
  if (block == nullptr) NoMemory();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return malloc(size != 0 ? size : 1);
}
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, std::size_t) noexcept { free(block); }
void operator delete[](void* block, std::size_t) noexcept { free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { free(block); }

namespace std {

#ifdef ZOL_STATIC_MODULE
// The static Linux modules link no C++ library binary at all: the little
// they would take from it is here.
const nothrow_t nothrow{};
#endif

void __throw_bad_alloc() { NoMemory(); }
void __throw_bad_array_new_length() { NoMemory(); }
void __throw_length_error(const char*) { NoMemory(); }
void __throw_logic_error(const char*) { abort(); }
void __throw_out_of_range(const char*) { abort(); }
void __throw_out_of_range_fmt(const char*, ...) { abort(); }
void __throw_invalid_argument(const char*) { abort(); }

}  // namespace std

#ifdef ZOL_STATIC_MODULE
extern "C" void __cxa_pure_virtual() { abort(); }
#endif
