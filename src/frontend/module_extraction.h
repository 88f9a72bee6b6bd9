// The module's own archive: the check of its headers before anything is
// asked, the extraction at Install, and the native module's listing.
#pragma once

namespace zol {

// Walks every header of the archive appended to the running module
// (sfxOptions.modulePath) up to its end block, without decoding any data: a
// missing archive, a damaged header or data cut short is reported (through
// the reporter) and gives false. Archives with encrypted headers are only
// opened (their headers need the password, asked for at extraction).
bool CheckModuleHeaders();

// Extracts the archive appended to the running module (sfxOptions.modulePath)
// into the current folder: command "X", the single mask "*", security
// descriptors restored. Lines, progress and prompts go to the current Ui; the
// result is in the ErrorReporter's exit code, which is not reset here (codes
// recorded earlier in the run stay).
void ExtractModuleArchive();

// Lists the module's entries, one line each ("<size> <name>", folders with
// a trailing slash, names printable as UTF-8) through `put`. Returns the
// exit code (0, or the reader's code when the archive is damaged).
int ListModuleArchive(void (*put)(const char* line));

}  // namespace zol
