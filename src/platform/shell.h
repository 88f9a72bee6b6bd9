// The installer's actions on the system beyond files: the saved-destination
// store, the program-files folder, starting programs and documents, deleting
// folder trees, deletion at restart, special folders and shell links.
//
// Windows: the registry, ShellExecuteExA, SHFileOperationA, MoveFileExA and
// the shell-link object. Elsewhere (POSIX) our own equivalents:
// - saved destinations: $XDG_CONFIG_HOME/zolsfx/destinations (default
//   ~/.config), one "name=value" line per entry in UTF-8, where a backslash,
//   a line feed, a carriage return and '=' are written as "\\", "\n", "\r"
//   and "\="; replaced as a whole through an exclusive temporary file and a
//   rename;
// - program files: /opt for root, ~/.local/opt otherwise;
// - programs: an executable file (or one found on $PATH when the name has no
//   separator and is not in the current folder) is started directly with
//   fork and execv, its parameters split by SplitProgramArguments, no shell
//   in between; any other existing document is opened with xdg-open when it
//   is on $PATH (without the parameters); there is no "idle" state to wait
//   for, the end of the process is polled as on Windows;
// - folder trees are deleted without ever following a symbolic link;
// - deletion at restart does not exist (the call reports failure);
// - shell links are freedesktop .desktop files (ShellLinkExtension): the
//   desktop is `xdg-user-dir DESKTOP` or ~/Desktop; Start menu and programs
//   are $XDG_DATA_HOME/applications (default ~/.local/share); startup is
//   $XDG_CONFIG_HOME/autostart (default ~/.config).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zol {

// The separator this system writes into paths it builds.
#ifdef _WIN32
constexpr char kNativeSeparator = '\\';
#else
constexpr char kNativeSeparator = '/';
#endif

// Whether a slash right after a name begins its arguments ("setup.exe/s"):
// on Windows, where '/' starts switches; elsewhere '/' separates folders.
#ifdef _WIN32
constexpr bool kSlashStartsArguments = true;
#else
constexpr bool kSlashStartsArguments = false;
#endif

// Outside Windows '\' in a path from a script is a separator: turns every
// '\' into '/' in place. Does nothing on Windows.
void ToNativeSeparators(char* path);
// Whether `folder` (an absolute path) is the root of its drive or share
// ("C:\", "\\server\share\") - outside Windows: "/".
bool IsRootFolder(const char* folder);

// ---- saved destinations -----------------------------------------------------

// The value saved under `name`, terminated within `capacity`; false (value
// untouched) when there is none or the store cannot be read.
bool ReadSavedDestination(const char* name, char* value, size_t capacity);
// Saves `value` under `name`, replacing an earlier value; false on failure.
bool WriteSavedDestination(const char* name, const char* value);

// ---- program-files folder -----------------------------------------------------

// The system's program-files folder; false (empty) when it cannot be read.
bool ProgramFilesFolder(char* path, size_t capacity);
// Tests: ProgramFilesFolder reports `folder` ("" reads as unavailable);
// null restores the real query.
void SetProgramFilesFolderForTesting(const char* folder);

// ---- programs -------------------------------------------------------------------

// A started program; 0 when none is known (the document was handed to a
// program that is already running).
using ProgramHandle = intptr_t;

// Starts `file` with `parameters` (null or empty for none) and the shell verb
// `verb` (null for the default; "Install" for setup information files). With
// `systemErrorUi` the system may show its own error box. False when nothing
// could be started; otherwise `*process` receives the started process, and
// `*programFile` (when given) whether `file` itself was a program started
// directly rather than a document handed to another program (known only
// outside Windows; false on Windows).
bool StartProgram(const char* file, const char* parameters, const char* verb,
                  bool systemErrorUi, ProgramHandle* process, bool* programFile = nullptr);
// Waits at most `milliseconds` until the program waits for input (Windows).
void WaitForProgramIdle(ProgramHandle process, uint32_t milliseconds);
// Waits at most `milliseconds` for the program's end; true when it has ended
// (or cannot be waited for), false when the time ran out.
bool WaitForProgramEnd(ProgramHandle process, uint32_t milliseconds);
// The exit code of a program that has ended (after WaitForProgramEnd said
// so, before CloseProgram); false when it is not known. Outside Windows a
// program ended by a signal reports 128 + the signal number.
bool ProgramExitCode(ProgramHandle process, uint32_t* code);
// Lets go of the process (it keeps running).
void CloseProgram(ProgramHandle process);
// Pauses the program's only thread.
void PauseMilliseconds(uint32_t milliseconds);

// Splits `parameters` into arguments the way a user reads them: blanks and
// tabs outside double quotes separate; a double quote opens or closes a
// quoted part and is dropped, two double quotes inside a quoted part are one
// literal quote; every other character, '\' included, is taken as it stands.
// The arguments are written one after another, each terminated, into
// `buffer`; `argv` receives pointers to them (at most `maxArgs`). Returns the
// number of arguments; false through `complete` when the buffer or maxArgs
// was too small (the rest is dropped).
size_t SplitProgramArguments(const char* parameters, char* buffer, size_t capacity,
                             const char** argv, size_t maxArgs, bool* complete = nullptr);

// ---- deletion ---------------------------------------------------------------------

// Deletes a file or a folder with everything in it, silently. A symbolic
// link (or junction) met inside is removed itself, never followed.
bool DeleteTree(const char* path);
// A symbolic link or another reparse point (a junction) by this name.
bool IsSymbolicLink(const char* name);
// Removes the link itself (never what it points to).
bool RemoveSymbolicLink(const char* name);
// Creates the folder `path` exclusively, for this user only (mode 0700
// outside Windows); false when it exists already (`*exists` true) or cannot
// be made.
bool MakePrivateFolder(const char* path, bool* exists);
// Has the file deleted when the system restarts; false when not possible.
bool DeleteAtRestart(const char* name);
// Whether the entry `name` lies inside `folder` (both absolute): its parent
// folder, with every link resolved, is `folder` or below it.
bool EntryIsInside(const char* name, const char* folder);

// ---- special folders and links ---------------------------------------------------

// The path of a special folder (kFolderDesktop, kFolderPrograms,
// kFolderStartMenu, kFolderStartup of frontend/shortcuts.h); false when the
// system cannot tell.
bool GetSpecialFolder(char* path, size_t capacity, int folderId);
// The extension of a shell-link file without the dot: "lnk" on Windows,
// "desktop" elsewhere.
const char* ShellLinkExtension();
// Creates the link file `linkPath` to `target`; `description`, `arguments`
// and `iconFile` may be null; `workingFolder` empty or null for none. True
// when the link was saved.
bool CreateShellLink(const char* target, const char* linkPath, const char* description,
                     const char* arguments, const char* iconFile, const char* workingFolder);
// Tells the shell that the contents of `folder` changed.
void NotifyFolderChanged(const char* folder);

// The text of a freedesktop desktop entry (what CreateShellLink writes
// outside Windows), UTF-8 from the narrow (ANSI) arguments; `name` is the
// entry's display name. Exec holds the target and the arguments (split by
// SplitProgramArguments), each quoted as that format requires; with
// `throughOpener` (a document, not a program) it is xdg-open and the target.
// Missing fields (null or empty) are left out. False when `text` was too
// small.
bool DesktopEntryText(const char* name, const char* target, const char* arguments,
                      const char* workingFolder, const char* description,
                      const char* iconFile, bool throughOpener, char* text,
                      size_t capacity);

}  // namespace zol
