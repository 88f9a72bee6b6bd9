// Environment, current folder and temporary folder on Windows.
#include <windows.h>

#include "platform/environment.h"
#include "platform/text.h"

namespace zol {

bool ExpandEnvironment(const char* source, char* dest, size_t capacity) {
  if (capacity == 0) return false;
  DWORD size = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : DWORD(capacity);
  DWORD needed = ExpandEnvironmentStringsA(source, dest, size);
  if (needed == 0 || needed > size) {
    // Failed or cut: the contents are unspecified then.
    CopyText(dest, capacity, source);
    return false;
  }
  return true;
}

bool GetCurrentFolder(char* path, size_t capacity) {
  if (capacity == 0) return false;
  DWORD size = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : DWORD(capacity);
  DWORD n = GetCurrentDirectoryA(size, path);
  if (n == 0 || n >= size) {
    path[0] = 0;
    return false;
  }
  return true;
}

bool SetCurrentFolder(const char* path) { return SetCurrentDirectoryA(path) != 0; }

bool TempFolderPath(char* path, size_t capacity) {
  if (capacity == 0) return false;
  char buffer[kPathSize];
  DWORD n = GetTempPathA(sizeof(buffer), buffer);
  if (n == 0 || n >= sizeof(buffer)) {
    path[0] = 0;
    return false;
  }
  CopyText(path, capacity, buffer);
  size_t length = StrLength(path);
  if (length == 0 || (path[length - 1] != '\\' && path[length - 1] != '/')) {
    AppendText(path, capacity, "\\");
  }
  return true;
}

}  // namespace zol
