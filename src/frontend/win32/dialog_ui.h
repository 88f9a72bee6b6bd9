// The Windows view of the run: the start dialog "STARTDLG" with its message
// pane, progress bar and destination box, the prompts of prompt_dialog.h, and
// message boxes owned by the start dialog.
#pragma once
#include <windows.h>

#include "frontend/ui.h"
#include "htmlview/html_view.h"

namespace zol {

// Control identifiers of "STARTDLG".
enum StartDialogControls {
  kStartInstallId = 1,
  kStartCancelId = 2,
  kStartDestinationId = 101,
  kStartBrowseId = 102,
  kStartPaneId = 103,
  kStartProgressId = 104,
  kStartPictureId = 105,
};

class DialogUi : public Ui {
 public:
  DialogUi();  // out of line: the module's one DialogUi is made at start-up, not stored in the file
  ~DialogUi() override;

  // ---- lines, progress, prompts
  void LogText(const char* line) override;
  void LogError(const char* line) override;
  void ShowPercent(int percent) override;
  void PumpOneMessage() override;
  void PumpWaitingMessages() override;
  void FinishRun() override;
  bool AskPassword(const char* fileName, char* password, size_t capacity) override;
  bool AskNextVolume(char* volumeName, size_t capacity) override;
  ReplaceAnswer AskReplace(const char* existingName, uint64_t newSize,
                           uint32_t newDosTime) override;
  bool AskRename(char* name, size_t capacity) override;
  bool AskRetryWrite(const char* message) override;

  // ---- the start dialog
  int RunStartDialog(StartDialog& dialog) override;
  int RunWithoutWindow(StartDialog& dialog);
  void EndStartDialog(int result) override;
  void RequestInstall(bool now) override;
  void SetCaption(const char* text) override;
  void ShowText(const char* text) override;
  void ClearPane() override;
  void FocusPane() override;
  void SetDestination(const char* path) override;
  void AddDestinationChoice(const char* path) override;
  void GetDestination(char* path, size_t capacity) override;
  void EnableControl(DialogControl control, bool enabled) override;
  void SetInstallCaption(const char* text) override;
  void ShowMessage(const char* caption, const char* text, MessageIcon icon) override;
  bool AskYesNo(const char* question, const char* caption) override;
  bool ShowLicense(const char* caption, const char* text) override;
  bool BrowseForFolder(const char* title, char* path, size_t capacity) override;
  void ShowDialogNormally() override;
  bool HideForWait() override;
  void DiscardOneMessage() override;
  void ShowAfterWait() override;
  void WaitForClose() override;

 private:
  static INT_PTR CALLBACK StartProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void InitWindow(HWND window);
  void ReplacePane();
  void AppendPaneLine(const char* text, bool bold);
  // Plain lines wait in pendingLines_ and reach the pane together: at most
  // every kPaneFlushMs while the dialog is visible, and always before a bold
  // line, a prompt, the dialog being shown or hidden, and the end of the run.
  void QueuePaneLine(const char* text);
  void FlushPaneLinesIfDue();
  void FlushPaneLines();
  HWND Item(int id) const { return window_ != nullptr ? GetDlgItem(window_, id) : nullptr; }

  HWND window_ = nullptr;  // the start dialog while it exists
  HICON icon_ = nullptr;   // icon 100
  HBITMAP bitmap_ = nullptr;  // bitmap 101
  HBITMAP scaledBitmap_ = nullptr;
  bool paneShown_ = false;  // the pane has been emptied for lines
  bool richPane_ = false;   // the pane is a rich-edit control
  char pendingLines_[8192] = {};
  size_t pendingLength_ = 0;
  uint32_t paneFlushTick_ = 0;
  HtmlView startView_;
  HtmlView licenseView_;
};

}  // namespace zol
