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

// Installs the console Ui and the lead-byte table once; with `testing`,
// the file lines say "Testing" instead of "Extracting".
void SetUpConsole(bool testing = false);

class ArchiveReader;
// Opens `name` with `reader` as an archive: 0, or the exit code after a
// message: 6 when it cannot be opened, 1 when it is not an archive, the
// reader's own code when its headers fail (a wrong password).
int OpenAsArchive(ArchiveReader& reader, const char* name);
// The same check before test or extract: the archive is opened once first,
// so that a file that is not one is named as such; a password asked for
// there is kept in `args`.
int CheckArchiveFirst(ReadArgs& args);

}  // namespace zol
