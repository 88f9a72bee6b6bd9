// DiskFile, the open-file table and CloseAllFiles.
#include "platform/disk_file.h"

#include "extract/error_reporter.h"
#include "platform/folders.h"
#include "platform/name_text.h"
#include "platform/sys.h"

namespace zol {

namespace {

// Lists the open files so CloseAllFiles, RemoveTemporaryFilesNow and OpenFileCount can reach them.
// Each DiskFile removes itself in its destructor.
DiskFile* openFileTable[kOpenFileTableSize];
// Nonzero while CloseAllFiles runs. Close then leaves a file that failed to close in its slot, so
// CloseAllFiles can report it.
int closingAllDepth = 0;

void Register(DiskFile* file) {
  for (DiskFile*& slot : openFileTable) {
    if (slot == nullptr) {
      slot = file;
      return;
    }
  }
}

void Unregister(DiskFile* file) {
  for (DiskFile*& slot : openFileTable) {
    if (slot == file) {
      slot = nullptr;
      return;
    }
  }
}

// A failed read larger than this on a character device or pipe is tried once more at this size.
constexpr uint32_t kCharDeviceReadLimit = 20000;
// Keeps each transfer within the positive int32_t range, so ReadOnce's count fits its return type.
constexpr uint32_t kMaxSingleTransfer = 0x7FFFFFFF;

}  // namespace

// errorsFatal starts true: read, write, seek and close failures end the run until a caller clears
// it.
DiskFile::DiskFile()
    : handle(kInvalidFileHandle), createdHere(false), errorsFatal(true), openShared(false),
      closeCount(0), folderHandle(kInvalidFileHandle), targetIsDevice(false) {
  name[0] = 0;
  wideName[0] = 0;
  temporaryName[0] = 0;
}

DiskFile::~DiskFile() {
  // A temporary is always removed. A file this object created and still holds is deleted, and an
  // opened one is only closed. After Commit or an explicit Close the file is left in place.
  if (IsTemporary()) {
    Delete();
  } else if (handle != kInvalidFileHandle) {
    if (createdHere) {
      Delete();
    } else {
      Close();
    }
  }
  // Never leave a dangling pointer in the table, even after a failed close.
  Unregister(this);
}

void DiskFile::StoreNames(const char* narrow, const WideChar* wide) {
  if (wide != nullptr) {
    // A missing wide name leaves wideName empty. A missing narrow name is then derived from
    // wideName.
    CopyWide(wideName, kPathSize, wide);
  } else {
    wideName[0] = 0;
  }
  if (narrow != nullptr) {
    CopyText(name, kPathSize, narrow);
  } else {
    WideToNameText(wideName, name, kPathSize);
  }
}

bool DiskFile::Open(const char* newName, const WideChar* newWideName, bool forUpdate, bool shared) {
  // Opens shared when either the member openShared or the argument asks for it.
  FileHandle h = sys::OpenExisting(sys::MakeName(newName, newWideName), forUpdate, openShared || shared);
  // Reset even on failure, so a later Delete or CloseAllFiles never removes a file that was only
  // opened.
  createdHere = false;
  if (h == kInvalidFileHandle) return false;
  handle = h;
  StoreNames(newName, newWideName);
  Register(this);
  return true;
}

bool DiskFile::OpenOrReport(const char* newName, const WideChar* newWideName) {
  if (Open(newName, newWideName, false, false)) return true;
  char shown[kPathSize];
  if (newName != nullptr) {
    CopyText(shown, sizeof(shown), newName);
  } else {
    // WideOrEmpty covers a null wide name, so something printable is always reported.
    WideToNameText(WideOrEmpty(newWideName), shown, sizeof(shown));
  }
  errorReporter.ReportOpenError(shown);
  return false;
}

bool DiskFile::Create(const char* newName, const WideChar* newWideName) {
  handle = sys::CreateAlways(sys::MakeName(newName, newWideName));
  createdHere = true;
  // Names are stored before the handle is checked, so CreateOrReport can report the failed name.
  StoreNames(newName, newWideName);
  if (handle == kInvalidFileHandle) return false;
  Register(this);
  return true;
}

bool DiskFile::CreateOrReport(const char* newName, const WideChar* newWideName) {
  if (Create(newName, newWideName)) return true;
  // Raises the exit code before the report is issued.
  errorReporter.RaiseExitCode(kExitCreate);
  errorReporter.ReportCreateError(name);
  return false;
}

bool DiskFile::CreateTemporary(const char* newName, const WideChar* newWideName) {
  // Drops any earlier temporary first, closing the folder handle it held.
  DropTemporary();
  StoreNames(newName, newWideName);
  createdHere = true;
  FileHandle folder = kInvalidFileHandle;
  char leaf[sizeof temporaryName];
  // sys::CreateTemporaryOutput fills the folder handle, the temporary leaf name and whether the
  // real target is a device. These are kept only on success.
  handle = sys::CreateTemporaryOutput(sys::MakeName(newName, newWideName), &folder, leaf, &targetIsDevice);
  if (handle == kInvalidFileHandle) return false;
  folderHandle = folder;
  CopyText(temporaryName, sizeof temporaryName, leaf);
  Register(this);
  return true;
}

bool DiskFile::Commit(uint32_t attributes, uint32_t unixMode) {
  if (!IsTemporary()) return false;
  // The mode is set through the handle while it is still open, before Close releases it.
  if (handle != kInvalidFileHandle) sys::SetOutputMode(handle, attributes, unixMode);
  Close();
  sys::CallName target(name, wideName);
  if (!sys::CommitOutput(target, folderHandle, temporaryName, attributes)) {
    // The error code is saved and restored around Delete, whose own system calls could overwrite
    // it before the caller reads it.
    uint32_t error = LastErrorValue();
    Delete();
    SetLastErrorValue(error);
    return false;
  }
  temporaryName[0] = 0;
  DropTemporary();
  return true;
}

// Forgets the temporary name and closes the folder kept for it.
void DiskFile::DropTemporary() {
  temporaryName[0] = 0;
  if (folderHandle != kInvalidFileHandle) sys::CloseFolder(folderHandle);
  folderHandle = kInvalidFileHandle;
}

bool DiskFile::Close() {
  bool result = true;
  if (handle != kInvalidFileHandle) {
    result = sys::CloseFile(handle);
    // A failed close that ends the run keeps the file in the table: the
    // fatal path then deletes it (a created or temporary file).
    if (result || (closingAllDepth == 0 && !errorsFatal)) Unregister(this);
    handle = kInvalidFileHandle;
    if (!result && errorsFatal) {
      // Bumped before the fatal report, so any PositionGuard on this file sees it closed and does
      // not seek a released handle.
      closeCount++;
      errorReporter.FatalCloseError(name);
    }
  }
  // Counted on every call, even with no handle. PositionGuard compares this count, not the handle.
  closeCount++;
  return result;
}

bool DiskFile::Delete() {
  if (handle != kInvalidFileHandle) Close();
  if (IsTemporary()) {
    // Removes the temporary leaf through the kept folder handle, then forgets both.
    bool removed = sys::RemoveTemporaryOutput(sys::MakeName(name, wideName), folderHandle, temporaryName);
    DropTemporary();
    return removed;
  }
  // The path for a non-temporary created file, removed by its stored names.
  return DeleteFileByName(name, wideName);
}

int32_t DiskFile::ReadOnce(void* buffer, size_t count) {
  uint32_t want = count > kMaxSingleTransfer ? kMaxSingleTransfer : uint32_t(count);
  uint32_t done = 0;
  // Returns the byte count read, which can be less than asked; -1 means failure.
  if (handle != kInvalidFileHandle && sys::ReadBytes(handle, buffer, want, &done)) return int32_t(done);
  // The retry asks for kCharDeviceReadLimit bytes, so the recursion cannot repeat; a short result
  // is returned as read.
  if (want > kCharDeviceReadLimit && IsCharDevice()) return ReadOnce(buffer, kCharDeviceReadLimit);
  return -1;
}

int32_t DiskFile::Read(void* buffer, size_t count) {
  int32_t result = ReadOnce(buffer, count);
  // With errorsFatal cleared, -1 is simply returned to the caller.
  if (result == -1 && errorsFatal) errorReporter.FatalReadError(name);
  return result;
}

uint8_t DiskFile::ReadByte() {
  uint8_t b = 0;
  // b starts at 0, so a failed or empty read yields 0 when errors are not fatal.
  Read(&b, 1);
  return b;
}

void DiskFile::Write(const void* buffer, size_t count) {
  const uint8_t* data = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    uint32_t chunk = count > kMaxSingleTransfer ? kMaxSingleTransfer : uint32_t(count);
    for (;;) {
      uint32_t done = 0;
      bool ok = handle != kInvalidFileHandle && sys::WriteBytes(handle, data, chunk, &done);
      if (ok) break;
      // Without fatal errors, a failed write returns silently, leaving the rest unwritten.
      if (!errorsFatal) return;
      if (!errorReporter.AskRetryWrite(name)) errorReporter.FatalWriteError(name);
      // Write the whole chunk again from where it started.
      if (done > 0 && done < chunk) Seek(kSeekStart, Tell() - int64_t(done));
    }
    // data advances only after the whole chunk succeeds. A retried chunk is written again from its
    // first byte.
    data += chunk;
    count -= chunk;
  }
}

bool DiskFile::SeekQuiet(int method, int64_t offset) {
  // With no handle there is nothing to move, and success is reported.
  if (handle == kInvalidFileHandle) return true;
  // Negative offsets from the current position or the end become absolute ones. Example: -10 from
  // the end of a 100-byte file seeks to 90 from the start.
  if (offset < 0 && method != kSeekStart) {
    if (method == kSeekCurrent) {
      offset += Tell();
    } else {
      offset += int64_t(LengthOfFile());
    }
    method = kSeekStart;
  }
  int64_t position;
  return sys::Seek(handle, offset, method, &position);
}

bool DiskFile::Seek(int method, int64_t offset) {
  bool ok = SeekQuiet(method, offset);
  if (!ok && errorsFatal) errorReporter.FatalSeekError(name);
  return ok;
}

int64_t DiskFile::Tell() {
  int64_t position;
  // Returns -1 when there is no handle or the seek fails, after a fatal report when errors are
  // fatal.
  if (handle != kInvalidFileHandle && sys::Seek(handle, 0, kSeekCurrent, &position)) return position;
  if (errorsFatal) errorReporter.FatalSeekError(name);
  return -1;
}

uint64_t DiskFile::LengthOfFile() {
  // The guard puts the position back after the seek to the end.
  PositionGuard guard(*this);
  Seek(kSeekEnd, 0);
  return uint64_t(Tell());
}

void DiskFile::Presize(uint64_t size) {
  // Moves to size, truncates there through sys::Truncate, and returns to the start; when that
  // first seek fails nothing changes.
  if (SeekQuiet(kSeekStart, int64_t(size))) {
    Truncate();
    Seek(kSeekStart, 0);
  }
}

bool DiskFile::Truncate() { return handle != kInvalidFileHandle && sys::Truncate(handle); }

bool DiskFile::SetTimes(const TimeStamp* modification, const TimeStamp* creation,
                        const TimeStamp* access) {
  uint64_t values[3];
  const uint64_t* pointers[3] = {nullptr, nullptr, nullptr};
  // Listed in the order sys::SetTimes takes them: creation, access, modification.
  const TimeStamp* times[3] = {creation, access, modification};
  for (int i = 0; i < 3; i++) {
    // A missing time or one with year 0 stays null, so that time is not changed.
    if (times[i] != nullptr && times[i]->year != 0) {
      values[i] = TimeToFileTime(*times[i]);
      pointers[i] = &values[i];
    }
  }
  return handle != kInvalidFileHandle && sys::SetTimes(handle, pointers[0], pointers[1], pointers[2]);
}

bool DiskFile::SetAttributes(uint32_t attributes) {
  // Goes by name, not by handle: for a temporary output this acts on the target name, not the
  // temporary leaf.
  return SetAttributesByName(name, wideName, attributes);
}

// A temporary output is judged by the target flag recorded at creation, since its handle is the
// temporary file.
bool DiskFile::OutputIsDevice() { return IsTemporary() ? targetIsDevice : IsCharDevice(); }

bool DiskFile::IsCharDevice() {
  if (handle == kInvalidFileHandle) return false;
  int type = sys::FileType(handle);
  // Pipes count together with character devices.
  return type == sys::kTypeChar || type == sys::kTypePipe;
}

bool CloseAllFiles() {
  closingAllDepth++;
  bool result = true;
  for (DiskFile*& slot : openFileTable) {
    DiskFile* file = slot;
    if (file == nullptr) continue;
    // Failures here must not end the run while it is already closing everything.
    file->errorsFatal = false;
    // Files this object created are deleted, not kept, and opened files are only closed.
    bool ok = file->createdHere ? file->Delete() : file->Close();
    if (ok) {
      slot = nullptr;
    } else {
      // A file that failed stays listed, and the whole call returns false.
      result = false;
    }
  }
  closingAllDepth--;
  return result;
}

void RemoveTemporaryFilesNow() {
  for (DiskFile* file : openFileTable) {
    // Removes temporary leaves by folder handle and name without closing handles or changing the
    // table.
    if (file != nullptr && file->temporaryName[0] != 0)
      sys::RemoveTemporaryOutputNow(file->folderHandle, file->temporaryName);
  }
}

void WatchBreakSignals(bool on) { sys::WatchBreakSignals(on); }

bool BreakSignalled() { return sys::BreakSignalled(); }

WriteSignalsIgnored::WriteSignalsIgnored() { sys::IgnoreWriteSignals(true); }

WriteSignalsIgnored::~WriteSignalsIgnored() { sys::IgnoreWriteSignals(false); }

int OpenFileCount() {
  int count = 0;
  for (DiskFile* slot : openFileTable) {
    // Counts the table's occupied slots, which may include files whose close failed.
    if (slot != nullptr) count++;
  }
  return count;
}

PositionGuard::PositionGuard(DiskFile& file)
    : file_(file), position_(file.Tell()), closeCount_(file.closeCount) {}

PositionGuard::~PositionGuard() {
  // Restores the position only if the file was not closed since the guard was made and the
  // recorded position was valid.
  if (file_.closeCount == closeCount_ && position_ >= 0) file_.SeekQuiet(kSeekStart, position_);
}

}  // namespace zol
