// The installation step that extracts the module's own archive.
#pragma once

namespace zol {

// Extracts the archive appended to the running module (sfxOptions.modulePath)
// into the current folder: command "X", the single mask "*", security
// descriptors restored. Lines, progress and prompts go to the current Ui; the
// result is in the ErrorReporter's exit code, which is not reset here (codes
// recorded earlier in the run stay).
void ExtractModuleArchive();

}  // namespace zol
