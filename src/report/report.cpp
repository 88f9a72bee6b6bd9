// The silent reporter, the installed one, and the formatting calls over it.
#include "report/report.h"

#include "platform/system.h"

namespace zol {

namespace {

// Stands in while no reporter is installed. Its only state is the break flag.
class SilentReporter : public Reporter {
 public:
  void Text(const char*) override {}
  void Error(const char*) override {}
  bool BreakRequested() const override { return breakRequested_; }
  void RequestBreak() override { breakRequested_ = true; }
  // Goes on until a break is requested, then tells callers to stop.
  bool FileProgress(const char*, bool) override { return !breakRequested_; }
  void Percent(int) override {}
  void PumpWaitingMessages() override {}
  // Declining the password request also records a break. ReportError then stays quiet, and
  // FileProgress returns false.
  bool AskPassword(char* result, const char*) override {
    result[0] = 0;
    breakRequested_ = true;
    return false;
  }
  int AskNextVolume(char*) override { return 0; }
  // 'N' keeps the existing file.
  char AskReplace(char*, uint64_t, uint32_t) override { return 'N'; }
  bool AskRetryWrite(const char*) override { return false; }
  const char* MessageText(int) override { return ""; }
  void FinishRun() override {}

 private:
  bool breakRequested_ = false;
};

SilentReporter silentReporter;
// Null means the silent reporter is in use.
Reporter* currentReporter = nullptr;

void LogErrorV(const char* format, va_list args) {
  if (format == nullptr) {
    // A null format passes null to Error, which counts an error without a line.
    CurrentReporter().Error(nullptr);
    return;
  }
  if (format[0] == 0) return;
  char line[kPaneLineSize];
  // The formatted line is cut to fit kPaneLineSize, that is 1023 characters.
  FormatTextV(line, sizeof(line), format, args);
  CurrentReporter().Error(line);
}

}  // namespace

// Every call below goes through this, so installing a reporter affects all later reports.
Reporter& CurrentReporter() { return currentReporter != nullptr ? *currentReporter : silentReporter; }

Reporter* SetReporter(Reporter* reporter) {
  Reporter* previous = currentReporter;
  currentReporter = reporter;
  // The raw previous pointer is returned (null while the silent reporter was in place), so
  // SetReporter(previous) restores the earlier state.
  return previous;
}

const char* UiText(int id) {
  const char* text = CurrentReporter().MessageText(id);
  // A null from the reporter becomes "", so callers always get a text.
  return text != nullptr ? text : "";
}

void LogText(const char* format, ...) {
  if (format == nullptr) return;
  char line[kPaneLineSize];
  va_list args;
  va_start(args, format);
  FormatTextV(line, sizeof(line), format, args);
  va_end(args);
  CurrentReporter().Text(line);
}

void LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogErrorV(format, args);
  va_end(args);
}

void ReportErrorV(const char* format, va_list args) {
  // The break check comes before formatting, so no work is done once the run is stopping.
  if (CurrentReporter().BreakRequested() || format == nullptr || format[0] == 0) return;
  // The last-error value is saved before formatting and logging, which may change it. It is put
  // back only when it was non-zero.
  uint32_t savedError = LastErrorValue();
  char text[kReportBufferSize];
  FormatTextV(text, sizeof(text), format, args);
  // A message without text (an identifier the string table lacks) shows
  // nothing and is no error of the run: it neither writes nor counts.
  if (text[0] != 0) LogError("%s", text);
  if (savedError != 0) SetLastErrorValue(savedError);
}

void ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportErrorV(format, args);
  va_end(args);
}

bool ShowFileProgress(const char* name, bool skipping) {
  return CurrentReporter().FileProgress(name, skipping);
}

void SetProgressPercent(int percent) { CurrentReporter().Percent(percent); }

int ProgressPercent(uint32_t total, uint32_t done) {
  // Only done is tested, and both values are shifted together. Total 3,000,000 and done 1,500,000
  // become 11718 and 5859, giving 585900 / 11718 = 50.
  if (done > 1000000) {
    done >>= 8;
    total >>= 8;
  }
  if (total == 0) return 0;
  if (done > total) return 100;
  // The product is taken in 64 bits, so done * 100 cannot overflow.
  return int(uint64_t(done) * 100 / total);
}

bool AskPassword(char* result, const char* fileName) {
  return CurrentReporter().AskPassword(result, fileName);
}

int AskNextVolume(char* volumeName) { return CurrentReporter().AskNextVolume(volumeName); }

char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) {
  return CurrentReporter().AskReplace(name, newSize, newDosTime);
}

}  // namespace zol
