// The Shortcut command: a link to an extracted file on the desktop, in the
// Start menu, its programs folder or the startup folder.
#include "frontend/shortcuts.h"

#include "frontend/script.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/text.h"

namespace zol {

namespace {

// The existence test used by ShortcutCommand; it has no use for the context.
bool ExistsOnDisk(const char* name, void*) { return NameExists(name); }

// An empty path stays empty, so no root separator is made up.
void AppendSeparator(char* path, size_t capacity) {
  if (path[0] != 0 && !IsPathSeparator(*LastChar(path))) {
    char separator[2] = {kNativeSeparator, 0};
    AppendText(path, capacity, separator);
  }
}

}  // namespace

// Unquoted fields are cut at a blank or, when enabled, a slash, and the longest prefix that exists
// becomes the source. Example: with "app.exe" present, "app.exe -x" gives source "app.exe" and
// arguments "-x".
void SplitShortcutSource(const char* field, char* source, char* arguments, size_t capacity,
                         NameExistsTest exists, void* context, bool slashStartsArguments) {
  if (capacity == 0) return;
  arguments[0] = 0;
  if (field[0] == '"') {
    CopyText(source, capacity, field + 1);
    // The closing quote is searched from the source's second character on.
    const char* close = source[0] != 0 ? FindCharDbcs(NextChar(source), '"') : nullptr;
    // Without a closing quote the whole rest is the source and there are no arguments.
    if (close != nullptr) {
      // The offset of the quote in `source` is its offset in `field + 1`; the extra 1 skips the
      // quote, and blanks after it stay in the arguments.
      CopyText(arguments, capacity, field + 1 + (close - source) + 1);
      source[close - source] = 0;
    }
    return;
  }
  CopyText(source, capacity, field);
  // A field that names an existing entry as a whole is never split.
  if (exists(field, context)) return;
  size_t cut = 0;
  bool found = false;
  const char* p = field;
  while (*p != 0) {
    bool blank = *p == ' ';
    bool slash = *p == '/' && slashStartsArguments;
    if (blank || slash) {
      size_t n = size_t(p - field);
      if (n < capacity) {
        StrCopyN(source, field, n);
        source[n] = 0;
        // Each probe overwrites `source`, and a later match replaces an earlier one.
        if (exists(source, context)) {
          found = true;
          cut = n;
          if (slash) {
            // A slash stays at the head of the arguments.
            CopyText(arguments, capacity, p);
            p = NextChar(p);
          } else {
            const char* rest = p;
            while (*rest == ' ') rest++;
            CopyText(arguments, capacity, rest);
            p = *rest != 0 ? NextChar(rest) : rest;
          }
          continue;
        }
      }
    }
    p = NextChar(p);
  }
  // The probes have overwritten `source`, so it is copied again and cut at the last match.
  CopyText(source, capacity, field);
  if (found) source[cut] = 0;
}

// Example: location "C:\Desktop", subfolder "Tools", name "bin\app.exe" and extension "lnk" give
// "C:\Desktop\Tools\app.exe.lnk", because ".exe" does not match "lnk". The linkFolder result is
// the path before the name.
void ComposeLinkPath(const char* locationFolder, const char* subfolder, const char* linkName,
                     const char* extension, char* linkPath, char* linkFolder, size_t capacity) {
  CopyText(linkPath, capacity, locationFolder);
  AppendSeparator(linkPath, capacity);
  if (subfolder != nullptr && subfolder[0] != 0) {
    // The subfolder stays inside the location.
    char inside[kPathSize];
    SafeRelativeName(subfolder, inside, sizeof(inside));
    ToNativeSeparators(inside);
    if (inside[0] != 0) {
      AppendText(linkPath, capacity, inside);
      AppendSeparator(linkPath, capacity);
    }
  }
  if (linkFolder != nullptr) CopyText(linkFolder, capacity, linkPath);
  AppendText(linkPath, capacity, NamePart(linkName));
  const char* dot = ExtensionOf(linkPath);
  if (dot == nullptr || CompareNoCase(dot + 1, extension) != 0) {
    AppendText(linkPath, capacity, ".");
    AppendText(linkPath, capacity, extension);
  }
}

bool CreateShortcut(const char* target, const char* linkPath, const char* description,
                    const char* arguments, const char* iconFile) {
  // The working folder is the target's folder; a drive root keeps its
  // separator.
  char folder[kPathSize];
  CopyText(folder, sizeof(folder), target);
  CutNamePart(folder);
  // An empty folder part gives the link no working folder.
  return CreateShellLink(target, linkPath, description, arguments, iconFile,
                         folder[0] != 0 ? folder : nullptr);
}

void ShortcutCommand(const char* value) {
  // There are six comma fields: location letter, source, subfolder, description, link name and
  // icon. Fields the value lacks stay empty.
  static char fields[6][kLineSize];
  const char* p = value;
  for (int i = 0; i < 6; i++) {
    fields[i][0] = 0;
    if (p != nullptr) p = SplitField(p, fields[i], kLineSize);
  }
  int folderId = kFolderDesktop;
  // Case is ignored, and an empty or other letter leaves the desktop.
  switch (UpperAnsiChar(fields[0][0])) {
    case 'P': folderId = kFolderPrograms; break;
    case 'S': folderId = kFolderStartMenu; break;
    case 'T': folderId = kFolderStartup; break;
    default: break;
  }
  char source[kPathSize], arguments[kPathSize];
  SplitShortcutSource(fields[1], source, arguments, kPathSize, ExistsOnDisk, nullptr);
  char target[kPathSize];
  FullPathName(source, target, sizeof(target));
  char location[kPathSize];
  // Without a known location there is nowhere sound to put the link.
  if (!GetSpecialFolder(location, sizeof(location), folderId)) return;
  char linkPath[kPathSize], linkFolder[kPathSize];
  // Without a link name field, the link is named after the source field as it was written.
  const char* linkName = fields[4][0] != 0 ? fields[4] : fields[1];
  ComposeLinkPath(location, fields[2], linkName, ShellLinkExtension(), linkPath, linkFolder,
                  kPathSize);
  // The link's folders are made before the link is written.
  MakePath(linkPath, nullptr, true);
  CreateShortcut(target, linkPath, fields[3][0] != 0 ? fields[3] : nullptr,
                 arguments[0] != 0 ? arguments : nullptr, fields[5][0] != 0 ? fields[5] : nullptr);
  // The shell is told of the folder that now holds the link.
  if (linkFolder[0] != 0) NotifyFolderChanged(linkFolder);
}

}  // namespace zol
