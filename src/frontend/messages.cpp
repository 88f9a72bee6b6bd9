// Message lines, progress and the prompts' rules, over the current Ui.
#include "frontend/messages.h"

#include "frontend/install_state.h"
#include "frontend/texts.h"
#include "frontend/ui.h"
#include "platform/folders.h"
#include "platform/printable_name.h"
#include "platform/system.h"
#include "platform/text.h"

namespace zol {

namespace {

TextLoader textLoader = nullptr;

void LogErrorV(const char* format, va_list args) {
  if (format == nullptr) {
    installState.loggedErrors++;
    return;
  }
  if (format[0] == 0) return;
  char line[kPaneLineSize];
  FormatTextV(line, sizeof(line), format, args);
  installState.paneInUse = true;
  CurrentUi().LogError(line);
  installState.loggedErrors++;
}

}  // namespace

void SetTextLoader(TextLoader loader) { textLoader = loader; }

const char* UiText(int id) {
  const char* text = textLoader != nullptr ? textLoader(id) : LoadText(id);
  return text != nullptr ? text : "";
}

void LogText(const char* format, ...) {
  if (format == nullptr) return;
  char line[kPaneLineSize];
  va_list args;
  va_start(args, format);
  FormatTextV(line, sizeof(line), format, args);
  va_end(args);
  installState.paneInUse = true;
  CurrentUi().LogText(line);
}

void LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogErrorV(format, args);
  va_end(args);
}

void ReportErrorV(const char* format, va_list args) {
  if (installState.cancelState != kRunning || format == nullptr || format[0] == 0) return;
  uint32_t savedError = LastErrorValue();
  char text[kReportBufferSize];
  FormatTextV(text, sizeof(text), format, args);
  // A message without text (an identifier the string table lacks) counts
  // but shows no empty line.
  if (text[0] == 0)
    LogError(nullptr);
  else
    LogError("%s", text);
  if (savedError != 0) SetLastErrorValue(savedError);
}

void ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportErrorV(format, args);
  va_end(args);
}

bool ShowFileProgress(const char* name, bool skipping) {
  char shown[kPathSize * 4];  // room for every byte as \xNN
  EscapeForTerminal(name, shown, sizeof(shown));
  LogText(UiText(skipping ? kTextSkipping : kTextExtracting), shown);
  PumpOneMessage();
  return installState.cancelState == kRunning;
}

int ProgressPercent(uint32_t total, uint32_t done) {
  if (done > 1000000) {
    done >>= 8;
    total >>= 8;
  }
  if (total == 0) return 0;
  if (done > total) return 100;
  return int(uint64_t(done) * 100 / total);
}

void ShowPercent(uint64_t total, uint64_t done) {
  CurrentUi().ShowPercent(ProgressPercent(uint32_t(total), uint32_t(done)));
  PumpOneMessage();
}

void PumpOneMessage() { CurrentUi().PumpOneMessage(); }

void SetProgressPercent(int percent) { CurrentUi().ShowPercent(percent); }

bool AskPassword(char* result, const char* fileName) {
  char* password = sfxOptions.password;
  if (password[0] == 0) {
    char entry[kPasswordSize] = {};
    bool ok = CurrentUi().AskPassword(fileName != nullptr ? fileName : "", entry, sizeof(entry));
    entry[kPasswordSize - 1] = 0;
    if (ok) CopyText(password, kPasswordSize, entry);
    for (volatile char& c : entry) c = 0;
    if (!ok) {
      result[0] = 0;
      installState.cancelState = kBreakRequested;
      return false;
    }
  }
  CopyText(result, kPasswordSize, password);
  return result[0] != 0;
}

int AskNextVolume(char* volumeName) {
  char edited[kPathSize];
  CopyText(edited, sizeof(edited), volumeName);
  if (!CurrentUi().AskNextVolume(edited, sizeof(edited))) return 0;
  CopyText(volumeName, kPathSize, edited);
  return 1;
}

char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) {
  for (;;) {
    ReplaceAnswer answer;
    if (sfxOptions.overwriteAll) {
      answer = ReplaceAnswer::kYes;
    } else if (sfxOptions.skipExisting) {
      answer = ReplaceAnswer::kNo;
    } else {
      answer = CurrentUi().AskReplace(name, newSize, newDosTime);
    }
    switch (answer) {
      case ReplaceAnswer::kAll:
        sfxOptions.overwriteAll = true;
        [[fallthrough]];
      case ReplaceAnswer::kYes:
        ClearAttributes(name);
        return 'Y';
      case ReplaceAnswer::kNever:
        sfxOptions.skipExisting = true;
        [[fallthrough]];
      case ReplaceAnswer::kNo:
        return 'N';
      case ReplaceAnswer::kRename: {
        char newName[kPathSize];
        CopyText(newName, sizeof(newName), name);
        if (CurrentUi().AskRename(newName, sizeof(newName))) {
          CopyText(name, kPathSize, newName);
          return 'R';
        }
        break;  // rename cancelled: ask again
      }
      case ReplaceAnswer::kCancel:
      default:
        installState.cancelState = kBreakRequested;
        return 'C';
    }
  }
}

}  // namespace zol
