// The command line: the silent switch, the tail handed on to setup programs,
// and the destination given as the last argument /D=FOLDER.
#pragma once
#include <cstddef>

#include "frontend/install_state.h"

namespace zol {

struct CommandLine {
  char tail[kPathSize];         // from the first " /" on (leading blank kept); may be cut
  char destination[kPathSize];  // after " /D=" to the end of the line; empty when none
  bool silent;                  // the silent switch (/s or -s) was found in the tail
};

// Pure parse of the raw command line (program path included). " /D=" outside
// quotes begins the destination, which runs to the end of the line (blanks
// included, never quoted) and is not part of the tail.
CommandLine ParseCommandLine(const char* raw);
// Parses and stores the result in `options` (commandTail, commandDestination;
// silentLevel 1 and silentFromCommandLine when silent).
void ApplyCommandLine(const char* raw, SfxOptions& options);
// Builds a raw command line from argv, joining with blanks (argv[0]
// included). An argument that is empty or holds a blank, a tab or a double
// quote is quoted, its double quotes doubled, so that the setup programs'
// argument splitting gives it back whole; an argument beginning with /D= is
// the destination and stays as it is. Cut to capacity.
void JoinArguments(int argc, char** argv, char* raw, size_t capacity);

}  // namespace zol
