// The run between start-up and exit.
#include "frontend/run_installer.h"

#include "extract/error_reporter.h"
#include "frontend/install_state.h"
#include "frontend/module_extraction.h"

namespace zol {

// Call point of the installation itself: the start dialog with the script
// passes, the extraction of the module's own archive and the setup pass are
// run from here. For now the archive is extracted into the current folder;
// in silent mode nothing is shown but the prompts.
void RunInstaller() { ExtractModuleArchive(sfxOptions.silentLevel != 0); }

int FinalExitCode() {
  if (errorReporter.exitCode == kExitSuccess && installState.cancelState != kRunning) {
    errorReporter.RaiseExitCode(kExitUserBreak);
  }
  return errorReporter.exitCode;
}

}  // namespace zol
