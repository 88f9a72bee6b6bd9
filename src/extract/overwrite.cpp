#include "extract/overwrite.h"

#include "extract/error_reporter.h"
#include "extract/extract_options.h"
#include "platform/disk_file.h"
#include "platform/folders.h"
#include "platform/name_text.h"
#include "platform/paths.h"
#include "report/report.h"

namespace zol {

bool CreateOutput(ExtractOptions& options, DiskFile* file, char* name, WideChar* wideName, uint32_t dosTime,
                  uint64_t unpackedSize, bool* declined) {
  *declined = false;
  bool shortNameTried = false;
  auto wide = [&]() -> const WideChar* { return wideName != nullptr && wideName[0] != 0 ? wideName : nullptr; };
  // A link of the name counts as taken (also a dangling one): it is asked
  // about and, when replacing is agreed, replaced itself, never followed.
  while (OutputNameExists(name, wide())) {
    if (!shortNameTried) {
      shortNameTried = true;
      if (FixShortNameClash(name, wide())) continue;
    }
    // The question names the file in its characters: the wide name's own
    // form (UTF-8 beyond the ANSI page) when there is one.
    char answerName[kPathSize];
    if (wide() != nullptr) {
      WideToNameText(wideName, answerName, sizeof answerName);
    } else {
      CopyText(answerName, sizeof answerName, name);
    }
    char answer;
    switch (options.overwrite) {
      case OverwriteMode::Always:
        answer = 'Y';
        break;
      case OverwriteMode::Never:
        answer = 'N';
        break;
      default:
        answer = AskReplace(answerName, unpackedSize, dosTime);
        break;
    }
    if (answer == 'Y') break;
    if (answer == 'N') {
      *declined = true;
      return false;
    }
    if (answer == 'R') {
      SlashesToBackslashes(answerName, nullptr, 0);
      if (NamePart(answerName) == answerName) {
        char* part = NamePart(name);
        CopyText(part, kPathSize - size_t(part - name), answerName);
      } else {
        CopyText(name, kPathSize, answerName);
      }
      if (wideName != nullptr) wideName[0] = 0;
      continue;
    }
    ExitProgram(kExitUserBreak);
  }
  // A file is written under a temporary name and renamed over `name` only
  // when complete (DiskFile::Commit), so the old file stays until then; no
  // attributes of an existing file are cleared here.
  if (file != nullptr && file->CreateTemporary(name, wide())) return true;
  if (MakeOutputFolders(name, wide(), true) == 3) return false;
  if (file != nullptr) return file->CreateTemporary(name, wide());
  return RemoveOutputFile(name, wide());
}

bool FixShortNameClash(const char* name, const WideChar* wideName) {
  FoundEntry found;
  if (!LookUpName(name, found, wideName)) return false;
  const char* longName = NamePart(found.name);
  if (longName[0] == 0 || found.shortName[0] == 0) return false;
  if (CompareNoCase(longName, found.shortName) == 0) return false;
  if (CompareNoCase(NamePart(name), found.shortName) != 0) return false;

  char directory[kPathSize];
  CopyDirectoryPart(name, directory, sizeof directory);
  char temporary[kPathSize];
  bool free = false;
  for (int number = 0; number < 10000; number += 123) {
    FormatText(temporary, sizeof temporary, "%srtmp%d", directory, number);
    if (!NameExists(temporary)) {
      free = true;
      break;
    }
  }
  if (!free) return false;
  char original[kPathSize];
  FormatText(original, sizeof original, "%s%s", directory, longName);
  if (!RenameByName(original, temporary)) return false;
  DiskFile placeholder;
  bool placed = !NameExists(name, wideName) && placeholder.Create(name, wideName);
  RenameByName(temporary, original);
  if (placed) placeholder.Delete();
  return true;
}

}  // namespace zol
