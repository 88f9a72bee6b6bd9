// The run between start-up and exit. The module entry (module_main.cpp) parses
// the command line, publishes "sfxname", installs a Ui, then calls
// RunInstaller and ends the process with FinalExitCode().
#pragma once

namespace zol {

// Runs the installation: the start dialog (comment, script passes, licence,
// Install), then the Setup pass when nothing was cancelled and no error line
// was written, then the removal of the temporary folder.
void RunInstaller();
// The exit code at the end of a normal run: the reporter's code, with 255
// recorded first when the run was cancelled and no code was recorded.
int FinalExitCode();

}  // namespace zol
