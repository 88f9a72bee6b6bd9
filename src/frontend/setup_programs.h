// Setup and pre-setup programs, deletion before extraction, and temporary
// folders.
#pragma once

namespace zol {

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
