// The installation step that extracts the module's own archive.
#pragma once

namespace zol {

// Extracts the archive appended to the running module (sfxOptions.modulePath)
// into the current folder with the mask "*". With `quiet` no line or progress
// is shown; prompts (password, replace, next volume) still reach the Ui.
// The result is in the ErrorReporter's exit code.
void ExtractModuleArchive(bool quiet);

}  // namespace zol
