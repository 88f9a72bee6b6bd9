// ErrorReporter: how the run went. Keeps the exit code with its precedence,
// formats the standard file messages, asks the retry question after a failed
// write, owns the fatal path, and PollCancel.
#pragma once
#include <cstdint>

namespace zol {

enum ExitCodes {
  kExitSuccess = 0,
  kExitWarning = 1,
  kExitFatal = 2,
  kExitCrc = 3,
  kExitWrite = 5,
  kExitOpen = 6,
  kExitMemory = 8,
  kExitCreate = 9,
  kExitUserBreak = 255,
};

class ErrorReporter {
 public:
  // exitCode := 0.
  void Reset();
  // 1 and 255 only over 0; 2 only over 0 or 1; every other code replaces.
  void RaiseExitCode(int code);
  // The fatal path: RaiseExitCode(code), CloseAllFiles, the Ui's FinishRun,
  // then the process ends with exactly `code`.
  [[noreturn]] void ExitProgram(int code);
  // "Not enough memory", then ExitProgram(8).
  [[noreturn]] void OutOfMemory();
  void ReportOpenError(const char* name);    // "Cannot open %s"; code unchanged
  void ReportCreateError(const char* name);  // "Cannot create %s"; caller records 9
  [[noreturn]] void FatalReadError(const char* name);   // exit 2
  // Retry/Cancel question with "Write error in the file %s. Probably the disk
  // is full"; true for Retry. The system's last-error value is kept.
  bool AskRetryWrite(const char* name);
  [[noreturn]] void FatalWriteError(const char* name);  // exit 5
  [[noreturn]] void FatalSeekError(const char* name);   // exit 2
  [[noreturn]] void FatalCloseError(const char* name);  // exit 2
  // Lets the Ui run during long work: after the first 100 ms since the first
  // call, ends the process with 255 when a break was requested, otherwise
  // dispatches the messages waiting now (Ui::PumpWaitingMessages).
  void PollCancel();
  // True when a break is waiting for the next PollCancel (a cancel request
  // or a break signal); cheap enough for every read and write.
  bool BreakPending() const;
  // A break requested by a signal (Ctrl-C, termination): records the break
  // state and ends the run like a cancel, exit code 255.
  void CheckSignalBreak();

  int exitCode = 0;
  // PollCancel's clock: set on its first call, never renewed.
  bool pollStarted = false;
  uint32_t pollStartTick = 0;
};

// The process-wide instance.
extern ErrorReporter errorReporter;

// Short forms used throughout the program.
inline void RaiseExitCode(int code) { errorReporter.RaiseExitCode(code); }
[[noreturn]] inline void ExitProgram(int code) { errorReporter.ExitProgram(code); }
[[noreturn]] inline void OutOfMemory() { errorReporter.OutOfMemory(); }
inline void PollCancel() { errorReporter.PollCancel(); }

}  // namespace zol
