// The one interface through which the program talks to the user. The rules
// around it (formatting, counting, cancel state, remembered answers) live in
// frontend/messages.h; an implementation only shows things and asks.
//
// Implementations: ConsoleUi (lines on standard error, answers read from
// standard input), RecordingUi (tests: records lines, answers from a queue),
// and on Windows a message-box Ui until the dialog Ui replaces it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zol {

class StartDialog;

// Controls of the start dialog that the run enables and disables.
enum class DialogControl { kDestination, kBrowse, kInstall };

// Icons of a message box.
enum class MessageIcon { kExclamation, kQuestion, kInformation };

// What a user does in the start dialog when nothing else is pending (the
// default loop of RunStartDialog asks the view).
enum class UserAction { kInstall, kCancel, kBrowse };

// Answers of the replace question.
enum class ReplaceAnswer {
  kYes,     // replace this file
  kNo,      // keep this file
  kAll,     // replace this and every later file
  kNever,   // keep this and every later file
  kRename,  // give the new file another name
  kCancel,  // stop the whole run
};

class Ui {
 public:
  virtual ~Ui() = default;
  // One finished line for the message pane (at most 1023 characters).
  virtual void LogText(const char* line) = 0;
  // One error line (shown bold and dark red in the pane).
  virtual void LogError(const char* line) = 0;
  // Sets the progress bar to `percent` (0..100).
  virtual void ShowPercent(int percent) = 0;
  // Dispatches at most one waiting window message (may run Cancel handlers).
  virtual void PumpOneMessage() = 0;
  // Dispatches the messages waiting now, a bounded number of them: what the
  // long work calls every few tens of milliseconds (PollCancel), so that a
  // click (move, press, release) is handled within one turn.
  virtual void PumpWaitingMessages() { PumpOneMessage(); }
  // Last step of the fatal path before the process ends: lets the user see
  // the messages and close.
  virtual void FinishRun() = 0;
  // Asks for the password of `fileName`; true on OK with the entry (at most
  // capacity - 1 characters, terminated) in `password`.
  virtual bool AskPassword(const char* fileName, char* password, size_t capacity) = 0;
  // Shows the expected volume name in an editable field; true on OK with the
  // name as the user left it in `volumeName` (terminated within capacity).
  virtual bool AskNextVolume(char* volumeName, size_t capacity) = 0;
  // Asks whether to replace `existingName` by a new file of `newSize` bytes
  // and DOS date/time `newDosTime`.
  virtual ReplaceAnswer AskReplace(const char* existingName, uint64_t newSize,
                                   uint32_t newDosTime) = 0;
  // Asks for a new name; `name` holds the old one and receives the new one
  // (terminated within capacity). False on Cancel.
  virtual bool AskRename(char* name, size_t capacity) = 0;
  // Shows a write-error text with Retry and Cancel; true for Retry.
  virtual bool AskRetryWrite(const char* message) = 0;

  // ---- The start dialog: the view of the run controller (start_dialog.h).
  // The defaults below suit a Ui without a window (the silent one): nothing
  // is shown, questions answer No, and the dialog runs the requested Install
  // and nothing else.

  // Shows the start dialog and runs it until EndStartDialog: calls
  // dialog.OnInit() first, then OnInstall / OnCancel / OnBrowse as the user
  // (or RequestInstall) acts. Sets and clears installState.dialogWindow.
  // Returns the dialog's result.
  virtual int RunStartDialog(StartDialog& dialog);
  // Ends the start dialog's loop with `result` (handlers still on the stack
  // return first).
  virtual void EndStartDialog(int result);
  // Install without a click: `now` runs it before the dialog is ever shown
  // (silent level 1); otherwise after the dialog became visible.
  virtual void RequestInstall(bool now);
  // The dialog's caption (script Title).
  virtual void SetCaption(const char* text) { (void)text; }
  // The help or script text over the message pane: HTML or plain text
  // (htmlview/html_text.h decides).
  virtual void ShowText(const char* text) { (void)text; }
  // Empties the message pane.
  virtual void ClearPane() {}
  // Puts the keyboard focus on the message pane (Install is about to be
  // disabled).
  virtual void FocusPane() {}
  // The destination box: its edit text, and one more entry of its list.
  virtual void SetDestination(const char* path);
  virtual void AddDestinationChoice(const char* path) { (void)path; }
  // The edit text of the destination box, terminated within capacity.
  virtual void GetDestination(char* path, size_t capacity);
  virtual void EnableControl(DialogControl control, bool enabled) {
    (void)control;
    (void)enabled;
  }
  // The Install button's caption ("Close" after errors).
  virtual void SetInstallCaption(const char* text) { (void)text; }
  // A message box owned by the start dialog (summary, inaccessible folder).
  virtual void ShowMessage(const char* caption, const char* text, MessageIcon icon) {
    (void)caption;
    (void)text;
    (void)icon;
  }
  // A Yes/No question (the temporary-mode question); true for Yes.
  virtual bool AskYesNo(const char* question, const char* caption) {
    (void)question;
    (void)caption;
    return false;
  }
  // The licence dialog with `text` (HTML or plain) and, when not null, the
  // caption; true when accepted.
  virtual bool ShowLicense(const char* caption, const char* text) {
    (void)caption;
    (void)text;
    return false;
  }
  // The folder chooser; true with the chosen folder in `path`.
  virtual bool BrowseForFolder(const char* title, char* path, size_t capacity) {
    (void)title;
    (void)path;
    (void)capacity;
    return false;
  }
  // Shows the dialog normally (it may not have been visible yet).
  virtual void ShowDialogNormally() {}
  // While a setup program is waited for: hides the dialog when it is
  // visible (returns whether it did), drops one waiting message without
  // dispatching it, and shows the dialog again.
  virtual bool HideForWait() { return false; }
  virtual void DiscardOneMessage() {}
  virtual void ShowAfterWait() {}
  // The fatal path's wait for Close or Cancel (cancelState 2). Without a
  // window there is nobody to wait for: the run closes at once.
  virtual void WaitForClose();
  // Install found the destination unusable (the message was shown) and the
  // user chooses again: a view that asks once asks again.
  virtual void DestinationRejected() {}
  // The default loop's next user action when no Install was requested:
  // Install, and Close once the run finished with errors.
  virtual UserAction NextUserAction() { return UserAction::kInstall; }

  // The controller while the start dialog runs (null otherwise).
  StartDialog* ActiveDialog() const { return dialog_; }

 protected:
  // State of the default start-dialog loop.
  StartDialog* dialog_ = nullptr;
  char destination_[1024] = {};
  bool dialogEnded_ = false;
  bool installRequested_ = false;
  int dialogResult_ = 0;
};

// The process-wide Ui. Until one is set, a silent Ui is used that shows
// nothing, dispatches nothing and answers every question with Cancel / No.
Ui& CurrentUi();
// Installs `ui` (null restores the silent one); returns the previous one, or
// null when the silent one was in place.
Ui* SetUi(Ui* ui);

}  // namespace zol
