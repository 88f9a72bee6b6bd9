// DiskFile: the one file object of the system. It hides the narrow/wide choice
// of the system calls, keeps both forms of the name, and carries one error
// policy: while `errorsFatal` is set, a failed read, write, seek or close goes
// to the ErrorReporter's fatal path, which ends the process. A process-wide
// table of open files lets that path close everything and delete outputs that
// were still being written (CloseAllFiles).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/system.h"
#include "platform/text.h"
#include "platform/time_stamp.h"

namespace zol {

// System file handle (Windows HANDLE or POSIX descriptor); all bits set is
// the invalid value on both.
using FileHandle = intptr_t;
constexpr FileHandle kInvalidFileHandle = -1;

enum SeekMethod { kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// No Unix mode bits are known (the entry comes from another system).
constexpr uint32_t kNoUnixMode = 0xFFFFFFFFu;

class DiskFile {
 public:
  DiskFile();
  // Deletes the file when this object created it and it is still open,
  // otherwise closes it.
  virtual ~DiskFile();
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  // Opens an existing file for reading (and writing with `forUpdate`); other
  // openers may read (and write with `shared` or `openShared`). A narrow name
  // of null is made from the wide name. On failure nothing changes except
  // createdHere = false.
  bool Open(const char* name, const WideChar* wideName = nullptr,
            bool forUpdate = false, bool shared = false);
  // Open; on failure "Cannot open %s" is reported (exit code unchanged).
  bool OpenOrReport(const char* name, const WideChar* wideName = nullptr);
  // Creates or truncates the file for reading and writing.
  bool Create(const char* name, const WideChar* wideName = nullptr);
  // Create; on failure exit code 9 and "Cannot create %s".
  bool CreateOrReport(const char* name, const WideChar* wideName = nullptr);
  // An output written under a temporary name: creates a new file with a
  // free name beginning "__zol_" in the folder of `name`, exclusively and
  // never through a link (a folder on the way that is a link fails, as does
  // a real folder called `name`). The object keeps `name` and `wideName`;
  // the file gets them only through Commit. Delete, CloseAllFiles and the
  // destructor remove the temporary file.
  bool CreateTemporary(const char* name, const WideChar* wideName = nullptr);
  // Finishes a CreateTemporary file: its mode (POSIX: `unixMode` & 0777 when
  // given, else from the attributes), Close, and the rename over its name,
  // which replaces a file or link of that name without following it. False
  // (and the temporary file removed) when the rename failed.
  bool Commit(uint32_t attributes, uint32_t unixMode = kNoUnixMode);
  bool IsTemporary() const { return temporaryName[0] != 0; }
  // Closes (true when already closed); increments closeCount in every case.
  bool Close();
  // Close when open, then delete the file by name (a temporary file by its
  // temporary name).
  bool Delete();

  // Bytes read, 0 at the end, -1 on failure (fatal while errorsFatal).
  int32_t Read(void* buffer, size_t count);
  // One system read; a failed read of more than 20000 bytes from a console or
  // pipe is retried once with 20000.
  int32_t ReadOnce(void* buffer, size_t count);
  uint8_t ReadByte();  // 0 when nothing was read
  // Writes everything; a failure (with errorsFatal) offers Retry, else is fatal.
  void Write(const void* buffer, size_t count);
  bool Seek(int method, int64_t offset);       // fatal on failure while errorsFatal
  bool SeekQuiet(int method, int64_t offset);  // true on a closed object
  int64_t Tell();                              // -1 on failure without errorsFatal
  uint64_t LengthOfFile();
  void Presize(uint64_t size);
  bool Truncate();
  // Each time takes part when given and set (year != 0).
  bool SetTimes(const TimeStamp* modification, const TimeStamp* creation = nullptr,
                const TimeStamp* access = nullptr);
  bool SetAttributes(uint32_t attributes);
  bool IsCharDevice();
  // Data written would go to a device or a pipe: the open file is one, or,
  // for a CreateTemporary file, the name it is to take is one.
  bool OutputIsDevice();
  bool IsOpen() const { return handle != kInvalidFileHandle; }

  FileHandle handle;
  bool createdHere;
  bool errorsFatal;
  bool openShared;
  char name[kPathSize];
  WideChar wideName[kPathSize];
  uint32_t closeCount;
  // CreateTemporary: the folder (POSIX) and the temporary name part.
  FileHandle folderHandle;
  char temporaryName[32];
  // CreateTemporary: the final name is a device, a FIFO or a socket.
  bool targetIsDevice;

 private:
  void DropTemporary();
  void StoreNames(const char* narrow, const WideChar* wide);
};

// Closes every registered file (errorsFatal cleared first), deleting the ones
// created by this run. False when any close or delete failed.
bool CloseAllFiles();

// Removes the temporary files of registered outputs at once, with
// async-signal-safe calls only (POSIX; for a signal handler).
void RemoveTemporaryFilesNow();

// While on, SIGINT, SIGTERM, SIGHUP and SIGQUIT (POSIX) or a console Ctrl-C
// (Windows) only record a break request, which BreakSignalled reports; the
// run then ends on the cancel path, which removes the outputs being written.
// A second signal removes them at once and ends the process with 255.
void WatchBreakSignals(bool on);
bool BreakSignalled();

// While outputs are written: a file over the size limit (SIGXFSZ) or a
// closed output pipe (SIGPIPE) does not end the process; the write fails and
// takes its error path. Scoped: the previous handling comes back after.
class WriteSignalsIgnored {
 public:
  WriteSignalsIgnored();
  ~WriteSignalsIgnored();
  WriteSignalsIgnored(const WriteSignalsIgnored&) = delete;
  WriteSignalsIgnored& operator=(const WriteSignalsIgnored&) = delete;
};

constexpr int kOpenFileTableSize = 256;
// Number of occupied slots of the open-file table (tests).
int OpenFileCount();

// Remembers a file's position and seeks back to it on destruction, unless the
// file was closed (and maybe reopened) in between.
class PositionGuard {
 public:
  explicit PositionGuard(DiskFile& file);
  ~PositionGuard();
  PositionGuard(const PositionGuard&) = delete;
  PositionGuard& operator=(const PositionGuard&) = delete;

 private:
  DiskFile& file_;
  int64_t position_;
  uint32_t closeCount_;
};

}  // namespace zol
