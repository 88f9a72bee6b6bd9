// The character set of the terminal, from the locale the user chose, and the
// program's UTF-8 output in that set: a terminal that cannot show UTF-8 never
// gets its raw bytes.
#pragma once
#include <string>

namespace zol {

enum class TerminalCharset {
  kUtf8,
  kAscii,    // C, POSIX and any codeset this program does not know
  kLatin1,   // ISO-8859-1
  kLatin9,   // ISO-8859-15
  kWindows,  // Windows-1252
};

// The codeset of the locale named by LC_ALL, else LC_CTYPE, else LANG (the
// first that is set and not empty), e.g. "de_DE.ISO-8859-1" or "C.UTF-8".
// No locale, "C" and "POSIX" are ASCII; a name without a codeset takes its
// language's traditional set only for the Western languages that use
// ISO-8859-1 (others are ASCII, the safe choice).
TerminalCharset CharsetOfLocale(const char* lcAll, const char* lcCtype, const char* lang);
TerminalCharset CharsetFromEnvironment();

// A UTF-8 text in the charset: characters the set has become its bytes;
// common punctuation it lacks becomes its ASCII look-alike (quotes, dashes,
// "...", "*" for a bullet); any other character becomes '?' (two for a
// character that takes two columns). Invalid UTF-8 bytes become '?'.
std::string ToTerminalCharset(const std::string& utf8, TerminalCharset charset);

}  // namespace zol
