// Script texts as terminal lines: wrapping, lists, plain lines as written,
// attributes, wide characters.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <string>
#include <vector>

#include "frontend/posix/rich_text_lines.h"
#include "frontend/posix/terminal_text.h"
#include "htmlview/rich_text.h"

namespace zol {
namespace {

std::string Lines(const char* text, size_t width, bool styles = false) {
  std::string out;
  for (const std::string& line : RichTextLines(ParseRichText(text), width, styles)) out += line + "|\n";
  return out;
}

TEST(RichTextLines, HtmlSubsetOnATerminal) {
  struct Case {
    const char* text;
    size_t width;
    bool styles;
    const char* lines;
  } cases[] = {
      // words wrap to the width; headings get a rule without attributes
      {"<h1>Setup</h1><p>one two three four five six</p>", 14, false,
       "Setup|\n=====|\n|\none two three|\nfour five six|\n"},
      // bullets and numbers hang their wrapped lines under the text
      {"<ul><li>alpha beta gamma delta</li><li>b<ol><li>x y z w</li></ol></li></ul>", 14, false,
       "\xE2\x80\xA2 alpha beta|\n  gamma delta|\n\xE2\x80\xA2 b|\n   1. x y z w|\n"},
      // attributes where the terminal allows them: bold, italic, underlined link
      {"a <b>b</b> <i>i</i> <a href=\"https://x.org/\">l</a></p>", 40, true,
       "a \x1b[1mb\x1b[0m \x1b[3mi\x1b[0m \x1b[4ml\x1b[0m <https://x.org/>|\n"},
      // pre keeps its lines and blanks, never wrapped
      {"<pre>a  b\n  c d e f g h</pre>", 8, false, "a  b|\n  c d e f g h|\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Lines(c.text, c.width, c.styles), c.lines);
  }
}

TEST(RichTextLines, PlainLicenceAsWritten) {
  // Every character, blank lines, numbered lines and indentation stay; a long
  // indented line wraps under its own indentation; tabs become blanks.
  const char* licence =
      "Terms & <conditions>\n"
      "\n"
      "  1. Use it as you like.\n"
      "  2. See <https://www.gnu.org/licenses/>.\n"
      "\tend\n";
  EXPECT_EQ(Lines(licence, 20),
            "Terms & <conditions>|\n|\n  1. Use it as you|\n  like.|\n  2. See|\n"
            "  <https://www.gnu.o|\n  rg/licenses/>.|\n        end|\n");
  // Control characters in a text are shown, not obeyed.
  EXPECT_EQ(Lines("a\x1b[2Jb", 40), "a\\x1b[2Jb|\n");
}

TEST(RichTextLines, WideCharactersTakeTwoColumns) {
  EXPECT_EQ(TextColumns("\xE4\xB8\xAD\xE6\x96\x87"), 4u);  // two Chinese characters
  EXPECT_EQ(TextColumns("\xD0\x9B\xCE\xA9"), 2u);          // Cyrillic and Greek: one each
  // Chinese without blanks breaks between characters, never past the width.
  EXPECT_EQ(Lines("\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD", 9),
            "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87|\n\xE4\xB8\xAD|\n");
  // Indented by a tab so far that a wide character no longer fits beside
  // it: the character goes on the next line, never past the width.
  for (const std::string& line : RichTextLines(ParsePlainText("x\n\t\xE6\x96\x87"), 9, false))
    EXPECT_LE(TextColumns(line), 9u) << line;
}

}  // namespace
}  // namespace zol
#endif  // _WIN32
