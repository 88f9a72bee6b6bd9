// Process entry of the module: command line, "sfxname", the Ui, the run, and
// the exit code.
#include <cstdlib>

#include "crypt/archive_cipher.h"
#include "extract/error_reporter.h"
#include "frontend/command_line.h"
#include "frontend/install_state.h"
#include "frontend/run_installer.h"
#include "frontend/ui.h"
#include "platform/disk_file.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "platform/text.h"

#ifdef _WIN32
#include <windows.h>

#include "frontend/win32/dialog_ui.h"
#else
#include <unistd.h>

#include <cstring>

#include "extract/extractor.h"
#include "frontend/module_extraction.h"
#include "frontend/native_options.h"
#include "frontend/posix/terminal_ui.h"
#include "zol_version.h"
#endif

namespace zol {
namespace {

#ifndef _WIN32
void WriteOut(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t done = write(fd, text, left);
    if (done <= 0) return;
    text += done;
    left -= size_t(done);
  }
}

void PutListLine(const char* line) {
  WriteOut(1, line);
  WriteOut(1, "\n");
}

// The native module's own options: --help, --version, --list and --check end
// the run here; --target and --accept go on into the installation. Returns
// the argv index where the installation's arguments begin.
int RunNativeOptions(int argc, char** argv) {
  NativeOptions options = ParseNativeOptions(argc, argv);
  const char* name = argc > 0 ? argv[0] : "setup";
  char usage[2048];
  NativeUsageText(name, usage, sizeof(usage));
  switch (options.action) {
    case NativeAction::kUsageError:
      WriteOut(2, name);
      WriteOut(2, ": ");
      WriteOut(2, options.error);
      WriteOut(2, "\n");
      WriteOut(2, usage);
      ExitWithCode(kExitFatal);
    case NativeAction::kHelp:
      WriteOut(1, usage);
      ExitWithCode(kExitSuccess);
    case NativeAction::kVersion:
      WriteOut(1, "zolsfx " ZOL_VERSION "\n");
      ExitWithCode(kExitSuccess);
    case NativeAction::kList:
    case NativeAction::kCheck: {
      BuildLeadByteTable();
      ModuleFileName(sfxOptions.modulePath, sizeof(sfxOptions.modulePath));
      static TerminalUi ui;
      SetUi(&ui);
      int code = options.action == NativeAction::kList ? ListModuleArchive(PutListLine)
                                                        : ExtractArchive(sfxOptions.modulePath, nullptr, true);
      ExitWithCode(code);
    }
    case NativeAction::kInstall:
      break;
  }
  CopyText(sfxOptions.commandDestination, sizeof(sfxOptions.commandDestination), options.target);
  sfxOptions.acceptLicense = options.accept;
  return options.firstArgument;
}
#endif

[[noreturn]] void ModuleMain(const char* rawCommandLine) {
  BuildLeadByteTable();
  // --target gives the destination unless /D= does.
  char target[kPathSize];
  CopyText(target, sizeof(target), sfxOptions.commandDestination);
  ApplyCommandLine(rawCommandLine, sfxOptions);
  if (sfxOptions.commandDestination[0] == 0)
    CopyText(sfxOptions.commandDestination, sizeof(sfxOptions.commandDestination), target);
  ModuleFileName(sfxOptions.modulePath, sizeof(sfxOptions.modulePath));
  SetEnvironmentValue("sfxname", sfxOptions.modulePath);
#ifdef _WIN32
  static DialogUi ui;
#else
  static TerminalUi ui;
#endif
  SetUi(&ui);
  // A closed output pipe or a file size limit fails a write (the message
  // line is lost, the file takes the write-error path) instead of ending the
  // installer, which would skip its clean-up and Setup.
  WriteSignalsIgnored writeSignals;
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

// The command line as a narrow text: the ANSI one, unless it names something
// beyond the ANSI page (a /D= folder); then its UTF-8 form.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const wchar_t* wide = GetCommandLineW();
  size_t length = size_t(lstrlenW(wide));
  char* line = GetCommandLineA();
  zol::WideChar* back = static_cast<zol::WideChar*>(zol::MemAlloc((length + 1) * sizeof(zol::WideChar)));
  if (back != nullptr && (!zol::NarrowToWide(line, back, length + 1) || zol::WideEqual(back, wide) != 0)) {
    char* utf8 = static_cast<char*>(zol::MemAlloc(length * 3 + 1));
    if (utf8 != nullptr && zol::WideToUtf8(wide, utf8, length * 3 + 1)) line = utf8;
  }
  zol::MemFree(back);
  zol::ModuleMain(line);
}
#else
int main(int argc, char** argv) {
  int first = zol::RunNativeOptions(argc, argv);
  // The module's own path, then the installation's arguments.
  argv[first - 1] = argv[0];
  char raw[zol::kLineSize];
  zol::JoinArguments(argc - (first - 1), argv + (first - 1), raw, sizeof(raw));
  zol::ModuleMain(raw);
}
#endif
