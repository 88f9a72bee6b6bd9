// Reading a secret (a password) from standard input without showing it.
#pragma once
#include <cstddef>

namespace zol {

// Writes `prompt` to standard error and reads one line from standard input
// into `out` (at most capacity - 1 bytes, always terminated; the line end and
// a carriage return before it are dropped, a longer line is cut and its rest
// read and discarded). When standard input is a terminal, echo is off while
// the line is typed; the terminal's state is restored on return and, should
// an interrupt, quit, hang-up or termination signal arrive meanwhile, before
// that signal takes its usual effect. The line end the user typed is not
// shown, so a line end is written to standard error after the answer. Works
// the same from a pipe or a file (no terminal to change). False at the end of
// input before any character.
bool ReadSecretLine(const char* prompt, char* out, size_t capacity);

}  // namespace zol
