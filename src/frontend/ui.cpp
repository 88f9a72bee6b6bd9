// The process-wide Ui and the silent Ui used until one is installed.
#include "frontend/ui.h"

namespace zol {

namespace {

class SilentUi : public Ui {
 public:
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

SilentUi silentUi;
Ui* currentUi = nullptr;

}  // namespace

Ui& CurrentUi() { return currentUi != nullptr ? *currentUi : silentUi; }

Ui* SetUi(Ui* ui) {
  Ui* previous = currentUi;
  currentUi = ui;
  return previous;
}

}  // namespace zol
