// Environment, current folder and temporary folder on Windows.
#include <windows.h>

#include "platform/environment.h"
#include "platform/name_text.h"
#include "platform/text.h"

namespace zol {

// Expands %NAME% references into dest. On any failure dest gets the unexpanded source and the
// result is false, so callers always have text to use.
bool ExpandEnvironment(const char* source, char* dest, size_t capacity) {
  if (capacity == 0) return false;
  if (IsUtf8Name(source)) {
    // Expanded in UTF-16, so that nothing beyond the ANSI page is lost.
    WideChar wide[kPathSize], expanded[kPathSize];
    NameTextToWide(source, wide, kPathSize);
    // The count includes the terminator, in wide units. 0 means failure, and a value above
    // kPathSize means the result did not fit and was cut.
    DWORD needed = ExpandEnvironmentStringsW(wide, expanded, kPathSize);
    if (needed == 0 || needed > kPathSize || !WideToUtf8(expanded, dest, capacity)) {
      CopyText(dest, capacity, source);
      return false;
    }
    return true;
  }
  // The ANSI call takes a DWORD size, so a capacity above 2^31-1 is clamped instead of wrapping to
  // a small number.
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
  WideChar wide[kPathSize];
  DWORD n = GetCurrentDirectoryW(kPathSize, wide);
  // An n equal to or above kPathSize means the folder did not fit. path is emptied so that a
  // failure never leaves partial text behind.
  if (n == 0 || n >= kPathSize || !WideToNameText(wide, path, capacity)) {
    path[0] = 0;
    return false;
  }
  return true;
}

bool SetCurrentFolder(const char* path) {
  if (IsUtf8Name(path)) {
    WideChar wide[kPathSize];
    NameTextToWide(path, wide, kPathSize);
    return SetCurrentDirectoryW(wide) != 0;
  }
  return SetCurrentDirectoryA(path) != 0;
}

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
  // Makes sure the path ends in a separator, so callers can append a file name directly. For
  // example, "C:\Temp" becomes "C:\Temp\".
  if (length == 0 || (path[length - 1] != '\\' && path[length - 1] != '/')) {
    AppendText(path, capacity, "\\");
  }
  return true;
}

}  // namespace zol
