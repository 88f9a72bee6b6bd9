// zolpack: the archiver's command line. One file per subcommand; this file
// only dispatches.
#include <cstdio>
#include <cstring>

#include "create_command.h"
#include "script_report.h"
#include "zol_version.h"
#if __has_include("extract_commands.h")
#include "extract_commands.h"
// Set only when extract_commands.h is present. It gates both the help lines and the dispatch of
// list, test and extract.
#define ZOLPACK_HAVE_READ_COMMANDS 1
#endif

namespace {

void PrintHelp() {
  std::printf(
      "Usage: zolpack COMMAND [OPTIONS] ...\n"
      "\n"
      "Commands:\n"
      "  create        make an archive or an installer from files and folders\n"
      "  check-script  check an installer script (create --script checks it too)\n"
#ifdef ZOLPACK_HAVE_READ_COMMANDS
      "  list          list the entries of an archive\n"
      "  test          test the entries of an archive\n"
      "  extract       extract an archive\n"
#endif
      "\n"
      "zolpack COMMAND --help shows the options of a command.\n"
      "zolpack --version shows the version.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintHelp();
    // No arguments prints usage and fails with 2, while an explicit --help or -h succeeds with 0.
    return argc < 2 ? 2 : 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("zolpack %s\n", ZOL_VERSION);
    return 0;
  }
  const char* cmd = argv[1];
  // Each subcommand gets argv shifted by one, so its argv[0] is the command name itself.
  if (std::strcmp(cmd, "create") == 0) return zol::CmdCreate(argc - 1, argv + 1);
  if (std::strcmp(cmd, "check-script") == 0) return zol::CmdCheckScript(argc - 1, argv + 1);
#ifdef ZOLPACK_HAVE_READ_COMMANDS
  if (std::strcmp(cmd, "list") == 0) return zol::CmdList(argc - 1, argv + 1);
  if (std::strcmp(cmd, "test") == 0) return zol::CmdTest(argc - 1, argv + 1);
  if (std::strcmp(cmd, "extract") == 0) return zol::CmdExtract(argc - 1, argv + 1);
#endif
  // An unknown command exits with 2, like a missing one, after naming it on standard error.
  std::fprintf(stderr, "zolpack: unknown command '%s' (see zolpack --help)\n", cmd);
  return 2;
}
