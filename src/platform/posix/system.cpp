// Process, memory, clock and time-zone services outside Windows.
#include <errno.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/fault_injection.h"
#include "platform/memory.h"
#include "platform/sys.h"
#include "platform/system.h"
#include "platform/time_stamp.h"

namespace zol {

namespace {
uint32_t lastError = 0;
}  // namespace

uint32_t LastErrorValue() { return lastError; }
void SetLastErrorValue(uint32_t error) { lastError = error; }

void SystemErrorText(uint32_t error, char* text, size_t capacity) {
  // The error values are Windows numbers here too (files.cpp maps them from
  // errno): back to the C library's texts.
  int e = 0;
  switch (error) {
    case kErrorFileNotFound: e = ENOENT; break;
    case kErrorPathNotFound: e = ENOENT; break;
    case kErrorAccessDenied: e = EACCES; break;
    case kErrorDiskFull: e = ENOSPC; break;
    case kErrorAlreadyExists: e = EEXIST; break;
    case kErrorInvalidName: e = EINVAL; break;
    case kErrorNotAFolder: e = ENOTDIR; break;
    case 87: e = EINVAL; break;
    case 206: e = ENAMETOOLONG; break;
    default: break;
  }
  if (e == 0) {
    FormatText(text, capacity, "error %u", unsigned(error));
    return;
  }
  CopyText(text, capacity, strerror(e));
}

// The program's own file: /proc/self/exe, or, where no /proc is mounted (an
// empty root, a minimal container), the name it was started by as the
// system recorded it, made absolute with the current folder.
bool ModuleFileName(char* path, size_t capacity) {
  if (capacity == 0) return false;
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n > 0) {
    buffer[n] = 0;
    CopyText(path, capacity, buffer);
    return true;
  }
  const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  path[0] = 0;
  if (started == nullptr || started[0] == 0) return false;
  if (started[0] != '/') {
    if (getcwd(buffer, sizeof(buffer)) == nullptr) return false;
    CopyText(path, capacity, buffer);
    if (StrLength(path) > 1) AppendText(path, capacity, "/");
  }
  AppendText(path, capacity, started);
  return true;
}

bool SetEnvironmentValue(const char* name, const char* value) {
  return setenv(name, value, 1) == 0;
}

bool StdinIsTerminal() { return isatty(0) != 0; }

void* MemAlloc(size_t size) {
  if (FaultHere(FaultSite::kMemory)) return nullptr;
  return malloc(size != 0 ? size : 1);
}

// Address-sanitizer builds keep large blocks on the checked heap, where reads
// past the end are caught.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOL_LARGE_BLOCKS_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZOL_LARGE_BLOCKS_CHECKED 1
#endif

bool AllocateLargeBlock(size_t size, LargeBlock& block) {
  block = LargeBlock();
  if (FaultHere(FaultSite::kMemory)) return false;
#if defined(MADV_HUGEPAGE) && !defined(ZOL_LARGE_BLOCKS_CHECKED)
  // Anonymous pages are zero and arrive on first touch; aligned to 2 MB and
  // marked, the system may back them with large pages.
  constexpr size_t kLargePage = size_t(2) << 20;
  if (size > SIZE_MAX - kLargePage) return false;
  size_t reserved = size + kLargePage;
  void* p = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  uintptr_t start = (reinterpret_cast<uintptr_t>(p) + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
  madvise(reinterpret_cast<void*>(start), (size + kLargePage - 1) & ~(kLargePage - 1), MADV_HUGEPAGE);
  block.data = reinterpret_cast<uint8_t*>(start);
  block.base = p;
  block.reserved = reserved;
#else
  block.base = calloc(size != 0 ? size : 1, 1);
  if (block.base == nullptr) return false;
  block.data = static_cast<uint8_t*>(block.base);
  block.reserved = size;
#endif
  return true;
}

void FreeLargeBlock(LargeBlock& block) {
  if (block.base != nullptr) {
#if defined(MADV_HUGEPAGE) && !defined(ZOL_LARGE_BLOCKS_CHECKED)
    munmap(block.base, block.reserved);
#else
    free(block.base);
#endif
  }
  block = LargeBlock();
}
void MemFree(void* block) { free(block); }
void* MemRealloc(void* block, size_t size) {
  if (block == nullptr) return MemAlloc(size);
  if (FaultHere(FaultSite::kMemory)) return nullptr;
  return realloc(block, size != 0 ? size : 1);
}

uint64_t FileTimeToLocal(uint64_t fileTime) {
  int64_t seconds;
  uint32_t nanoseconds;
  UnixFromFileTime(fileTime, seconds, nanoseconds);
  time_t t = time_t(seconds);
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) return fileTime;
  return fileTime + uint64_t(int64_t(local.tm_gmtoff) * 10000000);
}

uint64_t LocalToFileTime(uint64_t localFileTime) {
  TimeStamp f = FileTimeToFields(localFileTime);
  struct tm local = {};
  local.tm_year = f.year - 1900;
  local.tm_mon = f.month - 1;
  local.tm_mday = f.day;
  local.tm_hour = f.hour;
  local.tm_min = f.minute;
  local.tm_sec = f.second;
  local.tm_isdst = -1;
  time_t t = mktime(&local);
  if (t == time_t(-1)) return localFileTime;
  return FileTimeFromUnix(int64_t(t), 0) + localFileTime % 10000000;
}

namespace sys {

int RealWinNtVersion() { return 6; }

void EndProcess(int code) {
  fflush(stdout);
  fflush(stderr);
  exit(code);
}

uint32_t SystemTicks() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint32_t(uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000);
}

}  // namespace sys
}  // namespace zol
