// Fuzz target: the installer script. The input is an archive comment; every
// pass runs over it with a recording Ui, and the actions that reach outside
// the interpreter (programs, deletion, links, the destination, temporary
// folders) are recorded, never carried out.
#include <cstdint>
#include <string>
#include <vector>

#include "extract/error_reporter.h"
#include "frontend/install_state.h"
#include "frontend/recording_ui.h"
#include "frontend/script.h"
#include "platform/memory.h"
#include "platform/text.h"

namespace {

struct ExitCalled {
  int code;
};
[[noreturn]] void ThrowingExit(int code) { throw ExitCalled{code}; }

std::vector<std::string> recorded;

void Record(const char* what, const char* text) {
  recorded.push_back(std::string(what) + ":" + text);
  // Every text an action receives is terminated within a script line.
  if (zol::StrLength(text) >= zol::kLineSize) __builtin_trap();
}
void RunProgram(char* command, bool preSetup) { Record(preSetup ? "presetup" : "setup", command); }
void DeleteEntries(const char* value) { Record("delete", value); }
void MakeShortcut(const char* value) { Record("shortcut", value); }
void Destination(const char* value) { Record("path", value); }
void TempFolder(char* path) { zol::CopyText(path, zol::kPathSize, "/nonexistent/ZolSFX0"); }

const zol::ScriptActions kRecorded = {RunProgram, DeleteEntries, MakeShortcut, Destination, TempFolder};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zol;
  // The comment as the archive code hands it over: terminated by a zero byte.
  std::string comment(reinterpret_cast<const char*>(data), size);
  RecordingUi ui;
  ui.yesNoAnswers.push_back(true);
  Ui* previousUi = SetUi(&ui);
  ExitHandler previousExit = SetExitHandler(ThrowingExit);
  const ScriptActions* previousActions = SetScriptActions(&kRecorded);
  ResetSfxOptions();
  ResetInstallState();
  recorded.clear();
  try {
    const ScriptPass passes[] = {PassConfigure, PassDialog,  PassLicense, PassTempFolder,
                                 PassPresetup,  PassDelete,  PassShortcut, PassSetup};
    for (ScriptPass pass : passes) {
      char caption[kPathSize] = {};
      RunScript(comment.c_str(), pass, caption);
      if (StrLength(caption) >= kPathSize) __builtin_trap();
    }
    if (sfxOptions.silentLevel < 0 || sfxOptions.silentLevel > 9) __builtin_trap();
    if (sfxOptions.licenseText != nullptr && StrLength(sfxOptions.licenseText) > 65535) __builtin_trap();
  } catch (const ExitCalled&) {
  }
  ResetSfxOptions();
  ResetInstallState();
  SetScriptActions(previousActions);
  SetExitHandler(previousExit);
  SetUi(previousUi);
  return 0;
}
