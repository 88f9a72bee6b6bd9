/*
 * Parses the arguments of the reading subcommands and prepares what they share: the password, the
 * console Ui and a first opening of the archive. ParseReadArgs takes the password from
 * --password-file, else from ZOLPACK_PASSWORD, else from a prompt. It installs ZolpackUi through
 * SetUpConsole before any prompt. CheckArchiveFirst then opens the archive once through
 * OpenAsArchive, so a file that is not an archive is reported before extraction starts, and it
 * keeps a password filled in during that check. ZolpackUi passes every line and question through
 * Printable before the base console Ui shows it.
 */
#include "extract_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/archive_reader.h"
#include "extract/error_reporter.h"
#include "extract/extract_options.h"
#include "frontend/console_ui.h"
#include "frontend/messages.h"
#include "frontend/ui.h"
#include "platform/printable_name.h"
#include "platform/secret_input.h"
#include "platform/text.h"

namespace zol {

namespace {

// Returns false only when the file cannot be opened. An empty file gives an empty password and
// still returns true. Only the first line is read, at most kPasswordSize - 1 bytes, and it is cut
// at the first CR or LF.
bool ReadPasswordFile(const char* path, std::string& out) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char line[kPasswordSize] = {};
  bool ok = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!ok) line[0] = 0;
  line[std::strcspn(line, "\r\n")] = 0;
  out = line;
  // Writing through volatile keeps the compiler from dropping these stores to a buffer that is
  // about to go out of scope.
  for (volatile char& c : line) c = 0;
  return true;
}

// The console Ui of zolpack: lines with their control characters escaped
// (names in them come from the archive) and, outside Windows, in UTF-8;
// passwords read without echo.
class ZolpackUi : public ConsoleUi {
 public:
  // Set on every SetUpConsole call. CmdTest first gets false from ParseReadArgs and then true from
  // its own call.
  bool testing = false;
  void LogText(const char* line) override {
    char shown[kLineSize];
    Printable(line, shown, sizeof shown);
    // In a test nothing is extracted: the file lines say what happens.
    const char* format = UiText(kTextExtracting);
    const char* name = std::strstr(format, "%s");
    // The text before %s in the extracting format is the prefix to match. With a format such as
    // "Extracting %s", prefix is 11, so "Extracting a.txt" becomes "Testing a.txt". Without %s the
    // prefix is 0 and no line is rewritten.
    size_t prefix = name != nullptr ? size_t(name - format) : 0;
    if (testing && prefix > 0 && std::strncmp(shown, format, prefix) == 0) {
      char tested[kLineSize + 16];
      FormatText(tested, sizeof tested, "Testing %s", shown + prefix);
      ConsoleUi::LogText(tested);
      return;
    }
    ConsoleUi::LogText(shown);
  }
  void LogError(const char* line) override {
    char shown[kLineSize];
    ConsoleUi::LogError(Printable(line, shown, sizeof shown));
  }
  // The questions show names from the archive: printable as well. An
  // answer that leaves the shown name unchanged keeps the real one.
  ReplaceAnswer AskReplace(const char* existingName, uint64_t newSize, uint32_t newDosTime) override {
    char shown[kLineSize];
    return ConsoleUi::AskReplace(Printable(existingName, shown, sizeof shown), newSize, newDosTime);
  }
  bool AskRename(char* name, size_t capacity) override { return AskAboutName(false, name, capacity); }
  bool AskNextVolume(char* volumeName, size_t capacity) override {
    return AskAboutName(true, volumeName, capacity);
  }
  bool AskRetryWrite(const char* message) override {
    char shown[kLineSize];
    return ConsoleUi::AskRetryWrite(Printable(message, shown, sizeof shown));
  }
  bool AskPassword(const char* fileName, char* password, size_t capacity) override {
    char shown[kLineSize];
    Printable(fileName, shown, sizeof shown);
    char prompt[kLineSize + 64];
    FormatText(prompt, sizeof prompt, "Enter password for the encrypted file %s: ", shown);
    return ReadSecretLine(prompt, password, capacity);
  }

 private:
  // The base class's question, called by its qualified name: a pointer to
  // the virtual member would come back to this class.
  bool AskAboutName(bool volume, char* name, size_t capacity) {
    char shown[kLineSize], before[kLineSize];
    Printable(name, shown, sizeof shown);
    CopyText(before, sizeof before, shown);
    bool ok = volume ? ConsoleUi::AskNextVolume(shown, sizeof shown) : ConsoleUi::AskRename(shown, sizeof shown);
    if (!ok) return false;
    // The answer replaces name only when StrEqual reports that it differs from the shown text.
    // This way an escaped name that the user only confirms is never written back in its escaped
    // form.
    if (StrEqual(shown, before) != 0) CopyText(name, capacity, shown);
    return true;
  }
  // Returns out so that callers can pass the result straight to the base class.
  static const char* Printable(const char* line, char* out, size_t capacity) {
#ifdef _WIN32
    EscapeForTerminal(line, out, capacity);
#else
    LineToTerminalUtf8(line, out, capacity);
#endif
    return out;
  }
};

void PrintReadUsage(FILE* to, const char* command, bool allowDirectory) {
  std::fprintf(to, "Usage: zolpack %s ARCHIVE%s [--password | --password-file FILE]\n", command,
               allowDirectory ? " [-C DIR]" : "");
  if (std::strcmp(command, "list") == 0)
    std::fprintf(to, "Lists the comment and the entries of ARCHIVE.\n");
  else if (std::strcmp(command, "test") == 0)
    std::fprintf(to, "Decodes every entry of ARCHIVE and checks it, writing nothing.\n");
  else
    std::fprintf(to, "Extracts ARCHIVE with its folders into DIR (default: the current folder).\n");
  std::fprintf(to,
               "\n"
               "  --password            ask for the password (no echo)\n"
               "  --password-file FILE  read the password from the first line of FILE\n"
               "                        (the environment variable ZOLPACK_PASSWORD works too)\n"
               "%s"
               "  -h, --help            this text\n"
               "The exit code is the extraction's: 0 success, 1 warning, 2 fatal error,\n"
               "3 CRC error, 5 write error, 6 open error, 8 out of memory, 9 create error.\n",
               allowDirectory ? "  -C DIR                extract into DIR (created when missing)\n" : "");
}

}  // namespace

void SetUpConsole(bool testing) {
  // The static Ui outlives every call. The done guard builds the lead-byte table and installs the
  // Ui only once, while testing is updated each time.
  static ZolpackUi ui;
  static bool done = false;
  ui.testing = testing;
  if (done) return;
  done = true;
  BuildLeadByteTable();
  SetUi(&ui);
}

int OpenAsArchive(ArchiveReader& reader, const char* name) {
  // Gives 6 (open error) when the file itself cannot be opened.
  if (!reader.OpenOrReport(name, nullptr)) return kExitOpen;
  if (reader.CheckArchive(false)) return 0;
  reader.Close();
  // A nonzero reporter code means CheckArchive failed after reporting its own error, such as
  // headers that a wrong password cannot decrypt. That code wins over the generic warning 1.
  if (errorReporter.exitCode != 0) return errorReporter.exitCode;
  std::fprintf(stderr, "zolpack: %s is not an archive (no archive marker found)\n", name);
  return kExitWarning;
}

int CheckArchiveFirst(ReadArgs& args) {
  errorReporter.Reset();
  ExtractOptions options;
  CopyText(options.password, sizeof options.password, args.password.c_str());
  ArchiveReader reader(&options);
  int code = OpenAsArchive(reader, args.archive.c_str());
  // The password is kept only on success and only when args had none. The check may have filled
  // options.password, and tying it to args lets test and extract reuse it without asking again.
  if (code == 0 && args.password.empty()) args.password = options.password;
  for (volatile char& c : options.password) c = 0;
  return code;
}

ReadArgs ParseReadArgs(int argc, char** argv, bool allowDirectory) {
  ReadArgs args;
  // The subcommand name is used in every message and usage line.
  const char* command = argc > 0 ? argv[0] : "?";
  bool prompt = false;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
      PrintReadUsage(stdout, command, allowDirectory);
      // After --help, ok stays false but the exit code is 0. Every other early return keeps the
      // default 2.
      args.exitCode = 0;
      return args;
    } else if (std::strcmp(a, "--password") == 0) {
      prompt = true;
    } else if (std::strcmp(a, "--password-file") == 0 && i + 1 < argc) {
      if (!ReadPasswordFile(argv[++i], args.password)) {
        std::fprintf(stderr, "zolpack %s: cannot read %s\n", command, argv[i]);
        return args;
      }
    } else if (allowDirectory && std::strcmp(a, "-C") == 0 && i + 1 < argc) {
      args.directory = argv[++i];
    } else if (a[0] == '-' && a[1] != 0) {
      std::fprintf(stderr, "zolpack %s: unknown option %s (see zolpack %s --help)\n", command, a, command);
      return args;
    } else if (args.archive.empty()) {
      args.archive = a;
    } else {
      std::fprintf(stderr, "zolpack %s: one archive only\n", command);
      return args;
    }
  }
  if (args.archive.empty()) {
    PrintReadUsage(stderr, command, allowDirectory);
    return args;
  }
  // This must come before the prompt below, because AskPassword goes through CurrentUi.
  SetUpConsole();
  if (args.password.empty()) {
    const char* env = std::getenv("ZOLPACK_PASSWORD");
    if (env != nullptr) args.password = env;
  }
  if (prompt && args.password.empty()) {
    char entry[kPasswordSize] = {};
    // A cancelled prompt and an empty entry are both treated as having no password.
    if (!CurrentUi().AskPassword(args.archive.c_str(), entry, sizeof entry) || entry[0] == 0) {
      std::fprintf(stderr, "zolpack %s: no password\n", command);
      return args;
    }
    args.password = entry;
    for (volatile char& c : entry) c = 0;
  }
  args.ok = true;
  return args;
}

}  // namespace zol
