// The run between start-up and exit.
#include "frontend/run_installer.h"

#include "extract/error_reporter.h"
#include "frontend/install_state.h"
#include "frontend/script.h"
#include "frontend/setup_programs.h"
#include "frontend/start_dialog.h"
#include "frontend/ui.h"
#include "platform/memory.h"

namespace zol {

void RunInstaller() {
  StartDialog dialog;
  CurrentUi().RunStartDialog(dialog);
  // The start dialog has closed by now, so its window is cleared before the Setup pass that
  // follows, which does not use the dialog.
  installState.dialogWindow = nullptr;
  if (installState.cancelState == kRunning && installState.loggedErrors == 0 && !installState.handedOver) {
    RunScript(sfxOptions.comment, PassSetup);
  }
  if (sfxOptions.tempMode) RemoveTempFolder();
  WipePassword();
  // The comment is freed only after every pass that reads it has run.
  MemFree(sfxOptions.comment);
  sfxOptions.comment = nullptr;
  sfxOptions.commentSize = 0;
}

int FinalExitCode() {
  // A cancelled run that recorded no code of its own ends with the user-break code; any code
  // already recorded is kept.
  if (errorReporter.exitCode == kExitSuccess && installState.cancelState != kRunning) {
    errorReporter.RaiseExitCode(kExitUserBreak);
  }
  return errorReporter.exitCode;
}

}  // namespace zol
