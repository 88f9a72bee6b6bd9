// A Ui for tests: records every line and call, answers prompts from queues.
// An empty queue answers Cancel (false / kCancel).
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "frontend/ui.h"

namespace zol {

class RecordingUi : public Ui {
 public:
  void LogText(const char* line) override;
  void LogError(const char* line) override;
  void ShowPercent(int percent) override;
  void PumpOneMessage() override;
  void FinishRun() override;
  void WaitForClose() override;
  bool AskPassword(const char* fileName, char* password, size_t capacity) override;
  bool AskNextVolume(char* volumeName, size_t capacity) override;
  ReplaceAnswer AskReplace(const char* existingName, uint64_t newSize,
                           uint32_t newDosTime) override;
  bool AskRename(char* name, size_t capacity) override;
  bool AskRetryWrite(const char* message) override;

  struct Line {
    std::string text;
    bool error;
  };
  std::vector<Line> lines;
  std::vector<int> percents;
  std::vector<std::string> prompts;  // "password:<file>", "volume:<name>", ...
  int pumpCount = 0;
  int finishRunCount = 0;
  int closeWaits = 0;  // the fatal path waited for "Close"
  // Called by PumpOneMessage when set (a test's Cancel button).
  void (*onPump)() = nullptr;

  // Answers: a string answers with OK and that text; nullptr-like absence
  // (empty optional) is modelled by the `ok` flag.
  struct TextAnswer {
    bool ok;
    std::string text;
  };
  std::deque<TextAnswer> passwordAnswers;
  std::deque<TextAnswer> volumeAnswers;  // text empty with ok: keep the name
  std::deque<TextAnswer> renameAnswers;
  std::deque<ReplaceAnswer> replaceAnswers;
  std::deque<bool> retryAnswers;

  // ---- Start-dialog calls made by the script passes (caption, destination
  // box, the temporary-mode question, ending the dialog).
  void SetCaption(const char* text) override;
  void SetDestination(const char* path) override;
  void AddDestinationChoice(const char* path) override;
  bool AskYesNo(const char* question, const char* caption) override;
  void EndStartDialog(int result) override;
  std::vector<std::string> captions;            // every SetCaption text
  std::vector<std::string> destinations;        // every SetDestination path
  std::vector<std::string> destinationChoices;  // every AddDestinationChoice path
  std::vector<std::string> questions;           // "<caption>|<question>" per AskYesNo
  std::deque<bool> yesNoAnswers;                // empty: No
  std::vector<int> endResults;                  // every EndStartDialog result

  // ---- The start dialog's view: what it showed and what the user does.
  void ShowText(const char* text) override;
  void ClearPane() override;
  void FocusPane() override { paneFocused++; }
  void EnableControl(DialogControl control, bool enabled) override;
  void SetInstallCaption(const char* text) override;
  void ShowMessage(const char* caption, const char* text, MessageIcon icon) override;
  bool ShowLicense(const char* caption, const char* text) override;
  bool BrowseForFolder(const char* title, char* path, size_t capacity) override;
  UserAction NextUserAction() override;
  std::vector<std::string> shownTexts;     // every ShowText text
  std::vector<std::string> messages;       // "<caption>|<text>" per ShowMessage
  std::vector<std::string> licenses;       // "<caption or empty>|<text>" per ShowLicense
  std::vector<std::string> installCaptions;
  int paneClears = 0;
  int paneFocused = 0;
  bool destinationEnabled = true, browseEnabled = true, installEnabled = true;
  std::deque<bool> licenseAnswers;         // empty: Decline
  std::deque<std::string> browseAnswers;   // empty: the chooser is cancelled
  // The user's clicks, in order; when they run out: Install, then Close.
  std::deque<UserAction> userActions;
};

}  // namespace zol
