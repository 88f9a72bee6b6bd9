#include "extract_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/console_ui.h"
#include "frontend/ui.h"
#include "platform/text.h"

namespace zol {

namespace {

bool ReadPasswordFile(const char* path, std::string& out) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char line[kPasswordSize] = {};
  bool ok = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!ok) line[0] = 0;
  line[std::strcspn(line, "\r\n")] = 0;
  out = line;
  for (volatile char& c : line) c = 0;
  return true;
}

}  // namespace

void SetUpConsole() {
  static ConsoleUi ui;
  static bool done = false;
  if (done) return;
  done = true;
  BuildLeadByteTable();
  SetUi(&ui);
}

ReadArgs ParseReadArgs(int argc, char** argv, bool allowDirectory) {
  ReadArgs args;
  const char* command = argc > 0 ? argv[0] : "?";
  bool prompt = false;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (std::strcmp(a, "--password") == 0) {
      prompt = true;
    } else if (std::strcmp(a, "--password-file") == 0 && i + 1 < argc) {
      if (!ReadPasswordFile(argv[++i], args.password)) {
        std::fprintf(stderr, "zolpack %s: cannot read %s\n", command, argv[i]);
        return args;
      }
    } else if (allowDirectory && std::strcmp(a, "-C") == 0 && i + 1 < argc) {
      args.directory = argv[++i];
    } else if (a[0] == '-' && a[1] != 0) {
      std::fprintf(stderr, "zolpack %s: unknown option %s\n", command, a);
      return args;
    } else if (args.archive.empty()) {
      args.archive = a;
    } else {
      std::fprintf(stderr, "zolpack %s: one archive only\n", command);
      return args;
    }
  }
  if (args.archive.empty()) {
    std::fprintf(stderr, "usage: zolpack %s ARCHIVE%s [--password | --password-file FILE]\n", command,
                 allowDirectory ? " [-C DIR]" : "");
    return args;
  }
  SetUpConsole();
  if (args.password.empty()) {
    const char* env = std::getenv("ZOLPACK_PASSWORD");
    if (env != nullptr) args.password = env;
  }
  if (prompt && args.password.empty()) {
    char entry[kPasswordSize] = {};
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
