// The one interface through which the program talks to the user. The rules
// around it (formatting, counting, cancel state, remembered answers) live in
// frontend/messages.h; an implementation only shows things and asks.
//
// Implementations: ConsoleUi (lines on standard error, answers read from
// standard input), RecordingUi (tests: records lines, answers from a queue),
// and on Windows a message-box Ui until the dialog Ui replaces it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zol {

// Answers of the replace question.
enum class ReplaceAnswer {
  kYes,     // replace this file
  kNo,      // keep this file
  kAll,     // replace this and every later file
  kNever,   // keep this and every later file
  kRename,  // give the new file another name
  kCancel,  // stop the whole run
};

class Ui {
 public:
  virtual ~Ui() = default;
  // One finished line for the message pane (at most 1023 characters).
  virtual void LogText(const char* line) = 0;
  // One error line (shown bold and dark red in the pane).
  virtual void LogError(const char* line) = 0;
  // Sets the progress bar to `percent` (0..100).
  virtual void ShowPercent(int percent) = 0;
  // Dispatches at most one waiting window message (may run Cancel handlers).
  virtual void PumpOneMessage() = 0;
  // Last step of the fatal path before the process ends: lets the user see
  // the messages and close.
  virtual void FinishRun() = 0;
  // Asks for the password of `fileName`; true on OK with the entry (at most
  // capacity - 1 characters, terminated) in `password`.
  virtual bool AskPassword(const char* fileName, char* password, size_t capacity) = 0;
  // Shows the expected volume name in an editable field; true on OK with the
  // name as the user left it in `volumeName` (terminated within capacity).
  virtual bool AskNextVolume(char* volumeName, size_t capacity) = 0;
  // Asks whether to replace `existingName` by a new file of `newSize` bytes
  // and DOS date/time `newDosTime`.
  virtual ReplaceAnswer AskReplace(const char* existingName, uint64_t newSize,
                                   uint32_t newDosTime) = 0;
  // Asks for a new name; `name` holds the old one and receives the new one
  // (terminated within capacity). False on Cancel.
  virtual bool AskRename(char* name, size_t capacity) = 0;
  // Shows a write-error text with Retry and Cancel; true for Retry.
  virtual bool AskRetryWrite(const char* message) = 0;
};

// The process-wide Ui. Until one is set, a silent Ui is used that shows
// nothing, dispatches nothing and answers every question with Cancel / No.
Ui& CurrentUi();
// Installs `ui` (null restores the silent one); returns the previous one, or
// null when the silent one was in place.
Ui* SetUi(Ui* ui);

}  // namespace zol
