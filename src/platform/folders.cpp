// Folder scanning, attributes, folder creation and times by name, over the
// backend primitives with the narrow/wide rule.
#include "platform/folders.h"

#include "platform/name_text.h"
#include "platform/paths.h"
#include "platform/sys.h"
#include "platform/system.h"

namespace zol {

namespace {

// Builds the full names of a found entry from the search name and the found
// name part, and fills the rest from the system's data.
void FillEntry(const sys::FindData& data, bool wide, const char* narrowSearch,
               const WideChar* wideSearch, FoundEntry& entry) {
  // The folder part of the wide mask is copied, capped at kPathSize - 1 so the terminator fits,
  // then the found name is appended and the narrow name derived from the result.
  if (wide) {
    size_t folder = size_t(NamePart(wideSearch) - wideSearch);
    if (folder > kPathSize - 1) folder = kPathSize - 1;
    for (size_t i = 0; i < folder; i++) entry.wideName[i] = wideSearch[i];
    entry.wideName[folder] = 0;
    AppendWide(entry.wideName, kPathSize, data.wideName);
    WideToNameText(entry.wideName, entry.name, kPathSize);
    // The wide name is kept only when the narrow form cannot stand for it alone.
    if (IsPlainAscii(entry.wideName)) entry.wideName[0] = 0;
  } else {
    CopyDirectoryPart(narrowSearch, entry.name, kPathSize);
    AppendText(entry.name, kPathSize, data.name);
    NameTextToWide(entry.name, entry.wideName, kPathSize);
    if (IsPlainAscii(entry.name)) entry.wideName[0] = 0;
  }
  entry.size = data.size;
  entry.attributes = data.attributes;
  entry.rawCreation = data.creation;
  entry.rawAccess = data.access;
  entry.rawModification = data.modification;
  // The converted modification time must be set before dosTime, which is derived from it at the
  // end.
  entry.modificationTime = TimeFromFileTime(data.modification);
  entry.creationTime = TimeFromFileTime(data.creation);
  entry.accessTime = TimeFromFileTime(data.access);
  CopyText(entry.shortName, sizeof(entry.shortName), data.shortName);
  entry.dosTime = DosTimeOf(entry.modificationTime);
}

// One scan step: starts a search without a handle, continues with one.
// Returns the (new or kept) handle, or -1 when nothing was found.
intptr_t FindStep(intptr_t handle, const WideChar* wideMask, const char* narrowMask,
                  FoundEntry& entry, bool literal = false) {
  // FillEntry copies everything out into `entry` before FindStep returns, so the next step may
  // overwrite this buffer.
  static sys::FindData data;  // large; one scan step runs at a time
  // Only the search buffer of the chosen form is filled (from its own mask when given, else
  // converted from the other); FillEntry reads only that one.
  bool wide = WinNtVersion() != 0;
  WideChar wideSearch[kPathSize];
  char narrowSearch[kPathSize];
  if (wide) {
    if (wideMask != nullptr && wideMask[0] != 0) {
      CopyWide(wideSearch, kPathSize, wideMask);
    } else {
      NameTextToWide(narrowMask, wideSearch, kPathSize);
    }
  } else {
    if (narrowMask != nullptr && narrowMask[0] != 0) {
      CopyText(narrowSearch, kPathSize, narrowMask);
    } else {
      WideToNarrow(WideOrEmpty(wideMask), narrowSearch, kPathSize);
    }
  }
  sys::Name search = wide ? sys::Name{nullptr, wideSearch} : sys::Name{narrowSearch, nullptr};
  // A handle of -1 starts a new search; any other continues it.
  if (handle == -1) {
    handle = sys::FindFirst(search, &data, literal);
    if (handle == -1) {
      uint32_t error = LastErrorValue();
      // Not found, path not found and, on the wide path, no more files all mean an empty result;
      // only other failures set entry.error.
      if (error != kErrorFileNotFound && error != kErrorPathNotFound &&
          !(wide && error == kErrorNoMoreFiles)) {
        entry.error = true;
      }
      return -1;
    }
  } else if (!sys::FindNext(handle, wide, &data)) {
    // On a failed continue the handle is left open; NextMatch returns false and the scan's
    // destructor or the next first step ends it.
    if (LastErrorValue() != kErrorNoMoreFiles) entry.error = true;
    return -1;
  }
  FillEntry(data, wide, narrowSearch, wideSearch, entry);
  return handle;
}

// Tests only the name part, since FillEntry built entry.name as the mask's folder plus the found
// name.
bool IsDotName(const char* name) {
  const char* part = NamePart(name);
  return StrEqual(part, ".") == 0 || StrEqual(part, "..") == 0;
}

}  // namespace

// A new scan has no mask, so NextMatch returns false until SetPattern is called.
FolderScan::FolderScan() : firstStep(true), handle(-1) {
  mask[0] = 0;
  wideMask[0] = 0;
}

FolderScan::~FolderScan() {
  if (handle != -1) sys::FindEnd(handle);
}

void FolderScan::SetPattern(const char* newMask) { SetPattern(newMask, nullptr); }

void FolderScan::SetPattern(const char* newMask, const WideChar* newWideMask) {
  CopyText(mask, kPathSize, newMask);
  if (newWideMask != nullptr && newWideMask[0] != 0) CopyWide(wideMask, kPathSize, newWideMask);
  if (wideMask[0] == 0) NameTextToWide(mask, wideMask, kPathSize);
  // The next NextMatch then ends any open search and starts over with this mask.
  firstStep = true;
}

bool FolderScan::NextMatch(FoundEntry& entry) {
  entry.error = false;
  if (mask[0] == 0) return false;
  for (;;) {
    if (firstStep) {
      if (handle != -1) {
        sys::FindEnd(handle);
        handle = -1;
      }
      // A previous search was ended just above, so a rescan never leaks its handle.
      handle = FindStep(-1, wideMask, mask, entry);
      if (handle == -1) return false;
    } else {
      if (handle == -1 || FindStep(handle, wideMask, mask, entry) == -1) return false;
    }
    entry.isDirectory = IsDirectoryAttr(entry.attributes);
    firstStep = false;
    // "." and ".." are passed over by looping; any other entry is returned at once.
    if (!IsDotName(entry.name)) return true;
  }
}

bool LookUpName(const char* name, FoundEntry& entry, const WideChar* wideName) {
  entry.error = false;
  // A wildcard name is a pattern, not one name, so the system is never asked.
  if (HasWildcards(name, wideName)) return false;
  intptr_t handle = FindStep(-1, wideName, name, entry);
  if (handle == -1) return false;
  // Only the first match is wanted, so the search ends at once.
  sys::FindEnd(handle);
  entry.isDirectory = IsDirectoryAttr(entry.attributes);
  return true;
}

bool LookUpLiteralName(const char* name, FoundEntry& entry, const WideChar* wideName) {
  entry.error = false;
  // `literal` goes to FindFirst so that '*' and '?' are matched as plain characters.
  intptr_t handle = FindStep(-1, wideName, name, entry, true);
  if (handle == -1) return false;
  sys::FindEnd(handle);
  entry.isDirectory = IsDirectoryAttr(entry.attributes);
  return true;
}

bool NameExists(const char* name, const WideChar* wideName) {
  // A name whose attributes cannot be read for any reason counts as missing.
  return GetAttributes(name, wideName) != kInvalidAttributes;
}

uint32_t GetAttributes(const char* name, const WideChar* wideName) {
  return sys::GetAttributes(sys::MakeName(name, wideName));
}

bool SetAttributesByName(const char* name, const WideChar* wideName, uint32_t attributes) {
  return sys::SetAttributes(sys::MakeName(name, wideName), attributes);
}

bool ClearAttributes(const char* name, const WideChar* wideName) {
  return SetAttributesByName(name, wideName, 0);
}

bool IsDirectoryAttr(uint32_t attributes) {
  // The all-ones "missing" value would have the directory bit set, so it is excluded first.
  return attributes != kInvalidAttributes && (attributes & kAttrDirectory) != 0;
}

bool DeleteFileByName(const char* name, const WideChar* wideName) {
  return sys::RemoveFile(sys::MakeName(name, wideName));
}

bool RemoveDirectoryByName(const char* name, const WideChar* wideName) {
  return sys::RemoveFolder(sys::MakeName(name, wideName));
}

bool RenameByName(const char* from, const char* to) { return sys::Rename(from, to); }

int MakeDirectory(const char* name, const WideChar* wideName, uint32_t attributes) {
  // Attributes are applied only to a folder made by this call; their failure is not reported.
  if (sys::MakeFolder(sys::MakeName(name, wideName))) {
    SetAttributesByName(name, wideName, attributes);
    return 0;
  }
  uint32_t error = LastErrorValue();
  // A missing file or path means a parent is missing (2); anything else, for instance an existing
  // name, is 1.
  return error == kErrorFileNotFound || error == kErrorPathNotFound ? 2 : 1;
}

namespace {
#ifdef _WIN32
inline bool IsMakePathSeparator(int c) { return c == '\\'; }
#else
inline bool IsMakePathSeparator(int c) { return c == '\\' || c == '/'; }
#endif
}  // namespace

void MakePath(const char* path, const WideChar* widePath, bool withoutLast) {
  char narrow[kPathSize];
  WideChar wide[kPathSize];
  CopyText(narrow, kPathSize, path);
  bool useWide = widePath != nullptr && widePath[0] != 0;
  // On NT a UTF-8 narrow path without a wide form is walked in wide form; the narrow copy is
  // emptied so prefixes come from the wide one.
  if (!useWide && WinNtVersion() != 0 && IsUtf8Name(narrow)) {
    // A UTF-8 path is walked in its wide form; the narrow prefixes are then
    // only the ANSI forms shown nowhere.
    NameTextToWide(narrow, wide, kPathSize);
    narrow[0] = 0;
    useWide = true;
  } else if (useWide) {
    CopyWide(wide, kPathSize, widePath);
  }
  if (useWide) {
    // Walk the wide path with the narrow one alongside.
    const char* n = narrow;
    for (size_t i = 0; wide[i] != 0; i++) {
      // A separator at index 0 (a rooted path) only ends an empty prefix, so nothing is made
      // there.
      if (IsMakePathSeparator(wide[i]) && i > 0) {
        WideChar wideSaved = wide[i];
        wide[i] = 0;
        char narrowPrefix[kPathSize];
        // n advances one narrow character per wide unit, so its offset marks the narrow prefix
        // matching the wide one up to this separator.
        if (*n != 0) {
          size_t len = size_t(n - narrow);
          for (size_t k = 0; k < len; k++) narrowPrefix[k] = narrow[k];
          narrowPrefix[len] = 0;
        } else {
          // Without a narrow path left, the narrow prefix is converted from the wide prefix.
          WideToNarrow(wide, narrowPrefix, kPathSize);
        }
        // Results are ignored: a folder that already exists returns 1 and the walk goes on.
        MakeDirectory(narrowPrefix, wide, 0);
        // The separator is put back so the walk continues over the whole path.
        wide[i] = wideSaved;
      }
      if (*n != 0) n = NextChar(n);
    }
  } else {
    for (char* p = narrow; *p != 0; p = NextChar(p)) {
      // Each separator cuts the path for one call: "a\b\c" makes "a", then "a\b", and "a\b\c"
      // after the loop unless withoutLast.
      if (IsMakePathSeparator(*p) && p > narrow) {
        char saved = *p;
        *p = 0;
        MakeDirectory(narrow, nullptr, 0);
        *p = saved;
      }
    }
  }
  // With withoutLast the last component is a file name and is not made.
  if (withoutLast) return;
  if (useWide) {
    size_t len = WideLength(wide);
    // A trailing separator means the walk already made the last folder.
    if (len > 0 && IsMakePathSeparator(wide[len - 1])) return;
  } else if (narrow[0] == 0 || IsMakePathSeparator(*LastChar(narrow))) {
    return;
  }
  MakeDirectory(narrow, useWide ? wide : nullptr, 0);
}

void SetTimesByName(const char* name, const TimeStamp* modification, const TimeStamp* creation,
                    const TimeStamp* access) {
  // Outside NT no times are set at all.
  if (WinNtVersion() == 0) return;
  uint64_t values[3];
  const uint64_t* pointers[3] = {nullptr, nullptr, nullptr};
  // The order creation, access, modification matches sys::SetTimesByName; a null pointer leaves
  // that time as it is.
  const TimeStamp* times[3] = {creation, access, modification};
  for (int i = 0; i < 3; i++) {
    if (times[i] != nullptr && times[i]->year != 0) {
      values[i] = TimeToFileTime(*times[i]);
      pointers[i] = &values[i];
    }
  }
  uint32_t attributes = GetAttributes(name, nullptr);
  // A read-only name has the bit cleared for the call and its attributes put back after, so it
  // stays read-only.
  bool cleared = attributes != kInvalidAttributes && (attributes & kAttrReadOnly) != 0;
  if (cleared) ClearAttributes(name, nullptr);
  sys::SetTimesByName(name, pointers[0], pointers[1], pointers[2]);
  if (cleared) SetAttributesByName(name, nullptr, attributes);
}

void FullPathName(const char* name, char* dest, size_t capacity) {
  // With no room, dest is left untouched.
  if (capacity == 0) return;
  char result[kPathSize];
  if (sys::FullPath(name, result, sizeof(result))) {
    CopyText(dest, capacity, result);
  } else if (dest != name) {
    CopyText(dest, capacity, name);
  }
}

bool OutputNameExists(const char* name, const WideChar* wideName) {
  return sys::OutputExists(sys::MakeName(name, wideName));
}

int MakeOutputFolders(const char* name, const WideChar* wideName, bool withoutLast) {
  return sys::MakeOutputFolders(sys::MakeName(name, wideName), withoutLast);
}

bool SetOutputFolderInfo(const char* name, const WideChar* wideName, uint32_t attributes, uint32_t unixMode,
                         const TimeStamp* modification) {
  uint64_t value = 0;
  // An unset time (year 0) goes down as a null pointer, so the folder keeps its time.
  bool timed = modification != nullptr && modification->year != 0;
  if (timed) value = TimeToFileTime(*modification);
  return sys::SetOutputFolder(sys::MakeName(name, wideName), attributes, unixMode, timed ? &value : nullptr);
}

bool RemoveOutputFile(const char* name, const WideChar* wideName) {
  return sys::RemoveOutput(sys::MakeName(name, wideName));
}

}  // namespace zol
