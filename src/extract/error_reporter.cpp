// The exit code, the standard file messages and the fatal path.
#include "extract/error_reporter.h"

#include "crypt/archive_cipher.h"
#include "platform/disk_file.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "platform/text.h"
#include "report/report.h"

namespace zol {

// The single instance behind the short forms; its exitCode is what ExtractArchive returns.
ErrorReporter errorReporter;

void ErrorReporter::Reset() { exitCode = kExitSuccess; }

// Example: after 255, RaiseExitCode(2) keeps 255, but RaiseExitCode(3) makes it 3; passing 0 takes
// the default branch and clears the code.
void ErrorReporter::RaiseExitCode(int code) {
  switch (code) {
    case kExitWarning:
    case kExitUserBreak:
      if (exitCode == kExitSuccess) exitCode = code;
      break;
    case kExitFatal:
      if (exitCode == kExitSuccess || exitCode == kExitWarning) exitCode = code;
      break;
    default:
      exitCode = code;
      break;
  }
}

// The process ends with `code` itself, not exitCode: after an earlier 3, ExitProgram(2) exits with
// 2 while exitCode stays 3.
void ErrorReporter::ExitProgram(int code) {
  RaiseExitCode(code);
  CloseAllFiles();
  CurrentReporter().FinishRun();
  // The fatal path skips the normal end of the run: wipe the secrets here.
  WipeDerivedKeyCache();
  ExitWithCode(code);
}

void ErrorReporter::OutOfMemory() {
  LogError("%s", UiText(kTextNotEnoughMemory));
  ExitProgram(kExitMemory);
}

void ErrorReporter::ReportOpenError(const char* name) { ReportError(UiText(kTextCannotOpen), name); }

void ErrorReporter::ReportCreateError(const char* name) {
  ReportError(UiText(kTextCannotCreate), name);
}

void ErrorReporter::FatalReadError(const char* name) {
  ReportError(UiText(kTextReadError), name);
  ExitProgram(kExitFatal);
}

// The value is saved before formatting and the question and restored after, so the caller reads
// what the failed write left.
bool ErrorReporter::AskRetryWrite(const char* name) {
  uint32_t savedError = LastErrorValue();
  char message[kPaneLineSize];
  FormatText(message, sizeof(message), UiText(kTextWriteError), name);
  bool retry = CurrentReporter().AskRetryWrite(message);
  SetLastErrorValue(savedError);
  return retry;
}

void ErrorReporter::FatalWriteError(const char* name) {
  ReportError(UiText(kTextWriteError), name);
  ExitProgram(kExitWrite);
}

void ErrorReporter::FatalSeekError(const char* name) {
  ReportError(UiText(kTextSeekError), name);
  ExitProgram(kExitFatal);
}

// The name is not shown: the close-error text stands alone.
void ErrorReporter::FatalCloseError(const char* /*name*/) {
  ReportError("%s", UiText(kTextCloseError));
  ExitProgram(kExitFatal);
}

void ErrorReporter::CheckSignalBreak() {
  if (!BreakSignalled()) return;
  CurrentReporter().RequestBreak();
  ExitProgram(kExitUserBreak);
}

void ErrorReporter::PollCancel() {
  CheckSignalBreak();
  uint32_t now = TickCount();
  if (!pollStarted) {
    pollStarted = true;
    pollStartTick = now;
  }
  // Unsigned subtraction keeps the interval right across a tick wrap: a start of 0xFFFFFFF0 and
  // now 0x50 give 96, so the call returns. Since the start is never renewed, every call after the
  // first 100 ticks checks for a break and pumps messages.
  if (uint32_t(now - pollStartTick) <= 100) return;
  if (CurrentReporter().BreakRequested()) {
    RaiseExitCode(kExitUserBreak);
    ExitProgram(kExitUserBreak);
  }
  CurrentReporter().PumpWaitingMessages();
}

// Reports a break without acting on it; PollCancel or CheckSignalBreak ends the run.
bool ErrorReporter::BreakPending() const { return CurrentReporter().BreakRequested() || BreakSignalled(); }

}  // namespace zol
