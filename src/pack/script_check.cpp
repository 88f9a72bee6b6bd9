/*
 * Runs an installer script through the interpreter's own line reader and reports each line that
 * would not act as it reads. CheckScript builds a Checker, whose Run narrows the text, walks it
 * line by line with NextScriptLine, and sends each line to Unknown or Command. These and their
 * helpers append to warnings_, tagged with line_, the number of the line being read. Unknown
 * keywords may get a suggested command found by edit distance. Values are checked for flags,
 * required text, ".." in paths and, when entry names are given, whether Setup, Presetup and
 * Shortcut sources are in a sorted, lower-cased copy of those names.
 */
#include "pack/script_check.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "frontend/script.h"
#include "frontend/setup_programs.h"
#include "frontend/shortcuts.h"
#include "pack/name_encoding.h"
#include "platform/text.h"

namespace zol {

namespace {

// Lower-cases byte by byte through unsigned char, so bytes above 0x7F never reach std::tolower as
// negative values.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Edits (insertions, deletions, substitutions, ignoring case) from a to b.
size_t EditDistance(const std::string& a, const std::string& b) {
  // Single-row Levenshtein: row[j] holds the distance from the first i letters of x to the first j
  // of y. diagonal carries the previous row's row[j-1] before it is overwritten. Example:
  // "Licence" to "License" differs in one letter, giving 1.
  std::string x = Lower(a), y = Lower(b);
  std::vector<size_t> row(y.size() + 1);
  for (size_t j = 0; j <= y.size(); j++) row[j] = j;
  for (size_t i = 1; i <= x.size(); i++) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= y.size(); j++) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

// The command nearest to `word`, when it is near enough to be a slip: at
// most two edits, and fewer than half the word's letters.
const char* NearestCommand(const std::string& word) {
  const char* best = nullptr;
  // Starts at 3 so only distances 0 to 2 qualify. The strict < keeps the earlier command on a tie.
  size_t bestDistance = 3;
  for (int i = 0; i < kScriptCommandCount; i++) {
    const char* name = ScriptCommandName(ScriptCommand(i));
    size_t d = EditDistance(word, name);
    // The half-length rule stops short words matching everything. A 2-letter word at distance 1
    // fails (2 < 2 is false). A 7-letter word at distance 2 passes (4 < 7).
    if (d < bestDistance && 2 * d < word.size()) {
      best = name;
      bestDistance = d;
    }
  }
  return best;
}

bool IsWord(const std::string& s) {
  // A word starts with a letter and goes on with letters, digits, '_' or '-'. Anything else, such
  // as a comment line, is not treated as a mistyped keyword.
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

std::string Trim(const std::string& s) {
  // Strips only spaces and tabs. An all-blank string gives the empty string.
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// A name as the archive stores it: '/' between folders, no leading "./".
std::string EntryForm(std::string name) {
  // Example: ".\\bin\\a.exe" becomes "./bin/a.exe", then "bin/a.exe". The loop also removes
  // repeated "./" prefixes.
  std::replace(name.begin(), name.end(), '\\', '/');
  while (name.compare(0, 2, "./") == 0) name.erase(0, 2);
  return name;
}

bool IsAbsolute(const std::string& name) {
  // Counts a leading slash or backslash, or a colon in the second place (a drive letter), as
  // absolute.
  return !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
}

struct Tree {
  // Has relies on this vector being sorted; the Checker constructor sorts it after filling.
  std::vector<std::string> names;  // lower case, for a test ignoring case
  bool Has(const std::string& name) const {
    return std::binary_search(names.begin(), names.end(), Lower(EntryForm(name)));
  }
};

// Adapts Tree::Has to the callback form that SplitShortcutSource takes, with the tree passed as
// void*.
bool InTree(const char* name, void* tree) { return static_cast<const Tree*>(tree)->Has(name); }

// The text as the interpreter reads it: narrow, without a byte-order mark.
std::string Narrow(const std::string& script) {
  // FF FE marks UTF-16LE. Bytes after the mark are paired low byte first, and a trailing odd byte
  // is not read.
  if (script.size() >= 2 && uint8_t(script[0]) == 0xFF && uint8_t(script[1]) == 0xFE) {
    std::u16string wide;
    for (size_t i = 2; i + 1 < script.size(); i += 2)
      wide.push_back(char16_t(uint8_t(script[i]) | uint8_t(script[i + 1]) << 8));
    return Utf16ToUtf8(wide);
  }
  // A UTF-8 mark is dropped. Any other text is returned as is.
  if (script.compare(0, 3, "\xEF\xBB\xBF") == 0) return script.substr(3);
  return script;
}

class Checker {
 public:
  // options_ keeps a reference, so the options must outlive the Checker; CheckScript uses it
  // within one call.
  Checker(const ScriptCheckOptions& options) : options_(options) {
    if (options.entries != nullptr) {
      for (const std::string& e : *options.entries) tree_.names.push_back(Lower(EntryForm(e)));
      std::sort(tree_.names.begin(), tree_.names.end());
    }
  }

  std::vector<ScriptWarning> Run(const std::string& script) {
    std::string text = Narrow(script);
    // strlen stops at the first zero byte, so text after it is never checked, as it would never be
    // run.
    text = text.substr(0, std::strlen(text.c_str()));  // the interpreter stops at a zero byte
    std::vector<char> line(kLineSize), value(kLineSize), raw(kLineSize);
    bool hadEquals = false;
    int number = 0, blockEnd = 0;
    const char* p = text.c_str();
    const char* next;
    // NextScriptLine splits the line into keyword and value, reports whether '=' was present, and
    // returns the following line's start, or null at the end.
    while ((next = NextScriptLine(p, line.data(), value.data(), &hadEquals)) != nullptr) {
      number++;
      // The raw copy keeps the value before any expansion. The keyword's length plus one for '='
      // then skips to the written value.
      NextScriptLine(p, raw.data());  // the same line, neither split nor expanded
      line_ = number;
      std::string keyword = line.data();
      // The value as written: environment variables are the installing
      // machine's, not this one's.
      std::string written = hadEquals ? std::string(raw.data() + std::strlen(line.data()) + 1) : std::string();
      ScriptCommand command = FindScriptCommand(line.data());
      if (command == kScriptUnknown) {
        // Unknown words are not reported on lines a Text or License block has already claimed.
        // Known commands on those lines still go to Command, because the loop advances one line at
        // a time through the block.
        if (number > blockEnd) Unknown(keyword, hadEquals);
      } else {
        Command(command, hadEquals, written);
      }
      // Text with '=' takes its value on the line. Without '=', and always for License, a brace
      // block follows.
      if ((command == kScriptText && !hadEquals) || command == kScriptLicense) {
        int lines = 0;
        if (SkipScriptBlock(next, &lines) == nullptr)
          Warn(std::string(ScriptCommandName(command)) + ": the block has no closing brace (a line beginning with })");
        blockEnd = std::max(blockEnd, number + lines);
      }
      p = next;
    }
    return warnings_;
  }

 private:
  // Tags each warning with line_, the line Run is currently reading.
  void Warn(const std::string& text) { warnings_.push_back({line_, text}); }

  void Unknown(const std::string& keyword, bool hadEquals) {
    std::string trimmed = Trim(keyword);
    if (trimmed.empty()) return;
    // A keyword that matches a command only after trimming is skipped by the interpreter, so it
    // gets its own message.
    if (trimmed != keyword && FindScriptCommand(trimmed.c_str()) != kScriptUnknown) {
      Warn("\"" + keyword + "\": blanks around the keyword make it no command");
      return;
    }
    if (!IsWord(keyword)) return;  // a comment or text
    const char* nearest = NearestCommand(keyword);
    // A slip near a command is reported even without '='. A far-off word is reported only with
    // '=', since bare words are left alone as text.
    if (nearest != nullptr)
      Warn(keyword + ": did you mean " + nearest + "?");
    else if (hadEquals)
      Warn(keyword + ": unknown keyword (the line is ignored)");
  }

  void Command(ScriptCommand command, bool hadEquals, const std::string& written) {
    std::string name = ScriptCommandName(command);
    switch (command) {
      case kScriptSavePath:
        // written is empty when there is no '=', so only a value actually given triggers this.
        if (!written.empty()) Warn(name + " takes no value");
        break;
      case kScriptSilent:
      case kScriptOverwrite:
        // An empty value after '=' is accepted. Any other value must be exactly "0", "1" or "2".
        if (hadEquals && !written.empty() && written != "0" && written != "1" && written != "2")
          Warn(name + "=" + written + ": the value is 0, 1 or 2");
        break;
      case kScriptDelete:
      case kScriptTitle:
      case kScriptPath:
      case kScriptSetup:
      case kScriptPresetup:
      case kScriptShortcut:
        // Every command in this group needs a value. The path, program and shortcut checks run
        // only after one is present.
        if (written.empty()) {
          Warn(name + ": missing value (" + name + "=...)");
          break;
        }
        if (command == kScriptPath) PathValue(written);
        if (command == kScriptSetup || command == kScriptPresetup) ProgramSource(name, written);
        if (command == kScriptShortcut) Shortcut(written);
        break;
      default:
        break;
    }
  }

  void PathValue(const std::string& value) {
    std::string v = EntryForm(value);
    size_t start = 0;
    for (;;) {
      size_t end = v.find('/', start);
      // Each '/'-separated part is compared whole. Example: "a/../b" yields "a", "..", "b" and
      // warns once, while "a/..." does not warn.
      if (v.substr(start, end == std::string::npos ? std::string::npos : end - start) == "..") {
        Warn("Path=" + value + ": \"..\" leads out of the folder it names");
        return;
      }
      if (end == std::string::npos) return;
      start = end + 1;
    }
  }

  // Whether `source` should be checked against the tree and is missing.
  bool MissingSource(const std::string& source) const {
    // Without entries, with an empty source, with '%' (expanded on the installing machine) or with
    // an absolute path, nothing can be checked, so the source is not called missing.
    if (options_.entries == nullptr || source.empty()) return false;
    if (source.find('%') != std::string::npos || IsAbsolute(source)) return false;
    return !tree_.Has(source);
  }

  void ProgramSource(const std::string& name, const std::string& value) {
    if (value.find('%') != std::string::npos) return;
    // Gives SplitSetupCommand a writable, zero-terminated buffer of at least kLineSize bytes.
    // parts.file and parts.parameters point into it.
    std::vector<char> command(value.begin(), value.end());
    command.push_back(0);
    command.resize(std::max(command.size(), size_t(kLineSize)));
    SetupCommand parts = SplitSetupCommand(command.data(), options_.slashStartsArguments);
    std::string file = parts.file;
    // "setup.exe/s": the file name reaches the system whole, and the
    // program is setup.exe.
    if (parts.parameters != nullptr && parts.parameters > parts.file &&
        parts.parameters < parts.file + file.size())
      file.resize(size_t(parts.parameters - parts.file));
    // Example: "setup.exe/s" has length 11 with parameters at offset 9, so file becomes
    // "setup.exe". A bare "setup" also passes when "setup.exe" is in the archive.
    if (MissingSource(file) && !tree_.Has(file + ".exe")) Warn(name + ": " + file + " is not in the archive");
  }

  void Shortcut(const std::string& value) {
    std::vector<char> kind(kLineSize), field(kLineSize);
    // The first field is the shortcut kind, the second its source with any arguments.
    const char* rest = SplitField(value.c_str(), kind.data(), kind.size());
    SplitField(rest, field.data(), field.size());
    // Only the first character of the kind is tested, after UpperAnsiChar, so "desktop" counts as
    // D.
    char k = UpperAnsiChar(kind[0]);
    if (k != 'D' && k != 'P' && k != 'S' && k != 'T')
      Warn(std::string("Shortcut: the kind \"") + kind.data() + "\" is not D, P, S or T (a desktop link is made)");
    if (field[0] == 0) {
      Warn("Shortcut: no source (field 2)");
      return;
    }
    std::vector<char> source(kLineSize), arguments(kLineSize);
    // The tree is passed through InTree so the split can test candidate source names against the
    // archive. const_cast only satisfies the void* parameter.
    SplitShortcutSource(field.data(), source.data(), arguments.data(), kLineSize, InTree,
                        const_cast<Tree*>(&tree_), options_.slashStartsArguments);
    if (MissingSource(source.data())) Warn(std::string("Shortcut: ") + source.data() + " is not in the archive");
  }

  const ScriptCheckOptions& options_;
  // Left empty when options.entries is null. MissingSource then returns false before any lookup.
  Tree tree_;
  int line_ = 0;
  std::vector<ScriptWarning> warnings_;
};

}  // namespace

std::vector<ScriptWarning> CheckScript(const std::string& script, const ScriptCheckOptions& options) {
  // A fresh Checker per call, so line_ and warnings_ never carry over between scripts.
  return Checker(options).Run(script);
}

}  // namespace zol
