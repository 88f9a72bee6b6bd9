// zolpack test ARCHIVE: decodes every entry and checks its CRC without
// writing anything; exits with the extraction's exit code.
#include "extract/extractor.h"
#include "extract_commands.h"
#include "extract_common.h"

namespace zol {

int CmdTest(int argc, char** argv) {
  ReadArgs args = ParseReadArgs(argc, argv, false);
  if (!args.ok) return args.exitCode;
  SetUpConsole(true);
  if (int code = CheckArchiveFirst(args)) return code;
  return ExtractArchive(args.archive.c_str(), nullptr, true, args.password.c_str());
}

}  // namespace zol
