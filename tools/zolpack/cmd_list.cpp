// zolpack list ARCHIVE: the archive's comment and entries.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "extract/error_reporter.h"
#include "extract_commands.h"
#include "extract_common.h"
#include "platform/printable_name.h"
#include "platform/text.h"

namespace zol {

namespace {

// A name or text from the archive, printable: controls escaped and, outside
// Windows, in UTF-8.
std::string Shown(const WideChar* wide) {
  // Eight bytes per path character leave room for escape sequences and UTF-8 sequences, which are
  // longer than the characters they stand for.
  char out[kPathSize * 8];
#ifdef _WIN32
  char narrow[kPathSize];
  WideToNarrow(wide, narrow, sizeof narrow);
  EscapeForTerminal(narrow, out, sizeof out);
#else
  EscapeWideForTerminal(wide, out, sizeof out);
#endif
  return out;
}

// Widens a narrow name first, so that both kinds of name go through the same escaping in Shown.
std::string ShownAnsi(const char* ansi) {
  WideChar wide[kPathSize];
  NarrowToWide(ansi, wide, kPathSize);
  return Shown(wide);
}

// A comment line: UTF-8 (a Unicode comment, or a narrow one written as
// UTF-8) or ANSI.
std::string ShownText(const char* text) {
  WideChar wide[kLineSize];
  DisplayTextToWide(text, wide, kLineSize);
  return Shown(wide);
}

// The attribute column: Unix modes for entries made on Unix, Windows
// attribute letters otherwise.
std::string AttributeText(const FileHeader& h) {
  // Example: mode 0104755 has type bits 0100000, giving '-', and permissions rwxr-xr-x. Bit 04000
  // together with owner execute 0100 turns t[3] into 's', giving "-rwsr-xr-x". Index 3 is owner
  // execute because t[0] holds the type. Type 0 counts as a regular file.
  if (h.hostSystem == HostUnix) {
    uint32_t m = h.attributes;
    std::string t;
    uint32_t type = m & 0170000;
    t += type == 0040000 ? 'd' : type == 0120000 ? 'l' : type == 0100000 || type == 0 ? '-' : '?';
    const char* rwx = "rwxrwxrwx";
    for (int i = 0; i < 9; i++) t += (m & (0400u >> i)) ? rwx[i] : '-';
    if (m & 04000) t[3] = (m & 0100) ? 's' : 'S';
    if (m & 02000) t[6] = (m & 010) ? 's' : 'S';
    if (m & 01000) t[9] = (m & 01) ? 't' : 'T';
    return t;
  }
  // Bits 1, 2, 4 and 0x20 are read-only, hidden, system and archive. For example, attributes 0x21
  // on a file give ".R..A".
  std::string t;
  t += h.IsDirectory() ? 'D' : '.';
  t += (h.attributes & 1) ? 'R' : '.';
  t += (h.attributes & 2) ? 'H' : '.';
  t += (h.attributes & 4) ? 'S' : '.';
  t += (h.attributes & 0x20) ? 'A' : '.';
  return t;
}

}  // namespace

int CmdList(int argc, char** argv) {
  ReadArgs args = ParseReadArgs(argc, argv, false);
  if (!args.ok) return args.exitCode;
  // Resetting first means the exit code returned at the end reflects only this listing.
  errorReporter.Reset();
  ExtractOptions options;
  CopyText(options.password, sizeof options.password, args.password.c_str());
  ArchiveReader reader(&options);
  if (int code = OpenAsArchive(reader, args.archive.c_str())) return code;
  std::vector<uint8_t> comment;
  if (reader.ReadComment(comment)) {
    // Line by line, each printable (the comment comes from the archive).
    std::printf("Comment:\n");
    std::string line;
    // The loop runs one past the end and feeds a '\n' there, so a last line without a newline is
    // still printed. An empty comment prints a single blank line.
    for (size_t i = 0; i <= comment.size(); i++) {
      char c = i < comment.size() ? char(comment[i]) : '\n';
      if (c != '\n') {
        // NUL bytes are dropped because the line is passed on as a C string, and a NUL would cut
        // it short.
        if (c != 0) line += c;
        continue;
      }
      // Strips the CR of a CRLF line ending.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::printf("%s\n", ShownText(line.c_str()).c_str());
      line.clear();
    }
    std::printf("\n");
  }
  std::printf("%s%s%s\n", reader.isSolid ? "solid " : "", reader.headersEncrypted ? "encrypted headers " : "",
              reader.prefixSize != 0 ? "self-extracting" : "");
  std::printf("%12s %12s %-19s %-8s %4s %-10s %s\n", "Size", "Packed", "Modified", "CRC", "Ver", "Attr", "Name");
  uint64_t totalSize = 0, totalPacked = 0;
  unsigned files = 0, folders = 0;
  // ReadBlock returns 0 when no further block can be read. An end block stops the listing unless
  // it carries EndNextVolume.
  while (reader.ReadBlock() != 0) {
    uint8_t type = reader.currentType;
    if (type == BlockEnd) {
      if (!(reader.endHeader.blockFlags & EndNextVolume)) break;
    } else if (type == BlockFile) {
      const FileHeader& h = reader.fileHeader;
      std::string name;
      // The wide name is used only when it is flagged and not empty. Otherwise the OEM name is
      // converted to ANSI and then widened.
      if ((h.blockFlags & FileUnicodeName) && h.wideName[0] != 0) {
        name = Shown(h.wideName);
      } else {
        char ansi[kPathSize];
        OemToAnsi(h.name, ansi);
        name = ShownAnsi(ansi);
      }
      // DOS packing: bits 25-31 hold years since 1980, then month, day, hour and minute, and bits
      // 0-4 hold seconds/2. For example, t >> 25 == 45 gives 2025, and t & 31 == 21 gives 42
      // seconds.
      uint32_t t = h.dosTime;
      std::printf("%12" PRIu64 " %12" PRIu64 " %04u-%02u-%02u %02u:%02u:%02u %08X %4u %-10s %s%s%s%s\n",
                  h.fullUnpackedSize, h.fullPackedSize, (t >> 25) + 1980, (t >> 21) & 15, (t >> 16) & 31,
                  (t >> 11) & 31, (t >> 5) & 63, (t & 31) * 2, h.dataCrc, h.versionNeeded,
                  AttributeText(h).c_str(), name.c_str(),
                  (h.blockFlags & FileEncrypted) ? " *" : "", (h.blockFlags & FileSplitBefore) ? " <" : "",
                  (h.blockFlags & FileSplitAfter) ? " >" : "");
      // A piece continued from an earlier volume (marked " <") adds only its packed size. Its
      // unpacked size and its file count were already taken from the piece that began it.
      if (!(h.blockFlags & FileSplitBefore)) {
        (h.IsDirectory() ? folders : files)++;
        totalSize += h.fullUnpackedSize;
      }
      totalPacked += h.fullPackedSize;
    } else if (type == BlockSub) {
      // Sub blocks leave the Size column blank and show their packed size and name.
      std::printf("%12s %12" PRIu64 " %s\n", "", reader.subHeader.fullPackedSize,
                  ShownAnsi(reader.subHeader.name).c_str());
    }
    // Called for every block type, including those that print nothing, so that each pass reads a
    // new block.
    reader.SkipToNextBlock();
  }
  std::printf("%12" PRIu64 " %12" PRIu64 " %u file%s, %u folder%s\n", totalSize, totalPacked, files,
              files == 1 ? "" : "s", folders, folders == 1 ? "" : "s");
  // The code gathered by errorReporter while reading, or 0 if nothing failed.
  return errorReporter.exitCode;
}

}  // namespace zol
