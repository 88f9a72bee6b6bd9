// zolpack list ARCHIVE: the archive's comment and entries.
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "archive/archive_reader.h"
#include "extract/error_reporter.h"
#include "extract_commands.h"
#include "extract_common.h"
#include "platform/text.h"

namespace zol {

int CmdList(int argc, char** argv) {
  ReadArgs args = ParseReadArgs(argc, argv, false);
  if (!args.ok) return 2;
  errorReporter.Reset();
  ExtractOptions options;
  CopyText(options.password, sizeof options.password, args.password.c_str());
  ArchiveReader reader(&options);
  if (!reader.OpenArchive(args.archive.c_str(), nullptr)) {
    RaiseExitCode(kExitOpen);
    return errorReporter.exitCode;
  }
  std::vector<uint8_t> comment;
  if (reader.ReadComment(comment)) {
    std::printf("Comment:\n%.*s\n\n", int(comment.size()), reinterpret_cast<const char*>(comment.data()));
  }
  std::printf("%s%s%s\n", reader.isSolid ? "solid " : "", reader.headersEncrypted ? "encrypted headers " : "",
              reader.prefixSize != 0 ? "self-extracting" : "");
  std::printf("%12s %12s %-19s %-8s %4s %-5s %s\n", "Size", "Packed", "Modified", "CRC", "Ver", "Attr", "Name");
  uint64_t totalSize = 0, totalPacked = 0;
  unsigned files = 0, folders = 0;
  while (reader.ReadBlock() != 0) {
    uint8_t type = reader.currentType;
    if (type == BlockEnd) {
      if (!(reader.endHeader.blockFlags & EndNextVolume)) break;
    } else if (type == BlockFile) {
      const FileHeader& h = reader.fileHeader;
      char name[kPathSize];
      if (h.blockFlags & FileUnicodeName) {
        WideToUtf8(h.wideName, name, sizeof name);
      } else {
        OemToAnsi(h.name, name);
      }
      uint32_t t = h.dosTime;
      std::printf("%12" PRIu64 " %12" PRIu64 " %04u-%02u-%02u %02u:%02u:%02u %08X %4u %c%c%c%c%c %s%s%s%s\n",
                  h.fullUnpackedSize, h.fullPackedSize, (t >> 25) + 1980, (t >> 21) & 15, (t >> 16) & 31,
                  (t >> 11) & 31, (t >> 5) & 63, (t & 31) * 2, h.dataCrc, h.versionNeeded,
                  h.IsDirectory() ? 'D' : '.', (h.attributes & 1) ? 'R' : '.', (h.attributes & 2) ? 'H' : '.',
                  (h.attributes & 4) ? 'S' : '.', (h.attributes & 0x20) ? 'A' : '.', name,
                  (h.blockFlags & FileEncrypted) ? " *" : "", (h.blockFlags & FileSplitBefore) ? " <" : "",
                  (h.blockFlags & FileSplitAfter) ? " >" : "");
      if (!(h.blockFlags & FileSplitBefore)) {
        (h.IsDirectory() ? folders : files)++;
        totalSize += h.fullUnpackedSize;
      }
      totalPacked += h.fullPackedSize;
    } else if (type == BlockSub) {
      std::printf("%12s %12" PRIu64 " %s\n", "", reader.subHeader.fullPackedSize, reader.subHeader.name);
    }
    reader.SkipToNextBlock();
  }
  std::printf("%12" PRIu64 " %12" PRIu64 " %u file%s, %u folder%s\n", totalSize, totalPacked, files,
              files == 1 ? "" : "s", folders, folders == 1 ? "" : "s");
  return errorReporter.exitCode;
}

}  // namespace zol
