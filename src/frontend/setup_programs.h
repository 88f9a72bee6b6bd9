// Setup and pre-setup programs, deletion before extraction, and temporary
// folders.
#pragma once
#include <cstddef>

#include "platform/shell.h"

namespace zol {

// A split setup command: pointers into the command buffer; `parameters` is
// null when there are none.
struct SetupCommand {
  char* file;
  char* parameters;
};
// Appends the command-line tail; a blank goes between them only when the
// tail does not begin with one. An empty tail changes nothing.
void AppendCommandTail(char* command, size_t capacity, const char* tail);
// Splits the command in place into the file to start and its parameters: a
// leading quote is skipped, a quoted part is passed over (its closing quote
// becomes a blank), the first blank ends the file name. With
// `slashStartsParameters` a slash after the first character, outside
// quotes and before any blank, begins the parameters without ending the
// file name ("setup.exe/s": file "setup.exe/s", parameters "/s").
SetupCommand SplitSetupCommand(char* command,
                               bool slashStartsParameters = kSlashStartsArguments);
// The shell verb for starting `file`: "Install" for a ".inf" file (any
// case), otherwise null (the default verb).
const char* SetupVerbFor(const char* file);

// Starts `command` (kLineSize bytes, modified in place: the command tail is
// appended) and waits as the rules say.
void RunSetupProgram(char* command, bool preSetup);
// Delete: removes the entries of the current folder (the destination) that
// match `value`; entries in use are renamed and deleted at restart.
void DeleteMatching(const char* value);
// TempMode: names the first free "<temp>\ZolSFXn" folder into `path`
// (kPathSize bytes); it is created only when Install enters it.
void NameTempFolder(char* path);
// Install in temporary mode: creates the named folder exclusively (never a
// folder that someone else made in between: the next free name is taken
// then, and written back to `path`) and makes it current. False when no
// folder could be made or entered.
bool EnterTempFolder(char* path);
// End of the run: removes the temporary folder when the run entered one.
void RemoveTempFolder();

}  // namespace zol
