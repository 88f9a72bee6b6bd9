// A Ui on the console: lines go to standard error; prompts are written to
// standard error and answered by a line from standard input (a terminal or a
// script). End of input answers Cancel.
#pragma once
#include "frontend/ui.h"

namespace zol {

class ConsoleUi : public Ui {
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
