// The installer script file as it goes into the archive comment: its
// encoding found (byte-order marks, UTF-8 validity) or given, its line ends
// made CR LF, and the form it is stored in chosen: a script with characters
// outside ASCII read as Unicode is stored as the Unicode comment, a pure
// ASCII one and an ANSI one as the bytes they are.
#pragma once
#include <string>

namespace zol {

enum class ScriptEncoding { kGuess, kUtf8, kUtf16, kAnsi };

// "utf-8", "utf-16", "ansi" (any case; also "utf8", "utf16"); false for
// anything else.
bool ParseScriptEncoding(const std::string& name, ScriptEncoding& encoding);

struct PreparedScript {
  std::string text;      // UTF-8 when `unicode`, else the stored bytes
  bool unicode = false;  // store as the Unicode comment
  std::string warning;   // set when the encoding was guessed as ANSI
  std::string error;     // set when the file cannot be taken as asked
};

// Prepares the bytes of a script file. Marks: EF BB BF (UTF-8), FF FE
// (UTF-16LE), FE FF (UTF-16BE); a mark is never stored. Without a mark the
// file is UTF-8 when it is valid UTF-8, else ANSI (with a warning); a file
// with zero bytes and no mark is refused (UTF-16 needs its mark, or the
// encoding given). A given encoding overrides the guess; given UTF-16 without
// a mark is little-endian.
PreparedScript PrepareScript(const std::string& bytes, ScriptEncoding encoding);

}  // namespace zol
