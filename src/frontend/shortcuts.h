// The Shortcut command: a link to an extracted file on the desktop, in the
// Start menu, its programs folder or the startup folder.
#pragma once
#include <cstddef>

#include "platform/shell.h"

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

// Creates the link `linkPath` to `target` with the target's folder as the
// working folder; `description`, `arguments` and `iconFile` may be null.
// True when the link was saved.
bool CreateShortcut(const char* target, const char* linkPath, const char* description,
                    const char* arguments, const char* iconFile);

// Whether `name` exists (relative names from the current folder).
using NameExistsTest = bool (*)(const char* name, void* context);
// Separates field 2 of the command into the source file and its arguments
// (both `capacity` bytes): a quoted source ends at its closing quote and the
// rest is the arguments as they stand; an existing name is the source whole;
// otherwise the longest prefix ending before a blank (or, with
// `slashStartsArguments`, a slash) that names an existing entry is the
// source.
void SplitShortcutSource(const char* field, char* source, char* arguments, size_t capacity,
                         NameExistsTest exists, void* context,
                         bool slashStartsArguments = kSlashStartsArguments);
// The link file's path: `locationFolder` and `subfolder` (kept inside the
// location), each followed by a separator, then the name part of `linkName`
// with ".`extension`" appended unless it already ends so (ignoring case).
// `linkFolder` (may be null) receives the folder part.
void ComposeLinkPath(const char* locationFolder, const char* subfolder, const char* linkName,
                     const char* extension, char* linkPath, char* linkFolder, size_t capacity);

}  // namespace zol
