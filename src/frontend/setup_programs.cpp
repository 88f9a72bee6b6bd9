// Setup and pre-setup programs, deletion before extraction, and temporary
// folders.
#include "frontend/setup_programs.h"

#include "extract/error_reporter.h"
#include "frontend/install_state.h"
#include "frontend/ui.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "platform/text.h"
#include "report/report.h"

namespace zol {

namespace {

// The temporary folder this run created and entered (empty when none); only
// this folder is ever removed as the temporary folder.
char enteredTempFolder[kPathSize];

// Renames one in-use entry per command at most this often (a renamed entry
// may be met again by the same scan).
constexpr int kMaxRenames = 1000;

// A ".." component anywhere: the value would climb out of the destination.
bool ClimbsOut(const char* value) {
  const char* start = value;
  for (const char* p = value;; p = NextChar(p)) {
    if (*p == 0 || IsPathSeparator(*p)) {
      if (p - start == 2 && start[0] == '.' && start[1] == '.') return true;
      if (*p == 0) return false;
      start = p + 1;
    }
  }
}

}  // namespace

void AppendCommandTail(char* command, size_t capacity, const char* tail) {
  if (tail == nullptr || tail[0] == 0) return;
  if (tail[0] != ' ') AppendText(command, capacity, " ");
  AppendText(command, capacity, tail);
}

SetupCommand SplitSetupCommand(char* command, bool slashStartsParameters) {
  SetupCommand result;
  result.file = command[0] == '"' ? command + 1 : command;
  result.parameters = nullptr;
  for (char* p = command; *p != 0;) {
    if (*p == '"') {
      char* close = const_cast<char*>(FindCharDbcs(p + 1, '"'));
      if (close == nullptr) return result;  // the rest is the file name
      *close = ' ';
      p = close;
      continue;
    }
    if (*p == ' ') {
      *p = 0;
      result.parameters = p + 1;
      return result;
    }
    if (*p == '/' && slashStartsParameters && p > command) {
      result.parameters = p;
      return result;
    }
    p = NextChar(p);
  }
  return result;
}

const char* SetupVerbFor(const char* file) {
  const char* extension = ExtensionOf(file);
  return extension != nullptr && CompareNoCase(extension + 1, "inf") == 0 ? "Install" : nullptr;
}

void RunSetupProgram(char* command, bool preSetup) {
  AppendCommandTail(command, kLineSize, sfxOptions.commandTail);
  SetupCommand parts = SplitSetupCommand(command);
  const char* extension = ExtensionOf(parts.file);
  const char* verb = SetupVerbFor(parts.file);
  char file[kPathSize];
  CopyText(file, sizeof(file), parts.file);
  bool exists = NameExists(file);
  if (exists) FullPathName(parts.file, file, sizeof(file));
  if (preSetup && !exists) {
    char withExe[kPathSize];
    CopyText(withExe, sizeof(withExe), parts.file);
    AppendText(withExe, sizeof(withExe), ".exe");
    if (!NameExists(withExe)) return;
  }
  ProgramHandle process = 0;
  bool programFile = false;
  if (!StartProgram(file, parts.parameters, verb, false, &process, &programFile)) {
    // Once more with the system's own error messages, and the name as the
    // command now reads (a quoted name keeps its opening quote).
    if (!StartProgram(command, parts.parameters, verb, true, &process, &programFile)) {
      // Not a success: a line that names it (beside the system's own box on
      // Windows) and a warning.
      char reason[256];
      SystemErrorText(LastErrorValue(), reason, sizeof(reason));
      ReportError("Cannot start %s: %s", file, reason);
      RaiseExitCode(kExitWarning);
      return;
    }
  }
  // A setup program (not a document handed to a viewer) is waited for, so
  // that the run can tell how it ended.
  bool program = programFile || (extension != nullptr && CompareNoCase(extension + 1, "exe") == 0);
  bool waitForEnd = sfxOptions.tempMode || preSetup || program;
  if (waitForEnd) {
    Ui& ui = CurrentUi();
    bool hidden = ui.HideForWait();
    WaitForProgramIdle(process, 2000);
    while (!WaitForProgramEnd(process, 100)) ui.DiscardOneMessage();
    if (hidden) ui.ShowAfterWait();
    uint32_t code = 0;
    if (!preSetup && program && ProgramExitCode(process, &code) && code != 0) {
      ReportError("%s ended with code %u", file, unsigned(code));
      RaiseExitCode(kExitWarning);
    }
  }
  CloseProgram(process);
  if (extension != nullptr && CompareNoCase(extension + 1, "exe") == 0) return;
  // A program started directly needs no time to hand a document over.
  if (programFile) return;
  if (sfxOptions.tempMode && !preSetup) {
    PauseMilliseconds(7000);
  } else if (preSetup) {
    PauseMilliseconds(200);
  } else {
    PauseMilliseconds(1000);
  }
}

void DeleteMatching(const char* value) {
  char folder[kPathSize];
  if (value == nullptr || value[0] == 0 || !GetCurrentFolder(folder, sizeof(folder))) return;
  // Deletion never leaves the destination.
  if (ClimbsOut(value)) return;
  char mask[kPathSize];
  CopyText(mask, sizeof(mask), folder);
  if (!IsPathSeparator(*LastChar(mask))) {
    char separator[2] = {kNativeSeparator, 0};
    AppendText(mask, sizeof(mask), separator);
  }
  AppendText(mask, sizeof(mask), value);
  ToNativeSeparators(mask);
  bool atRoot = IsRootFolder(folder);
  bool wildcards = HasWildcards(value, nullptr);
  int renames = 0;
  FolderScan scan;
  scan.SetPattern(mask);
  static FoundEntry entry;
  while (scan.NextMatch(entry)) {
    const char* name = entry.name;
    if (!EntryIsInside(name, folder)) continue;
    // A link is removed as a link; what it points to stays untouched.
    if (IsSymbolicLink(name)) {
      RemoveSymbolicLink(name);
      continue;
    }
    ClearAttributes(name);
    if (entry.isDirectory && WinNtVersion() != 4) {
      if (atRoot && wildcards) return;  // no wildcard sweep over a whole drive
      DeleteTree(name);
    }
    if (!NameExists(name)) continue;
    if (DeleteFileByName(name)) continue;
    if (renames >= kMaxRenames) continue;
    char renamed[kPathSize];
    for (int i = 0;; i++) {
      FormatText(renamed, sizeof(renamed), "%s.%d.tmp", name, i);
      if (!NameExists(renamed)) break;
    }
    renames++;
    if (RenameByName(name, renamed) && WinNtVersion() != 0) DeleteAtRestart(renamed);
  }
}

void NameTempFolder(char* path) {
  char base[kPathSize];
  if (!TempFolderPath(base, sizeof(base))) base[0] = 0;
  for (int i = 0;; i++) {
    FormatText(path, kPathSize, "%s%s%d", base, sfxOptions.tempPrefix, i);
    // Anything of that name is passed over: a file, a folder, a link (also
    // one that leads nowhere).
    if (!OutputNameExists(path)) return;
  }
}

bool EnterTempFolder(char* path) {
  enteredTempFolder[0] = 0;
  // The system's temporary folder itself may be missing.
  MakePath(path, nullptr, true);
  for (int attempt = 0; attempt < 1000; attempt++) {
    bool exists = false;
    if (MakePrivateFolder(path, &exists)) {
      if (!SetCurrentFolder(path)) return false;
      if (!GetCurrentFolder(enteredTempFolder, sizeof(enteredTempFolder))) {
        enteredTempFolder[0] = 0;
      }
      return true;
    }
    if (!exists) return false;
    // Taken in between (by another run or anyone else): the next free name.
    NameTempFolder(path);
  }
  return false;
}

void RemoveTempFolder() {
  if (sfxOptions.tempModeDeclined) return;
  char folder[kPathSize];
  if (!GetCurrentFolder(folder, sizeof(folder))) return;
  const char* prefix = sfxOptions.tempPrefix;
  if (CompareNoCaseN(NamePart(folder), prefix, StrLength(prefix)) != 0) return;
  // Only the folder this run made itself, never one that merely has the name.
  if (enteredTempFolder[0] == 0 || StrEqual(folder, enteredTempFolder) != 0) return;
  SetCurrentFolder("..");
  DeleteTree(folder);
  enteredTempFolder[0] = 0;
}

}  // namespace zol
