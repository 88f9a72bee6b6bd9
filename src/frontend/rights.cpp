// Administrator rights for a destination: the decision, the elevated run's
// command line, and a folder of the user's own.
#include "frontend/rights.h"

#include "frontend/command_line.h"
#include "frontend/install_state.h"
#include "frontend/ui.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "platform/text.h"

namespace zol {

// Only an access-denied error on entering the destination leads to any action: a user who can
// elevate relaunches, a standard user gets a folder of their own, and any other elevation state
// does nothing.
RightsAction DecideRights(uint32_t enterError, Elevation elevation) {
  if (enterError != kErrorAccessDenied) return RightsAction::kNone;
  switch (elevation) {
    case Elevation::kCanElevate: return RightsAction::kRelaunch;
    case Elevation::kStandardUser: return RightsAction::kOwnFolder;
    default: return RightsAction::kNone;
  }
}

void ElevatedParameters(const char* tail, const char* destination, char* parameters, size_t capacity) {
  if (capacity == 0) return;
  // One leading space of the tail is dropped so the parameters do not begin with a blank.
  CopyText(parameters, capacity, tail[0] == ' ' ? tail + 1 : tail);
  char line[kLineSize];
  // Putting one word before the tail makes the parser read the whole tail as arguments.
  FormatText(line, sizeof(line), "x%s", tail);
  // "/s" is added only when the tail is not already silent: tail " /x" with destination "C:\App"
  // gives "/x /s /D=C:\App", and an empty tail gives "/s /D=C:\App".
  if (!ParseCommandLine(line).silent) {
    if (parameters[0] != 0) AppendText(parameters, capacity, " ");
    AppendText(parameters, capacity, "/s");
  }
  AppendText(parameters, capacity, " /D=");
  AppendText(parameters, capacity, destination);
}

void OwnFolderFor(const char* destination, char* folder, size_t capacity) {
  char name[kPathSize];
  CopyText(name, sizeof(name), destination);
  while (name[0] != 0 && IsPathSeparator(*LastChar(name))) name[StrLength(name) - 1] = 0;
  const char* last = NamePart(name);
#ifdef _WIN32
  const char* base = "%LOCALAPPDATA%\\Programs\\";
#else
  const char* base = "~/.local/opt/";
#endif
  FormatText(folder, capacity, "%s%s", base, last);
}

bool RunElevatedModule(const char* parameters, int* exitCode) {
  ProgramHandle process = 0;
  // The module is started with the "runas" verb; a failed start or a zero handle returns false.
  if (!StartProgram(sfxOptions.modulePath, parameters, "runas", false, &process, nullptr) || process == 0)
    return false;
  Ui& ui = CurrentUi();
  bool hidden = ui.HideForWait();
  while (!WaitForProgramEnd(process, 100)) ui.DiscardOneMessage();
  if (hidden) ui.ShowAfterWait();
  uint32_t code = kErrorAccessDenied;
  bool known = ProgramExitCode(process, &code);
  CloseProgram(process);
  *exitCode = known ? int(code) : 1;
  return true;
}

}  // namespace zol
