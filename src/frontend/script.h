// The installer script: the archive comment, read line by line in passes.
#pragma once
#include <cstddef>

namespace zol {

enum ScriptPass {
  PassDialog = 0,
  PassTempFolder = 1,
  PassDelete = 2,
  PassLicense = 3,
  PassSetup = 4,
  PassPresetup = 5,
  PassShortcut = 6,
  PassConfigure = 7,
};

// Reads one line at `text` into `line` (kLineSize bytes). With `value`
// (kLineSize bytes) the line is split at its first '=' (the keyword stays in
// `line`) and the value is environment-expanded; `hadEquals` tells whether
// there was one. Returns the start of the next line, or null at the end.
const char* NextScriptLine(const char* text, char* line, char* value = nullptr,
                           bool* hadEquals = nullptr);
// Cuts one field (at most capacity - 1 characters) off `text`; returns the
// start of the next field or null when there is none.
const char* SplitField(const char* text, char* field, size_t capacity);
// The block of lines after a command line; a new text (MemAlloc) owned by the
// caller, at most 65,535 characters.
char* ReadScriptBlock(const char* text);
// Passes over the block that ReadScriptBlock would read at `text`: returns
// the start of the line after its closing line, or null when the script
// ends before a closing line. `lines` (optional) gets the number of lines
// read, the closing line included.
const char* SkipScriptBlock(const char* text, int* lines = nullptr);
// "\n" to a line feed, "\\" to one backslash, in place.
void UnescapeQuestion(char* text);

// The commands, in the order in which keywords are compared with them.
enum ScriptCommand {
  kScriptDelete,
  kScriptText,
  kScriptTitle,
  kScriptPath,
  kScriptSilent,
  kScriptOverwrite,
  kScriptSetup,
  kScriptTempMode,
  kScriptLicense,
  kScriptPresetup,
  kScriptExtSign,
  kScriptShortcut,
  kScriptSavePath,
  kScriptCommandCount,
  kScriptUnknown = kScriptCommandCount,
};
// The command a keyword names (ignoring case), or kScriptUnknown.
ScriptCommand FindScriptCommand(const char* keyword);
// The command's name as written in the command table.
const char* ScriptCommandName(ScriptCommand command);

// What the passes do outside the interpreter: start programs, delete
// entries, make links, resolve the destination, name a temporary folder.
// The real actions unless others are installed (a fuzz target records them).
struct ScriptActions {
  void (*runProgram)(char* command, bool preSetup);  // command: kLineSize bytes
  void (*deleteMatching)(const char* value);
  void (*createShortcut)(const char* value);
  void (*resolveDestination)(const char* value);
  void (*nameTempFolder)(char* path);  // path: kPathSize bytes
};
// Installs `actions` (null restores the real ones); returns the previous
// ones (null for the real ones).
const ScriptActions* SetScriptActions(const ScriptActions* actions);

// Runs one pass over `comment` (null does nothing). Window actions go to
// CurrentUi(): the start dialog for every pass but PassLicense and
// PassSetup. In PassLicense a non-empty License value is copied to
// `licenseCaption` (kPathSize bytes) when it is given.
void RunScript(const char* comment, ScriptPass pass, char* licenseCaption = nullptr);

}  // namespace zol
