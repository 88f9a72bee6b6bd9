// Process, memory, clock and time-zone services on Windows.
#include <windows.h>

#include <io.h>

#include "platform/memory.h"
#include "platform/name_text.h"
#include "platform/sys.h"
#include "platform/system.h"
#include "platform/time_stamp.h"

namespace zol {

// The last-error value is per thread.
uint32_t LastErrorValue() { return ::GetLastError(); }
void SetLastErrorValue(uint32_t error) { ::SetLastError(error); }

void SystemErrorText(uint32_t error, char* text, size_t capacity) {
  if (capacity == 0) return;
  // Language id 0 lets the system choose the message language. FormatMessageA returns 0 when there
  // is no text for the code or the text does not fit in capacity.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                           DWORD(capacity), nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) n--;
  // Without system text, the number itself is shown, for example "error 5".
  if (n == 0) {
    FormatText(text, capacity, "error %u", unsigned(error));
    return;
  }
  // The trailing CR, LF and spaces are cut: "Access is denied.\r\n" loses its last two characters.
  text[n] = 0;
}

bool ModuleFileName(char* path, size_t capacity) {
  if (capacity == 0) return false;
  // A module in a folder beyond the ANSI page: its path in UTF-8.
  wchar_t buffer[kPathSize];
  DWORD n = GetModuleFileNameW(nullptr, buffer, kPathSize);
  // A count equal to kPathSize means the path was truncated, so that case fails like an error
  // does.
  if (n == 0 || n >= kPathSize) {
    path[0] = 0;
    return false;
  }
  buffer[n] = 0;
  return WideToNameText(buffer, path, capacity);
}

bool SetEnvironmentValue(const char* name, const char* value) {
  return SetEnvironmentVariableA(name, value) != 0;
}

bool StdinIsTerminal() { return _isatty(0) != 0; }

void* MemAlloc(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

bool AllocateLargeBlock(size_t size, LargeBlock& block) {
  block = LargeBlock();
  // The block is zeroed. A size of 0 still allocates 1 byte so base is non-null, while reserved
  // stays 0.
  block.base = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size != 0 ? size : 1);
  if (block.base == nullptr) return false;
  block.data = static_cast<uint8_t*>(block.base);
  block.reserved = size;
  return true;
}

void FreeLargeBlock(LargeBlock& block) {
  if (block.base != nullptr) HeapFree(GetProcessHeap(), 0, block.base);
  // The block is reset after freeing, so a second FreeLargeBlock does nothing.
  block = LargeBlock();
}

void MemFree(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

void* MemRealloc(void* block, size_t size) {
  // A null block behaves as an allocation. On failure, HeapReAlloc returns null and the old block
  // stays valid.
  if (block == nullptr) return MemAlloc(size);
  return HeapReAlloc(GetProcessHeap(), 0, block, size);
}

namespace {
FILETIME ToFileTime(uint64_t value) {
  FILETIME ft;
  // The 64-bit count of 100-ns intervals is split into its low and high 32-bit halves.
  ft.dwLowDateTime = DWORD(value);
  ft.dwHighDateTime = DWORD(value >> 32);
  return ft;
}
uint64_t FromFileTime(const FILETIME& ft) {
  return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}
}  // namespace

uint64_t FileTimeToLocal(uint64_t fileTime) {
  FILETIME utc = ToFileTime(fileTime), local;
  // If the conversion fails, the input value is returned unchanged.
  if (!FileTimeToLocalFileTime(&utc, &local)) return fileTime;
  return FromFileTime(local);
}

uint64_t LocalToFileTime(uint64_t localFileTime) {
  FILETIME local = ToFileTime(localFileTime), utc;
  // Same fallback in the other direction: the value is returned unchanged on failure.
  if (!LocalFileTimeToFileTime(&local, &utc)) return localFileTime;
  return FromFileTime(utc);
}

namespace sys {

int RealWinNtVersion() {
  OSVERSIONINFOA info;
  ZeroMemory(&info, sizeof(info));
  info.dwOSVersionInfoSize = 148;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&info)) return 0;
#pragma GCC diagnostic pop
  // Returns 0 when GetVersionExA fails or the platform is not NT; otherwise returns the major
  // version number.
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT ? int(info.dwMajorVersion) : 0;
}

// ExitProcess does not return.
void EndProcess(int code) { ExitProcess(UINT(code)); }

// GetTickCount wraps to 0 after about 49.7 days.
uint32_t SystemTicks() { return GetTickCount(); }

}  // namespace sys
}  // namespace zol
