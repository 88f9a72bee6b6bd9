// The backend interface of the platform layer: thin system primitives that the
// portable code (disk_file.cpp, folders.cpp, ...) builds on. Implemented by
// win32/ (the Windows calls themselves) and posix/ (an emulation with UTF-8
// file names). Not for use outside src/platform.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/disk_file.h"
#include "platform/text.h"

namespace zol {
namespace sys {

// A name for a system call: the wide form when `wide` is set, otherwise the
// narrow (ANSI) form. Portable code chooses with MakeName (narrow/wide rule).
struct Name {
  const char* narrow;
  const WideChar* wide;
};
inline Name MakeName(const char* narrow, const WideChar* wide) {
  if (UseWideName(wide)) return Name{nullptr, wide};
  return Name{narrow != nullptr ? narrow : "", nullptr};
}

int RealWinNtVersion();
[[noreturn]] void EndProcess(int code);
uint32_t SystemTicks();

// Files. Open: read (+write), others may read (+write), existing only,
// sequential hint. Create: read+write, others may read, create-always.
FileHandle OpenExisting(Name name, bool forWrite, bool shareWrite);
FileHandle CreateAlways(Name name);
bool CloseFile(FileHandle handle);
bool ReadBytes(FileHandle handle, void* buffer, uint32_t count, uint32_t* done);
bool WriteBytes(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done);
// Moves the file pointer; the new position in `position`. False on failure.
bool Seek(FileHandle handle, int64_t offset, int method, int64_t* position);
bool Truncate(FileHandle handle);
// Null times stay unchanged.
bool SetTimes(FileHandle handle, const uint64_t* creation, const uint64_t* access,
                 const uint64_t* modification);
enum FileTypes { kTypeUnknown = 0, kTypeDisk = 1, kTypeChar = 2, kTypePipe = 3 };
int FileType(FileHandle handle);

// Names.
uint32_t GetAttributes(Name name);
bool SetAttributes(Name name, uint32_t attributes);
bool RemoveFile(Name name);
bool MakeFolder(Name name);
bool RemoveFolder(Name name);
bool Rename(const char* from, const char* to);
// By narrow name (folders too); null times stay unchanged.
bool SetTimesByName(const char* name, const uint64_t* creation, const uint64_t* access,
                    const uint64_t* modification);
bool FullPath(const char* name, char* dest, size_t capacity);

// Folder search. With a wide search name the found names are in `wideName`
// (and shortName converted to ANSI); with a narrow one in `name`.
struct FindData {
  uint32_t attributes;
  uint64_t size;
  uint64_t creation, access, modification;
  char name[kPathSize];
  WideChar wideName[kPathSize];
  char shortName[14];
};
// -1 when nothing was found or on failure (LastErrorValue tells which).
intptr_t FindFirst(Name search, FindData* data);
bool FindNext(intptr_t handle, bool wide, FindData* data);
void FindEnd(intptr_t handle);

}  // namespace sys
}  // namespace zol
