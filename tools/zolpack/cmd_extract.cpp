// zolpack extract ARCHIVE [-C DIR]: extracts with full paths into DIR (the
// current folder by default) and exits with the extraction's exit code.
#include <cstdio>

#include "extract/extractor.h"
#include "extract_commands.h"
#include "extract_common.h"
#include "platform/folders.h"

#ifdef _WIN32
#include <direct.h>
#define chdir _chdir
#else
#include <unistd.h>
#endif

namespace zol {

int CmdExtract(int argc, char** argv) {
  ReadArgs args = ParseReadArgs(argc, argv, true);
  if (!args.ok) return args.exitCode;
  if (int code = CheckArchiveFirst(args)) return code;
  char archive[kPathSize];
  FullPathName(args.archive.c_str(), archive, sizeof archive);
  if (!args.directory.empty()) {
    MakePath(args.directory.c_str(), nullptr, false);
    if (chdir(args.directory.c_str()) != 0) {
      std::fprintf(stderr, "zolpack extract: cannot enter %s\n", args.directory.c_str());
      return 9;
    }
  }
  return ExtractArchive(archive, nullptr, false, args.password.c_str());
}

}  // namespace zol
