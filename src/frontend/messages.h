// Messages and progress callbacks: the calls every part of the program uses to
// report to the user. Lines are formatted here (printf-style, cut to 1023
// characters), counted, and handed to the current Ui (frontend/ui.h).
#pragma once
#include "platform/text.h"
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace zol {

constexpr size_t kPaneLineSize = 1024;     // a pane line: at most 1023 characters
constexpr size_t kReportBufferSize = 4096;

// One plain line.
void LogText(const char* format, ...) ZOL_PRINTF(1, 2);
// One error line, counted in loggedErrors. A null format only counts; an
// empty format neither writes nor counts.
void LogError(const char* format, ...) ZOL_PRINTF(1, 2);
// The front door for error messages: nothing while cancelState != 0 or for an
// empty/null format; otherwise formats (4096 buffer) and logs as an error
// line. The system's last-error value is kept.
void ReportError(const char* format, ...) ZOL_PRINTF(1, 2);
void ReportErrorV(const char* format, va_list args);

// "Extracting %s" (or "Skipping %s" when `skipping`), dispatches one message;
// true while cancelState is 0.
bool ShowFileProgress(const char* name, bool skipping);
// Progress bar from 64-bit counts (low 32 bits used); dispatches one message.
void ShowPercent(uint64_t total, uint64_t done);
// The percentage rule: with both as unsigned 32-bit, shift both right by 8
// when done > 1,000,000; 0 for total 0, 100 when done > total, else
// done * 100 / total.
int ProgressPercent(uint32_t total, uint32_t done);
void PumpOneMessage();
// Sets the progress bar to `percent` without dispatching messages: the data
// pipeline throttles both and lets messages run through PollCancel.
void SetProgressPercent(int percent);

// Prompts used by the archive and extraction code.
// Password: asked once per run (kept in sfxOptions.password); true when a
// non-empty password is in `result` (kPasswordSize bytes). Cancel empties it,
// sets cancelState 1 and returns false.
bool AskPassword(char* result, const char* fileName);
// Next volume: `volumeName` holds kPathSize bytes; 1 on OK, 0 on Cancel.
int AskNextVolume(char* volumeName);
// Replace question for an existing file; `name` (kPathSize bytes) receives the
// new name on Rename. Returns 'Y', 'N', 'R' or 'C' ('C' also sets cancelState
// 1). Remembered answers (overwriteAll, skipExisting) answer without asking;
// Yes clears the existing file's attributes.
char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime);

// Texts shown by this layer: the string table through LoadText (texts.h),
// translated; a test may put another loader in its place. Returns "" for an
// unknown identifier.
using TextLoader = const char* (*)(int id);
void SetTextLoader(TextLoader loader);  // null restores LoadText
const char* UiText(int id);

// String-table identifiers used by the platform, reporter and messages.
enum TextIds {
  kTextExtracting = 101,
  kTextSkipping = 102,
  kTextNotEnoughMemory = 107,
  kTextCannotOpen = 109,
  kTextCannotCreate = 110,
  kTextWriteError = 116,
  kTextReadError = 117,
  kTextCloseError = 118,
  kTextError = 126,
  kTextSeekError = 516,  // no text in the built-in table
};

}  // namespace zol
