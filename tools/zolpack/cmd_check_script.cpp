// zolpack check-script, and the warnings of create --script.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pack/input_gathering.h"
#include "pack/name_encoding.h"
#include "pack/script_check.h"
#include "script_report.h"

namespace zol {

namespace {

// Control characters of a script line shown as \xNN.
std::string Shown(const std::string& text) {
  // Escapes byte by byte. Bytes below 0x20 and DEL become four characters, such as \x09 for a tab.
  // Bytes from 0x80 up pass unchanged, so UTF-8 names still read as text.
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", u);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// Appends to `out` in 64 KiB reads without clearing it first. Returns false when the file does not
// open or the stream reports a read error, leaving errno for the caller's message.
bool ReadFile(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

void PrintUsage(FILE* to) {
  std::fprintf(to,
               "Usage: zolpack check-script [--strict] [-C DIR] FILE [INPUT...]\n"
               "Checks the installer script FILE as zolpack create --script does: unknown\n"
               "keywords, commands in the wrong form, blocks without a closing brace, Path\n"
               "with \"..\", and, when INPUTs are given (named as create names them), Setup,\n"
               "Presetup and Shortcut sources that are not among them.\n"
               "Exit code: 0 no warning, 1 warnings (2 with --strict), 2 usage or read error.\n");
}

}  // namespace

// Prints each warning of CheckScript on stderr as PATH:LINE: warning: TEXT, with the path and text
// escaped, and returns how many there were. A null `entries` leaves the Setup, Presetup and
// Shortcut sources unchecked.
size_t ReportScriptWarnings(const std::string& path, const std::string& script,
                            const std::vector<std::string>* entries, bool slashStartsArguments) {
  ScriptCheckOptions options;
  options.entries = entries;
  options.slashStartsArguments = slashStartsArguments;
  std::vector<ScriptWarning> warnings = CheckScript(script, options);
  for (const ScriptWarning& w : warnings)
    std::fprintf(stderr, "%s:%d: warning: %s\n", Shown(path).c_str(), w.line, Shown(w.text).c_str());
  return warnings.size();
}

int CmdCheckScript(int argc, char** argv) {
  bool strict = false;
  std::string directory, file;
  std::vector<std::string> inputs;
  // The first argument that is not an option is the script, and every later one is an INPUT. A
  // lone "-" counts as a name. A -C given last, with no value, falls to the unknown-option branch
  // and exits 2.
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      PrintUsage(stdout);
      return 0;
    } else if (a == "--strict") {
      strict = true;
    } else if ((a == "-C" || a == "--directory") && i + 1 < argc) {
      directory = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "zolpack check-script: unknown option %s\n", Shown(a).c_str());
      PrintUsage(stderr);
      return 2;
    } else if (file.empty()) {
      file = a;
    } else {
      inputs.push_back(a);
    }
  }
  if (file.empty()) {
    PrintUsage(stderr);
    return 2;
  }
  std::string script;
  if (!ReadFile(file, script)) {
    std::fprintf(stderr, "zolpack check-script: cannot read %s: %s\n", Shown(file).c_str(), std::strerror(errno));
    return 2;
  }
  std::vector<std::string> entries;
  if (!inputs.empty()) {
    std::vector<InputItem> items;
    std::string error;
    if (!GatherInputs(inputs, directory, items, error)) {
      std::fprintf(stderr, "zolpack check-script: %s\n", Shown(error).c_str());
      return 2;
    }
    // Entries are the archive names GatherInputs gives, converted to UTF-8, so sources are
    // compared with the names create would store.
    for (const InputItem& it : items) entries.push_back(Utf16ToUtf8(it.archiveName));
  }
  // Slash arguments stay off here, whereas create turns them on when its module is a Windows one.
  size_t count = ReportScriptWarnings(file, script, inputs.empty() ? nullptr : &entries, false);
  if (count == 0) return 0;
  return strict ? 2 : 1;
}

}  // namespace zol
