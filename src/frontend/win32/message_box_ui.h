// A plain Ui for Windows until the dialog Ui exists: lines go to the debugger
// output, the password and next-volume prompts are small dialogs of their own
// (frontend/win32/prompt_dialog.h), the other questions are message boxes, all
// owned by the start dialog when it exists, and PumpOneMessage dispatches one
// waiting window message.
#pragma once
#include "frontend/ui.h"

namespace zol {

class MessageBoxUi : public Ui {
 public:
  void LogText(const char* line) override;
  void LogError(const char* line) override;
  void ShowPercent(int percent) override;
  void PumpOneMessage() override;
  void FinishRun() override;
  bool AskPassword(const char* fileName, char* password, size_t capacity) override;
  bool AskNextVolume(char* volumeName, size_t capacity) override;
  ReplaceAnswer AskReplace(const char* existingName, uint64_t newSize,
                           uint32_t newDosTime) override;
  bool AskRename(char* name, size_t capacity) override;
  bool AskRetryWrite(const char* message) override;
};

}  // namespace zol
