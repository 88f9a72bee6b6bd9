// File and folder primitives outside Windows. Names reach the system as UTF-8
// (from the wide name, or from the ANSI name through Windows-1252), with '\'
// turned into '/'. Windows behaviour that callers rely on is kept: a read-only
// file (no write permission bits) cannot be written, truncated or deleted even
// by a privileged user, a rename never replaces an existing target, and a
// folder cannot be opened as a file. Errors are reported as Windows error
// numbers through LastErrorValue.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "platform/memory.h"

#include "platform/fault_injection.h"
#include "platform/folders.h"
#include "platform/name_text.h"
#include "platform/sys.h"
#include "platform/system.h"
#include "platform/time_stamp.h"

namespace zol {
namespace sys {

namespace {

constexpr size_t kSysNameSize = 4096;

uint32_t ErrorFromErrno(int e) {
  switch (e) {
    case 0: return 0;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ENOTEMPTY:
    case EBUSY: return kErrorAccessDenied;
    case EEXIST: return kErrorAlreadyExists;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EBADF: return 6;          // invalid handle
    case EINVAL: return 87;        // invalid parameter
    case ENAMETOOLONG: return 206; // file name too long
    default: return 31;            // device error
  }
}

void FailWith(int e) { SetLastErrorValue(ErrorFromErrno(e)); }

// A call the test build's counter makes fail, with the system's error.
bool Injected(FaultSite site, uint32_t error = kErrorAccessDenied) {
  if (!FaultHere(site)) return false;
  SetLastErrorValue(error);
  return true;
}
void Succeed() { SetLastErrorValue(0); }

// The UTF-8 system name of a call's name.
void SystemName(Name name, char* out) {
  WideChar wide[kPathSize];
  const WideChar* source = name.wide;
  if (source == nullptr) {
    // A narrow name is ANSI or, beyond that page, UTF-8 (name_text.h).
    NameTextToWide(name.narrow, wide, kPathSize);
    source = wide;
  }
  WideToUtf8(source, out, kSysNameSize);
  for (char* p = out; *p != 0; p++) {
    if (*p == '\\') *p = '/';
  }
}

void NarrowSystemName(const char* narrow, char* out) { SystemName(Name{narrow, nullptr}, out); }

// Read-only in the Windows sense: a regular file without any write bit.
bool IsReadOnlyFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

uint64_t FileTimeOf(const struct timespec& t) {
  return FileTimeFromUnix(int64_t(t.tv_sec), uint32_t(t.tv_nsec));
}

uint32_t AttributesOf(const struct stat& st) {
  uint32_t attributes = 0;
  if ((st.st_mode & 0222) == 0) attributes |= kAttrReadOnly;
  if (S_ISDIR(st.st_mode)) {
    attributes |= kAttrDirectory;
  } else {
    attributes |= kAttrArchive;
  }
  return attributes;
}

struct timespec TimespecOf(const uint64_t* fileTime) {
  struct timespec t;
  if (fileTime == nullptr) {
    t.tv_sec = 0;
    t.tv_nsec = UTIME_OMIT;
    return t;
  }
  int64_t seconds;
  uint32_t nanoseconds;
  UnixFromFileTime(*fileTime, seconds, nanoseconds);
  t.tv_sec = time_t(seconds);
  t.tv_nsec = long(nanoseconds);
  return t;
}


// Folders entered on the way to an output: never through a link. O_PATH is
// enough to create, rename and remove below a folder, and also enters
// folders that cannot be listed.
#ifdef O_PATH
constexpr int kFolderOpenFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// Cuts trailing '/' (not a lone root).
void CutTrailingSlashes(char* path) {
  size_t n = StrLength(path);
  while (n > 1 && path[n - 1] == '/') path[--n] = 0;
}

// Opens the folder that holds the last component of `path` (a system name),
// from the current folder, or from the root for an absolute path, entering
// every folder without following a link; missing folders are made with
// `makeMissing`. `*leaf` points at the last component inside `path`. -1 with
// errno set on failure (ELOOP or ENOTDIR where a link or a file is in the way).
int OpenParentFolder(char* path, const char** leaf, bool makeMissing) {
  CutTrailingSlashes(path);
  char* p = path;
  int dir = open(*p == '/' ? "/" : ".", kFolderOpenFlags);
  if (dir < 0) return -1;
  for (;;) {
    while (*p == '/') p++;
    char* end = p;
    while (*end != 0 && *end != '/') end++;
    if (*end == 0) {
      *leaf = p;
      return dir;
    }
    *end = 0;
    bool skip = p[0] == 0 || (p[0] == '.' && p[1] == 0);
    int next = skip ? -1 : openat(dir, p, kFolderOpenFlags);
    if (!skip && next < 0 && errno == ENOENT && makeMissing) {
      if (mkdirat(dir, p, 0777) == 0 || errno == EEXIST) next = openat(dir, p, kFolderOpenFlags);
    }
    *end = '/';
    if (!skip) {
      int e = errno;
      close(dir);
      if (next < 0) {
        errno = e;
        return -1;
      }
      dir = next;
    }
    p = end + 1;
  }
}

// The folder of `name`'s last component, opened as OpenParentFolder does,
// with the system's error recorded when that fails (-1).
int OpenParentOf(Name name, char* path, const char** leaf, bool makeMissing) {
  SystemName(name, path);
  int dir = OpenParentFolder(path, leaf, makeMissing);
  if (dir < 0) FailWith(errno);
  return dir;
}

// chmod of a name in `dir` that never follows a link.
bool ChangeModeNoFollow(int dir, const char* leaf, mode_t mode) {
  if (fchmodat(dir, leaf, mode, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
  // Without the no-follow form: through a descriptor of the file itself.
  int fd = openat(dir, leaf, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, mode) == 0;
  int e = errno;
  close(fd);
  errno = e;
  return ok;
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The mode of an extracted file from the Windows attributes: the default mode
// without the write bits when read-only, with the owner's write bit otherwise.
mode_t ModeFromAttributes(uint32_t attributes) {
  mode_t mode = 0666 & ~CurrentUmask();
  if ((attributes & kAttrReadOnly) != 0) {
    mode &= mode_t(~0222);
  } else if ((mode & 0222) == 0) {
    mode |= S_IWUSR;
  }
  return mode;
}

// A changing value for temporary names; names are created exclusively, so
// a guessed one only costs another try.
uint32_t NextTemporaryNumber() {
  static uint32_t counter = 0;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint32_t x = uint32_t(now.tv_nsec) ^ (uint32_t(now.tv_sec) << 20) ^ (uint32_t(getpid()) << 8) ^
               (++counter * 0x9E3779B9u);
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  return x;
}

volatile sig_atomic_t breakSignals = 0;
constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kBreakSignalCount = sizeof kBreakSignals / sizeof kBreakSignals[0];
struct sigaction previousActions[kBreakSignalCount];
// Ignored while outputs are written: a file over the size limit (SIGXFSZ)
// is a failed write that takes the write-error path, and a closed output
// pipe (SIGPIPE) is a failed message line, not the end of the run.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
constexpr size_t kIgnoredSignalCount = sizeof kIgnoredSignals / sizeof kIgnoredSignals[0];
struct sigaction previousIgnored[kIgnoredSignalCount];
int ignoringDepth = 0;
bool watching = false;

void OnBreakSignal(int) {
  if (breakSignals != 0) {
    // A second request: the run did not get to its cancel path in time.
    RemoveTemporaryFilesNow();
    _exit(255);
  }
  breakSignals = 1;
}

}  // namespace

FileHandle CreateTemporaryOutput(Name name, FileHandle* folder, char* leaf, bool* device) {
  *folder = kInvalidFileHandle;
  leaf[0] = 0;
  *device = false;
  if (Injected(FaultSite::kTemporary)) return kInvalidFileHandle;
  char path[kSysNameSize];
  const char* last = nullptr;
  int dir = OpenParentOf(name, path, &last, false);
  if (dir < 0) return kInvalidFileHandle;
  struct stat st;
  bool found = last[0] != 0 && fstatat(dir, last, &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (last[0] == 0 || (found && S_ISDIR(st.st_mode))) {
    close(dir);
    SetLastErrorValue(kErrorAccessDenied);
    return kInvalidFileHandle;
  }
  *device = found && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
  for (int attempt = 0; attempt < 100; attempt++) {
    char candidate[32];
    FormatText(candidate, sizeof candidate, "__zol_%08x", unsigned(NextTemporaryNumber()));
    int fd = openat(dir, candidate, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      *folder = FileHandle(dir);
      CopyText(leaf, 32, candidate);
      Succeed();
      return FileHandle(fd);
    }
    if (errno != EEXIST) break;
  }
  int e = errno;
  close(dir);
  FailWith(e);
  return kInvalidFileHandle;
}

bool SetOutputMode(FileHandle file, uint32_t attributes, uint32_t unixMode) {
  if (Injected(FaultSite::kAttributes)) return false;
  mode_t mode = unixMode != kNoUnixMode ? mode_t(unixMode & 0777) : ModeFromAttributes(attributes);
  if (fchmod(int(file), mode) != 0) {
    FailWith(errno);
    return false;
  }
  return true;
}

bool CommitOutput(Name name, FileHandle folder, const char* leaf, uint32_t /*attributes*/) {
  if (Injected(FaultSite::kRename)) return false;
  char path[kSysNameSize];
  SystemName(name, path);
  CutTrailingSlashes(path);
  const char* last = StrFindLast(path, '/');
  last = last != nullptr ? last + 1 : path;
  if (renameat(int(folder), leaf, int(folder), last) != 0) {
    FailWith(errno);
    return false;
  }
  return true;
}

bool RemoveTemporaryOutput(Name /*name*/, FileHandle folder, const char* leaf) {
  if (Injected(FaultSite::kRemove)) return false;
  if (unlinkat(int(folder), leaf, 0) != 0) {
    FailWith(errno);
    return false;
  }
  return true;
}

bool RemoveTemporaryOutputNow(FileHandle folder, const char* leaf) {
  return unlinkat(int(folder), leaf, 0) == 0;
}

void CloseFolder(FileHandle folder) { close(int(folder)); }

int MakeOutputFolders(Name name, bool withoutLast) {
  if (Injected(FaultSite::kFolder)) return kFolderFailed;
  char path[kSysNameSize];
  const char* last = nullptr;
  int dir = OpenParentOf(name, path, &last, true);
  if (dir < 0) return kFolderFailed;
  int result = kFolderMade;
  if (!withoutLast && last[0] != 0) {
    struct stat st;
    if (mkdirat(dir, last, 0777) == 0) {
      result = kFolderMade;
    } else if (errno != EEXIST) {
      FailWith(errno);
      result = kFolderFailed;
    } else if (fstatat(dir, last, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      result = kFolderExists;
    } else {
      SetLastErrorValue(kErrorAlreadyExists);
      result = kFolderBlocked;
    }
  }
  close(dir);
  return result;
}

bool SetOutputFolder(Name name, uint32_t /*attributes*/, uint32_t unixMode, const uint64_t* modification) {
  if (Injected(FaultSite::kTimes)) return false;
  char path[kSysNameSize];
  const char* last = nullptr;
  int dir = OpenParentOf(name, path, &last, false);
  if (dir < 0) return false;
  int fd = openat(dir, last[0] != 0 ? last : ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int e = errno;
  close(dir);
  if (fd < 0) {
    FailWith(e);
    return false;
  }
  bool ok = true;
  // The owner keeps full access: files are still to be made inside.
  if (unixMode != kNoUnixMode) ok = fchmod(fd, mode_t((unixMode & 0777) | 0700)) == 0;
  if (modification != nullptr) {
    struct timespec times[2] = {TimespecOf(nullptr), TimespecOf(modification)};
    ok = futimens(fd, times) == 0 && ok;
  }
  if (!ok) FailWith(errno);
  close(fd);
  return ok;
}

bool OutputExists(Name name) {
  if (Injected(FaultSite::kFind)) return false;
  char path[kSysNameSize];
  SystemName(name, path);
  const char* last = nullptr;
  int dir = OpenParentFolder(path, &last, false);
  if (dir < 0) return false;
  struct stat st;
  bool found = last[0] != 0 && fstatat(dir, last, &st, AT_SYMLINK_NOFOLLOW) == 0;
  close(dir);
  return found;
}

bool RemoveOutput(Name name) {
  if (Injected(FaultSite::kRemove)) return false;
  char path[kSysNameSize];
  const char* last = nullptr;
  int dir = OpenParentOf(name, path, &last, false);
  if (dir < 0) return false;
  struct stat st;
  bool ok = false;
  if (last[0] == 0 || fstatat(dir, last, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    FailWith(last[0] == 0 ? ENOENT : errno);
  } else if (S_ISDIR(st.st_mode)) {
    SetLastErrorValue(kErrorAccessDenied);
  } else if (unlinkat(dir, last, 0) != 0) {
    FailWith(errno);
  } else {
    ok = true;
  }
  close(dir);
  return ok;
}

void WatchBreakSignals(bool on) {
  if (on == watching) return;
  watching = on;
  for (size_t i = 0; i < kBreakSignalCount; i++) {
    if (!on) {
      sigaction(kBreakSignals[i], &previousActions[i], nullptr);
      continue;
    }
    breakSignals = 0;
    sigaction(kBreakSignals[i], nullptr, &previousActions[i]);
    // A signal ignored by whoever started the process stays ignored.
    if (previousActions[i].sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = OnBreakSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a prompt waiting for input ends, and the run goes on to
    // its cancel path.
    action.sa_flags = 0;
    sigaction(kBreakSignals[i], &action, nullptr);
  }
}

bool BreakSignalled() { return breakSignals != 0; }

void IgnoreWriteSignals(bool on) {
  // Nested scopes: the outermost one installs and restores.
  if (on ? ignoringDepth++ != 0 : (ignoringDepth == 0 || --ignoringDepth != 0)) return;
  for (size_t i = 0; i < kIgnoredSignalCount; i++) {
    if (!on) {
      sigaction(kIgnoredSignals[i], &previousIgnored[i], nullptr);
      continue;
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(kIgnoredSignals[i], &ignore, &previousIgnored[i]);
  }
}

FileHandle OpenExisting(Name name, bool forWrite, bool /*shareWrite*/) {
  if (Injected(FaultSite::kOpen)) return kInvalidFileHandle;
  char path[kSysNameSize];
  SystemName(name, path);
  if (forWrite && IsReadOnlyFile(path)) {
    SetLastErrorValue(kErrorAccessDenied);
    return kInvalidFileHandle;
  }
  int fd = open(path, (forWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    FailWith(errno);
    return kInvalidFileHandle;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    SetLastErrorValue(kErrorAccessDenied);
    return kInvalidFileHandle;
  }
  Succeed();
  return FileHandle(fd);
}

FileHandle CreateAlways(Name name) {
  if (Injected(FaultSite::kCreate)) return kInvalidFileHandle;
  char path[kSysNameSize];
  SystemName(name, path);
  if (IsReadOnlyFile(path)) {
    SetLastErrorValue(kErrorAccessDenied);
    return kInvalidFileHandle;
  }
  int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    FailWith(errno);
    return kInvalidFileHandle;
  }
  Succeed();
  return FileHandle(fd);
}

bool CloseFile(FileHandle handle) {
  if (FaultHere(FaultSite::kClose)) {
    // The descriptor goes all the same, as after a failed close(2).
    close(int(handle));
    SetLastErrorValue(31);
    return false;
  }
  if (close(int(handle)) != 0) {
    FailWith(errno);
    return false;
  }
  return true;
}

bool ReadBytes(FileHandle handle, void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  if (Injected(FaultSite::kRead, 31)) return false;
  for (;;) {
    ssize_t n = read(int(handle), buffer, count);
    if (n >= 0) {
      *done = uint32_t(n);
      return true;
    }
    if (errno != EINTR) {
      FailWith(errno);
      return false;
    }
  }
}

bool WriteBytes(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done) {
  if (Injected(FaultSite::kWrite, kErrorDiskFull)) {
    *done = 0;
    return false;
  }
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint32_t written = 0;
  while (written < count) {
    ssize_t n = write(int(handle), p + written, count - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailWith(errno);
      *done = written;
      return false;
    }
    if (n == 0) {
      SetLastErrorValue(kErrorDiskFull);
      *done = written;
      return false;
    }
    written += uint32_t(n);
  }
  *done = written;
  return true;
}

bool Seek(FileHandle handle, int64_t offset, int method, int64_t* position) {
  if (Injected(FaultSite::kSeek, 87)) return false;
  int whence = method == kSeekCurrent ? SEEK_CUR : method == kSeekEnd ? SEEK_END : SEEK_SET;
  off_t result = lseek(int(handle), off_t(offset), whence);
  if (result < 0) {
    FailWith(errno);
    return false;
  }
  *position = int64_t(result);
  return true;
}

bool Truncate(FileHandle handle) {
  if (Injected(FaultSite::kSeek, kErrorDiskFull)) return false;
  off_t position = lseek(int(handle), 0, SEEK_CUR);
  if (position < 0 || ftruncate(int(handle), position) != 0) {
    FailWith(errno);
    return false;
  }
  return true;
}

bool SetTimes(FileHandle handle, const uint64_t* /*creation*/, const uint64_t* access,
              const uint64_t* modification) {
  if (Injected(FaultSite::kTimes)) return false;
  struct timespec times[2] = {TimespecOf(access), TimespecOf(modification)};
  if (futimens(int(handle), times) != 0) {
    FailWith(errno);
    return false;
  }
  return true;
}

int FileType(FileHandle handle) {
  struct stat st;
  if (fstat(int(handle), &st) != 0) return kTypeUnknown;
  if (S_ISCHR(st.st_mode)) return kTypeChar;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return kTypePipe;
  return kTypeDisk;
}

uint32_t GetAttributes(Name name) {
  if (Injected(FaultSite::kAttributes)) return kInvalidAttributes;
  char path[kSysNameSize];
  SystemName(name, path);
  struct stat st;
  if (stat(path, &st) != 0) {
    FailWith(errno);
    return kInvalidAttributes;
  }
  return AttributesOf(st);
}

bool SetAttributes(Name name, uint32_t attributes) {
  if (Injected(FaultSite::kAttributes)) return false;
  // Never through a link: a link itself has no attributes to change, and a
  // folder on the way that is a link is refused.
  char path[kSysNameSize];
  const char* last = nullptr;
  int dir = OpenParentOf(name, path, &last, false);
  if (dir < 0) return false;
  if (last[0] == 0) last = ".";
  struct stat st;
  bool ok = true;
  if (fstatat(dir, last, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    FailWith(errno);
    ok = false;
  } else if (S_ISREG(st.st_mode)) {
    mode_t mode = st.st_mode & 07777;
    if ((attributes & kAttrReadOnly) != 0) {
      mode &= mode_t(~0222);
    } else if ((mode & 0222) == 0) {
      mode |= S_IWUSR;
    }
    if (mode != (st.st_mode & 07777) && !ChangeModeNoFollow(dir, last, mode)) {
      FailWith(errno);
      ok = false;
    }
  }
  close(dir);
  return ok;
}

bool RemoveFile(Name name) {
  if (Injected(FaultSite::kRemove)) return false;
  char path[kSysNameSize];
  SystemName(name, path);
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastErrorValue(kErrorAccessDenied);
    return false;
  }
  if (IsReadOnlyFile(path)) {
    SetLastErrorValue(kErrorAccessDenied);
    return false;
  }
  if (unlink(path) != 0) {
    FailWith(errno);
    return false;
  }
  return true;
}

bool MakeFolder(Name name) {
  if (Injected(FaultSite::kFolder)) return false;
  char path[kSysNameSize];
  SystemName(name, path);
  if (mkdir(path, 0777) != 0) {
    int e = errno;
    // A missing parent is "path not found", as on Windows.
    SetLastErrorValue(e == ENOENT ? kErrorPathNotFound : ErrorFromErrno(e));
    return false;
  }
  return true;
}

bool RemoveFolder(Name name) {
  if (Injected(FaultSite::kFolder)) return false;
  char path[kSysNameSize];
  SystemName(name, path);
  if (rmdir(path) != 0) {
    FailWith(errno);
    return false;
  }
  return true;
}

bool Rename(const char* from, const char* to) {
  if (Injected(FaultSite::kRename)) return false;
  char source[kSysNameSize], target[kSysNameSize];
  NarrowSystemName(from, source);
  NarrowSystemName(to, target);
  struct stat st;
  if (lstat(target, &st) == 0) {
    SetLastErrorValue(kErrorAlreadyExists);
    return false;
  }
  if (::rename(source, target) != 0) {
    FailWith(errno);
    return false;
  }
  return true;
}

bool SetTimesByName(const char* name, const uint64_t* /*creation*/, const uint64_t* access,
                    const uint64_t* modification) {
  if (Injected(FaultSite::kTimes)) return false;
  char path[kSysNameSize];
  NarrowSystemName(name, path);
  struct timespec times[2] = {TimespecOf(access), TimespecOf(modification)};
  if (utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) != 0) {
    FailWith(errno);
    return false;
  }
  return true;
}

bool FullPath(const char* name, char* dest, size_t capacity) {
  if (capacity == 0) return false;
  char path[kSysNameSize];
  NarrowSystemName(name, path);
  char joined[2 * kSysNameSize];
  if (path[0] == '/') {
    CopyText(joined, sizeof(joined), path);
  } else {
    if (getcwd(joined, kSysNameSize) == nullptr) return false;
    AppendText(joined, sizeof(joined), "/");
    AppendText(joined, sizeof(joined), path);
  }
  // Normalise: drop empty and "." components, resolve "..".
  char result[2 * kSysNameSize];
  size_t length = 0;
  const char* p = joined;
  while (*p != 0) {
    while (*p == '/') p++;
    const char* start = p;
    while (*p != 0 && *p != '/') p++;
    size_t n = size_t(p - start);
    if (n == 0 || (n == 1 && start[0] == '.')) continue;
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      while (length > 0 && result[length - 1] != '/') length--;
      if (length > 0) length--;
      continue;
    }
    if (length + n + 2 >= sizeof(result)) return false;
    result[length++] = '/';
    for (size_t i = 0; i < n; i++) result[length++] = start[i];
  }
  if (length == 0) result[length++] = '/';
  bool trailing = p > joined && p[-1] == '/' && length > 1;
  if (trailing) result[length++] = '/';
  result[length] = 0;
  // Back to the narrow form (ANSI, or UTF-8 beyond that page).
  return Utf8ToNameText(result, dest, capacity);
}

// ---- folder search ----------------------------------------------------------------------

namespace {

struct Search {
  DIR* dir;  // null for a single look-up without wildcards
  char folder[kSysNameSize];
  WideChar pattern[kPathSize];
};

WideChar FoldCase(WideChar c) {
  if (c >= 'a' && c <= 'z') return WideChar(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return WideChar(c - 32);
  return c;
}

bool WildMatch(const WideChar* pattern, const WideChar* name) {
  while (*pattern != 0) {
    if (*pattern == '*') {
      while (*pattern == '*') pattern++;
      if (*pattern == 0) return true;
      for (const WideChar* n = name; *n != 0; n++) {
        if (WildMatch(pattern, n)) return true;
      }
      return WildMatch(pattern, name + WideLength(name));
    }
    if (*name == 0) {
      // As on Windows, a name without a dot ends in an empty extension: a
      // final "." or ".*" still matches ("noext*.*" finds "noextfile").
      if (*pattern != '.') return false;
      for (pattern++; *pattern == '*'; pattern++) {
      }
      return *pattern == 0;
    }
    if (*pattern != '?' && FoldCase(*pattern) != FoldCase(*name)) return false;
    pattern++;
    name++;
  }
  return *name == 0;
}

bool MatchesPattern(const WideChar* pattern, const WideChar* name) {
  // "*.*" is every name, also names without a dot.
  if (WideEqual(pattern, ZOL_W("*.*")) == 0) return true;
  return WildMatch(pattern, name);
}

// Fills `data` from a found entry (name as UTF-8) and its stat record.
void FillData(const char* utf8Name, const struct stat& st, bool wide, FindData* data) {
  data->attributes = AttributesOf(st);
  data->size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
  data->modification = FileTimeOf(st.st_mtim);
  data->access = FileTimeOf(st.st_atim);
  data->creation = FileTimeOf(st.st_ctim);
  data->shortName[0] = 0;
  WideChar wideName[kPathSize];
  Utf8ToWide(utf8Name, wideName, kPathSize);
  if (wide) {
    CopyWide(data->wideName, kPathSize, wideName);
    data->name[0] = 0;
  } else {
    WideToNarrow(wideName, data->name, kPathSize);
    data->wideName[0] = 0;
  }
}

bool NextFromDir(Search* search, bool wide, FindData* data) {
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(search->dir);
    if (entry == nullptr) {
      SetLastErrorValue(errno != 0 ? ErrorFromErrno(errno) : kErrorNoMoreFiles);
      return false;
    }
    WideChar wideName[kPathSize];
    Utf8ToWide(entry->d_name, wideName, kPathSize);
    if (!MatchesPattern(search->pattern, wideName)) continue;
    char full[2 * kSysNameSize];
    CopyText(full, sizeof(full), search->folder);
    AppendText(full, sizeof(full), "/");
    AppendText(full, sizeof(full), entry->d_name);
    struct stat st;
    if (stat(full, &st) != 0 && lstat(full, &st) != 0) continue;
    FillData(entry->d_name, st, wide, data);
    return true;
  }
}

}  // namespace

intptr_t FindFirst(Name name, FindData* data, bool literal) {
  if (Injected(FaultSite::kFind)) return -1;
  char path[kSysNameSize];
  SystemName(name, path);
  Search* search = static_cast<Search*>(MemAlloc(sizeof(Search)));
  if (search == nullptr) {
    SetLastErrorValue(8);  // not enough memory
    return -1;
  }
  search->dir = nullptr;
  char* slash = const_cast<char*>(StrFindLast(path, '/'));
  const char* patternUtf8;
  if (slash == nullptr) {
    CopyText(search->folder, kSysNameSize, ".");
    patternUtf8 = path;
  } else if (slash == path) {
    CopyText(search->folder, kSysNameSize, "/");
    patternUtf8 = slash + 1;
  } else {
    *slash = 0;
    CopyText(search->folder, kSysNameSize, path);
    patternUtf8 = slash + 1;
  }
  Utf8ToWide(patternUtf8, search->pattern, kPathSize);
  bool wide = name.wide != nullptr;
  if (literal || WideFindAny(search->pattern, ZOL_W("*?")) == nullptr) {
    // One name: look it up directly.
    if (slash != nullptr && slash != path) *slash = '/';
    struct stat st;
    if (search->pattern[0] == 0 || stat(path, &st) != 0) {
      int e = search->pattern[0] == 0 ? ENOENT : errno;
      MemFree(search);
      FailWith(e);
      return -1;
    }
    FillData(patternUtf8, st, wide, data);
    Succeed();
    return reinterpret_cast<intptr_t>(search);
  }
  search->dir = opendir(search->folder);
  if (search->dir == nullptr) {
    int e = errno;
    MemFree(search);
    SetLastErrorValue(e == ENOENT ? kErrorPathNotFound : ErrorFromErrno(e));
    return -1;
  }
  if (!NextFromDir(search, wide, data)) {
    closedir(search->dir);
    MemFree(search);
    if (LastErrorValue() == kErrorNoMoreFiles) SetLastErrorValue(kErrorFileNotFound);
    return -1;
  }
  Succeed();
  return reinterpret_cast<intptr_t>(search);
}

bool FindNext(intptr_t handle, bool wide, FindData* data) {
  if (Injected(FaultSite::kFind)) return false;
  Search* search = reinterpret_cast<Search*>(handle);
  if (search->dir == nullptr) {
    SetLastErrorValue(kErrorNoMoreFiles);
    return false;
  }
  return NextFromDir(search, wide, data);
}

void FindEnd(intptr_t handle) {
  Search* search = reinterpret_cast<Search*>(handle);
  if (search->dir != nullptr) closedir(search->dir);
  MemFree(search);
}

}  // namespace sys
}  // namespace zol
