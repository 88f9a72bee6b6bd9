// The installer script interpreter: one scan of the comment per pass.
#include "frontend/script.h"

#include "extract/error_reporter.h"
#include "frontend/destination.h"
#include "frontend/install_state.h"
#include "frontend/setup_programs.h"
#include "frontend/shortcuts.h"
#include "frontend/ui.h"
#include "platform/environment.h"
#include "platform/memory.h"
#include "platform/name_text.h"
#include "platform/text.h"

namespace zol {

namespace {

constexpr size_t kMaxBlock = 65535;  // characters of a Text or License block

const char* const kCommandNames[kScriptCommandCount] = {
    "Delete", "Text",     "Title",    "Path",   "Silent",   "Overwrite", "Setup",
    "TempMode", "License", "Presetup", "ExtSign", "Shortcut", "SavePath",
};

// The block rules, shared by ReadScriptBlock and SkipScriptBlock: before
// anything is gathered a line beginning with '{' is passed over; a line
// beginning with '}' ends the block.
bool OpensBlock(const char* line, bool gathered) { return !gathered && line[0] == '{'; }
bool ClosesBlock(const char* line) { return line[0] == '}'; }

// Short names of the commands for the interpreter below.
using Command = ScriptCommand;
constexpr Command kDelete = kScriptDelete, kText = kScriptText, kTitle = kScriptTitle,
                  kPath = kScriptPath, kSilent = kScriptSilent, kOverwrite = kScriptOverwrite,
                  kSetup = kScriptSetup, kTempMode = kScriptTempMode, kLicense = kScriptLicense,
                  kPresetup = kScriptPresetup, kExtSign = kScriptExtSign, kShortcut = kScriptShortcut,
                  kSavePath = kScriptSavePath, kUnknown = kScriptUnknown;
Command FindCommand(const char* keyword);

// Appends "<br>" (when text is already there) and `piece` to scriptText,
// which exists from the first Text command on.
void AppendScriptText(const char* piece) {
  size_t have = sfxOptions.scriptText != nullptr ? StrLength(sfxOptions.scriptText) : 0;
  size_t separator = have > 0 ? 4 : 0;
  size_t add = StrLength(piece);
  char* grown = static_cast<char*>(MemRealloc(sfxOptions.scriptText, have + separator + add + 1));
  if (grown == nullptr) OutOfMemory();
  if (separator > 0) CopyBytes(grown + have, "<br>", separator);
  CopyBytes(grown + have + separator, piece, add);
  grown[have + separator + add] = 0;
  sfxOptions.scriptText = grown;
}

void SetSilentLevel(const char* value) {
  if (sfxOptions.silentLevel == 1) return;
  sfxOptions.silentLevel = IsDigit(value[0]) ? value[0] - '0' : 2;
}

void SetOverwriteMode(const char* value) {
  switch (value[0]) {
    case 0:
    case '1':
      sfxOptions.overwriteAll = true;
      sfxOptions.skipExisting = false;
      break;
    case '0':
      sfxOptions.overwriteAll = false;
      sfxOptions.skipExisting = false;
      break;
    case '2':
      sfxOptions.overwriteAll = false;
      sfxOptions.skipExisting = true;
      break;
    default:
      break;
  }
}

const ScriptActions kRealActions = {RunSetupProgram, DeleteMatching, ShortcutCommand, ResolveDestination,
                                    NameTempFolder};
const ScriptActions* installedActions = nullptr;

const ScriptActions& Actions() { return installedActions != nullptr ? *installedActions : kRealActions; }

// PassTempFolder: names the folder, shows it, and asks the question of the
// value when there is one.
void PrepareTempFolder(const char* value) {
  char path[kPathSize];
  path[0] = 0;
  Actions().nameTempFolder(path);
  CurrentUi().SetDestination(path);
  if (value[0] == 0 || sfxOptions.silentFromCommandLine) return;

  char question[kLineSize];
  char caption[kLineSize];
  question[0] = 0;
  caption[0] = 0;
  const char* at = StrFind(value, '@');
  if (StrFind(value, ',') == nullptr && at != nullptr) {
    size_t length = size_t(at - value);
    if (length >= sizeof(question)) length = sizeof(question) - 1;
    CopyBytes(question, value, length);
    question[length] = 0;
    CopyText(caption, sizeof(caption), at + 1);
  }
  if (caption[0] == 0) {
    const char* next = SplitField(value, question, sizeof(question));
    SplitField(next, caption, sizeof(caption));
  }
  UnescapeQuestion(question);
  if (!CurrentUi().AskYesNo(question, caption)) {
    sfxOptions.tempModeDeclined = true;
    installState.cancelState = kBreakRequested;
    CurrentUi().EndStartDialog(1);
  }
}

// Setup and Presetup work on a line-sized copy that the runner extends with
// the command tail.
void StartProgram(const char* value, bool preSetup) {
  char command[kLineSize];
  CopyText(command, sizeof(command), value);
  Actions().runProgram(command, preSetup);
}

}  // namespace

const ScriptActions* SetScriptActions(const ScriptActions* actions) {
  const ScriptActions* previous = installedActions;
  installedActions = actions;
  return previous;
}

const char* NextScriptLine(const char* text, char* line, char* value, bool* hadEquals) {
  if (hadEquals != nullptr) *hadEquals = false;
  if (value != nullptr) value[0] = 0;
  if (text == nullptr || *text == 0) {
    line[0] = 0;
    return nullptr;
  }
  // Characters past the buffer are dropped: a long line is cut, and the scan
  // still goes on to its end so that the next line starts where it should.
  size_t used = 0;
  size_t equalsAt = 0;
  bool split = false;
  const char* p = text;
  for (;;) {
    char c = *p;
    if (c == 0) break;
    p++;
    if (c == '\n') break;
    if (c == '\r') {
      if (*p != 0) p++;  // the character after a carriage return belongs to the line end
      break;
    }
    if (c == '=' && value != nullptr && !split) {
      split = true;
      equalsAt = used;
      if (used + 1 < kLineSize) line[used++] = c;  // kept for now, cut below
      continue;
    }
    if (used + 1 < kLineSize) line[used++] = c;
  }
  line[used] = 0;
  if (split) {
    if (equalsAt < used) {
      ExpandEnvironment(line + equalsAt + 1, value, kLineSize);
      line[equalsAt] = 0;
    }
    if (hadEquals != nullptr) *hadEquals = true;
  }
  return p;
}

const char* SplitField(const char* text, char* field, size_t capacity) {
  size_t used = 0;
  auto put = [&](char c) {
    if (used + 1 < capacity) field[used++] = c;
  };
  if (capacity > 0) field[0] = 0;
  if (text == nullptr || *text == 0) return nullptr;
  bool inQuotes = false;
  const char* p = text;
  while (*p != 0) {
    char c = *p;
    if (c == '"' && p[1] == '"') {
      if (p == text && (p[2] == ',' || p[2] == 0)) {
        p += 2;  // an empty quoted field
        continue;
      }
      put('"');
      p += 2;
      continue;
    }
    if (c == '"') {
      if (inQuotes) {
        inQuotes = false;
      } else if (StrFind(p + 1, '"') != nullptr) {
        inQuotes = true;
      } else {
        put(c);  // a lone quote without a partner
      }
      p++;
      continue;
    }
    if (c == ',' && !inQuotes) {
      p++;
      while (*p == ' ' || *p == '\t') p++;
      if (capacity > 0) field[used] = 0;
      return p;
    }
    put(c);
    p++;
  }
  if (capacity > 0) field[used] = 0;
  return nullptr;
}

char* ReadScriptBlock(const char* text) {
  char* block = static_cast<char*>(MemAlloc(kMaxBlock + 1));
  if (block == nullptr) return nullptr;
  size_t used = 0;
  char line[kLineSize + 2];  // a line and its CR LF
  const char* p = text;
  while ((p = NextScriptLine(p, line)) != nullptr) {
    if (OpensBlock(line, used > 0)) continue;
    if (ClosesBlock(line)) break;
    size_t length = StrLength(line);
    while (length > 0 && line[length - 1] == ' ') length--;
    line[length++] = '\r';
    line[length++] = '\n';
    if (length > kMaxBlock - used) length = kMaxBlock - used;  // the rest is cut
    CopyBytes(block + used, line, length);
    used += length;
  }
  block[used] = 0;
  char* fitted = static_cast<char*>(MemRealloc(block, used + 1));
  return fitted != nullptr ? fitted : block;
}

const char* SkipScriptBlock(const char* text, int* lines) {
  char line[kLineSize];
  bool gathered = false;
  int count = 0;
  const char* p = text;
  while ((p = NextScriptLine(p, line)) != nullptr) {
    count++;
    if (OpensBlock(line, gathered)) continue;
    if (ClosesBlock(line)) break;
    gathered = true;
  }
  if (lines != nullptr) *lines = count;
  return p;
}

ScriptCommand FindScriptCommand(const char* keyword) {
  for (int i = 0; i < kScriptCommandCount; i++)
    if (CompareNoCase(keyword, kCommandNames[i]) == 0) return ScriptCommand(i);
  return kScriptUnknown;
}

namespace {
Command FindCommand(const char* keyword) { return FindScriptCommand(keyword); }
}  // namespace

const char* ScriptCommandName(ScriptCommand command) {
  return command < kScriptCommandCount ? kCommandNames[command] : "";
}

void UnescapeQuestion(char* text) {
  char* out = text;
  const char* p = text;
  while (*p != 0) {
    if (p[0] == '\\' && p[1] == 'n') {
      *out++ = '\n';
      p += 2;
    } else if (p[0] == '\\' && p[1] == '\\') {
      *out++ = '\\';
      p += 2;
    } else {
      *out++ = *p++;
    }
  }
  *out = 0;
}

namespace {

// The value of a command that names files or programs. A UTF-8 script's
// value stays UTF-8: the file layer takes it as such (platform/name_text.h).
// An ANSI script's value is ANSI; one that would read as UTF-8 is converted
// to UTF-8 from the ANSI code page, so that it names the same file.
char* FileValue(char* value) {
  if (sfxOptions.commentUtf8 || !IsUtf8Name(value)) return value;
  char converted[kLineSize];
  AnsiToUtf8(value, converted, sizeof(converted));
  CopyText(value, kLineSize, converted);
  return value;
}

}  // namespace

void RunScript(const char* comment, ScriptPass pass, char* licenseCaption) {
  if (comment == nullptr) return;
  char* line = static_cast<char*>(MemAlloc(2 * kLineSize));
  if (line == nullptr) OutOfMemory();
  char* value = line + kLineSize;
  bool hadEquals = false;
  const char* p = comment;
  while ((p = NextScriptLine(p, line, value, &hadEquals)) != nullptr) {
    switch (FindCommand(line)) {
      case kDelete:
        if (pass == PassDelete) Actions().deleteMatching(FileValue(value));
        break;
      case kText:
        if (pass == PassDialog) {
          if (hadEquals) {
            AppendScriptText(value);
          } else {
            char* block = ReadScriptBlock(p);
            if (block == nullptr) OutOfMemory();
            AppendScriptText(block);
            MemFree(block);
          }
        }
        break;
      case kTitle:
        if (pass == PassDialog) CurrentUi().SetCaption(value);
        break;
      case kPath:
        if (pass == PassDialog) Actions().resolveDestination(FileValue(value));
        break;
      case kSilent:
        SetSilentLevel(value);
        break;
      case kOverwrite:
        SetOverwriteMode(value);
        break;
      case kSetup:
        if (pass == PassSetup) StartProgram(FileValue(value), false);
        break;
      case kTempMode:
        if (pass == PassConfigure) {
          sfxOptions.tempMode = true;
          if (sfxOptions.silentLevel == 0) sfxOptions.silentLevel = 2;
        } else if (pass == PassTempFolder) {
          PrepareTempFolder(value);
        }
        break;
      case kLicense:
        if (pass == PassLicense) {
          if (value[0] != 0 && licenseCaption != nullptr)
            CopyText(licenseCaption, kPathSize, value);
          char* block = ReadScriptBlock(p);
          if (block == nullptr) OutOfMemory();
          MemFree(sfxOptions.licenseText);
          sfxOptions.licenseText = block;
        }
        break;
      case kPresetup:
        if (pass == PassPresetup) StartProgram(FileValue(value), true);
        break;
      case kExtSign:
        break;
      case kShortcut:
        if (pass == PassShortcut) Actions().createShortcut(FileValue(value));
        break;
      case kSavePath:
        if (pass == PassConfigure) sfxOptions.savePath = true;
        break;
      case kUnknown:
        break;
    }
  }
  MemFree(line);
}

}  // namespace zol
