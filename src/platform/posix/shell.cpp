// The shell services outside Windows: a config file for saved destinations,
// fork/execv for programs (xdg-open for documents), tree deletion that never
// follows a symbolic link, freedesktop desktop entries for links.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "platform/folders.h"
#include "platform/memory.h"
#include "platform/name_text.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/shell_backend.h"
#include "platform/system.h"
#include "platform/text.h"

namespace zol {

namespace {

constexpr size_t kSysSize = 4096;

// The special-folder identifiers (the shell's numbers).
constexpr int kFolderPrograms = 2;
constexpr int kFolderStartup = 7;
constexpr int kFolderStartMenu = 11;
constexpr int kFolderDesktop = 16;

// A narrow name (ANSI, or UTF-8 beyond it) -> the UTF-8 system name, '\' as '/'.
void ToSystem(const char* narrow, char* out, size_t capacity) {
  static WideChar wide[kLineSize];
  NameTextToWide(narrow != nullptr ? narrow : "", wide, kLineSize);
  WideToUtf8(wide, out, capacity);
  for (char* p = out; *p != 0; p++) {
    if (*p == '\\') *p = '/';
  }
}

// UTF-8 from the system -> the narrow form (ANSI, or UTF-8 beyond it).
void FromSystem(const char* utf8, char* narrow, size_t capacity) { Utf8ToNameText(utf8, narrow, capacity); }

// The user's home folder (UTF-8); false when unknown.
bool HomeFolder(char* out, size_t capacity) {
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    struct passwd* pw = getpwuid(geteuid());
    home = pw != nullptr ? pw->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return false;
  CopyText(out, capacity, home);
  return true;
}

// $VARIABLE when it is an absolute path, else ~/`fallback` (UTF-8).
bool XdgFolder(const char* variable, const char* fallback, char* out, size_t capacity) {
  const char* value = getenv(variable);
  if (value != nullptr && value[0] == '/') {
    CopyText(out, capacity, value);
    return true;
  }
  if (!HomeFolder(out, capacity)) return false;
  AppendText(out, capacity, "/");
  AppendText(out, capacity, fallback);
  return true;
}

// mkdir -p with `mode` for the folders it creates.
void MakeFolders(const char* path, mode_t mode) {
  char partial[kSysSize];
  CopyText(partial, sizeof(partial), path);
  for (char* p = partial + 1; *p != 0; p++) {
    if (*p != '/') continue;
    *p = 0;
    mkdir(partial, mode);
    *p = '/';
  }
  mkdir(partial, mode);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Replaces `path` by a file holding `data`: written to an exclusive
// temporary file in the same folder, then renamed over it.
bool ReplaceFile(const char* path, const char* data, size_t size, mode_t mode) {
  char temp[kSysSize];
  CopyText(temp, sizeof(temp), path);
  char* slash = const_cast<char*>(StrFindLast(temp, '/'));
  if (slash == nullptr) return false;
  slash[1] = 0;
  AppendText(temp, sizeof(temp), ".zolsfx-XXXXXX");
  int fd = mkstemp(temp);  // O_CREAT | O_EXCL, mode 0600
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data, size) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok && rename(temp, path) == 0) return true;
  unlink(temp);
  return false;
}

// Reads a whole small file (at most capacity - 1 bytes) into `data`.
bool ReadSmallFile(const char* path, char* data, size_t capacity, size_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t total = 0;
  for (;;) {
    if (total + 1 >= capacity) {
      close(fd);
      return false;
    }
    ssize_t n = read(fd, data + total, capacity - 1 - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    total += size_t(n);
  }
  close(fd);
  data[total] = 0;
  *size = total;
  return true;
}

// The full name of `name` in $PATH that is an executable file (UTF-8).
bool FindInPath(const char* name, char* out, size_t capacity) {
  const char* path = getenv("PATH");
  if (path == nullptr) path = "/usr/local/bin:/usr/bin:/bin";
  while (*path != 0) {
    const char* end = path;
    while (*end != 0 && *end != ':') end++;
    char candidate[kSysSize];
    size_t n = size_t(end - path);
    if (n == 0) {
      CopyText(candidate, sizeof(candidate), ".");
    } else if (n < sizeof(candidate)) {
      StrCopyN(candidate, path, n);
      candidate[n] = 0;
    } else {
      candidate[0] = 0;
    }
    if (candidate[0] != 0) {
      AppendText(candidate, sizeof(candidate), "/");
      AppendText(candidate, sizeof(candidate), name);
      struct stat st;
      if (stat(candidate, &st) == 0 && S_ISREG(st.st_mode) && access(candidate, X_OK) == 0) {
        CopyText(out, capacity, candidate);
        return true;
      }
    }
    path = *end == ':' ? end + 1 : end;
  }
  return false;
}

// Starts argv[0] (a full or relative path) with execv. Returns the process
// id, or -1 when it could not be started.
pid_t Spawn(const char* program, char* const* argv, int stdoutFd) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (pid == 0) {
    close(report[0]);
    if (stdoutFd >= 0) dup2(stdoutFd, 1);
    // The installer ignores these while it writes; the program gets the usual
    // handling back.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    execv(program, argv);
    int e = errno;
    ssize_t ignored = write(report[1], &e, sizeof(e));
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int e = 0;
  ssize_t n;
  do {
    n = read(report[0], &e, sizeof(e));
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n > 0) {
    int status;
    waitpid(pid, &status, 0);
    SetLastErrorValue(e == ENOENT ? kErrorFileNotFound : kErrorAccessDenied);
    return -1;
  }
  return pid;
}

bool IsExecutableFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

// ---- saved destinations: a config file of escaped name=value lines --------

bool StorePath(char* path, size_t capacity, bool create) {
  char folder[kSysSize];
  if (!XdgFolder("XDG_CONFIG_HOME", ".config", folder, sizeof(folder))) return false;
  AppendText(folder, sizeof(folder), "/zolsfx");
  if (create) MakeFolders(folder, 0700);
  CopyText(path, capacity, folder);
  AppendText(path, capacity, "/destinations");
  return true;
}

void PutStoreEscaped(char*& out, const char* text) {
  for (const char* p = text; *p != 0; p++) {
    switch (*p) {
      case '\\': *out++ = '\\'; *out++ = '\\'; break;
      case '\n': *out++ = '\\'; *out++ = 'n'; break;
      case '\r': *out++ = '\\'; *out++ = 'r'; break;
      case '=': *out++ = '\\'; *out++ = '='; break;
      default: *out++ = *p;
    }
  }
}

// Decodes one line (up to its line feed) into `name` and `value` (UTF-8);
// returns the start of the next line, and false through `ok` for a line
// without '='.
const char* ParseStoreLine(const char* p, char* name, char* value, size_t capacity, bool* ok) {
  char* target = name;
  size_t length = 0;
  bool inValue = false;
  for (; *p != 0 && *p != '\n'; p++) {
    char c = *p;
    if (c == '\\' && p[1] != 0 && p[1] != '\n') {
      p++;
      c = *p == 'n' ? '\n' : *p == 'r' ? '\r' : *p;
    } else if (c == '=' && !inValue) {
      target[length] = 0;
      target = value;
      length = 0;
      inValue = true;
      continue;
    }
    if (length + 1 < capacity) target[length++] = c;
  }
  target[length] = 0;
  *ok = inValue;
  if (!inValue) value[0] = 0;
  return *p == '\n' ? p + 1 : p;
}

constexpr size_t kStoreSize = 1 << 20;

}  // namespace

// ---- paths ----------------------------------------------------------------------

void ToNativeSeparators(char* path) {
  for (char* p = path; *p != 0; p = NextChar(p)) {
    if (*p == '\\') *p = '/';
  }
}

bool IsRootFolder(const char* folder) {
  for (const char* p = folder; *p != 0; p++) {
    if (*p != '/' && *p != '\\') return false;
  }
  return folder[0] != 0;
}

// ---- saved destinations -----------------------------------------------------

bool ReadSavedDestination(const char* name, char* value, size_t capacity) {
  char path[kSysSize];
  if (!StorePath(path, sizeof(path), false)) return false;
  char* data = static_cast<char*>(MemAlloc(kStoreSize));
  if (data == nullptr) return false;
  size_t size;
  bool found = false;
  if (ReadSmallFile(path, data, kStoreSize, &size)) {
    char wanted[kSysSize];
    ToSystem(name, wanted, sizeof(wanted));
    static char lineName[kSysSize], lineValue[kSysSize];
    for (const char* p = data; *p != 0;) {
      bool ok;
      p = ParseStoreLine(p, lineName, lineValue, kSysSize, &ok);
      if (ok && StrEqual(lineName, wanted) == 0) {
        FromSystem(lineValue, value, capacity);
        found = true;  // the last entry of a name counts
      }
    }
  }
  MemFree(data);
  return found;
}

bool WriteSavedDestination(const char* name, const char* value) {
  char path[kSysSize];
  if (!StorePath(path, sizeof(path), true)) return false;
  char* old = static_cast<char*>(MemAlloc(kStoreSize));
  char* data = static_cast<char*>(MemAlloc(2 * kStoreSize));
  bool ok = false;
  if (old != nullptr && data != nullptr) {
    size_t size = 0;
    if (!ReadSmallFile(path, old, kStoreSize, &size)) {
      // A store that exists but cannot be read is never replaced.
      if (access(path, F_OK) == 0) {
        MemFree(old);
        MemFree(data);
        return false;
      }
      old[0] = 0;
    }
    char wanted[kSysSize], utf8Value[kSysSize];
    ToSystem(name, wanted, sizeof(wanted));
    // The value keeps its backslashes: it is stored as given.
    static WideChar wide[kLineSize];
    NameTextToWide(value, wide, kLineSize);
    WideToUtf8(wide, utf8Value, sizeof(utf8Value));
    char* out = data;
    static char lineName[kSysSize], lineValue[kSysSize];
    for (const char* p = old; *p != 0;) {
      bool wellFormed;
      p = ParseStoreLine(p, lineName, lineValue, kSysSize, &wellFormed);
      if (!wellFormed || StrEqual(lineName, wanted) == 0) continue;
      if (size_t(out - data) + 9 * kSysSize > 2 * kStoreSize) break;
      PutStoreEscaped(out, lineName);
      *out++ = '=';
      PutStoreEscaped(out, lineValue);
      *out++ = '\n';
    }
    PutStoreEscaped(out, wanted);
    *out++ = '=';
    PutStoreEscaped(out, utf8Value);
    *out++ = '\n';
    ok = ReplaceFile(path, data, size_t(out - data), 0600);
  }
  MemFree(old);
  MemFree(data);
  return ok;
}

bool SystemProgramFilesFolder(char* path, size_t capacity) {
  if (geteuid() == 0) {
    CopyText(path, capacity, "/opt");
    return true;
  }
  char home[kSysSize];
  if (!HomeFolder(home, sizeof(home))) return false;
  AppendText(home, sizeof(home), "/.local/opt");
  FromSystem(home, path, capacity);
  return true;
}

// ---- programs -------------------------------------------------------------------

bool StartProgram(const char* file, const char* parameters, const char* /*verb*/,
                  bool /*systemErrorUi*/, ProgramHandle* process, bool* programFile) {
  *process = 0;
  if (programFile != nullptr) *programFile = false;
  char program[kSysSize];
  ToSystem(file, program, sizeof(program));
  struct stat st;
  bool exists = program[0] != 0 && stat(program, &st) == 0;
  if (!exists && program[0] != 0 && StrFind(program, '/') == nullptr) {
    exists = FindInPath(program, program, sizeof(program));
  }
  if (!exists) {
    SetLastErrorValue(kErrorFileNotFound);
    return false;
  }
  static char arguments[kLineSize];
  static char systemArguments[kLineSize];
  const char* argv[258];
  pid_t pid;
  bool direct = IsExecutableFile(program);
  if (direct) {
    // The parameters keep their backslashes: they are the program's business.
    static WideChar wide[kLineSize];
    NameTextToWide(parameters != nullptr ? parameters : "", wide, kLineSize);
    WideToUtf8(wide, systemArguments, sizeof(systemArguments));
    argv[0] = program;
    size_t n = SplitProgramArguments(systemArguments, arguments, sizeof(arguments), argv + 1, 256);
    argv[n + 1] = nullptr;
    pid = Spawn(program, const_cast<char* const*>(argv), -1);
  } else {
    char opener[kSysSize];
    if (!FindInPath("xdg-open", opener, sizeof(opener))) {
      // Neither a program nor a document anything opens: as a shell says
      // of a file that is not executable.
      SetLastErrorValue(kErrorAccessDenied);
      return false;
    }
    argv[0] = "xdg-open";
    argv[1] = program;
    argv[2] = nullptr;
    pid = Spawn(opener, const_cast<char* const*>(argv), -1);
  }
  if (pid < 0) return false;
  *process = ProgramHandle(pid);
  if (programFile != nullptr) *programFile = direct;
  return true;
}

void WaitForProgramIdle(ProgramHandle /*process*/, uint32_t /*milliseconds*/) {
  // No such state outside Windows: a program is "idle" at once.
}

// The last program reaped by WaitForProgramEnd and how it ended.
static pid_t endedProgram = 0;
static int endedStatus = 0;

bool WaitForProgramEnd(ProgramHandle process, uint32_t milliseconds) {
  if (process <= 0) return true;
  uint32_t waited = 0;
  for (;;) {
    int status;
    pid_t r = waitpid(pid_t(process), &status, WNOHANG);
    if (r == pid_t(process)) {
      endedProgram = r;
      endedStatus = status;
    }
    if (r != 0) return true;  // ended (reaped), or not our child
    if (waited >= milliseconds) return false;
    uint32_t step = milliseconds - waited < 10 ? milliseconds - waited : 10;
    PauseMilliseconds(step);
    waited += step;
  }
}

bool ProgramExitCode(ProgramHandle process, uint32_t* code) {
  if (process <= 0 || endedProgram != pid_t(process)) return false;
  if (WIFEXITED(endedStatus)) {
    *code = uint32_t(WEXITSTATUS(endedStatus));
  } else if (WIFSIGNALED(endedStatus)) {
    *code = 128 + uint32_t(WTERMSIG(endedStatus));
  } else {
    return false;
  }
  return true;
}

void CloseProgram(ProgramHandle process) {
  // Reaps the process when it has ended; a running one goes on by itself.
  if (process > 0) {
    int status;
    waitpid(pid_t(process), &status, WNOHANG);
  }
}

void PauseMilliseconds(uint32_t milliseconds) {
  struct timespec t;
  t.tv_sec = time_t(milliseconds / 1000);
  t.tv_nsec = long(milliseconds % 1000) * 1000000L;
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// ---- deletion ---------------------------------------------------------------------

namespace {

// Deletes everything inside the open folder `fd` (closed here), never
// following a symbolic link.
bool DeleteContents(int fd) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  bool ok = true;
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) ok = false;
      break;
    }
    const char* name = entry->d_name;
    if (StrEqual(name, ".") == 0 || StrEqual(name, "..") == 0) continue;
    struct stat st;
    if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      int sub = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        ok = false;
        continue;
      }
      struct stat own;
      if (fstat(sub, &own) == 0 && (own.st_mode & S_IRWXU) != S_IRWXU) {
        fchmod(sub, (own.st_mode & 07777) | S_IRWXU);
      }
      if (!DeleteContents(sub)) ok = false;
      if (unlinkat(dirfd(dir), name, AT_REMOVEDIR) != 0) ok = false;
    } else if (unlinkat(dirfd(dir), name, 0) != 0) {
      ok = false;
    }
    // The listing is read again from the start only through readdir's own
    // position: removing entries does not disturb it.
  }
  closedir(dir);
  return ok;
}

}  // namespace

bool DeleteTree(const char* path) {
  char name[kSysSize];
  ToSystem(path, name, sizeof(name));
  struct stat st;
  if (lstat(name, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return unlink(name) == 0;
  int fd = open(name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat own;
  if (fstat(fd, &own) == 0 && (own.st_mode & S_IRWXU) != S_IRWXU) {
    fchmod(fd, (own.st_mode & 07777) | S_IRWXU);
  }
  bool ok = DeleteContents(fd);
  return rmdir(name) == 0 && ok;
}

bool IsSymbolicLink(const char* name) {
  char path[kSysSize];
  ToSystem(name, path, sizeof(path));
  struct stat st;
  return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool RemoveSymbolicLink(const char* name) {
  char path[kSysSize];
  ToSystem(name, path, sizeof(path));
  struct stat st;
  return lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && unlink(path) == 0;
}

bool MakePrivateFolder(const char* path, bool* exists) {
  *exists = false;
  char name[kSysSize];
  ToSystem(path, name, sizeof(name));
  if (mkdir(name, 0700) == 0) return true;
  *exists = errno == EEXIST;
  return false;
}

bool DeleteAtRestart(const char* /*name*/) {
  // There is no such service here; the renamed entry stays.
  return false;
}

bool EntryIsInside(const char* name, const char* folder) {
  char entry[kSysSize], parent[kSysSize], base[kSysSize];
  ToSystem(name, entry, sizeof(entry));
  char* slash = const_cast<char*>(StrFindLast(entry, '/'));
  if (slash == nullptr) return false;
  if (slash == entry) {
    CopyText(parent, sizeof(parent), "/");
  } else {
    *slash = 0;
    CopyText(parent, sizeof(parent), entry);
  }
  char folderName[kSysSize];
  ToSystem(folder, folderName, sizeof(folderName));
  char* realParent = realpath(parent, nullptr);
  char* realFolder = realpath(folderName, nullptr);
  bool inside = false;
  if (realParent != nullptr && realFolder != nullptr) {
    CopyText(base, sizeof(base), realFolder);
    size_t n = StrLength(base);
    if (n > 0 && base[n - 1] == '/') n--;  // the root "/"
    inside = StrEqualN(realParent, base, n) == 0 &&
             (realParent[n] == 0 || realParent[n] == '/');
  }
  free(realParent);
  free(realFolder);
  return inside;
}

// ---- special folders and links ---------------------------------------------------

bool GetSpecialFolder(char* path, size_t capacity, int folderId) {
  if (capacity == 0) return false;
  path[0] = 0;
  char folder[kSysSize];
  switch (folderId) {
    case kFolderPrograms:
    case kFolderStartMenu:
      if (!XdgFolder("XDG_DATA_HOME", ".local/share", folder, sizeof(folder))) return false;
      AppendText(folder, sizeof(folder), "/applications");
      break;
    case kFolderStartup:
      if (!XdgFolder("XDG_CONFIG_HOME", ".config", folder, sizeof(folder))) return false;
      AppendText(folder, sizeof(folder), "/autostart");
      break;
    case kFolderDesktop: {
      folder[0] = 0;
      char tool[kSysSize];
      if (FindInPath("xdg-user-dir", tool, sizeof(tool))) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) == 0) {
          const char* argv[] = {"xdg-user-dir", "DESKTOP", nullptr};
          pid_t pid = Spawn(tool, const_cast<char* const*>(argv), out[1]);
          close(out[1]);
          size_t length = 0;
          for (;;) {
            ssize_t n = read(out[0], folder + length, sizeof(folder) - 1 - length);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            length += size_t(n);
            if (length + 1 >= sizeof(folder)) break;
          }
          folder[length] = 0;
          close(out[0]);
          int status = 1;
          if (pid > 0) waitpid(pid, &status, 0);
          while (length > 0 && (folder[length - 1] == '\n' || folder[length - 1] == '\r')) {
            folder[--length] = 0;
          }
          if (pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || folder[0] != '/') {
            folder[0] = 0;
          }
        }
      }
      if (folder[0] == 0) {
        if (!HomeFolder(folder, sizeof(folder))) return false;
        AppendText(folder, sizeof(folder), "/Desktop");
      }
      break;
    }
    default: return false;
  }
  FromSystem(folder, path, capacity);
  return path[0] != 0;
}

const char* ShellLinkExtension() { return "desktop"; }

bool CreateShellLink(const char* target, const char* linkPath, const char* description,
                     const char* arguments, const char* iconFile, const char* workingFolder) {
  // The entry's name: the link file's name without ".desktop".
  char name[kPathSize];
  CopyText(name, sizeof(name), NamePart(linkPath));
  char* dot = ExtensionOf(name);
  if (dot != nullptr && CompareNoCase(dot + 1, ShellLinkExtension()) == 0) *dot = 0;
  char targetName[kSysSize];
  ToSystem(target, targetName, sizeof(targetName));
  struct stat st;
  bool document = stat(targetName, &st) == 0 && !IsExecutableFile(targetName);
  // Paths written into the entry use '/'.
  char targetPath[kPathSize], folder[kPathSize], icon[kPathSize];
  CopyText(targetPath, sizeof(targetPath), target);
  ToNativeSeparators(targetPath);
  CopyText(folder, sizeof(folder), workingFolder != nullptr ? workingFolder : "");
  ToNativeSeparators(folder);
  CopyText(icon, sizeof(icon), iconFile != nullptr ? iconFile : "");
  ToNativeSeparators(icon);
  // A relative icon file would be read as an icon-theme name: an existing
  // one is written with its full path.
  if (icon[0] != 0 && icon[0] != '/' && NameExists(icon)) FullPathName(icon, icon, sizeof(icon));
  static char text[6 * kLineSize];
  if (!DesktopEntryText(name, targetPath, arguments, folder, description, icon, document, text,
                        sizeof(text))) {
    return false;
  }
  char path[kSysSize];
  ToSystem(linkPath, path, sizeof(path));
  return ReplaceFile(path, text, StrLength(text), 0755);
}

void NotifyFolderChanged(const char* /*folder*/) {
  // Desktop environments watch their folders themselves.
}

}  // namespace zol
