// Environment, current folder and temporary folder outside Windows. Values
// from the system are UTF-8 and are handed on in the ANSI form of the
// narrow strings.
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/environment.h"
#include "platform/name_text.h"
#include "platform/system.h"
#include "platform/text.h"

namespace zol {

namespace {

// UTF-8 from the system -> the narrow form (ANSI, or UTF-8 beyond it).
void FromSystemText(const char* utf8, char* narrow, size_t capacity) { Utf8ToNameText(utf8, narrow, capacity); }

// Holds the converted value so the pointer LookUpVariable returns outlives the call. There is one
// buffer per expansion, so each lookup overwrites the previous value.
struct LookupBuffer {
  char value[kLineSize];
};

// Callback for ExpandPercentVariables; context must point at a LookupBuffer. An unset variable
// gives null.
const char* LookUpVariable(const char* name, void* context) {
  const char* value = getenv(name);
  if (value == nullptr) return nullptr;
  LookupBuffer* buffer = static_cast<LookupBuffer*>(context);
  // The system's UTF-8 value turns into the narrow form, cut to kLineSize.
  FromSystemText(value, buffer->value, sizeof(buffer->value));
  return buffer->value;
}

}  // namespace

bool ExpandEnvironment(const char* source, char* dest, size_t capacity) {
  LookupBuffer buffer;
  return ExpandPercentVariables(source, dest, capacity, LookUpVariable, &buffer);
}

bool GetCurrentFolder(char* path, size_t capacity) {
  if (capacity == 0) return false;
  char buffer[4096];
  // When getcwd fails, including for a folder too deep for the buffer, path is emptied and the
  // result is false.
  if (getcwd(buffer, sizeof(buffer)) == nullptr) {
    path[0] = 0;
    return false;
  }
  FromSystemText(buffer, path, capacity);
  return true;
}

bool SetCurrentFolder(const char* path) {
  WideChar wide[kPathSize];
  char name[4096];
  // Narrow name to wide, then to UTF-8, then '\' to '/': the form the system takes.
  NameTextToWide(path, wide, kPathSize);
  WideToUtf8(wide, name, sizeof(name));
  for (char* p = name; *p != 0; p++) {
    if (*p == '\\') *p = '/';
  }
  // An empty name is refused before chdir is reached.
  if (name[0] == 0) {
    SetLastErrorValue(kErrorInvalidName);
    return false;
  }
  if (chdir(name) == 0) return true;
  // errno maps to Windows error numbers; any code not listed counts as path not found.
  switch (errno) {
    case ENOTDIR: SetLastErrorValue(kErrorNotAFolder); break;
    case EACCES:
    case EPERM: SetLastErrorValue(kErrorAccessDenied); break;
    case ENAMETOOLONG: SetLastErrorValue(206); break;
    default: SetLastErrorValue(kErrorPathNotFound); break;
  }
  return false;
}

bool TempFolderPath(char* path, size_t capacity) {
  if (capacity == 0) return false;
  const char* tmp = getenv("TMPDIR");
  // TMPDIR counts only when it is absolute; otherwise "/tmp" is used.
  if (tmp == nullptr || tmp[0] != '/') tmp = "/tmp";
  FromSystemText(tmp, path, capacity);
  size_t n = StrLength(path);
  // Ensures a trailing '/' so a file name can be appended: "/tmp" becomes "/tmp/".
  if (n == 0 || path[n - 1] != '/') AppendText(path, capacity, "/");
  return true;
}

}  // namespace zol
