// The process-wide Ui, the silent Ui used until one is installed, and the
// start dialog's loop for views without a window of their own.
#include "frontend/ui.h"

#include "frontend/install_state.h"
#include "frontend/messages.h"
#include "frontend/start_dialog.h"
#include "platform/text.h"

namespace zol {

namespace {

class SilentUi : public Ui {
 public:
  SilentUi();  // made at start-up, not stored in the file (below)
  void LogText(const char*) override {}
  void LogError(const char*) override {}
  void ShowPercent(int) override {}
  void PumpOneMessage() override {}
  void FinishRun() override {}
  bool AskPassword(const char*, char* password, size_t capacity) override {
    if (capacity > 0) password[0] = 0;
    return false;
  }
  bool AskNextVolume(char*, size_t) override { return false; }
  ReplaceAnswer AskReplace(const char*, uint64_t, uint32_t) override { return ReplaceAnswer::kNo; }
  bool AskRename(char*, size_t) override { return false; }
  bool AskRetryWrite(const char*) override { return false; }
};

SilentUi::SilentUi() = default;

SilentUi silentUi;
Ui* currentUi = nullptr;

}  // namespace

Ui& CurrentUi() { return currentUi != nullptr ? *currentUi : silentUi; }

Ui* SetUi(Ui* ui) {
  // The lower layers report through the front end from now on.
  SetReporter(&FrontEndReporter());
  Ui* previous = currentUi;
  currentUi = ui;
  return previous;
}

// The loop of a dialog without a window: the init handler, then a requested
// Install, then whatever the view says the user does, until the dialog ends.
int Ui::RunStartDialog(StartDialog& dialog) {
  dialog_ = &dialog;
  dialogEnded_ = false;
  installRequested_ = false;
  dialogResult_ = 0;
  installState.dialogWindow = this;
  dialog.OnInit();
  while (!dialogEnded_) {
    if (installRequested_) {
      installRequested_ = false;
      dialog.OnInstall();
      continue;
    }
    switch (NextUserAction()) {
      case UserAction::kInstall: dialog.OnInstall(); break;
      case UserAction::kCancel: dialog.OnCancel(); break;
      case UserAction::kBrowse: dialog.OnBrowse(); break;
    }
  }
  dialog_ = nullptr;
  installState.dialogWindow = nullptr;
  return dialogResult_;
}

void Ui::EndStartDialog(int result) {
  dialogEnded_ = true;
  dialogResult_ = result;
}

// "Sent" runs the handler at once, on the caller's stack; "posted" runs it
// from the loop once the init handler has returned.
void Ui::RequestInstall(bool now) {
  if (now && dialog_ != nullptr) {
    dialog_->OnInstall();
  } else {
    installRequested_ = true;
  }
}

void Ui::SetDestination(const char* path) { CopyText(destination_, sizeof(destination_), path); }

void Ui::GetDestination(char* path, size_t capacity) { CopyText(path, capacity, destination_); }

void Ui::WaitForClose() { installState.cancelState = kClosing; }

}  // namespace zol
