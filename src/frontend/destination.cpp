// The destination folder: resolved from the script's Path against the
// program-files folder, replaced by a saved choice, remembered for the next
// run, created and entered at Install.
#include "frontend/destination.h"

#include "frontend/install_state.h"
#include "frontend/ui.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/name_text.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "platform/text.h"

namespace zol {

void ResolveDestination(const char* value) {
  char path[kPathSize];
  const char* p = value != nullptr ? value : "";
  if (*p == '"') p++;
  char given[kPathSize];
  CopyText(given, sizeof(given), p);
  // Outside Windows a script's backslashes are separators.
  ToNativeSeparators(given);
  auto isBackslash = [](char c) { return c == '\\' || c == kNativeSeparator; };
  if (given[0] == '.' && isBackslash(given[1])) {
    // Relative to the current folder.
    CopyText(path, sizeof(path), given + 2);
  } else if (isBackslash(given[0]) || (given[0] != 0 && given[1] == ':')) {
    // Absolute, from the root of the current drive, or a network path.
    CopyText(path, sizeof(path), given);
  } else {
    path[0] = 0;
    if (ProgramFilesFolder(path, sizeof(path))) {
      if (!IsPathSeparator(*LastChar(path))) {
        char separator[2] = {kNativeSeparator, 0};
        AppendText(path, sizeof(path), separator);
      }
    } else {
      path[0] = 0;
    }
    // One encoding for the joined path.
    MatchNameEncoding(path, sizeof(path), given);
    AppendText(path, sizeof(path), given);
  }
  // A fully quoted value loses its closing quote too.
  const char* lastQuote = FindLastCharDbcs(path, '"');
  if (lastQuote != nullptr && lastQuote[1] == 0) path[lastQuote - path] = 0;
  CopyText(sfxOptions.scriptDestination, sizeof(sfxOptions.scriptDestination), path);
  LoadSavedDestination(path);
  Ui& ui = CurrentUi();
  ui.SetDestination(path);
  ui.AddDestinationChoice(sfxOptions.scriptDestination);
  if (StrEqual(path, sfxOptions.scriptDestination) != 0) ui.AddDestinationChoice(path);
}

void DestinationValueName(const char* path, char* name, size_t capacity) {
  if (capacity == 0) return;
  CopyText(name, capacity, path);
  for (char* p = name; *p != 0; p = NextChar(p)) {
    if (*p == '/' || *p == ':' || *p == '\\') *p = '%';
  }
}

void LoadSavedDestination(char* path) {
  if (!sfxOptions.savePath) return;
  char name[kPathSize], saved[kPathSize];
  DestinationValueName(path, name, sizeof(name));
  if (ReadSavedDestination(name, saved, sizeof(saved))) CopyText(path, kPathSize, saved);
}

void SaveDestination(const char* destination) {
  if (!sfxOptions.savePath || sfxOptions.scriptDestination[0] == 0) return;
  char name[kPathSize];
  DestinationValueName(sfxOptions.scriptDestination, name, sizeof(name));
  WriteSavedDestination(name, destination);
}

bool EnterDestination(const char* destination) {
  if (destination[0] == 0) {
    SetLastErrorValue(kErrorInvalidName);
    return false;
  }
  MakePath(destination, nullptr, false);
  return SetCurrentFolder(destination);
}

}  // namespace zol
