#include "frontend/module_extraction.h"

#include <memory>

#include "archive/archive_reader.h"
#include "extract/error_reporter.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "frontend/install_state.h"
#include "platform/printable_name.h"
#include "report/report.h"

namespace zol {

namespace {

constexpr int kTextUnexpectedEnd = 103;

// Reads the headers from the first one after the main header to the end
// block; `visit` sees every file header. False (reported) when the archive
// cannot be opened, a header is damaged or the file ends too soon.
template <typename Visit>
bool WalkHeaders(ArchiveReader& reader, Visit visit) {
  if (!reader.OpenArchive(sfxOptions.modulePath, nullptr)) return false;
  if (reader.headersEncrypted) return true;
  uint64_t length = reader.LengthOfFile();
  for (;;) {
    size_t size = reader.ReadBlock();
    if (reader.brokenHeader) return false;
    if (size == 0) break;
    if (reader.currentType == BlockEnd) return true;
    if (reader.currentType == BlockFile) visit(reader.fileHeader);
    reader.SkipToNextBlock();
  }
  // No end block: whole only when the last block ended exactly at the end
  // of the file. A block that reaches past it was cut off.
  if (uint64_t(reader.currentBlockPos) == length) return true;
  if (uint64_t(reader.currentBlockPos) < length) ReportError("%s", UiText(kTextUnexpectedEnd));
  return false;
}

}  // namespace

bool CheckModuleHeaders() {
  ArchiveReader reader;
  return WalkHeaders(reader, [](const FileHeader&) {});
}

void ExtractModuleArchive() {
  std::unique_ptr<ExtractOptions> options(new ExtractOptions);
  options->command = 'X';
  options->restoreSecurity = true;
  options->masks.masks.Add("*");
  CopyText(options->archiveName, sizeof options->archiveName, sfxOptions.modulePath);
  if (sfxOptions.password[0] != 0) CopyText(options->password, sizeof options->password, sfxOptions.password);
  std::unique_ptr<Extractor> extractor(new Extractor(*options));
  extractor->ExtractAll();
}

int ListModuleArchive(void (*put)(const char* line)) {
  errorReporter.Reset();
  ArchiveReader reader;
  static void (*output)(const char*);
  output = put;
  bool whole = WalkHeaders(reader, [](const FileHeader& h) {
    char name[kPathSize * 4];
    if ((h.blockFlags & FileUnicodeName) && h.wideName[0] != 0) {
      EscapeWideForTerminal(h.wideName, name, sizeof name);
    } else {
      LineToTerminalUtf8(OemToAnsiName(h.name), name, sizeof name);
    }
    char line[sizeof name + 32];
    FormatText(line, sizeof line, "%12llu %s%s", static_cast<unsigned long long>(h.fullUnpackedSize), name,
               h.IsDirectory() ? "/" : "");
    output(line);
  });
  if (!whole) RaiseExitCode(kExitCrc);
  return errorReporter.exitCode;
}

}  // namespace zol
