// Shared parts of the reading subcommands: arguments, password, console Ui.
#pragma once
#include <string>

namespace zol {

struct ReadArgs {
  std::string archive;
  std::string directory;  // -C DIR (extract)
  std::string password;   // from --password (prompt), --password-file or ZOLPACK_PASSWORD
  bool ok = false;
  int exitCode = 2;       // when not ok: 0 after --help, 2 for a usage error
};

// argv[0] is the subcommand. Prints usage and returns ok = false on errors
// and after --help.
ReadArgs ParseReadArgs(int argc, char** argv, bool allowDirectory);

// Installs the console Ui and the lead-byte table once.
void SetUpConsole();

}  // namespace zol
