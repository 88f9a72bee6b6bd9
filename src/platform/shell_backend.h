// Backend side of platform/shell.h: what win32/ and posix/ supply to the
// portable part. Not for use outside src/platform.
#pragma once
#include <cstddef>

namespace zol {

// The program-files folder as the system tells it.
bool SystemProgramFilesFolder(char* path, size_t capacity);

}  // namespace zol
