// Text for the terminal view: the program's narrow texts (ANSI code page)
// turned into UTF-8 with control characters escaped, column counting and
// cutting, word wrapping, the progress line, and keyboard answers turned back
// into ANSI. Pure functions; terminal_ui.cpp does the input and output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zol {

// UTF-8 form of a text: valid UTF-8 (a Unicode script, a name) as it is, any
// other text as ANSI. Control characters (below 32, 127, the C1 range
// and the invisible direction controls) are written as \xNN or \uNNNN, so a
// file name cannot move the cursor, recolour or reorder the screen. With
// `keepLineBreaks` a line feed (and CR LF) stays a line break.
std::string TerminalText(const char* ansi, bool keepLineBreaks = false);

// Columns taken by a UTF-8 text: two for each wide East Asian character,
// none for combining marks, one for the others.
size_t TextColumns(const std::string& utf8);
// The first `columns` columns of a UTF-8 text.
std::string CutToColumns(const std::string& utf8, size_t columns);
// The last columns, with "..." in front when something was cut.
std::string CutFrontToColumns(const std::string& utf8, size_t columns);
// Word-wrapped lines of at most `width` columns; line breaks of the text are
// kept, words longer than a line are broken, trailing blanks dropped.
std::vector<std::string> WrapLines(const std::string& utf8, size_t width);

// A line typed at the keyboard as ANSI: valid UTF-8 is converted (characters
// outside the code page become '?'); anything else is taken byte for byte.
// Always terminated within capacity.
void InputToAnsi(const std::string& input, char* ansi, size_t capacity);

// 1200000 -> "1,200,000".
std::string GroupedNumber(uint64_t value);
// Short size: "512 B", "12.3 KB", "4.0 MB", "1.2 GB" (units of 1024).
std::string ShortSize(uint64_t bytes);

// The self-rewriting bottom line of the extraction.
struct ProgressView {
  int percent = 0;
  uint64_t done = 0;   // bytes of the archive passed
  uint64_t total = 0;  // 0: unknown, no byte counts shown
  uint64_t bytesPerSecond = 0;  // 0: no speed shown
  std::string name;    // current file, already in terminal form
};
// At most width - 1 columns (the last column would wrap on some terminals):
// percentage, bar, bytes done/total, speed, then the file name, cut at its
// front. Narrow terminals drop the speed, the byte counts and the bar in that
// order before the name gets less than 12 columns.
std::string ProgressLine(const ProgressView& view, size_t width);

// The key letter of a button text: the character after '&', upper-cased
// (ASCII letters and digits only); 0 when there is none.
char MnemonicOf(const char* text);
// The button text with its key letter in brackets: "No to A&ll" -> "No to
// A[l]l"; without '&' the text itself ("&&" is a literal '&').
std::string KeyLabel(const char* text);

}  // namespace zol
