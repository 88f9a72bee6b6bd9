// File and folder primitives on Windows: the ANSI call for a narrow name, the
// wide call for a wide name (a UTF-8 narrow name comes here in its wide form,
// see CallName).
#include <windows.h>

#include "platform/folders.h"
#include "platform/name_text.h"
#include "platform/sys.h"
#include "platform/text.h"

namespace zol {
namespace sys {

namespace {

// The casts go both ways, so a FileHandle from this file holds the raw Windows handle and H gives
// it back unchanged.
HANDLE H(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }
FileHandle F(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

// Splits a 64-bit FILETIME count into its two 32-bit halves. For example, 0x0000000100000002 gives
// high 1 and low 2; FromFileTime below joins them back exactly.
FILETIME ToFileTime(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = DWORD(value);
  ft.dwHighDateTime = DWORD(value >> 32);
  return ft;
}

uint64_t FromFileTime(const FILETIME& ft) { return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime; }

HANDLE OpenName(Name name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  if (name.wide != nullptr) {
    return CreateFileW(name.wide, access, share, nullptr, disposition, flags, nullptr);
  }
  return CreateFileA(name.narrow, access, share, nullptr, disposition, flags, nullptr);
}

// A null pointer leaves that time as it is. SetFileTime then receives null for it, so the FILETIME
// left unset is never read.
bool SetTimesOn(HANDLE handle, const uint64_t* creation, const uint64_t* access,
                const uint64_t* modification) {
  FILETIME c, a, m;
  if (creation != nullptr) c = ToFileTime(*creation);
  if (access != nullptr) a = ToFileTime(*access);
  if (modification != nullptr) m = ToFileTime(*modification);
  return SetFileTime(handle, creation != nullptr ? &c : nullptr, access != nullptr ? &a : nullptr,
                     modification != nullptr ? &m : nullptr) != 0;
}

// ---- extraction outputs -------------------------------------------------------------------
//
// Names are walked by prefix: every folder on the way must not be a reparse
// point (a symbolic link or junction), and the last name is never opened
// through one. Both name forms (narrow and wide) are handled alike through
// a small template over the character type.

DWORD AttributesOf(const char* n) { return GetFileAttributesA(n); }
// The narrow and wide overloads let each template below reach the ANSI or the wide system call
// from its character type alone.
DWORD AttributesOf(const WCHAR* n) { return GetFileAttributesW(n); }
BOOL SetAttributesOf(const char* n, DWORD a) { return SetFileAttributesA(n, a); }
BOOL SetAttributesOf(const WCHAR* n, DWORD a) { return SetFileAttributesW(n, a); }
BOOL MakeFolderOf(const char* n) { return CreateDirectoryA(n, nullptr); }
BOOL MakeFolderOf(const WCHAR* n) { return CreateDirectoryW(n, nullptr); }
BOOL RemoveOf(const char* n) { return DeleteFileA(n); }
BOOL RemoveOf(const WCHAR* n) { return DeleteFileW(n); }
HANDLE OpenOf(const char* n, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  return CreateFileA(n, access, share, nullptr, disposition, flags, nullptr);
}
HANDLE OpenOf(const WCHAR* n, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  return CreateFileW(n, access, share, nullptr, disposition, flags, nullptr);
}
BOOL MoveOf(const char* from, const char* to, DWORD flags) { return MoveFileExA(from, to, flags); }
BOOL MoveOf(const WCHAR* from, const WCHAR* to, DWORD flags) { return MoveFileExW(from, to, flags); }
BOOL MoveOldOf(const char* from, const char* to) { return MoveFileA(from, to); }
BOOL MoveOldOf(const WCHAR* from, const WCHAR* to) { return MoveFileW(from, to); }

template <typename C>
bool IsSeparator(C c) {
  return c == C('\\') || c == C('/');
}

template <typename C>
size_t LengthOf(const C* s) {
  // Counts units, not characters, so a narrow double-byte name counts its bytes.
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

// Offset of the last name in `path` (after the last separator or a drive
// colon). Narrow names are stepped by characters (lead bytes).
size_t LastNameAt(const char* path) {
  // Returns the offset just past the last separator, or past the colon of a drive. For example,
  // "C:\a\b.txt" gives 5, "C:b" gives 2 and "dir\" gives 4, so path[at] is 0 when the path ends in
  // a separator.
  size_t at = 0;
  // NextChar steps over a whole double-byte character, so a trail byte that equals '\\' is not
  // taken as a separator.
  for (const char* p = path; *p != 0; p = NextChar(p)) {
    if (IsSeparator(*p) || (*p == ':' && p == path + 1)) at = size_t(p - path) + 1;
  }
  return at;
}
size_t LastNameAt(const WCHAR* path) {
  size_t at = 0;
  for (size_t i = 0; path[i] != 0; i++) {
    if (IsSeparator(path[i]) || (path[i] == L':' && i == 1)) at = i + 1;
  }
  return at;
}

// INVALID_FILE_ATTRIBUTES has every bit set, including the reparse bit, so it is excluded first: a
// missing name does not count as a reparse point.
bool IsReparse(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Walks the folders of `path` before its last name (all of them with
// `whole`): false when one is a reparse point or a file. Missing ones are
// made with `makeMissing`, otherwise they end the walk (the caller's call
// then fails on its own). Drive and share prefixes are not checked.
template <typename C>
bool WalkFolders(const C* path, bool makeMissing, bool whole) {
  C prefix[kPathSize];
  size_t length = LengthOf(path);
  // prefix holds kPathSize units, so a path that could not be copied with its terminator is
  // refused.
  if (length >= kPathSize) return false;
  // With whole the last name is walked as a folder too; SetFolderIn uses this for the folder it
  // changes.
  size_t end = whole ? length : LastNameAt(path);
  size_t start = 0;
  if (IsSeparator(path[0]) && IsSeparator(path[1])) {
    // \\server\share: skip both parts.
    int parts = 0;
    // Trace for "\\s\h\a": start is 2, the separator at 3 makes parts 1, the one at 5 makes parts
    // 2, and the final start++ leaves start at 6. The server and the share are never looked up or
    // made.
    for (start = 2; start < end && parts < 2; start++) {
      if (IsSeparator(path[start])) parts++;
    }
  } else if (length >= 2 && path[1] == C(':')) {
    start = 2;
  }
  // i runs up to end inclusive, so the prefix that ends at end is checked even when no separator
  // follows it.
  for (size_t i = start; i <= end && i <= length; i++) {
    bool atEnd = i == end || path[i] == 0;
    if (!atEnd && !IsSeparator(path[i])) continue;
    // Skips a leading separator, doubled separators and the separator right after a drive colon,
    // none of which ends a folder name.
    if (i == 0 || IsSeparator(path[i - 1]) || (i == 2 && path[1] == C(':'))) continue;
    for (size_t k = 0; k < i; k++) prefix[k] = path[k];
    prefix[i] = 0;
    // "." and ".." need no check.
    const C* last = prefix + LastNameAt(prefix);
    if (last[0] == C('.') && (last[1] == 0 || (last[1] == C('.') && last[2] == 0))) continue;
    DWORD attributes = AttributesOf(prefix);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      // Without makeMissing the walk stops at the first missing folder and returns true; the
      // caller's own call then fails at that point.
      if (!makeMissing) return true;
      // ERROR_ALREADY_EXISTS covers a folder that appeared in between. The attributes are read
      // again so that a new or concurrent entry is still checked below.
      if (!MakeFolderOf(prefix) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
      attributes = AttributesOf(prefix);
    }
    // A file or reparse point on the way fails with ERROR_ACCESS_DENIED, so callers read an
    // ordinary system error code.
    if (IsReparse(attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      ::SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
  }
  return true;
}

// `folder of path` + `leaf` into `out` (kPathSize units).
template <typename C>
bool SiblingName(const C* path, const char* leaf, C* out) {
  // For example, path "C:\out\a.txt" and leaf "__zol_1" give "C:\out\__zol_1". The leaf is ASCII,
  // so each byte widens to one unit.
  size_t at = LastNameAt(path);
  size_t n = LengthOf(leaf);
  // The +1 reserves the terminator.
  if (at + n + 1 > kPathSize) return false;
  for (size_t i = 0; i < at; i++) out[i] = path[i];
  for (size_t i = 0; i < n; i++) out[at + i] = C(leaf[i]);
  out[at + n] = 0;
  return true;
}

// A temporary name longer than the final one can pass the system's path
// limit where the final name does not. Such a temporary name is used in its
// long form: "\\?\" and the full path, wide (empty when not needed).
constexpr size_t kLongNameSize = 2 * kPathSize;

DWORD FullPathOf(const char* n, DWORD size, char* out) { return GetFullPathNameA(n, size, out, nullptr); }
DWORD FullPathOf(const WCHAR* n, DWORD size, WCHAR* out) { return GetFullPathNameW(n, size, out, nullptr); }
bool WideOf(const char* n, WCHAR* out, size_t size) {
  return MultiByteToWideChar(CP_ACP, 0, n, -1, out, int(size)) > 0;
}
bool WideOf(const WCHAR* n, WCHAR* out, size_t size) {
  size_t i = 0;
  for (; n[i] != 0; i++) {
    if (i + 1 >= size) return false;
    out[i] = n[i];
  }
  out[i] = 0;
  return true;
}

template <typename C>
bool LongFormOf(const C* name, WCHAR* longForm) {
  // An empty longForm tells the caller that the name can be used as it stands.
  longForm[0] = 0;
  C probe[1];
  // With a size of 0, GetFullPathName reports the buffer size it needs instead of writing the
  // path.
  DWORD needed = FullPathOf(name, 0, probe);  // with the terminator
  // A full path that fits MAX_PATH needs no long form. A failed probe (0) also falls back to the
  // plain name.
  if (needed == 0 || needed <= MAX_PATH) return true;
  WCHAR wide[kPathSize];
  WCHAR full[kLongNameSize];
  if (!WideOf(name, wide, kPathSize)) return false;
  DWORD n = GetFullPathNameW(wide, DWORD(kLongNameSize), full, nullptr);
  // Keeps 8 units free for the 4 of "\\?\", the 3 of "UNC" and the terminator, so the copy below
  // always fits longForm.
  if (n == 0 || n >= kLongNameSize - 8) return false;
  const WCHAR* rest = full;
  size_t at = 0;
  for (const WCHAR* p = L"\\\\?\\"; *p != 0; p++) longForm[at++] = *p;
  if (full[0] == L'\\' && full[1] == L'\\') {
    // \\server\share becomes \\?\UNC\server\share.
    for (const WCHAR* p = L"UNC"; *p != 0; p++) longForm[at++] = *p;
    // Skipping one backslash turns "\\srv\sh" into "\\?\UNC" followed by "\srv\sh", which gives
    // "\\?\UNC\srv\sh".
    rest = full + 1;
  }
  for (; *rest != 0; rest++) longForm[at++] = *rest;
  longForm[at] = 0;
  return true;
}

// Mixes the performance counter, the process id, the tick count and a per-call counter, then
// scrambles the bits. The counter changes on every call, so two calls within one timer tick still
// get different inputs.
uint32_t TemporaryNumber() {
  static uint32_t counter = 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  uint32_t x = uint32_t(now.QuadPart) ^ (GetCurrentProcessId() << 12) ^ GetTickCount() ^ (++counter * 0x9E3779B9u);
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  return x;
}

// The name the last output check found missing behind checked folders.
// The check before a new file (does the name exist?) and the making of its
// temporary file come one right after the other: the second need not walk
// the folders and look the name up again (a lookup of a missing name reads
// the whole folder on some systems). Any other output call forgets it.
char missingNarrow[kPathSize];
WCHAR missingWide[kPathSize];
// Says which buffer holds the remembered name. Most public output calls clear it through
// ForgetMissing. ExistsIn sets it, and CreateTemporaryIn consumes it through TakeMissing.
int missingKind = 0;  // 0 none, 1 narrow, 2 wide

template <typename C>
bool SameText(const C* a, const C* b) {
  size_t i = 0;
  for (; a[i] != 0; i++) {
    if (a[i] != b[i]) return false;
  }
  // b must end at the same place, so a longer b does not count as the same text.
  return b[i] == 0;
}

template <typename C>
void CopyName(C* out, const C* in) {
  size_t i = 0;
  // Copies at most kPathSize-1 units and always terminates. A name that is cut never equals the
  // full name later, so TakeMissing then just falls back to the full check.
  for (; in[i] != 0 && i + 1 < kPathSize; i++) out[i] = in[i];
  out[i] = 0;
}

void ForgetMissing() { missingKind = 0; }
void RememberMissing(const char* path) {
  CopyName(missingNarrow, path);
  missingKind = 1;
}
void RememberMissing(const WCHAR* path) {
  CopyName(missingWide, path);
  missingKind = 2;
}
// True when `path` is the name just found missing; forgets it either way.
bool TakeMissing(const char* path) {
  // Only the same character form matches: a narrow name never matches a remembered wide one.
  bool same = missingKind == 1 && SameText(path, missingNarrow);
  missingKind = 0;
  return same;
}
bool TakeMissing(const WCHAR* path) {
  bool same = missingKind == 2 && SameText(path, missingWide);
  missingKind = 0;
  return same;
}

// A last name the system refuses to create: control characters, the
// characters reserved in names, and a colon (a stream) anywhere. The
// temporary name would be created all the same, and the name found wrong
// only at the rename, after all the data.
const char* NextIn(const char* p) { return NextChar(p); }  // a trail byte is no character of its own
const WCHAR* NextIn(const WCHAR* p) { return p + 1; }

template <typename C>
bool IsCreatableName(const C* name) {
  // Steps by whole characters, because a trail byte can fall in the ASCII range of a reserved
  // character.
  for (; *name != 0; name = NextIn(name)) {
    // The mask reads a char as unsigned. For example, lead byte 0x81, which is -127 as a signed
    // char, would otherwise count as below 32.
    unsigned c = unsigned(*name) & (sizeof(C) == 1 ? 0xFFu : 0xFFFFu);
    if (c < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*') return false;
  }
  return true;
}

template <typename C>
C UpperAscii(C c) {
  return c >= C('a') && c <= C('z') ? C(c - 32) : c;
}

// A DOS device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$),
// also with an extension or trailing spaces: opened by that name, data goes
// to the device in any folder.
template <typename C>
bool IsDeviceName(const C* name) {
  // n ends before the first '.' or ':', and trailing spaces are then dropped. For example, "nul
  // .txt" gives n 3, which matches "NUL" without regard to case.
  size_t n = 0;
  while (name[n] != 0 && name[n] != C('.') && name[n] != C(':')) n++;
  while (n > 0 && name[n - 1] == C(' ')) n--;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  auto same = [&](const char* device) {
    size_t i = 0;
    for (; device[i] != 0; i++) {
      if (i >= n || UpperAscii(name[i]) != C(device[i])) return false;
    }
    return i == n;
  };
  for (const char* device : kDevices) {
    if (same(device)) return true;
  }
  // COM and LPT names need exactly four units ending in a digit from 1 to 9, so "COM0" and "COM10"
  // are not taken as devices.
  if (n != 4 || name[3] < C('1') || name[3] > C('9')) return false;
  C first = UpperAscii(name[0]), second = UpperAscii(name[1]), third = UpperAscii(name[2]);
  return (first == C('C') && second == C('O') && third == C('M')) ||
         (first == C('L') && second == C('P') && third == C('T'));
}

template <typename C>
FileHandle CreateTemporaryIn(const C* path, char* leaf, bool* device) {
  // An empty last name means a trailing separator or a bare drive: there is no file name to
  // create.
  const C* last = path + LastNameAt(path);
  if (last[0] == 0) {
    ForgetMissing();
    ::SetLastError(ERROR_ACCESS_DENIED);
    return kInvalidFileHandle;
  }
  if (!IsCreatableName(last)) {
    ForgetMissing();
    ::SetLastError(ERROR_INVALID_NAME);
    return kInvalidFileHandle;
  }
  *device = IsDeviceName(last);
  // When OutputExists just found this exact name missing after walking its folders, the walk and
  // the folder check are skipped. TakeMissing clears the memory either way.
  if (!TakeMissing(path)) {
    if (!WalkFolders(path, false, false)) return kInvalidFileHandle;
    DWORD existing = AttributesOf(path);
    // A real folder at the final name can never be replaced by a file, so this fails before any
    // temporary is made.
    if (existing != INVALID_FILE_ATTRIBUTES && !IsReparse(existing) && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
      ::SetLastError(ERROR_ACCESS_DENIED);
      return kInvalidFileHandle;
    }
  }
  // Up to 100 random names are tried. Only a name clash leads to another try; any other error ends
  // the loop at once.
  for (int attempt = 0; attempt < 100; attempt++) {
    char candidate[32];
    // "__zol_" plus 8 hex digits is 14 characters, which fits both candidate and the 32-unit leaf
    // the caller provides.
    wsprintfA(candidate, "__zol_%08x", unsigned(TemporaryNumber()));
    C name[kPathSize];
    WCHAR longForm[kLongNameSize];
    if (!SiblingName(path, candidate, name) || !LongFormOf(name, longForm)) {
      ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return kInvalidFileHandle;
    }
    constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    // The long form is used when the temporary's full path exceeds MAX_PATH. CREATE_NEW never
    // opens an existing file, so a clash shows up as an exists error.
    HANDLE h = longForm[0] != 0 ? OpenOf(longForm, kAccess, FILE_SHARE_READ, CREATE_NEW, kFlags)
                                : OpenOf(name, kAccess, FILE_SHARE_READ, CREATE_NEW, kFlags);
    if (h != INVALID_HANDLE_VALUE) {
      CopyText(leaf, 32, candidate);
      return F(h);
    }
    DWORD e = GetLastError();
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) return kInvalidFileHandle;
  }
  return kInvalidFileHandle;
}

template <typename C>
bool CommitFrom(const C* temporary, const C* path, uint32_t attributes) {
  // A new file has the archive attribute already.
  if (attributes != FILE_ATTRIBUTE_ARCHIVE)
    SetAttributesOf(temporary, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
  // The folders are checked again right before the rename, so a folder that became a reparse point
  // after the temporary was made is refused.
  if (!WalkFolders(path, false, false)) return false;
  if (MoveOf(temporary, path, MOVEFILE_REPLACE_EXISTING)) return true;
  DWORD e = GetLastError();
  DWORD existing = AttributesOf(path);
  if (e == ERROR_CALL_NOT_IMPLEMENTED) {
    // Windows 9x: no replacing rename.
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      // MoveFile does not overwrite, so an existing file (never a folder) is made writable and
      // deleted before the plain rename.
      if (existing & FILE_ATTRIBUTE_READONLY) SetAttributesOf(path, existing & ~DWORD(FILE_ATTRIBUTE_READONLY));
      RemoveOf(path);
    }
    return MoveOldOf(temporary, path) != 0;
  }
  // A read-only file in the way is replaced, as a question agreed; when it
  // still cannot be, it keeps its attributes.
  if (existing == INVALID_FILE_ATTRIBUTES || IsReparse(existing) || (existing & FILE_ATTRIBUTE_DIRECTORY) ||
      !(existing & FILE_ATTRIBUTE_READONLY)) {
    ::SetLastError(e);
    return false;
  }
  // Second try after clearing read-only. On failure the original attributes are put back and the
  // rename's error code is restored for the caller.
  SetAttributesOf(path, existing & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (MoveOf(temporary, path, MOVEFILE_REPLACE_EXISTING)) return true;
  e = GetLastError();
  SetAttributesOf(path, existing);
  ::SetLastError(e);
  return false;
}

template <typename C>
bool CommitIn(const C* path, const char* leaf, uint32_t attributes) {
  C temporary[kPathSize];
  WCHAR longForm[kLongNameSize];
  if (!SiblingName(path, leaf, temporary) || !LongFormOf(temporary, longForm)) return false;
  // With a long-form temporary, the final name is also passed wide. A narrow name is widened
  // through the ANSI code page.
  if (longForm[0] == 0) return CommitFrom(temporary, path, attributes);
  WCHAR widePath[kPathSize];
  return WideOf(path, widePath, kPathSize) && CommitFrom(longForm, widePath, attributes);
}

template <typename C>
bool RemoveTemporaryFile(const C* temporary) {
  DWORD existing = AttributesOf(temporary);
  // A temporary made read-only by CommitFrom before a failed rename must be made writable before
  // DeleteFile can remove it.
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY))
    SetAttributesOf(temporary, existing & ~DWORD(FILE_ATTRIBUTE_READONLY));
  return RemoveOf(temporary) != 0;
}

template <typename C>
bool RemoveTemporaryIn(const C* path, const char* leaf) {
  C temporary[kPathSize];
  WCHAR longForm[kLongNameSize];
  if (!SiblingName(path, leaf, temporary) || !LongFormOf(temporary, longForm)) return false;
  return longForm[0] != 0 ? RemoveTemporaryFile(longForm) : RemoveTemporaryFile(temporary);
}

template <typename C>
int MakeFoldersIn(const C* path, bool withoutLast) {
  // The walk with makeMissing creates every missing folder before the last name.
  if (!WalkFolders(path, true, false)) return kFolderFailed;
  // With withoutLast, or a path that ends in a separator, the walk has already made everything
  // that was asked for.
  if (withoutLast || path[LastNameAt(path)] == 0) return kFolderMade;
  if (MakeFolderOf(path)) return kFolderMade;
  DWORD existing = AttributesOf(path);
  if (existing == INVALID_FILE_ATTRIBUTES) return kFolderFailed;
  // An existing real folder gives kFolderExists. A file or reparse point at the name gives
  // kFolderBlocked with ERROR_ALREADY_EXISTS.
  if (!IsReparse(existing) && (existing & FILE_ATTRIBUTE_DIRECTORY)) return kFolderExists;
  ::SetLastError(ERROR_ALREADY_EXISTS);
  return kFolderBlocked;
}

template <typename C>
bool SetFolderIn(const C* path, uint32_t attributes, const uint64_t* modification) {
  // whole is true, so the folder being changed is itself checked for a reparse point.
  if (!WalkFolders(path, false, true)) return false;
  DWORD existing = AttributesOf(path);
  if (existing == INVALID_FILE_ATTRIBUTES || IsReparse(existing) || !(existing & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  bool ok = true;
  // The time is set only when RealWinNtVersion is nonzero; otherwise modification is ignored and
  // ok stays true.
  if (modification != nullptr && RealWinNtVersion() != 0) {
    HANDLE h = OpenOf(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    ok = h != INVALID_HANDLE_VALUE && SetTimesOn(h, nullptr, nullptr, modification);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // Attributes are set even when setting the time failed; the result is false if either step
  // failed.
  return SetAttributesOf(path, attributes) != 0 && ok;
}

template <typename C>
bool ExistsIn(const C* path) {
  if (!WalkFolders(path, false, false)) return false;
  if (AttributesOf(path) != INVALID_FILE_ATTRIBUTES) return true;
  DWORD error = GetLastError();
  // Only a not-found result is remembered, so that CreateTemporaryIn may skip its checks for this
  // name. The error code is set again for the caller afterwards.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) RememberMissing(path);
  ::SetLastError(error);
  return false;
}

template <typename C>
bool RemoveIn(const C* path) {
  if (!WalkFolders(path, false, false)) return false;
  DWORD existing = AttributesOf(path);
  if (existing == INVALID_FILE_ATTRIBUTES) return false;
  // Only files are deleted here: a folder fails with ERROR_ACCESS_DENIED.
  if (existing & FILE_ATTRIBUTE_DIRECTORY) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Read-only is cleared only on a file that is not a reparse point; a reparse point is deleted
  // with its attributes as they are.
  if (!IsReparse(existing) && (existing & FILE_ATTRIBUTE_READONLY))
    SetAttributesOf(path, existing & ~DWORD(FILE_ATTRIBUTE_READONLY));
  return RemoveOf(path) != 0;
}

// Counts Ctrl+C and Ctrl+Break events since watching was turned on. It is incremented with an
// interlocked call because console handlers run on a thread of their own.
volatile LONG breakRequests = 0;
bool watching = false;

BOOL WINAPI OnConsoleBreak(DWORD kind) {
  // Other console events, such as close, logoff and shutdown, return FALSE and pass on to the next
  // handler.
  if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT) return FALSE;
  // The first request takes the cancel path; a second ends the process.
  return InterlockedIncrement(&breakRequests) == 1 ? TRUE : FALSE;
}

}  // namespace

// Output begins as a temporary file next to the final name. No folder handle is used, and leaf
// receives the temporary's name, which CommitOutput or RemoveTemporaryOutput take back to rename
// or delete it.
FileHandle CreateTemporaryOutput(Name name, FileHandle* folder, char* leaf, bool* device) {
  *folder = kInvalidFileHandle;
  leaf[0] = 0;
  *device = false;
  return name.wide != nullptr ? CreateTemporaryIn(name.wide, leaf, device)
                              : CreateTemporaryIn(name.narrow, leaf, device);
}

// Does nothing on Windows and reports success.
bool SetOutputMode(FileHandle, uint32_t, uint32_t) { return true; }

bool CommitOutput(Name name, FileHandle, const char* leaf, uint32_t attributes) {
  ForgetMissing();
  return name.wide != nullptr ? CommitIn(name.wide, leaf, attributes) : CommitIn(name.narrow, leaf, attributes);
}

bool RemoveTemporaryOutput(Name name, FileHandle, const char* leaf) {
  ForgetMissing();
  return name.wide != nullptr ? RemoveTemporaryIn(name.wide, leaf) : RemoveTemporaryIn(name.narrow, leaf);
}

// Always reports failure without deleting anything; deletion goes through RemoveTemporaryOutput by
// name.
bool RemoveTemporaryOutputNow(FileHandle, const char*) { return false; }

// CreateTemporaryOutput never opens a folder handle, so there is nothing to close.
void CloseFolder(FileHandle) {}

int MakeOutputFolders(Name name, bool withoutLast) {
  ForgetMissing();
  return name.wide != nullptr ? MakeFoldersIn(name.wide, withoutLast) : MakeFoldersIn(name.narrow, withoutLast);
}

bool SetOutputFolder(Name name, uint32_t attributes, uint32_t, const uint64_t* modification) {
  ForgetMissing();
  return name.wide != nullptr ? SetFolderIn(name.wide, attributes, modification)
                              : SetFolderIn(name.narrow, attributes, modification);
}

// Forgets first, then ExistsIn may remember this name again, so the memory only ever holds the
// latest check.
bool OutputExists(Name name) {
  ForgetMissing();
  return name.wide != nullptr ? ExistsIn(name.wide) : ExistsIn(name.narrow);
}

bool RemoveOutput(Name name) {
  ForgetMissing();
  return name.wide != nullptr ? RemoveIn(name.wide) : RemoveIn(name.narrow);
}

// Calls that repeat the current state return early, so the handler is registered at most once.
// Turning watching on resets the count.
void WatchBreakSignals(bool on) {
  if (on == watching) return;
  watching = on;
  if (on) breakRequests = 0;
  SetConsoleCtrlHandler(OnConsoleBreak, on ? TRUE : FALSE);
}

bool BreakSignalled() { return breakRequests != 0; }

// Does nothing on Windows.
void IgnoreWriteSignals(bool) {}

FileHandle OpenExisting(Name name, bool forWrite, bool shareWrite) {
  DWORD access = GENERIC_READ | (forWrite ? GENERIC_WRITE : 0);
  DWORD share = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
  HANDLE h = OpenName(name, access, share, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  return h == INVALID_HANDLE_VALUE ? kInvalidFileHandle : F(h);
}

// CREATE_ALWAYS empties an existing file, and the call clears the remembered missing name because
// the name now exists.
FileHandle CreateAlways(Name name) {
  ForgetMissing();
  HANDLE h = OpenName(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0);
  return h == INVALID_HANDLE_VALUE ? kInvalidFileHandle : F(h);
}

bool CloseFile(FileHandle handle) { return CloseHandle(H(handle)) != 0; }

// *done is set even when the read fails.
bool ReadBytes(FileHandle handle, void* buffer, uint32_t count, uint32_t* done) {
  DWORD n = 0;
  BOOL ok = ReadFile(H(handle), buffer, count, &n, nullptr);
  *done = n;
  return ok != 0;
}

bool WriteBytes(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done) {
  DWORD n = 0;
  BOOL ok = WriteFile(H(handle), buffer, count, &n, nullptr);
  *done = n;
  // A short write without an error (a full disk on some systems) is a failure.
  if (ok && n != count) {
    ::SetLastError(ERROR_DISK_FULL);
    // *done still holds the count that was written, so the caller can see how far the write got.
    return false;
  }
  return ok != 0;
}

bool Seek(FileHandle handle, int64_t offset, int method, int64_t* position) {
  // SetFilePointer takes the high half by pointer and writes the new high half back into it. For
  // example, offset 0x100000005 is passed as low 5 and high 1.
  LONG high = LONG(offset >> 32);
  // A stale error value would make a low half of all ones look like failure.
  ::SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(H(handle), LONG(uint32_t(offset)), &high, DWORD(method));
  // Failure is an all-ones low half together with a set error; an all-ones low half alone is a
  // valid position.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  *position = int64_t(uint64_t(uint32_t(high)) << 32 | low);
  return true;
}

bool Truncate(FileHandle handle) { return SetEndOfFile(H(handle)) != 0; }

bool SetTimes(FileHandle handle, const uint64_t* creation, const uint64_t* access,
              const uint64_t* modification) {
  return SetTimesOn(H(handle), creation, access, modification);
}

int FileType(FileHandle handle) {
  switch (GetFileType(H(handle))) {
    case FILE_TYPE_DISK: return kTypeDisk;
    case FILE_TYPE_CHAR: return kTypeChar;
    case FILE_TYPE_PIPE: return kTypePipe;
    default: return kTypeUnknown;
  }
}

// Returns INVALID_FILE_ATTRIBUTES (all bits set) when the name cannot be read.
uint32_t GetAttributes(Name name) {
  return name.wide != nullptr ? GetFileAttributesW(name.wide) : GetFileAttributesA(name.narrow);
}

bool SetAttributes(Name name, uint32_t attributes) {
  ForgetMissing();
  return (name.wide != nullptr ? SetFileAttributesW(name.wide, attributes)
                               : SetFileAttributesA(name.narrow, attributes)) != 0;
}

bool RemoveFile(Name name) {
  ForgetMissing();
  return (name.wide != nullptr ? DeleteFileW(name.wide) : DeleteFileA(name.narrow)) != 0;
}

bool MakeFolder(Name name) {
  ForgetMissing();
  return (name.wide != nullptr ? CreateDirectoryW(name.wide, nullptr)
                               : CreateDirectoryA(name.narrow, nullptr)) != 0;
}

bool RemoveFolder(Name name) {
  ForgetMissing();
  return (name.wide != nullptr ? RemoveDirectoryW(name.wide) : RemoveDirectoryA(name.narrow)) != 0;
}

// If either name is UTF-8, both are moved in wide form. MoveFile without flags does not replace an
// existing target.
bool Rename(const char* from, const char* to) {
  ForgetMissing();
  if (IsUtf8Name(from) || IsUtf8Name(to)) {
    WideChar wideFrom[kPathSize], wideTo[kPathSize];
    NameTextToWide(from, wideFrom, kPathSize);
    NameTextToWide(to, wideTo, kPathSize);
    return MoveFileW(wideFrom, wideTo) != 0;
  }
  return MoveFileA(from, to) != 0;
}

bool SetTimesByName(const char* name, const uint64_t* creation, const uint64_t* access,
                    const uint64_t* modification) {
  // CallName chooses the form used for the system call; from here on the name is used only through
  // n.
  CallName call(name, nullptr);
  Name n = call;
  // FILE_FLAG_BACKUP_SEMANTICS lets the open succeed on folders too, so times can be set on
  // folders as well as files.
  HANDLE h = n.wide != nullptr ? CreateFileW(n.wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                               : CreateFileA(n.narrow, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = SetTimesOn(h, creation, access, modification);
  CloseHandle(h);
  return ok;
}

bool FullPath(const char* name, char* dest, size_t capacity) {
  if (IsUtf8Name(name)) {
    WideChar wide[kPathSize], full[kPathSize];
    NameTextToWide(name, wide, kPathSize);
    DWORD n = GetFullPathNameW(wide, kPathSize, full, nullptr);
    // An n of kPathSize or more means the full path did not fit in full.
    return n > 0 && n < kPathSize && WideToNameText(full, dest, capacity);
  }
  char* filePart = nullptr;
  // When dest is too small, GetFullPathNameA returns the size it needs, including the terminator.
  // So n < capacity means the whole path was written.
  DWORD n = GetFullPathNameA(name, DWORD(capacity), dest, &filePart);
  return n > 0 && n < capacity;
}

// ---- folder search ----------------------------------------------------------------------

namespace {

// A wide search fills wideName and empties name, and FillFromNarrow does the reverse, so callers
// tell the form by which field is non-empty.
void FillFromWide(const WIN32_FIND_DATAW& found, FindData* data) {
  data->attributes = found.dwFileAttributes;
  data->size = uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
  data->creation = FromFileTime(found.ftCreationTime);
  data->access = FromFileTime(found.ftLastAccessTime);
  data->modification = FromFileTime(found.ftLastWriteTime);
  CopyWide(data->wideName, kPathSize, found.cFileName);
  data->name[0] = 0;
  WideToNarrow(found.cAlternateFileName, data->shortName, sizeof(data->shortName));
}

void FillFromNarrow(const WIN32_FIND_DATAA& found, FindData* data) {
  data->attributes = found.dwFileAttributes;
  data->size = uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
  data->creation = FromFileTime(found.ftCreationTime);
  data->access = FromFileTime(found.ftLastAccessTime);
  data->modification = FromFileTime(found.ftLastWriteTime);
  CopyText(data->name, kPathSize, found.cFileName);
  data->wideName[0] = 0;
  CopyText(data->shortName, sizeof(data->shortName), found.cAlternateFileName);
}

}  // namespace

// With literal, a name that contains * or ? is refused, since FindFirstFile would treat those
// characters as a pattern.
intptr_t FindFirst(Name search, FindData* data, bool literal) {
  HANDLE h;
  if (literal && (search.wide != nullptr ? WideFindAny(search.wide, ZOL_W("*?")) != nullptr
                                         : StrFindAny(search.narrow, "*?") != nullptr)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return -1;
  }
  if (search.wide != nullptr) {
    WIN32_FIND_DATAW found;
    h = FindFirstFileW(search.wide, &found);
    if (h != INVALID_HANDLE_VALUE) FillFromWide(found, data);
  } else {
    WIN32_FIND_DATAA found;
    h = FindFirstFileA(search.narrow, &found);
    if (h != INVALID_HANDLE_VALUE) FillFromNarrow(found, data);
  }
  // Returns -1 for no match or an error. A valid handle must be passed to FindEnd.
  return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(h);
}

// wide must match the form of the FindFirst call that made the handle, because the two forms fill
// different fields of data.
bool FindNext(intptr_t handle, bool wide, FindData* data) {
  HANDLE h = reinterpret_cast<HANDLE>(handle);
  if (wide) {
    WIN32_FIND_DATAW found;
    if (!FindNextFileW(h, &found)) return false;
    FillFromWide(found, data);
  } else {
    WIN32_FIND_DATAA found;
    if (!FindNextFileA(h, &found)) return false;
    FillFromNarrow(found, data);
  }
  return true;
}

void FindEnd(intptr_t handle) { FindClose(reinterpret_cast<HANDLE>(handle)); }

}  // namespace sys
}  // namespace zol
