// zolpack create [options] -o OUT INPUT...
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/volume_names.h"
#include "create_command.h"
#include "module_lookup.h"
#include "script_report.h"
#include "pack_progress.h"
#include "pack/archive_writer.h"
#include "pack/input_gathering.h"
#include "pack/name_encoding.h"
#include "pack/script_encoding.h"
#include "platform/fault_injection.h"
#include "platform/printable_name.h"
#include "platform/secret_input.h"

#if __has_include("pack/lz_encoder.h")
// Defined only when the encoder header can be included; without it CmdCreate refuses every method
// but store.
#define ZOLPACK_HAVE_ENCODERS 1
#endif

#include <csignal>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// Used once, so that progress is shown only when stderr is a terminal.
#define ZOL_ISATTY _isatty
#define ZOL_FILENO _fileno
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define ZOL_ISATTY isatty
#define ZOL_FILENO fileno
#endif

namespace zol {

// Threads that code files at once by default: one per processor, at most
// four (each holds an encoder and a file or two).
int DefaultThreads() {
  // hardware_concurrency may report 0 when the count is unknown, which gives one thread. Eight
  // processors give 4, and two give 2.
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n > 4 ? 4 : int(n);
}

void PrintCreateHelp() {
  // The five placeholders are filled in this order: default method name, LZ level, level for auto,
  // PPM margin, then this machine's thread count. The argument list must follow the order of the
  // text.
  std::printf(
      "Usage: zolpack create [OPTIONS] -o OUT INPUT...\n"
      "Packs files and folders (recursively, in sorted order) into OUT. Names are\n"
      "relative to each INPUT's parent folder, or to DIR with -C DIR.\n"
      "\n"
      "  -o, --output OUT         the archive or installer to write\n"
      "  -C, --directory DIR      INPUTs are relative to DIR and named from there\n"
      "      --sfx[=MODULE]       prepend the installer module: a file, or win32,\n"
      "                           win64, linux-x86_64 or linux-arm64, looked for\n"
      "                           beside this program and in ../share/zolsfx\n"
      "                           (default: zolsfx beside this program, else the\n"
      "                           module for this system)\n"
      "      --script FILE        installer script, stored as the archive comment\n"
      "      --script-encoding E  the script file's encoding: utf-8, utf-16 or ansi\n"
      "                           (default: from its byte-order mark, else UTF-8\n"
      "                           when it is valid UTF-8, else ANSI with a warning);\n"
      "                           a script with characters beyond ASCII read as\n"
      "                           UTF-8 or UTF-16 is stored as Unicode text\n"
      "      --script-utf16       store the script as Unicode text even when it is\n"
      "                           plain ASCII\n"
      "      --strict             the script's warnings are errors (exit 2, nothing\n"
      "                           written); see zolpack check-script --help\n"
      "      --messages FILE      translation block for the module (a ready block, or\n"
      "                           lines KIND<TAB>CONTEXT<TAB>ENGLISH<TAB>TRANSLATION),\n"
      "                           placed between the module and the archive; at most\n"
      "                           65536 bytes\n"
      "      --solid              solid archive: the files form one stream (the\n"
      "                           default; an installer is extracted whole)\n"
      "      --no-solid           each file coded on its own (extracting one file\n"
      "                           needs only its own data)\n"
      "      --method METHOD      store, lz, ppm or auto (default: %s)\n"
      "      --level N            compression level 1..5 (default: %d; with --method\n"
      "                           auto: %d)\n"
      "      --ppm-order N        model order of --method ppm, 2..64 (default: 8)\n"
      "      --ppm-memory MB      model memory of --method ppm, 1..256 (default: 8)\n"
      "      --ppm-margin PERCENT least saving of PPM over LZ for --method auto to\n"
      "                           code a region with PPM, 0..90 (default: %d)\n"
      "      --no-filters         no E8/E8E9, delta, picture or sound filters\n"
      "      --threads N          threads to pack on (default: %d here): files coded\n"
      "                           at once with --no-solid, the match search of\n"
      "                           levels 4 and 5 in a solid archive; the archive's\n"
      "                           bytes are the same for any N\n"
      "      --windows-attributes store Windows attributes (host system Windows)\n"
      "                           instead of the Unix modes stored outside Windows\n"
      "                           (always so with a Windows module)\n"
      "      --acl ENTRY=FILE     store the security descriptor in FILE (binary,\n"
      "                           self-relative) with the entry ENTRY\n"
      "      --stream ENTRY:NAME=FILE  store FILE's bytes as the stream NAME of ENTRY\n"
      "      --save-security      store each input's security descriptor (owner,\n"
      "                           group, DACL; Windows only). Restoring the owner\n"
      "                           on another machine generally fails\n"
      "      --save-streams       store each input's alternate data streams\n"
      "                           (Windows only)\n"
      "      --password           ask for a password (no echo) and encrypt\n"
      "      --password-file FILE read the password from the first line of FILE\n"
      "                           (the environment variable ZOLPACK_PASSWORD works too)\n"
      "      --encrypt-headers    encrypt the block headers as well\n"
      "      --crypt-version V    29 or 36 (default: 29)\n"
      "      --volume-size SIZE   split into volumes of SIZE bytes (suffix k, m, g)\n"
      "      --volume-naming STYLE new (name.part1.exe, name.part2.zol ...) or old\n"
      "                           (name.exe, name.z00 ...); default: new\n"
      "      --unicode-names FORM compact or utf8 (default: compact)\n"
      "      --times WHICH        mtime or all (adds creation and access times)\n"
      "  -q, --quiet              no progress output\n"
      "      --test-salt HEX      fixed 8-byte salt (for tests only)\n"
      "  -h, --help               this text\n",
      PackMethodName(kDefaultPackMethod), kDefaultLzLevel, kDefaultAutoLzLevel, kDefaultPpmMarginPercent,
      DefaultThreads());
}

namespace {

// Where the module's marker search ends (it reads 524,272 bytes after the
// first seven), less a margin.
constexpr size_t kMaxArchiveOffset = 524272 - 16;
// The module looks for its message block in 64 reads of 8192 bytes, each
// starting 16 bytes before the end of the previous one, and tests the
// offsets 0 to 8176 of each: the block must begin by 63 * 8176 + 8176.
constexpr size_t kMaxMessageBlockStart = 64 * 8176;
constexpr size_t kMaxMessageBlock = 65536;  // with its terminating zero byte
// The first six bytes of the archive marker, which end the block search.
constexpr char kMarkerStart[] = {'Z', 'o', 'l', '!', 0x1a, 0x07};

// ---- text and paths -----------------------------------------------------------------

std::string ToUtf8(const std::u16string& w) { return Utf16ToUtf8(w); }

// On Windows the UTF-8 path is turned into UTF-16 and each unit is widened to wchar_t for _wfopen,
// so names outside the ANSI code page open. The mode is ASCII and is widened byte by byte.
// Elsewhere the bytes go to fopen as they are.
FILE* OpenUtf8(const std::string& path, const char* mode) {
#ifdef _WIN32
  std::u16string w = InputTextToUtf16(path);
  std::wstring ww(w.begin(), w.end());
  std::wstring wm(mode, mode + std::strlen(mode));
  return _wfopen(ww.c_str(), wm.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

// Returns true when the file was deleted. The callers that clean up temporaries and rolled-back
// volumes ignore the result.
bool RemoveUtf8(const std::string& path) {
#ifdef _WIN32
  std::u16string w = InputTextToUtf16(path);
  std::wstring ww(w.begin(), w.end());
  return DeleteFileW(ww.c_str()) != 0;
#else
  return std::remove(path.c_str()) == 0;
#endif
}

bool RenameUtf8(const std::string& from, const std::string& to) {
  // The injected fault fails the rename with EACCES, which lets Commit's rollback be exercised.
  // MoveFileExW is asked to replace an existing file, so a Windows run overwrites an old output
  // the way rename does on POSIX.
  if (FaultHere(FaultSite::kRename)) {
    errno = EACCES;
    return false;
  }
#ifdef _WIN32
  std::u16string a = InputTextToUtf16(from), b = InputTextToUtf16(to);
  std::wstring wa(a.begin(), a.end()), wb(b.begin(), b.end());
  return MoveFileExW(wa.c_str(), wb.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  // Unlike ReadFile in check-script, this clears `out` first. It returns false on an open or read
  // error, and callers print strerror(errno) with it.
  FILE* f = OpenUtf8(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  out.clear();
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// ---- temporary outputs: created exclusively, removed on interruption -----------------

// The temporary files being written, for the interrupt handler (which may
// only read this table): a slot is filled before it is counted and emptied
// when its file is renamed or removed.
constexpr int kMaxTemporaries = 4096;
#ifdef _WIN32
using PathChar = wchar_t;  // the wide form, for the Unicode file calls
#else
using PathChar = char;
#endif
// A fixed array of raw pointers, so the signal handler reads it without locks or allocation. It is
// volatile so the handler sees the stores made just before a signal.
const PathChar* volatile temporaries[kMaxTemporaries];
// Only grows: slots are never reused, so a run can register at most kMaxTemporaries files.
volatile std::sig_atomic_t temporaryCount = 0;

void RemoveTemporaries() {
  // Runs inside the signal or console handler, so it only reads the table and calls the unlink
  // function. A null slot is a file already renamed or removed through ForgetTemporary.
  for (int i = 0; i < temporaryCount; i++) {
    const PathChar* path = temporaries[i];
    if (path == nullptr) continue;
#ifdef _WIN32
    _wunlink(path);
#else
    unlink(path);
#endif
  }
}

#ifdef _WIN32
BOOL WINAPI RemoveTemporariesOnBreak(DWORD) {
  RemoveTemporaries();
  return FALSE;  // the default handler ends the process
}
#else
// Signals that end the run and should take the temporary files with them. Each handler blocks all
// four while it runs.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RemoveTemporariesOnSignal(int sig) {
  RemoveTemporaries();
  // The default action is restored, so the re-raised signal stays pending while the handler runs
  // (sigaction blocks it there). Once the handler returns, it ends the process with that signal's
  // status.
  signal(sig, SIG_DFL);
  raise(sig);
}
#endif

void InstallCleanupHandlers() {
  // Set once per process. Each VolumeFileSink::Start calls here, and a second installation would
  // only repeat the first.
  static bool installed = false;
  if (installed) return;
  installed = true;
#ifdef _WIN32
  SetConsoleCtrlHandler(RemoveTemporariesOnBreak, TRUE);
#else
  // A volume over the file size limit, or a closed pipe for the progress
  // lines, is a failed write that ends the run on its error path (which
  // removes the temporary files), not a signal that ends the process.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  for (int sig : kCleanupSignals) {
    struct sigaction old;
    // A signal that was already ignored when the program started, as under nohup, stays ignored,
    // so such a run goes on after a hangup.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // nohup, background
    struct sigaction action = {};
    action.sa_handler = RemoveTemporariesOnSignal;
    sigemptyset(&action.sa_mask);
    // Blocking the other cleanup signals during the handler keeps a second signal from cutting
    // RemoveTemporaries short halfway through the table.
    for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
    sigaction(sig, &action, nullptr);
  }
#endif
}

// Holds the break signals back while a temporary file is created and
// registered: a signal in between would end the process with the new file
// not yet known to the handler, and leave it behind.
class CleanupSignalsHeld {
 public:
#ifdef _WIN32
  CleanupSignalsHeld() {}
#else
  // Saves the previous mask, so the destructor restores exactly that mask and nested holds stay
  // correct. On Windows nothing is held.
  CleanupSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : kCleanupSignals) sigaddset(&held, sig);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~CleanupSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
#endif
};

int RegisterTemporary(const std::string& path) {
  // A full table returns -1. The file is still written and renamed, but an interruption would
  // leave it behind. ForgetTemporary ignores -1.
  if (temporaryCount >= kMaxTemporaries) return -1;
#ifdef _WIN32
  std::u16string w = InputTextToUtf16(path);
  // The path is copied to the heap in the form the handler's unlink call takes: wide on Windows,
  // with a terminating zero.
  PathChar* copy = new PathChar[w.size() + 1];
  for (size_t i = 0; i <= w.size(); i++) copy[i] = i < w.size() ? PathChar(w[i]) : 0;
#else
  PathChar* copy = new PathChar[path.size() + 1];
  std::memcpy(copy, path.c_str(), path.size() + 1);
#endif
  // The slot is filled before the count grows. A handler that runs between the two stores
  // therefore never reads a counted slot without its path.
  int slot = temporaryCount;
  temporaries[slot] = copy;
  temporaryCount = slot + 1;
  return slot;
}

void ForgetTemporary(int slot) {
  if (slot < 0) return;
  const PathChar* path = temporaries[slot];
  // Nulled before the copy is freed, so a handler never reads freed memory.
  temporaries[slot] = nullptr;
  delete[] path;
}

uint64_t RandomNumber() {
  // Only spreads temporary names, not meant for secrets. It reads eight bytes from /dev/urandom
  // and falls back to the clock and process id when that fails. On Windows it mixes the
  // performance counter, process id and tick count.
  uint64_t v = 0;
#ifdef _WIN32
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  v = uint64_t(t.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 32) ^ GetTickCount();
#else
  FILE* f = std::fopen("/dev/urandom", "rb");
  if (f == nullptr || std::fread(&v, sizeof v, 1, f) != 1) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    v = uint64_t(t.tv_nsec) ^ (uint64_t(t.tv_sec) << 20) ^ (uint64_t(getpid()) << 40);
  }
  if (f != nullptr) std::fclose(f);
#endif
  static uint64_t counter = 0;
  // The call counter, scaled by a fixed constant, makes consecutive results differ even when the
  // source returns the same value twice.
  v ^= ++counter * 0x9E3779B97F4A7C15ull;
  return v;
}

// Creates a new file beside `final` under a random name, exclusively (never
// through an existing name or a link), readable and writable by the owner
// only until it is complete. Returns the open file and its name.
FILE* CreateTemporaryBeside(const std::string& final, std::string& temp) {
  // Splits at the last slash or backslash. Example: "out/setup.exe" gives folder "out/" and base
  // "setup.exe", and temporary names such as "out/.setup.exe.0123456789abcdef.zoltmp". Since the
  // file sits in the same folder, the final rename stays within one file system.
  size_t cut = final.find_last_of("/\\");
  std::string folder = cut == std::string::npos ? std::string() : final.substr(0, cut + 1);
  std::string base = cut == std::string::npos ? final : final.substr(cut + 1);
  if (FaultHere(FaultSite::kTemporary)) {
    errno = EACCES;
    return nullptr;
  }
  // Tries up to 100 random names. Only EEXIST tries another; any other open error returns at once
  // with errno set. After 100 collisions errno is EEXIST.
  for (int attempt = 0; attempt < 100; attempt++) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.zoltmp", static_cast<unsigned long long>(RandomNumber()));
    temp = folder + "." + base + suffix;
#ifdef _WIN32
    std::u16string w = InputTextToUtf16(temp);
    std::wstring ww(w.begin(), w.end());
    int fd = _wopen(ww.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    // O_EXCL with O_NOFOLLOW refuses an existing name or symbolic link, and O_CLOEXEC keeps the
    // descriptor out of child processes. Mode 0600 limits access to the owner until Commit's
    // chmod.
    int fd = open(temp.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
#ifdef _WIN32
    FILE* f = _fdopen(fd, "wb+");
#else
    FILE* f = fdopen(fd, "wb+");
#endif
    if (f == nullptr) {
      // When fdopen fails, the descriptor is closed and the empty file removed, and fdopen's errno
      // is restored for the caller's message. f is then null and is returned as the failure.
      int saved = errno;
#ifdef _WIN32
      _close(fd);
#else
      close(fd);
#endif
      RemoveUtf8(temp);
      errno = saved;
    }
    return f;
  }
  errno = EEXIST;
  return nullptr;
}

// ---- output: one file per volume, written under temporary names ---------------------

class VolumeFileSink : public ByteSink {
 public:
  // Anything not committed is removed when the sink goes out of scope, so an early return from
  // CmdCreate leaves no temporaries.
  ~VolumeFileSink() override { Abort(); }
  // `executable`: the first volume (an installer) gets the execute bits.
  bool Start(const std::string& firstName, bool oldStyle, bool executable) {
    oldStyle_ = oldStyle;
    executable_ = executable;
#ifndef _WIN32
    // umask can only be read by setting it, so it is set to 0 and put straight back. Commit
    // applies the saved mask in its chmod.
    mode_t mask = umask(0);
    umask(mask);
    umask_ = mask;
#endif
    // The handlers are in place before the first temporary file exists.
    InstallCleanupHandlers();
    return OpenVolume(firstName);
  }
  bool Write(const void* data, size_t size) override {
    // The injected fault reports a full disk. offset_ counts the bytes of the current volume only,
    // and Patch seeks back to it.
    if (FaultHere(FaultSite::kWrite)) {
      errno = ENOSPC;
      return false;
    }
    if (!file_ || std::fwrite(data, 1, size, file_) != size) return false;
    offset_ += size;
    return true;
  }
  bool Patch(uint64_t offset, const void* data, size_t size) override {
    // Seeks into the current volume, rewrites, and seeks back to offset_ so that later Writes
    // append. It fails if either seek or the write fails; offset_ does not change.
    if (!file_ || !SeekTo(offset)) return false;
    bool ok = !FaultHere(FaultSite::kWrite) && std::fwrite(data, 1, size, file_) == size;
    return SeekTo(offset_) && ok;
  }
  uint64_t Offset() const override { return offset_; }
  bool NextVolume() override {
    if (!CloseCurrent()) return false;
    // The next name comes from the final name of the volume just closed. The buffer has 16 bytes
    // beyond it, so StepVolumeName has room for a longer name.
    std::string next = names_.back().first;
    std::vector<char> buf(next.size() + 16);
    std::memcpy(buf.data(), next.c_str(), next.size() + 1);
    if (!StepVolumeName(buf.data(), buf.size(), oldStyle_)) return false;
    return OpenVolume(buf.data());
  }
  // Renames every volume to its final name.
  bool Commit(std::string& error) {
    // Closing flushes the last volume. A failed flush or close is reported as a write error before
    // any volume is renamed.
    if (!CloseCurrent()) {
      error = "write error in " + names_.back().first;
      return false;
    }
#ifndef _WIN32
    for (size_t i = 0; i < names_.size(); i++) {
      // Complete: the usual permissions (installers executable), within
      // the user's umask.
      mode_t mode = (i == 0 && executable_ ? 0777 : 0666) & ~umask_;
      if (FaultHere(FaultSite::kAttributes) || chmod(names_[i].second.c_str(), mode) != 0) {
        error = "cannot set the permissions of " + names_[i].first + ": " + std::strerror(errno);
        return false;
      }
    }
#endif
    for (size_t i = 0; i < names_.size(); i++) {
      auto& n = names_[i];
      // A failure removes the volumes already renamed. The later ones keep their temporary names
      // and are removed by Abort, called from CmdCreate's fail or the destructor.
      if (!RenameUtf8(n.second, n.first)) {
        error = "cannot create " + n.first + ": " + std::strerror(errno);
        // The volumes are there together or not at all: the ones already
        // under their names go again.
        for (size_t k = 0; k < i; k++) RemoveUtf8(names_[k].first);
        return false;
      }
      // An empty temporary name marks the volume as renamed, so Abort does not delete the finished
      // file; its slot is released too.
      n.second.clear();
      ForgetTemporary(slots_[i]);
      slots_[i] = -1;
    }
    return true;
  }
  void Abort() {
    // Closes without checking, removes every temporary not yet renamed and frees its slot. names_
    // is then empty, so a second call does nothing.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    for (size_t i = 0; i < names_.size(); i++) {
      if (!names_[i].second.empty()) RemoveUtf8(names_[i].second);
      ForgetTemporary(slots_[i]);
    }
    names_.clear();
    slots_.clear();
  }
  // Pairs of final and temporary name, one pair per volume; after Commit the temporary names are
  // empty.
  const std::vector<std::pair<std::string, std::string>>& names() const { return names_; }
  // Set by OpenVolume when a volume cannot be created, including one opened by NextVolume during
  // writing.
  std::string lastError;

 private:
  bool SeekTo(uint64_t offset) {
    // A 64-bit offset seek on each platform; the injected fault makes it fail.
    if (FaultHere(FaultSite::kSeek)) return false;
#ifdef _WIN32
    return _fseeki64(file_, int64_t(offset), SEEK_SET) == 0;
#else
    return fseeko(file_, off_t(offset), SEEK_SET) == 0;
#endif
  }
  bool OpenVolume(const std::string& name) {
    std::string temp;
    // Signals are held from creation until the path is registered. They are released when `held`
    // goes out of scope at return.
    CleanupSignalsHeld held;
    file_ = CreateTemporaryBeside(name, temp);
    if (!file_) {
      lastError = "cannot create " + name + ": " + std::strerror(errno);
      return false;
    }
    // Pushed even as -1 when the table is full, so slots_ and names_ keep the same indexes.
    slots_.push_back(RegisterTemporary(temp));
    // Headers are buffered; data chunks (larger than this) go straight out.
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    names_.emplace_back(name, temp);
    // Offsets restart at zero in each volume.
    offset_ = 0;
    return true;
  }
  bool CloseCurrent() {
    if (!file_) return true;
    // fclose is called even when the flush failed, and file_ is cleared, so a later call returns
    // true.
    bool ok = std::fflush(file_) == 0 && !FaultHere(FaultSite::kWrite);
    ok = std::fclose(file_) == 0 && !FaultHere(FaultSite::kClose) && ok;
    file_ = nullptr;
    return ok;
  }
  FILE* file_ = nullptr;
  uint64_t offset_ = 0;
  bool oldStyle_ = false;
  bool executable_ = false;
#ifndef _WIN32
  // 022 until Start replaces it with the process's mask.
  mode_t umask_ = 022;
#endif
  std::vector<std::pair<std::string, std::string>> names_;  // final, temporary
  std::vector<int> slots_;  // RegisterTemporary's slot of each temporary name
};

// ---- options -----------------------------------------------------------------------------

bool ParseSize(const std::string& s, uint64_t& out) {
  // A decimal count with an optional k, m or g suffix in powers of 1024: "700m" gives 734,003,200
  // and "10k" gives 10,240. A zero result, a missing number, an out-of-range number or any other
  // suffix is refused.
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(s.c_str(), &end, 10);
  if (errno || end == s.c_str()) return false;
  std::string suffix(end);
  uint64_t mul = 1;
  if (suffix == "k" || suffix == "K") mul = 1024;
  else if (suffix == "m" || suffix == "M") mul = 1024 * 1024;
  else if (suffix == "g" || suffix == "G") mul = 1024ull * 1024 * 1024;
  else if (!suffix.empty()) return false;
  out = v * mul;
  return out > 0;
}

bool PromptPassword(std::string& out) {
  // Both entries must match. The buffers are cleared through volatile references so the stores are
  // not dropped as dead, and `out` receives the password only on success.
  char first[1024], again[1024];
  bool ok = ReadSecretLine("Enter password: ", first, sizeof first) &&
            ReadSecretLine("Repeat password: ", again, sizeof again);
  if (ok && std::strcmp(first, again) != 0) {
    std::fprintf(stderr, "zolpack: the passwords differ\n");
    ok = false;
  }
  if (ok) out = first;
  for (volatile char& c : first) c = 0;
  for (volatile char& c : again) c = 0;
  return ok;
}

// Filled by ParseArgs. CmdCreate then adds the password, encoder, host system, progress and
// encoder threads to `writer` before handing it to ArchiveWriter.
struct CreateOptions {
  std::string output;
  std::string directory;
  std::vector<std::string> inputs;
  bool sfx = false;
  std::string sfxModule;
  std::string script;
  bool scriptUtf16 = false;
  ScriptEncoding scriptEncoding = ScriptEncoding::kGuess;
  std::string messages;
  bool askPassword = false;
  std::string passwordFile;
  bool allTimes = false;
  bool saveSecurity = false;
  bool saveStreams = false;
  bool quiet = false;
  bool strict = false;  // script warnings end the run before anything is written
  int threads = 0;  // 0: DefaultThreads()
  WriterOptions writer;
  // Explicit security descriptors and streams: archive name -> file with the
  // bytes ("ACL" and "STM" sub-blocks after the entry).
  struct Extra {
    std::string entry;       // archive name, '/' as separator
    std::string streamName;  // empty for a security descriptor
    std::string file;
  };
  // An entry is cleared once its file is attached, so any entry left non-empty after packing names
  // one that no input produced.
  std::vector<Extra> extras;
};

// A message with paths (UTF-8) as printable text: control characters in
// file names are shown escaped.
std::string Printable(const std::string& utf8) {
  // Each UTF-16 unit becomes one WideChar, zero-terminated. The output buffer allows eight bytes
  // per unit for escapes.
  std::u16string w = InputTextToUtf16(utf8);
  std::vector<WideChar> wide(w.begin(), w.end());
  wide.push_back(0);
  std::vector<char> out(wide.size() * 8 + 1);
  EscapeWideForTerminal(wide.data(), out.data(), out.size());
  return out.data();
}

// Exits 2 for usage errors; Fatal below exits 1 for failures of the run.
int Usage(const std::string& message) {
  std::fprintf(stderr, "zolpack create: %s (see zolpack create --help)\n", Printable(message).c_str());
  return 2;
}

int Fatal(const std::string& message) {
  std::fprintf(stderr, "zolpack create: %s\n", Printable(message).c_str());
  return 1;
}

// Parses the command line; returns -1 to go on, else an exit code.
int ParseArgs(int argc, char** argv, CreateOptions& o) {
  // Solid unless --no-solid: an installer is extracted whole, and one
  // stream codes it smaller and unpacks it faster.
  o.writer.solid = true;
#ifndef _WIN32
  // Entries keep their Unix modes (host system Unix) unless asked otherwise.
  o.writer.hostSystem = HostUnix;
#endif
  // Defaults come first and are overridden by the options in any order. levelGiven lets the auto
  // method's default level apply only when --level is absent, whichever of the two options comes
  // first.
  o.writer.method = kDefaultPackMethod;
  o.writer.level = kDefaultLzLevel;
  bool levelGiven = false;
  bool endOfOptions = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Takes an option's value. "--method=ppm" yields "ppm" and cuts `a` back to "--method";
    // otherwise the next argument is consumed, and it returns false at the end of the line. Short
    // options take only the separate form.
    auto value = [&](std::string& out) -> bool {
      size_t eq = a.find('=');
      if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
        out = a.substr(eq + 1);
        a = a.substr(0, eq);
        return true;
      }
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string name = a.substr(0, a.find('='));
    std::string v;
    // After "--", an argument is an input. So is anything empty, anything not starting with '-',
    // and a lone "-".
    if (endOfOptions || a.empty() || a[0] != '-' || a == "-") {
      o.inputs.push_back(a);
    } else if (a == "--") {
      endOfOptions = true;
    } else if (a == "-h" || a == "--help") {
      PrintCreateHelp();
      return 0;
    } else if (name == "-o" || name == "--output") {
      if (!value(o.output)) return Usage("missing value for " + name);
    } else if (name == "-C" || name == "--directory") {
      if (!value(o.directory)) return Usage("missing value for " + name);
    } else if (name == "--sfx") {
      // The module is taken only from the = form: "--sfx win64" means the default module plus an
      // input named win64.
      o.sfx = true;
      if (a.find('=') != std::string::npos) o.sfxModule = a.substr(a.find('=') + 1);
    } else if (name == "--script") {
      if (!value(o.script)) return Usage("missing value for --script");
    } else if (a == "--strict") {
      o.strict = true;
    } else if (name == "--script-encoding") {
      std::string encoding;
      if (!value(encoding)) return Usage("missing value for --script-encoding");
      if (!ParseScriptEncoding(encoding, o.scriptEncoding))
        return Usage("unknown script encoding '" + encoding + "' (utf-8, utf-16 or ansi)");
    } else if (a == "--script-utf16") {
      o.scriptUtf16 = true;
    } else if (name == "--messages") {
      if (!value(o.messages)) return Usage("missing value for --messages");
    } else if (a == "--solid") {
      o.writer.solid = true;
    } else if (a == "--no-solid") {
      o.writer.solid = false;
    } else if (name == "--method") {
      if (!value(v)) return Usage("missing value for --method");
      if (v == "store") o.writer.method = PackMethod::Store;
      else if (v == "lz") o.writer.method = PackMethod::Lz;
      else if (v == "ppm") o.writer.method = PackMethod::Ppm;
      else if (v == "auto") o.writer.method = PackMethod::Auto;
      else return Usage("unknown method " + v);
    } else if (name == "--ppm-order" || name == "--ppm-memory") {
      if (!value(v)) return Usage("missing value for " + name);
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      bool order = name == "--ppm-order";
      // v.empty() is tested because strtol returns 0 for an empty string and leaves `end` at its
      // terminating zero.
      if (v.empty() || *end != 0 || n < (order ? 2 : 1) || n > (order ? 64 : 256))
        return Usage(order ? "the model order is 2 to 64" : "the model memory is 1 to 256 MB");
      (order ? o.writer.ppmOrder : o.writer.ppmMemoryMb) = int(n);
    } else if (name == "--ppm-margin") {
      if (!value(v)) return Usage("missing value for " + name);
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != 0 || n < 0 || n > 90) return Usage("the PPM margin is 0 to 90 percent");
      o.writer.ppmMarginPercent = int(n);
    } else if (name == "--acl" || name == "--stream") {
      if (!value(v)) return Usage("missing value for " + name);
      // Splits at the last '=', so the entry may hold '=' but the file may not. Example: "--stream
      // docs/a.txt:notes=n.bin" gives entry "docs/a.txt", stream ":notes" and file "n.bin".
      size_t eq = v.rfind('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == v.size()) return Usage("use " + name + " ENTRY" + (name == "--stream" ? ":NAME" : "") + "=FILE");
      CreateOptions::Extra x;
      x.entry = v.substr(0, eq);
      x.file = v.substr(eq + 1);
      if (name == "--stream") {
        size_t colon = x.entry.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == x.entry.size()) return Usage("use --stream ENTRY:NAME=FILE");
        x.streamName = x.entry.substr(colon);  // keeps the leading ':'
        x.entry.resize(colon);
      }
      // Backslashes become slashes to match the entry names CmdCreate builds for each item.
      std::replace(x.entry.begin(), x.entry.end(), '\\', '/');
      o.extras.push_back(x);
    } else if (a == "--save-security") {
      o.saveSecurity = true;
    } else if (a == "--save-streams") {
      o.saveStreams = true;
    } else if (a == "--windows-attributes") {
      o.writer.hostSystem = HostWindows;
    } else if (a == "--no-filters") {
      o.writer.filters = false;
    } else if (name == "--level") {
      if (!value(v)) return Usage("missing value for --level");
      // Exactly one digit, so "05" or "3.0" is refused.
      if (v.size() != 1 || v[0] < '1' || v[0] > '5') return Usage("the level is 1 to 5");
      o.writer.level = v[0] - '0';
      levelGiven = true;
    } else if (a == "--password") {
      o.askPassword = true;
    } else if (name == "--password-file") {
      if (!value(o.passwordFile)) return Usage("missing value for --password-file");
    } else if (a == "--encrypt-headers") {
      o.writer.encryptHeaders = true;
    } else if (name == "--crypt-version") {
      if (!value(v)) return Usage("missing value for --crypt-version");
      if (v != "29" && v != "36") return Usage("the encryption version is 29 or 36");
      // atoi cannot misread here: v was checked to be 29 or 36.
      o.writer.cryptVersion = std::atoi(v.c_str());
    } else if (name == "--volume-size") {
      if (!value(v) || !ParseSize(v, o.writer.volumeSize)) return Usage("bad volume size");
    } else if (name == "--volume-naming") {
      if (!value(v) || (v != "new" && v != "old")) return Usage("--volume-naming is new or old");
      o.writer.newNumbering = v == "new";
    } else if (name == "--unicode-names") {
      if (!value(v) || (v != "utf8" && v != "compact")) return Usage("--unicode-names is utf8 or compact");
      o.writer.nameForm = v == "utf8" ? NameForm::Utf8 : NameForm::Compact;
    } else if (name == "--times") {
      if (!value(v) || (v != "mtime" && v != "all")) return Usage("--times is mtime or all");
      o.allTimes = v == "all";
    } else if (name == "--threads") {
      if (!value(v)) return Usage("missing value for --threads");
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != 0 || n < 1 || n > 64) return Usage("--threads is 1 to 64");
      o.threads = int(n);
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (name == "--test-salt") {
      if (!value(v) || v.size() != 16) return Usage("--test-salt takes 16 hexadecimal digits");
      // Two hex digits per byte: "0011223344556677" gives the bytes 0x00, 0x11 … 0x77. A pair such
      // as "g1" stops strtoul early and is refused.
      for (int k = 0; k < 8; k++) {
        char* end;
        std::string byte = v.substr(size_t(2 * k), 2);
        o.writer.fixedSalt[k] = uint8_t(std::strtoul(byte.c_str(), &end, 16));
        if (*end) return Usage("--test-salt takes 16 hexadecimal digits");
      }
      o.writer.fixedSalts = true;
    } else {
      return Usage("unknown option " + a);
    }
  }
  if (o.output.empty()) return Usage("no output given (-o OUT)");
  if (o.inputs.empty()) return Usage("no input given");
  // Checked after the loop, so "--method auto --level 3" and "--level 3 --method auto" agree.
  if (o.writer.method == PackMethod::Auto && !levelGiven) o.writer.level = kDefaultAutoLzLevel;
  return -1;
}

// The first volume's name in the new style carries a number: name.part1.ext.
std::string FirstVolumeName(const std::string& out) {
  // Only the file name part is tested for digits. "out/setup.exe" gives "out/setup.part1.exe",
  // "archive" gives "archive.part1", and "v2/setup.exe" becomes "v2/setup.part1.exe". "setup2.exe"
  // stays as is because its name holds a digit.
  size_t nameStart = out.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  std::string part = out.substr(nameStart);
  if (part.find_first_of("0123456789") != std::string::npos) return out;
  size_t dot = part.rfind('.');
  if (dot == std::string::npos) return out + ".part1";
  return out.substr(0, nameStart + dot) + ".part1" + part.substr(dot);
}

}  // namespace

int CmdCreate(int argc, char** argv) {
  CreateOptions o;
  int parsed = ParseArgs(argc, argv, o);
  // -1 goes on. Otherwise the result is the exit code: 0 after --help, 2 after a usage error.
  if (parsed >= 0) return parsed;

  // Password: --password, --password-file or ZOLPACK_PASSWORD.
  if (!o.passwordFile.empty()) {
    std::string text;
    if (!ReadWholeFile(o.passwordFile, text)) return Fatal("cannot read " + o.passwordFile);
    // Only the first line counts: the text up to the first CR or LF, or all of it when there is
    // none. An empty first line is refused.
    size_t nl = text.find_first_of("\r\n");
    o.writer.password = text.substr(0, nl);
    if (o.writer.password.empty()) return Fatal("the password file holds no password");
  } else if (o.askPassword) {
    // Either option is chosen before ZOLPACK_PASSWORD, which applies only when neither is given.
    if (!PromptPassword(o.writer.password) || o.writer.password.empty()) return Fatal("no password");
  } else if (const char* env = std::getenv("ZOLPACK_PASSWORD")) {
    o.writer.password = env;
  }
  if (o.writer.encryptHeaders && o.writer.password.empty())
    return Usage("--encrypt-headers needs a password");
  // Counted in bytes, not characters.
  if (o.writer.password.size() > 127) return Fatal("the password is longer than 127 bytes");

  if (o.writer.method != PackMethod::Store) {
#ifdef ZOLPACK_HAVE_ENCODERS
    o.writer.makeEncoder = &MakeFileEncoder;
#else
    return Fatal("this build has no encoders yet: only --method store is available");
#endif
  }

  if ((o.saveSecurity || o.saveStreams) && !FileMetadataSupported())
    return Fatal(std::string(o.saveSecurity ? "--save-security" : "--save-streams") +
                 ": not supported on this platform");

  // Inputs, in archive order.
  std::vector<InputItem> items;
  std::string error;
  std::vector<std::string> notes;
  // Notes are printed even when gathering fails, before its error.
  bool gathered = GatherInputs(o.inputs, o.directory, items, error, &notes);
  for (const std::string& note : notes) std::fprintf(stderr, "zolpack create: %s\n", Printable(note).c_str());
  if (!gathered) return Fatal(error);
  // Every file is opened once before anything is packed: one that cannot be
  // read ends the run now, with the system's reason, not after the files
  // before it were compressed.
  for (const InputItem& it : items) {
    // Directories are skipped. Each file is opened and closed at once, only to learn that it can
    // be read.
    if (it.found.isDirectory) continue;
    std::string path = ToUtf8(it.diskPath);
    FILE* f = OpenUtf8(path, "rb");
    if (f == nullptr) return Fatal("cannot open " + path + ": " + std::strerror(errno));
    std::fclose(f);
  }

  // Module, translations, script.
  std::string module, messages, script;
  if (o.sfx) {
    std::string path;
    if (!FindModule(o.sfxModule, argv[0], path, error)) return Fatal(error);
    if (!ReadWholeFile(path, module)) return Fatal("cannot read the module " + path + ": " + std::strerror(errno));
    if (module.empty()) return Fatal("the module " + path + " is empty");
    // A Windows module applies Windows attributes only (Unix modes would
    // come out as plain files there, read-only ones included): an
    // installer for Windows stores them whatever system packs it.
    if (module.compare(0, 2, "MZ") == 0) o.writer.hostSystem = HostWindows;
  }
  if (!o.messages.empty()) {
    std::string text;
    if (!ReadWholeFile(o.messages, text)) return Fatal("cannot read " + o.messages);
    std::vector<uint8_t> block;
    // A malformed translation source is a usage error (exit 2), like the size and marker checks
    // below.
    if (!ParseTranslationSource(text, block, error)) return Usage(o.messages + ": " + error);
    messages.assign(block.begin(), block.end());
    // The module reads 65,536 bytes of the block, its terminator included,
    // and its search for the block stops at the archive marker.
    if (messages.size() > kMaxMessageBlock)
      return Usage(o.messages + ": the message block takes " + std::to_string(messages.size()) +
                   " bytes; at most " + std::to_string(kMaxMessageBlock) + " fit");
    if (messages.find(std::string(kMarkerStart, 6)) != std::string::npos)
      return Usage(o.messages + ": the message block holds the archive marker");
  }
  if (!messages.empty() && o.sfx) {
    // Example: a 600,000-byte module exceeds 523,264, so a block after it would start past the
    // last offset the module tests.
    if (module.size() > kMaxMessageBlockStart)
      return Fatal("the module takes " + std::to_string(module.size()) + " bytes; a message block after it must begin within the first " +
                   std::to_string(kMaxMessageBlockStart) + " bytes to be found");
    // A marker inside the module itself would end the module's block search before it reaches the
    // block.
    if (module.find(std::string(kMarkerStart, 6)) != std::string::npos)
      return Fatal("the module holds the archive marker: its message block would not be found");
  }
  // The module finds its archive only within its first 512 KiB.
  if (module.size() + messages.size() > kMaxArchiveOffset)
    return Fatal("the module and the translations take " + std::to_string(module.size() + messages.size()) +
                 " bytes; the archive must begin within the first " + std::to_string(kMaxArchiveOffset) + " bytes");
  // The script is read only after the module checks, so their errors come first.
  if (!o.script.empty() && !ReadWholeFile(o.script, script))
    return Fatal("cannot read " + o.script + ": " + std::strerror(errno));
  PreparedScript prepared;
  if (!o.script.empty()) {
    prepared = PrepareScript(script, o.scriptEncoding);
    if (!prepared.error.empty()) return Fatal(o.script + ": " + prepared.error);
    if (!prepared.warning.empty()) std::fprintf(stderr, "zolpack create: %s: %s\n", Printable(o.script).c_str(),
                                                prepared.warning.c_str());
    // --script-utf16 has no effect when the script's encoding is given as ANSI.
    if (o.scriptUtf16 && o.scriptEncoding != ScriptEncoding::kAnsi) prepared.unicode = true;
    std::vector<std::string> entries;
    // Sources are checked against the archive names in UTF-8, as check-script does with its
    // INPUTs.
    for (const InputItem& it : items) entries.push_back(ToUtf8(it.archiveName));
    // Slash arguments are accepted only for a Windows module, found by the same "MZ" test as
    // above.
    bool windowsModule = module.compare(0, 2, "MZ") == 0;
    size_t warnings = ReportScriptWarnings(o.script, prepared.text, &entries, windowsModule);
    // With --strict, warnings exit 2 before the output file is created; without it, they are only
    // printed.
    if (warnings > 0 && o.strict) {
      std::fprintf(stderr, "zolpack create: %zu script warning%s and --strict: nothing written\n", warnings,
                   warnings == 1 ? "" : "s");
      return 2;
    }
  }

  uint64_t total = 0;
  // Directories add nothing, so the total is the bytes of all files, shown by the progress
  // display.
  for (const InputItem& it : items) total += it.found.isDirectory ? 0 : it.found.size;
  // Progress shows only when not quiet and stderr is a terminal; the writer advances
  // progress.done.
  PackProgress progress(!o.quiet && ZOL_ISATTY(ZOL_FILENO(stderr)), total);
  o.writer.progress = &progress.done;

  // Output.
  VolumeFileSink sink;
  // Numbered only with volumes and new naming: "-o setup.exe --volume-size 700m" writes
  // setup.part1.exe first, while old naming keeps setup.exe.
  std::string first = o.writer.volumeSize && o.writer.newNumbering ? FirstVolumeName(o.output) : o.output;
  // Old style is the opposite of new numbering. The first volume is made executable only for an
  // installer.
  if (!sink.Start(first, !o.writer.newNumbering, o.sfx)) return Fatal(sink.lastError);
  // A solid stream is coded by one encoder, whose match finding runs on
  // the threads; files coded apart run on them each with one.
  int threads = o.threads ? o.threads : DefaultThreads();
  // Example: with 4 threads, a solid archive gives its one encoder 4 for match finding. A
  // non-solid archive gives each file's encoder 1 and codes 4 files at once through PackAhead.
  o.writer.encoderThreads = o.writer.solid ? threads : 1;
  ArchiveWriter writer(sink, o.writer);
  // Every failure after the sink starts goes through here: the progress line ends and temporaries
  // are removed. An empty message falls back to the sink's last error, such as a volume that could
  // not be created.
  auto fail = [&](const std::string& message) {
    progress.Finish();
    sink.Abort();
    return Fatal(message.empty() ? sink.lastError : message);
  };
  // The module and translations go out raw before Begin, so the archive starts right after them in
  // the first volume.
  if (!sink.Write(module.data(), module.size()) || !sink.Write(messages.data(), messages.size()))
    return fail("write error in " + first);
  if (!writer.Begin()) return fail(writer.Error());
  // The prepared script becomes the archive comment, stored as Unicode text when `unicode` is set.
  if (!prepared.text.empty() && !writer.AddComment(prepared.text, prepared.unicode)) return fail(writer.Error());

  // Files of a non-solid archive are coded on several threads ahead of the
  // writer, which takes them in order: the same bytes as one after another.
  std::unique_ptr<PackAhead> ahead;
  // Coding ahead is used only with more than one thread and when the writer codes files apart.
  if (threads > 1 && writer.CodesFilesApart()) ahead.reset(new PackAhead(o.writer, items, threads));
  GatherOptions gather;
  gather.allTimes = o.allTimes;
  gather.saveSecurity = o.saveSecurity;
  gather.saveStreams = o.saveStreams;
  // Unix modes are gathered only when the host system is Unix, which a Windows module or
  // --windows-attributes turns off.
  gather.unixModes = o.writer.hostSystem == HostUnix;
  for (size_t index = 0; index < items.size(); index++) {
    const InputItem& it = items[index];
    std::string entryName = ToUtf8(it.archiveName);
    // Archive names use '/' so they compare equal to the --acl and --stream entries.
    std::replace(entryName.begin(), entryName.end(), '\\', '/');
    progress.SetFile(Printable(entryName));
    std::vector<ExtraSubBlock> extras;
    for (auto& x : o.extras) {
      // Several extras may name one entry. Each is attached once, and clearing it afterwards keeps
      // a later item with the same name from taking it again.
      if (x.entry != entryName) continue;
      std::string bytes;
      if (!ReadWholeFile(x.file, bytes)) return fail("cannot read " + x.file);
      ExtraSubBlock sub;
      sub.streamName = InputTextToUtf16(x.streamName);
      sub.data.assign(bytes.begin(), bytes.end());
      extras.push_back(std::move(sub));
      x.entry.clear();  // used
    }
    PackedFile packed;
    // kReady passes the file coded ahead to AddInputItem. Otherwise, including when there is no
    // PackAhead, AddInputItem gets null.
    PackAhead::Result r = ahead ? ahead->Take(index, packed, error) : PackAhead::kNotAhead;
    if (r == PackAhead::kFailed) return fail(error);
    if (!AddInputItem(writer, it, gather, extras, error, r == PackAhead::kReady ? &packed : nullptr))
      return fail(error);
    if (it.found.isDirectory) continue;
    // Reported on its own progress line, unless quiet, for files the writer stored because of
    // their size.
    if (writer.LastFileStoredForSize() && !o.quiet)
      progress.Print("zolpack: " + Printable(entryName) + " is stored: too large to compress");
  }
  ahead.reset();
  progress.Finish();
  // An extra still holding an entry matched no item. This fails late, after every file was coded,
  // and the output is removed.
  for (const auto& x : o.extras)
    if (!x.entry.empty()) return fail("no entry " + x.entry + " for " + (x.streamName.empty() ? "--acl" : "--stream"));
  // Finish writes the archive's end before Commit gives the volumes their final names; until then
  // only temporary files exist.
  if (!writer.Finish()) return fail(writer.Error());
  if (!sink.Commit(error)) return fail(error);
  if (!o.quiet) {
    // One line per volume, with its final name.
    for (const auto& n : sink.names()) std::fprintf(stderr, "zolpack: wrote %s\n", Printable(n.first).c_str());
  }
  return 0;
}

}  // namespace zol
