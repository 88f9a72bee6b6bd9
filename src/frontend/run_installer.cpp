// The run between start-up and exit.
#include "frontend/run_installer.h"

#include "extract/error_reporter.h"
#include "frontend/install_state.h"

namespace zol {

// Call point of the installation itself: the start dialog with the script
// passes, the extraction of the module's own archive and the setup pass are
// run from here. Nothing is installed yet.
void RunInstaller() {}

int FinalExitCode() {
  if (errorReporter.exitCode == kExitSuccess && installState.cancelState != kRunning) {
    errorReporter.RaiseExitCode(kExitUserBreak);
  }
  return errorReporter.exitCode;
}

}  // namespace zol
