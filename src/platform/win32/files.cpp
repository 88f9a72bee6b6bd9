// File and folder primitives on Windows: the ANSI call for a narrow name, the
// wide call for a wide name.
#include <windows.h>

#include "platform/folders.h"
#include "platform/sys.h"

namespace zol {
namespace sys {

namespace {

HANDLE H(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }
FileHandle F(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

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

bool SetTimesOn(HANDLE handle, const uint64_t* creation, const uint64_t* access,
                const uint64_t* modification) {
  FILETIME c, a, m;
  if (creation != nullptr) c = ToFileTime(*creation);
  if (access != nullptr) a = ToFileTime(*access);
  if (modification != nullptr) m = ToFileTime(*modification);
  return SetFileTime(handle, creation != nullptr ? &c : nullptr, access != nullptr ? &a : nullptr,
                     modification != nullptr ? &m : nullptr) != 0;
}

}  // namespace

FileHandle OpenExisting(Name name, bool forWrite, bool shareWrite) {
  DWORD access = GENERIC_READ | (forWrite ? GENERIC_WRITE : 0);
  DWORD share = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
  HANDLE h = OpenName(name, access, share, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  return h == INVALID_HANDLE_VALUE ? kInvalidFileHandle : F(h);
}

FileHandle CreateAlways(Name name) {
  HANDLE h = OpenName(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0);
  return h == INVALID_HANDLE_VALUE ? kInvalidFileHandle : F(h);
}

bool CloseFile(FileHandle handle) { return CloseHandle(H(handle)) != 0; }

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
    return false;
  }
  return ok != 0;
}

bool Seek(FileHandle handle, int64_t offset, int method, int64_t* position) {
  LONG high = LONG(offset >> 32);
  // A stale error value would make a low half of all ones look like failure.
  ::SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(H(handle), LONG(uint32_t(offset)), &high, DWORD(method));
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

uint32_t GetAttributes(Name name) {
  return name.wide != nullptr ? GetFileAttributesW(name.wide) : GetFileAttributesA(name.narrow);
}

bool SetAttributes(Name name, uint32_t attributes) {
  return (name.wide != nullptr ? SetFileAttributesW(name.wide, attributes)
                               : SetFileAttributesA(name.narrow, attributes)) != 0;
}

bool RemoveFile(Name name) {
  return (name.wide != nullptr ? DeleteFileW(name.wide) : DeleteFileA(name.narrow)) != 0;
}

bool MakeFolder(Name name) {
  return (name.wide != nullptr ? CreateDirectoryW(name.wide, nullptr)
                               : CreateDirectoryA(name.narrow, nullptr)) != 0;
}

bool RemoveFolder(Name name) {
  return (name.wide != nullptr ? RemoveDirectoryW(name.wide) : RemoveDirectoryA(name.narrow)) != 0;
}

bool Rename(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

bool SetTimesByName(const char* name, const uint64_t* creation, const uint64_t* access,
                    const uint64_t* modification) {
  HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = SetTimesOn(h, creation, access, modification);
  CloseHandle(h);
  return ok;
}

bool FullPath(const char* name, char* dest, size_t capacity) {
  char* filePart = nullptr;
  DWORD n = GetFullPathNameA(name, DWORD(capacity), dest, &filePart);
  return n > 0 && n < capacity;
}

// ---- folder search ----------------------------------------------------------------------

namespace {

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

intptr_t FindFirst(Name search, FindData* data) {
  HANDLE h;
  if (search.wide != nullptr) {
    WIN32_FIND_DATAW found;
    h = FindFirstFileW(search.wide, &found);
    if (h != INVALID_HANDLE_VALUE) FillFromWide(found, data);
  } else {
    WIN32_FIND_DATAA found;
    h = FindFirstFileA(search.narrow, &found);
    if (h != INVALID_HANDLE_VALUE) FillFromNarrow(found, data);
  }
  return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(h);
}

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
