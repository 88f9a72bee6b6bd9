// Process entry of the module: command line, "sfxname", the Ui, the run, and
// the exit code.
#include <cstdlib>

#include "crypt/archive_cipher.h"
#include "extract/error_reporter.h"
#include "frontend/command_line.h"
#include "frontend/install_state.h"
#include "frontend/run_installer.h"
#include "frontend/ui.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "platform/text.h"

#ifdef _WIN32
#include <windows.h>

#include "frontend/win32/dialog_ui.h"
#else
#include "frontend/posix/terminal_ui.h"
#endif

namespace zol {
namespace {

[[noreturn]] void ModuleMain(const char* rawCommandLine) {
  BuildLeadByteTable();
  ApplyCommandLine(rawCommandLine, sfxOptions);
  ModuleFileName(sfxOptions.modulePath, sizeof(sfxOptions.modulePath));
  SetEnvironmentValue("sfxname", sfxOptions.modulePath);
#ifdef _WIN32
  static DialogUi ui;
#else
  static TerminalUi ui;
#endif
  SetUi(&ui);
  RunInstaller();
  installState.dialogWindow = nullptr;
  WipePassword();
  // The process ends through ExitProcess/_exit, where exit handlers may not
  // run: the derived keys are wiped here, beside the password.
  WipeDerivedKeyCache();
  int code = FinalExitCode();
  installState.cancelState = kClosing;
  ExitWithCode(code);
}

}  // namespace
}  // namespace zol

#ifdef _WIN32
// The module never throws; an unexpected end goes straight to abort instead
// of through the runtime's verbose handler, which would link its name
// demangler into every installer (about 46 KB).
namespace __gnu_cxx {
void __verbose_terminate_handler() { abort(); }
}  // namespace __gnu_cxx

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { zol::ModuleMain(GetCommandLineA()); }
#else
int main(int argc, char** argv) {
  char raw[zol::kLineSize];
  zol::JoinArguments(argc, argv, raw, sizeof(raw));
  zol::ModuleMain(raw);
}
#endif
