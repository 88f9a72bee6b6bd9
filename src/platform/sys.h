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
// The name of a call by the narrow/wide rule; a narrow name in UTF-8
// (platform/name_text.h) is given to the call in its wide form. Holds that
// form, so it lives as long as the call needs the name (pass it directly).
class CallName {
 public:
  CallName(const char* narrow, const WideChar* wide);
  CallName(const CallName&) = delete;
  CallName& operator=(const CallName&) = delete;
  operator Name() const { return name_; }

 private:
  Name name_;
  WideChar converted_[kPathSize];
};
inline CallName MakeName(const char* narrow, const WideChar* wide) { return CallName(narrow, wide); }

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

// Extraction outputs, made and changed only inside real folders: every
// folder on the way is entered without following a link (POSIX symbolic
// links; Windows reparse points), and a link is never written through.
//
// A new file under a free temporary name (`leaf`, "__zol_" and eight hex
// digits, 32 bytes) in the folder of `name`, created exclusively for reading
// and writing. The folder must exist; a real folder of the name itself fails.
// `folder` gets a handle of the folder for the later rename or removal (POSIX;
// invalid on Windows). `device` tells that `name` is a device, a FIFO or a
// socket (POSIX), or a DOS device name (Windows): data must not go there.
// Windows refuses (ERROR_INVALID_NAME) a last name the system cannot
// create, so that the caller learns it before any data is written.
FileHandle CreateTemporaryOutput(Name name, FileHandle* folder, char* leaf, bool* device);
// POSIX: the mode of the open output: `unixMode` & 0777 when it is not
// kNoUnixMode, else the default mode without the write bits for read-only
// `attributes`. Windows: nothing (CommitOutput sets the attributes).
bool SetOutputMode(FileHandle file, uint32_t attributes, uint32_t unixMode);
// Renames the closed temporary file over `name`: a file or link of that name
// is replaced (never followed), a folder is not. Windows sets `attributes` on
// the temporary file first.
bool CommitOutput(Name name, FileHandle folder, const char* leaf, uint32_t attributes);
bool RemoveTemporaryOutput(Name name, FileHandle folder, const char* leaf);
void CloseFolder(FileHandle folder);
// Async-signal-safe removal (POSIX; false elsewhere).
bool RemoveTemporaryOutputNow(FileHandle folder, const char* leaf);
enum OutputFolderResults { kFolderMade = 0, kFolderExists = 1, kFolderBlocked = 2, kFolderFailed = 3 };
// Makes the folders along `name` (all but the last with `withoutLast`).
// kFolderBlocked: a file or a link has the last name.
int MakeOutputFolders(Name name, bool withoutLast);
// Attributes (Windows) or the mode (POSIX, only with a Unix mode; the owner
// keeps full access) and the modification time of an output folder.
bool SetOutputFolder(Name name, uint32_t attributes, uint32_t unixMode, const uint64_t* modification);
// True when anything, a link too, has the name inside real folders.
bool OutputExists(Name name);
// Removes the file or link of the name (never a folder).
bool RemoveOutput(Name name);

// Break requests by signal (POSIX: SIGINT, SIGTERM, SIGHUP, SIGQUIT; Windows:
// console Ctrl-C).
void WatchBreakSignals(bool on);
bool BreakSignalled();
// POSIX: SIGPIPE and SIGXFSZ ignored while on (nothing elsewhere); nested
// calls pair up, the outermost restores.
void IgnoreWriteSignals(bool on);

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
// With `literal`, '*' and '?' are characters of the one name looked up
// (POSIX; Windows names cannot hold them).
intptr_t FindFirst(Name search, FindData* data, bool literal = false);
bool FindNext(intptr_t handle, bool wide, FindData* data);
void FindEnd(intptr_t handle);

}  // namespace sys
}  // namespace zol
