// Message lines, progress and the prompts' rules, over the current Ui.
#include "frontend/messages.h"

#include "frontend/install_state.h"
#include "frontend/setup_programs.h"
#include "frontend/texts.h"
#include "frontend/ui.h"
#include "platform/folders.h"
#include "platform/printable_name.h"
#include "platform/system.h"
#include "platform/text.h"

namespace zol {

namespace {

TextLoader textLoader = nullptr;

class UiReporter : public Reporter {
 public:
  void Text(const char* line) override {
    installState.paneInUse = true;
    CurrentUi().LogText(line);
  }

  void Error(const char* line) override {
    if (line != nullptr) {
      installState.paneInUse = true;
      CurrentUi().LogError(line);
    }
    installState.loggedErrors++;
  }

  bool BreakRequested() const override { return installState.cancelState != kRunning; }
  void RequestBreak() override { installState.cancelState = kBreakRequested; }

  bool FileProgress(const char* name, bool skipping) override {
    char shown[kPathSize * 4];  // room for every byte as \xNN
    EscapeForTerminal(name, shown, sizeof(shown));
    LogText(UiText(skipping ? kTextSkipping : kTextExtracting), shown);
    PumpOneMessage();
    return installState.cancelState == kRunning;
  }

  void Percent(int percent) override { CurrentUi().ShowPercent(percent); }
  void PumpWaitingMessages() override { CurrentUi().PumpWaitingMessages(); }

  bool AskPassword(char* result, const char* fileName) override {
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

  int AskNextVolume(char* volumeName) override {
    char edited[kPathSize];
    CopyText(edited, sizeof(edited), volumeName);
    if (!CurrentUi().AskNextVolume(edited, sizeof(edited))) return 0;
    CopyText(volumeName, kPathSize, edited);
    return 1;
  }

  char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) override {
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
          // The old file keeps its attributes until the new one is complete
          // and takes its name (a read-only file is replaced then).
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

  bool AskRetryWrite(const char* message) override { return CurrentUi().AskRetryWrite(message); }

  const char* MessageText(int id) override {
    return textLoader != nullptr ? textLoader(id) : LoadText(id);
  }

  void FinishRun() override {
    CurrentUi().FinishRun();
    // Whatever the view did: a temporary folder this run made goes.
    if (sfxOptions.tempMode) RemoveTempFolder();
    // The fatal path skips the normal end of the run: wipe the secret here.
    WipePassword();
  }
};

UiReporter uiReporter;

// The lower layers report through the front end from the start of the
// process, texts included; SetUi installs it again.
struct InstalledAtStart {
  InstalledAtStart() { SetReporter(&uiReporter); }
} installedAtStart;

}  // namespace

Reporter& FrontEndReporter() { return uiReporter; }

void SetTextLoader(TextLoader loader) { textLoader = loader; }

void ShowPercent(uint64_t total, uint64_t done) {
  CurrentUi().ShowPercent(ProgressPercent(uint32_t(total), uint32_t(done)));
  PumpOneMessage();
}

void PumpOneMessage() { CurrentUi().PumpOneMessage(); }

}  // namespace zol
