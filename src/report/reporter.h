// How the archive, extraction and decoding layers report to the user: one
// small interface that the front end implements (frontend/messages.cpp) and
// installs, so that these layers depend only on what lies below them.
// Until one is installed a silent reporter is used: it shows nothing, counts
// nothing, and answers every question with No / Cancel.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zol {

class Reporter {
 public:
  virtual ~Reporter() = default;
  // One finished plain line (at most 1023 characters).
  virtual void Text(const char* line) = 0;
  // One finished error line; null counts an error without a line.
  virtual void Error(const char* line) = 0;
  // True once the user asked to stop (cancel, declined prompt, signal).
  virtual bool BreakRequested() const = 0;
  // Records a break requested from below (a signal).
  virtual void RequestBreak() = 0;
  // The progress line of one file; lets the user interface run once and
  // returns whether to go on.
  virtual bool FileProgress(const char* name, bool skipping) = 0;
  // The progress bar, 0..100, without letting the user interface run.
  virtual void Percent(int percent) = 0;
  // Lets the user interface handle what is waiting now (long work calls this
  // every few tens of milliseconds).
  virtual void PumpWaitingMessages() = 0;
  // The password for `fileName` into `result` (kPasswordSize bytes); false
  // when there is none (the user cancelled).
  virtual bool AskPassword(char* result, const char* fileName) = 0;
  // The next volume; `volumeName` holds kPathSize bytes. 1 on OK, 0 on Cancel.
  virtual int AskNextVolume(char* volumeName) = 0;
  // Replace an existing file? 'Y', 'N', 'R' (new name in `name`, kPathSize
  // bytes) or 'C' (stop the run).
  virtual char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) = 0;
  // A write error with Retry and Cancel; true for Retry.
  virtual bool AskRetryWrite(const char* message) = 0;
  // The (translated) text of a message identifier; "" when there is none.
  virtual const char* MessageText(int id) = 0;
  // Last step of the fatal path before the process ends: let the user see
  // the messages, close, and clean up what the run holds.
  virtual void FinishRun() = 0;
};

// The installed reporter (the silent one when none is).
Reporter& CurrentReporter();
// Installs `reporter` (null restores the silent one); returns the previous
// one, or null when the silent one was in place.
Reporter* SetReporter(Reporter* reporter);

}  // namespace zol
