#include "frontend/module_extraction.h"

#include "extract/extractor.h"
#include "frontend/install_state.h"
#include "frontend/ui.h"

namespace zol {

namespace {

// Shows nothing; passes the questions on to the Ui it wraps.
class QuietUi : public Ui {
 public:
  explicit QuietUi(Ui& inner) : inner_(inner) {}
  void LogText(const char*) override {}
  void LogError(const char*) override {}
  void ShowPercent(int) override {}
  void PumpOneMessage() override { inner_.PumpOneMessage(); }
  void FinishRun() override {}
  bool AskPassword(const char* fileName, char* password, size_t capacity) override {
    return inner_.AskPassword(fileName, password, capacity);
  }
  bool AskNextVolume(char* volumeName, size_t capacity) override {
    return inner_.AskNextVolume(volumeName, capacity);
  }
  ReplaceAnswer AskReplace(const char* existingName, uint64_t newSize, uint32_t newDosTime) override {
    return inner_.AskReplace(existingName, newSize, newDosTime);
  }
  bool AskRename(char* name, size_t capacity) override { return inner_.AskRename(name, capacity); }
  bool AskRetryWrite(const char* message) override { return inner_.AskRetryWrite(message); }

 private:
  Ui& inner_;
};

}  // namespace

void ExtractModuleArchive(bool quiet) {
  Ui& shown = CurrentUi();
  QuietUi silent(shown);
  Ui* previous = quiet ? SetUi(&silent) : nullptr;
  installState.extracting = true;
  ExtractArchive(sfxOptions.modulePath, nullptr, false, sfxOptions.password[0] != 0 ? sfxOptions.password : nullptr);
  installState.extracting = false;
  if (quiet) SetUi(previous);
}

}  // namespace zol
