// System queries shared by the platform layer and its users.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace zol {

// Major version of an NT-family Windows, 0 on the Windows 9x family. Wide file
// calls are used when this is non-zero. Outside Windows it reports 6 (wide
// names available; they are turned into UTF-8 file names).
int WinNtVersion();
// Tests: forces the value WinNtVersion reports (-1 restores the real one).
void SetWinNtVersionForTesting(int version);

// The narrow/wide rule of every name-based call: the wide call with the wide
// name when WinNtVersion() != 0 and the wide name is given and not empty.
inline bool UseWideName(const WideChar* wideName) {
  return wideName != nullptr && wideName[0] != 0 && WinNtVersion() != 0;
}

// The system's last-error value, in Windows error numbers on every platform.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorNoMoreFiles = 18;
constexpr uint32_t kErrorDiskFull = 112;
constexpr uint32_t kErrorAlreadyExists = 183;
constexpr uint32_t kErrorInvalidName = 123;
constexpr uint32_t kErrorNotAFolder = 267;
uint32_t LastErrorValue();
void SetLastErrorValue(uint32_t error);
// The system's text for an error value (one line, without a line end);
// "error N" when the system has none.
void SystemErrorText(uint32_t error, char* text, size_t capacity);

// Full path of the running module, terminated and cut to capacity; false on
// failure (then `path` is empty).
bool ModuleFileName(char* path, size_t capacity);
// Sets an environment variable for this process and its children.
bool SetEnvironmentValue(const char* name, const char* value);
// Whether standard input is an interactive terminal.
bool StdinIsTerminal();

}  // namespace zol
