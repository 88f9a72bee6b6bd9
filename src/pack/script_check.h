// Checking an installer script before it is packed: the interpreter's own
// line, block and field rules (frontend/script.h) applied to the whole text,
// with a warning for every line that would not do what it seems to.
#pragma once
#include <string>
#include <vector>

namespace zol {

struct ScriptWarning {
  int line;          // 1-based, as the interpreter counts lines
  std::string text;  // e.g. "Licence: did you mean License?"
};

struct ScriptCheckOptions {
  // The archive's entry names ('/' between folders), for the Setup,
  // Presetup and Shortcut sources; null: sources are not checked.
  const std::vector<std::string>* entries = nullptr;
  // A slash in a Setup command starts its arguments (the Windows module).
  bool slashStartsArguments = false;
};

// `script`: the script as it is stored (narrow text; UTF-8 with or without
// its byte-order mark, or UTF-16LE with its mark).
std::vector<ScriptWarning> CheckScript(const std::string& script, const ScriptCheckOptions& options);

}  // namespace zol
