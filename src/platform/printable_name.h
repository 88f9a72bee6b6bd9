// Names and lines made safe for a terminal or a message pane: control
// characters (which could move the cursor, set the window title, change
// colours or overwrite the line) are shown as visible escapes.
//
// Escapes: \t, \r and \n for tab, carriage return and line feed, \xNN for
// the other bytes 1..31 and 127, and \u{X} (hexadecimal) for a character
// that a narrow line cannot hold or that is a control character outside
// ASCII (U+0080..U+009F, bidirectional overrides and isolates). A backslash
// itself is kept (it separates folders in archive names).
//
// Pure functions over fixed buffers: the output is always terminated within
// `capacity`, an escape is never split, and the length written is returned.
#pragma once
#include <cstddef>

#include "platform/text.h"

namespace zol {

// A narrow text (any code page) with bytes 1..31 and 127 escaped; every other
// byte is kept, so double-byte characters pass unchanged.
size_t EscapeForTerminal(const char* text, char* out, size_t capacity);

// A wide name as a narrow text for a message line: UTF-8, so that every
// character of the name stays; control characters escaped as above (the
// C1 range and bidirectional controls as \u{X}); folders separated as the
// system shows them ('/' outside Windows).
size_t WideNameForLine(const WideChar* name, char* out, size_t capacity);
// A narrow (ANSI) archive name for a message line: the same bytes, folders
// separated as the system shows them. Controls are left to the line's
// escaping.
size_t NarrowNameForLine(const char* name, char* out, size_t capacity);

// A wide text as UTF-8 for a terminal, with every control character escaped.
size_t EscapeWideForTerminal(const WideChar* text, char* out, size_t capacity);

// A message line as UTF-8 for a terminal: a line that is valid UTF-8 (names
// from WideNameForLine) as it is, any other converted from ANSI; control
// characters escaped.
size_t LineToTerminalUtf8(const char* line, char* out, size_t capacity);

}  // namespace zol
