// The native module's own options.
#include "frontend/native_options.h"

#include <cstring>

namespace zol {

// Scans from argv[1] while arguments begin with "--". An unknown option, or --target without a
// folder, returns at once with kUsageError and the message in `error`; firstArgument then stays 1.
NativeOptions ParseNativeOptions(int argc, char** argv) {
  NativeOptions options;
  int i = 1;
  auto fail = [&](const char* format, const char* what) {
    options.action = NativeAction::kUsageError;
    FormatText(options.error, sizeof(options.error), format, what);
  };
  for (; i < argc; i++) {
    const char* a = argv[i];
    if (std::strncmp(a, "--", 2) != 0) break;
    // The bare "--" is consumed, so firstArgument points past it.
    if (a[2] == 0) {  // "--": the options end here
      i++;
      break;
    }
    // kInstall here means the option picks no action (--accept, --target).
    NativeAction action = NativeAction::kInstall;
    if (std::strcmp(a, "--help") == 0) {
      action = NativeAction::kHelp;
    } else if (std::strcmp(a, "--version") == 0) {
      action = NativeAction::kVersion;
    } else if (std::strcmp(a, "--list") == 0) {
      action = NativeAction::kList;
    } else if (std::strcmp(a, "--check") == 0) {
      action = NativeAction::kCheck;
    } else if (std::strcmp(a, "--accept") == 0) {
      options.accept = true;
    } else if (std::strcmp(a, "--target") == 0 || std::strncmp(a, "--target=", 9) == 0) {
      // "--target=DIR" (a[8] is '=') takes the text after '='. A plain "--target" takes the next
      // argument and advances i past it, so the folder is not read as an option. For example,
      // {"setup", "--target", "/opt/x", "/s"} gives target "/opt/x" and firstArgument 3.
      const char* dir = a[8] == '=' ? a + 9 : (i + 1 < argc ? argv[++i] : nullptr);
      // An empty "--target=" fails the same way as a missing folder.
      if (dir == nullptr || dir[0] == 0) {
        fail("%s needs a folder", "--target");
        return options;
      }
      CopyText(options.target, sizeof(options.target), dir);
    } else {
      fail("unknown option %s", a);
      return options;
    }
    // The first of --help, --version, --list and --check decides.
    if (action != NativeAction::kInstall && options.action == NativeAction::kInstall) options.action = action;
  }
  // For example, "setup --list --help x" gives kList, because the first action decides, and
  // firstArgument 3.
  options.firstArgument = i;
  return options;
}

void NativeUsageText(const char* name, char* text, size_t capacity) {
  FormatText(text, capacity,
             "Usage: %s [OPTIONS] [/s] [ARGUMENTS...] [/D=FOLDER]\n"
             "Installs the files of the archive in this program.\n"
             "  --help          this text\n"
             "  --version       the version\n"
             "  --list          list the files, install nothing\n"
             "  --check         check every file's data, install nothing\n"
             "  --target DIR    install into DIR\n"
             "  --accept        accept the licence without asking\n"
             "  /s              silent: no questions, only errors are shown\n"
             "  /D=FOLDER       install into FOLDER (the last argument; may contain blanks)\n"
             "Arguments from the first one that begins with / on are handed to the\n"
             "programs the installer starts.\n",
             name);
}

}  // namespace zol
