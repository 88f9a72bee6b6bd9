// zolpack create [options] -o OUT INPUT...
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/volume_names.h"
#include "create_command.h"
#include "pack/archive_writer.h"
#include "pack/input_gathering.h"
#include "pack/name_encoding.h"

#if __has_include("pack/lz_encoder.h")
#define ZOLPACK_HAVE_ENCODERS 1
#endif

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define ZOL_ISATTY _isatty
#define ZOL_FILENO _fileno
#else
#include <termios.h>
#include <unistd.h>
#define ZOL_ISATTY isatty
#define ZOL_FILENO fileno
#endif

namespace zol {

void PrintCreateHelp() {
  std::printf(
      "Usage: zolpack create [OPTIONS] -o OUT INPUT...\n"
      "Packs files and folders (recursively, in sorted order) into OUT. Names are\n"
      "relative to each INPUT's parent folder, or to DIR with -C DIR.\n"
      "\n"
      "  -o, --output OUT         the archive or installer to write\n"
      "  -C, --directory DIR      INPUTs are relative to DIR and named from there\n"
      "      --sfx[=MODULE]       prepend the installer module (default: zolsfx\n"
      "                           beside this program)\n"
      "      --script FILE        installer script, stored as the archive comment\n"
      "      --script-utf16       store the script as UTF-16LE text\n"
      "      --messages FILE      translation block for the module (a ready block, or\n"
      "                           lines KIND<TAB>CONTEXT<TAB>ENGLISH<TAB>TRANSLATION)\n"
      "      --solid              solid archive\n"
      "      --method METHOD      store, lz, ppm or auto (default: store)\n"
      "      --level N            compression level 1..5 (default: 3)\n"
      "      --ppm-order N        model order of --method ppm, 2..64 (default: 8)\n"
      "      --ppm-memory MB      model memory of --method ppm, 1..256 (default: 8)\n"
      "      --no-filters         no E8/E8E9, delta, picture or sound filters\n"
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
      "  -h, --help               this text\n");
}

namespace {

// Where the module's marker search ends (it reads 524,272 bytes after the
// first seven), less a margin.
constexpr size_t kMaxArchiveOffset = 524272 - 16;

// ---- text and paths -----------------------------------------------------------------

std::string ToUtf8(const std::u16string& w) { return Utf16ToUtf8(w); }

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
#ifdef _WIN32
  std::u16string a = InputTextToUtf16(from), b = InputTextToUtf16(to);
  std::wstring wa(a.begin(), a.end()), wb(b.begin(), b.end());
  return MoveFileExW(wa.c_str(), wb.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool ReadWholeFile(const std::string& path, std::string& out) {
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

std::string SelfDirectory(const char* argv0) {
#ifdef _WIN32
  (void)argv0;
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::u16string w(buf, buf + n);
  std::string s = ToUtf8(w);
#else
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string s = n > 0 ? std::string(buf, size_t(n)) : std::string(argv0);
#endif
  size_t cut = s.find_last_of("/\\");
  return cut == std::string::npos ? std::string(".") : s.substr(0, cut);
}

// ---- output: one file per volume, written under temporary names ---------------------

class VolumeFileSink : public ByteSink {
 public:
  ~VolumeFileSink() override { Abort(); }
  bool Start(const std::string& firstName, bool oldStyle) {
    oldStyle_ = oldStyle;
    return OpenVolume(firstName);
  }
  bool Write(const void* data, size_t size) override {
    if (!file_ || std::fwrite(data, 1, size, file_) != size) return false;
    offset_ += size;
    return true;
  }
  bool Patch(uint64_t offset, const void* data, size_t size) override {
    if (!file_ || !SeekTo(offset)) return false;
    bool ok = std::fwrite(data, 1, size, file_) == size;
    return SeekTo(offset_) && ok;
  }
  uint64_t Offset() const override { return offset_; }
  bool NextVolume() override {
    if (!CloseCurrent()) return false;
    std::string next = names_.back().first;
    std::vector<char> buf(next.size() + 16);
    std::memcpy(buf.data(), next.c_str(), next.size() + 1);
    if (!StepVolumeName(buf.data(), buf.size(), oldStyle_)) return false;
    return OpenVolume(buf.data());
  }
  // Renames every volume to its final name.
  bool Commit(std::string& error) {
    if (!CloseCurrent()) {
      error = "write error in " + names_.back().first;
      return false;
    }
    for (auto& n : names_) {
      if (!RenameUtf8(n.second, n.first)) {
        error = "cannot create " + n.first + ": " + std::strerror(errno);
        return false;
      }
      n.second.clear();
    }
    return true;
  }
  void Abort() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    for (auto& n : names_)
      if (!n.second.empty()) RemoveUtf8(n.second);
    names_.clear();
  }
  const std::vector<std::pair<std::string, std::string>>& names() const { return names_; }
  std::string lastError;

 private:
  bool SeekTo(uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file_, int64_t(offset), SEEK_SET) == 0;
#else
    return fseeko(file_, off_t(offset), SEEK_SET) == 0;
#endif
  }
  bool OpenVolume(const std::string& name) {
    std::string temp = name + ".zoltmp";
    file_ = OpenUtf8(temp, "wb+");
    if (!file_) {
      lastError = "cannot create " + name + ": " + std::strerror(errno);
      return false;
    }
    // Headers are buffered; data chunks (larger than this) go straight out.
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    names_.emplace_back(name, temp);
    offset_ = 0;
    return true;
  }
  bool CloseCurrent() {
    if (!file_) return true;
    bool ok = std::fflush(file_) == 0;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
  }
  FILE* file_ = nullptr;
  uint64_t offset_ = 0;
  bool oldStyle_ = false;
  std::vector<std::pair<std::string, std::string>> names_;  // final, temporary
};

// ---- options -----------------------------------------------------------------------------

bool ParseSize(const std::string& s, uint64_t& out) {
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
  auto readLine = [](const char* prompt, std::string& line) {
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
#ifdef _WIN32
    HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    bool console = GetConsoleMode(h, &mode) != 0;
    if (console) SetConsoleMode(h, mode & ~DWORD(ENABLE_ECHO_INPUT));
#else
    termios old{};
    bool tty = tcgetattr(0, &old) == 0;
    if (tty) {
      termios quiet = old;
      quiet.c_lflag &= ~tcflag_t(ECHO);
      tcsetattr(0, TCSAFLUSH, &quiet);
    }
#endif
    line.clear();
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(char(c));
    if (!line.empty() && line.back() == '\r') line.pop_back();
#ifdef _WIN32
    if (console) SetConsoleMode(h, mode);
#else
    if (tty) tcsetattr(0, TCSAFLUSH, &old);
#endif
    std::fprintf(stderr, "\n");
    return c != EOF || !line.empty();
  };
  std::string again;
  if (!readLine("Enter password: ", out)) return false;
  if (!readLine("Repeat password: ", again)) return false;
  if (out != again) {
    std::fprintf(stderr, "zolpack: the passwords differ\n");
    return false;
  }
  return true;
}

struct CreateOptions {
  std::string output;
  std::string directory;
  std::vector<std::string> inputs;
  bool sfx = false;
  std::string sfxModule;
  std::string script;
  bool scriptUtf16 = false;
  std::string messages;
  bool askPassword = false;
  std::string passwordFile;
  bool allTimes = false;
  bool saveSecurity = false;
  bool saveStreams = false;
  bool quiet = false;
  WriterOptions writer;
  // Explicit security descriptors and streams: archive name -> file with the
  // bytes ("ACL" and "STM" sub-blocks after the entry).
  struct Extra {
    std::string entry;       // archive name, '/' as separator
    std::string streamName;  // empty for a security descriptor
    std::string file;
  };
  std::vector<Extra> extras;
};

int Usage(const std::string& message) {
  std::fprintf(stderr, "zolpack create: %s (see zolpack create --help)\n", message.c_str());
  return 2;
}

int Fatal(const std::string& message) {
  std::fprintf(stderr, "zolpack create: %s\n", message.c_str());
  return 1;
}

// Parses the command line; returns -1 to go on, else an exit code.
int ParseArgs(int argc, char** argv, CreateOptions& o) {
  bool endOfOptions = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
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
      o.sfx = true;
      if (a.find('=') != std::string::npos) o.sfxModule = a.substr(a.find('=') + 1);
    } else if (name == "--script") {
      if (!value(o.script)) return Usage("missing value for --script");
    } else if (a == "--script-utf16") {
      o.scriptUtf16 = true;
    } else if (name == "--messages") {
      if (!value(o.messages)) return Usage("missing value for --messages");
    } else if (a == "--solid") {
      o.writer.solid = true;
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
      if (v.empty() || *end != 0 || n < (order ? 2 : 1) || n > (order ? 64 : 256))
        return Usage(order ? "the model order is 2 to 64" : "the model memory is 1 to 256 MB");
      (order ? o.writer.ppmOrder : o.writer.ppmMemoryMb) = int(n);
    } else if (name == "--acl" || name == "--stream") {
      if (!value(v)) return Usage("missing value for " + name);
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
      std::replace(x.entry.begin(), x.entry.end(), '\\', '/');
      o.extras.push_back(x);
    } else if (a == "--save-security") {
      o.saveSecurity = true;
    } else if (a == "--save-streams") {
      o.saveStreams = true;
    } else if (a == "--no-filters") {
      o.writer.filters = false;
    } else if (name == "--level") {
      if (!value(v)) return Usage("missing value for --level");
      if (v.size() != 1 || v[0] < '1' || v[0] > '5') return Usage("the level is 1 to 5");
      o.writer.level = v[0] - '0';
    } else if (a == "--password") {
      o.askPassword = true;
    } else if (name == "--password-file") {
      if (!value(o.passwordFile)) return Usage("missing value for --password-file");
    } else if (a == "--encrypt-headers") {
      o.writer.encryptHeaders = true;
    } else if (name == "--crypt-version") {
      if (!value(v)) return Usage("missing value for --crypt-version");
      if (v != "29" && v != "36") return Usage("the encryption version is 29 or 36");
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
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (name == "--test-salt") {
      if (!value(v) || v.size() != 16) return Usage("--test-salt takes 16 hexadecimal digits");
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
  return -1;
}

// The first volume's name in the new style carries a number: name.part1.ext.
std::string FirstVolumeName(const std::string& out) {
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
  if (parsed >= 0) return parsed;

  // Password: --password, --password-file or ZOLPACK_PASSWORD.
  if (!o.passwordFile.empty()) {
    std::string text;
    if (!ReadWholeFile(o.passwordFile, text)) return Fatal("cannot read " + o.passwordFile);
    size_t nl = text.find_first_of("\r\n");
    o.writer.password = text.substr(0, nl);
    if (o.writer.password.empty()) return Fatal("the password file holds no password");
  } else if (o.askPassword) {
    if (!PromptPassword(o.writer.password) || o.writer.password.empty()) return Fatal("no password");
  } else if (const char* env = std::getenv("ZOLPACK_PASSWORD")) {
    o.writer.password = env;
  }
  if (o.writer.encryptHeaders && o.writer.password.empty())
    return Usage("--encrypt-headers needs a password");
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
  if (!GatherInputs(o.inputs, o.directory, items, error)) return Fatal(error);

  // Module, translations, script.
  std::string module, messages, script;
  if (o.sfx) {
    std::string path = o.sfxModule;
    if (path.empty()) {
#ifdef _WIN32
      path = SelfDirectory(argv[0]) + "\\zolsfx.exe";
#else
      path = SelfDirectory(argv[0]) + "/zolsfx";
#endif
    }
    if (!ReadWholeFile(path, module) || module.empty()) return Fatal("cannot read the module " + path);
  }
  if (!o.messages.empty()) {
    std::string text;
    if (!ReadWholeFile(o.messages, text)) return Fatal("cannot read " + o.messages);
    std::vector<uint8_t> block;
    if (!ParseTranslationSource(text, block, error)) return Fatal(o.messages + ": " + error);
    messages.assign(block.begin(), block.end());
  }
  // The module finds its archive only within its first 512 KiB.
  if (module.size() + messages.size() > kMaxArchiveOffset)
    return Fatal("the module and the translations take " + std::to_string(module.size() + messages.size()) +
                 " bytes; the archive must begin within the first " + std::to_string(kMaxArchiveOffset) + " bytes");
  if (!o.script.empty() && !ReadWholeFile(o.script, script)) return Fatal("cannot read " + o.script);

  // Output.
  VolumeFileSink sink;
  std::string first = o.writer.volumeSize && o.writer.newNumbering ? FirstVolumeName(o.output) : o.output;
  if (!sink.Start(first, !o.writer.newNumbering)) return Fatal(sink.lastError);
  ArchiveWriter writer(sink, o.writer);
  auto fail = [&](const std::string& message) {
    sink.Abort();
    return Fatal(message.empty() ? sink.lastError : message);
  };
  if (!sink.Write(module.data(), module.size()) || !sink.Write(messages.data(), messages.size()))
    return fail("write error in " + first);
  if (!writer.Begin()) return fail(writer.Error());
  if (!script.empty() && !writer.AddComment(script, o.scriptUtf16)) return fail(writer.Error());

  uint64_t total = 0, done = 0;
  for (const InputItem& it : items) total += it.found.isDirectory ? 0 : it.found.size;
  bool progress = !o.quiet && ZOL_ISATTY(ZOL_FILENO(stderr));
  int lastPercent = -1;
  GatherOptions gather;
  gather.allTimes = o.allTimes;
  gather.saveSecurity = o.saveSecurity;
  gather.saveStreams = o.saveStreams;
  for (const InputItem& it : items) {
    std::string entryName = ToUtf8(it.archiveName);
    std::replace(entryName.begin(), entryName.end(), '\\', '/');
    std::vector<ExtraSubBlock> extras;
    for (auto& x : o.extras) {
      if (x.entry != entryName) continue;
      std::string bytes;
      if (!ReadWholeFile(x.file, bytes)) return fail("cannot read " + x.file);
      ExtraSubBlock sub;
      sub.streamName = InputTextToUtf16(x.streamName);
      sub.data.assign(bytes.begin(), bytes.end());
      extras.push_back(std::move(sub));
      x.entry.clear();  // used
    }
    if (!AddInputItem(writer, it, gather, extras, error)) return fail(error);
    if (it.found.isDirectory) continue;
    if (writer.LastFileStoredForSize() && !o.quiet)
      std::fprintf(stderr, "%szolpack: %s is stored: too large to compress\n", progress ? "\r" : "",
                   entryName.c_str());
    done += it.found.size;
    if (progress && total) {
      int percent = int(done * 100 / total);
      if (percent != lastPercent) {
        std::fprintf(stderr, "\r%3d%%", percent);
        lastPercent = percent;
      }
    }
  }
  if (progress) std::fprintf(stderr, "\r     \r");
  for (const auto& x : o.extras)
    if (!x.entry.empty()) return fail("no entry " + x.entry + " for " + (x.streamName.empty() ? "--acl" : "--stream"));
  if (!writer.Finish()) return fail(writer.Error());
  if (!sink.Commit(error)) return fail(error);
  if (!o.quiet) {
    for (const auto& n : sink.names()) std::fprintf(stderr, "zolpack: wrote %s\n", n.first.c_str());
  }
  return 0;
}

}  // namespace zol
