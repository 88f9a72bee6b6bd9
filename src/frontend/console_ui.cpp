// The console Ui: lines on standard error, answers from standard input.
#include "frontend/console_ui.h"

#include <cstdio>

#include "platform/system.h"
#include "platform/text.h"

namespace zol {

namespace {

// Writes the question and reads one answer line (without its line end).
// False at the end of input.
bool Ask(const char* question, char* answer, size_t capacity) {
  // Flushed so that the prompt is visible before the blocking read.
  fputs(question, stderr);
  fflush(stderr);
  char line[kPathSize];
  if (fgets(line, sizeof(line), stdin) == nullptr) {
    if (capacity > 0) answer[0] = 0;
    return false;
  }
  // Strips every trailing line feed and carriage return, so input with CRLF line ends gives the
  // same answer.
  size_t n = StrLength(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
  // Input that does not come from a terminal is not echoed, so a line end is written to close the
  // prompt line.
  if (!StdinIsTerminal()) fputc('\n', stderr);
  CopyText(answer, capacity, line);
  return true;
}

}  // namespace

void ConsoleUi::LogText(const char* line) {
  fputs(line, stderr);
  fputc('\n', stderr);
}

void ConsoleUi::LogError(const char* line) {
  fputs("Error: ", stderr);
  fputs(line, stderr);
  fputc('\n', stderr);
}

// The console shows no percentage and has no messages to dispatch; both calls do nothing.
void ConsoleUi::ShowPercent(int) {}
void ConsoleUi::PumpOneMessage() {}
// Flushes standard error so all logged lines are out when the run ends.
void ConsoleUi::FinishRun() { fflush(stderr); }

bool ConsoleUi::AskPassword(const char* fileName, char* password, size_t capacity) {
  char question[kPathSize + 64];
  FormatText(question, sizeof(question), "Enter password for the encrypted file %s: ", fileName);
  return Ask(question, password, capacity);
}

bool ConsoleUi::AskNextVolume(char* volumeName, size_t capacity) {
  char question[kPathSize + 96];
  FormatText(question, sizeof(question),
             "Next volume is required: %s\nPress Enter to try again, type another name, or "
             "type - to cancel: ",
             volumeName);
  char answer[kPathSize];
  if (!Ask(question, answer, sizeof(answer))) return false;
  // StrEqual gives 0 for equal texts here, so an answer of exactly "-" cancels.
  if (StrEqual(answer, "-") == 0) return false;
  // An empty answer (Enter alone) keeps the old volume name, so the same volume is tried again.
  if (answer[0] != 0) CopyText(volumeName, capacity, answer);
  return true;
}

ReplaceAnswer ConsoleUi::AskReplace(const char* existingName, uint64_t newSize, uint32_t) {
  char question[kPathSize + 128];
  FormatText(question, sizeof(question),
             "The following file already exists: %s\nReplace it with a file of %llu bytes? "
             "[Y]es, [N]o, [A]ll, ne[V]er, [R]ename, [C]ancel: ",
             existingName, static_cast<unsigned long long>(newSize));
  // Only the first character decides, in either case (so "yes" is Yes); an answer with no known
  // letter asks the question again.
  for (;;) {
    char answer[16];
    // End of input leaves the loop as Cancel instead of asking forever.
    if (!Ask(question, answer, sizeof(answer))) return ReplaceAnswer::kCancel;
    switch (UpperAnsiChar(answer[0])) {
      case 'Y': return ReplaceAnswer::kYes;
      case 'N': return ReplaceAnswer::kNo;
      case 'A': return ReplaceAnswer::kAll;
      case 'V': return ReplaceAnswer::kNever;
      case 'R': return ReplaceAnswer::kRename;
      case 'C': return ReplaceAnswer::kCancel;
      default: break;
    }
  }
}

bool ConsoleUi::AskRename(char* name, size_t capacity) {
  char question[kPathSize + 32];
  FormatText(question, sizeof(question), "Rename file %s to: ", name);
  char answer[kPathSize];
  // End of input or an empty answer declines the rename and leaves the name unchanged.
  if (!Ask(question, answer, sizeof(answer)) || answer[0] == 0) return false;
  CopyText(name, capacity, answer);
  return true;
}

bool ConsoleUi::AskRetryWrite(const char* message) {
  char question[kPathSize + 32];
  FormatText(question, sizeof(question), "%s\n[R]etry or [C]ancel: ", message);
  char answer[16];
  if (!Ask(question, answer, sizeof(answer))) return false;
  // Only an answer beginning with R or r retries; anything else, an empty line included, cancels.
  return UpperAnsiChar(answer[0]) == 'R';
}

}  // namespace zol
