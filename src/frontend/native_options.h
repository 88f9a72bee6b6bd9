// The native module's own options, given before the arguments that go on to
// the installation (the tail): --help, --version, --list, --check,
// --target DIR, --accept. They end at the first argument that does not
// begin with "--", or after "--".
#pragma once
#include <cstddef>

#include "platform/text.h"

namespace zol {

enum class NativeAction { kInstall, kHelp, kVersion, kList, kCheck, kUsageError };

struct NativeOptions {
  NativeAction action = NativeAction::kInstall;
  bool accept = false;          // --accept: the licence counts as accepted
  char target[kPathSize] = {};  // --target DIR: the destination
  int firstArgument = 1;        // argv index where the installation's arguments begin
  char error[kPathSize] = {};   // with kUsageError: what was wrong
};

// Reads the options at the front of argv (argv[0] is the module).
NativeOptions ParseNativeOptions(int argc, char** argv);
// The usage text (program name `name`).
void NativeUsageText(const char* name, char* text, size_t capacity);

}  // namespace zol
