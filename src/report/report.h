// The reporting calls of the lower layers: lines formatted here (printf-style,
// cut to 1023 characters) and handed to the installed Reporter (reporter.h).
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/text.h"
#include "report/reporter.h"

namespace zol {

constexpr size_t kPaneLineSize = 1024;  // a line: at most 1023 characters
constexpr size_t kReportBufferSize = 4096;

// One plain line.
void LogText(const char* format, ...) ZOL_PRINTF(1, 2);
// One error line, counted. A null format only counts; an empty format
// neither writes nor counts.
void LogError(const char* format, ...) ZOL_PRINTF(1, 2);
// The front door for error messages: nothing once a break was requested or
// for an empty/null format; otherwise formats (4096 buffer) and logs as an
// error line. The system's last-error value is kept.
void ReportError(const char* format, ...) ZOL_PRINTF(1, 2);
void ReportErrorV(const char* format, va_list args);

// "Extracting %s" (or "Skipping %s" when `skipping`), lets the user
// interface run once; true while no break was requested.
bool ShowFileProgress(const char* name, bool skipping);
// Sets the progress bar to `percent` without letting the user interface run:
// the data pipeline throttles both and lets it run through PollCancel.
void SetProgressPercent(int percent);
// The percentage rule: with both as unsigned 32-bit, shift both right by 8
// when done > 1,000,000; 0 for total 0, 100 when done > total, else
// done * 100 / total.
int ProgressPercent(uint32_t total, uint32_t done);

// Prompts (see Reporter).
bool AskPassword(char* result, const char* fileName);
int AskNextVolume(char* volumeName);
char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime);

// The text of message `id`; "" for an unknown identifier.
const char* UiText(int id);

// Message identifiers used by the lower layers.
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
