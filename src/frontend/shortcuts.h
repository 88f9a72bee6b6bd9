// The Shortcut command: a link to an extracted file on the desktop, in the
// Start menu, its programs folder or the startup folder.
#pragma once

namespace zol {

// Special-folder identifiers of the link locations.
enum SpecialFolder {
  kFolderPrograms = 2,
  kFolderStartup = 7,
  kFolderStartMenu = 11,
  kFolderDesktop = 16,
};

// Runs one Shortcut command; `value` is the command's (expanded) value.
void ShortcutCommand(const char* value);

}  // namespace zol
