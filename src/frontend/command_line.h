// The command line: the silent switch and the tail handed on to setup programs.
#pragma once
#include <cstddef>

#include "frontend/install_state.h"

namespace zol {

struct CommandLine {
  char tail[kPathSize];  // from the first " /" on (leading blank kept); may be cut
  bool silent;           // the silent switch (/s or -s) was found in the tail
};

// Pure parse of the raw command line (program path included).
CommandLine ParseCommandLine(const char* raw);
// Parses and stores the result in `options` (commandTail; silentLevel 1 and
// silentFromCommandLine when silent).
void ApplyCommandLine(const char* raw, SfxOptions& options);
// Builds a raw command line from argv, joining with blanks and quoting
// arguments that contain blanks (argv[0] included). Cut to capacity.
void JoinArguments(int argc, char** argv, char* raw, size_t capacity);

}  // namespace zol
