// The start dialog's logic, written once: initialisation (the comment and the
// configuring script passes, the help or script text, the licence, the
// temporary folder), Install (destination, pre-setup, deletion, extraction,
// shortcuts, the summary), Cancel, Browse and the fatal path's FinishRun.
// The Windows dialog, the terminal and the tests' recording Ui are only
// views of it: they call these handlers and the controller talks back through
// CurrentUi() (frontend/ui.h).
#pragma once

namespace zol {

class StartDialog {
 public:
  // The dialog's init message (after the view translated and laid out its
  // window and set installState.dialogWindow).
  void OnInit();
  // Install button (command 1), also sent by RequestInstall.
  void OnInstall();
  // Cancel button (command 2) and the window's close box.
  void OnCancel();
  // Browse button (command 102).
  void OnBrowse();
};

// The licence: PassLicense, then the licence dialog when a License command
// gave a text. True when accepted (or when there is no licence).
bool RunLicenseDialog();

// The fatal path's last front-end step (Part of ExitProgram): the Install
// button reads "Close", the dialog is shown, messages are dispatched until
// Close or Cancel (cancelState 2), and the temporary folder is removed.
void FinishRunSteps();

}  // namespace zol
