// The script file's encoding: marks, the UTF-8 guess, ANSI with a warning,
// given encodings, CR LF line ends, and the stored form.
#include <gtest/gtest.h>

#include <string>

#include "pack/script_encoding.h"

namespace zol {
namespace {

TEST(ScriptEncoding, GuessConvertAndStore) {
  const ScriptEncoding guess = ScriptEncoding::kGuess;
  struct Case {
    const char* label;
    std::string bytes;
    ScriptEncoding encoding;
    std::string text;  // expected UTF-8 or stored bytes; empty with an error
    bool unicode;
    bool warning;
    bool error;
  } cases[] = {
      // pure ASCII is stored as it is, with its line ends made CR LF
      {"ascii", "Title=x\nPath=y\r\nText\r{", guess, "Title=x\r\nPath=y\r\nText\r\n{", false, false, false},
      {"utf-8", "Title=\xD0\x9B\xCE\xA9\n", guess, "Title=\xD0\x9B\xCE\xA9\r\n", true, false, false},
      {"utf-8 with mark", "\xEF\xBB\xBFTitle=\xE4\xB8\xAD", guess, "Title=\xE4\xB8\xAD", true, false, false},
      // the mark alone does not make ASCII Unicode
      {"mark on ascii", "\xEF\xBB\xBFTitle=x", guess, "Title=x", false, false, false},
      {"utf-16le", std::string("\xFF\xFET\0=\0\x1B\x04\n\0", 10), guess, "T=\xD0\x9B\r\n", true, false, false},
      {"utf-16be pair", std::string("\xFE\xFF\0T\xD8\x3D\xDE\x00", 8), guess, "T\xF0\x9F\x98\x80", true, false,
       false},
      {"utf-16 given, no mark", std::string("T\0=\0\xA9\x03", 6), ScriptEncoding::kUtf16, "T=\xCE\xA9", true, false,
       false},
      // neither UTF-8 nor marked: ANSI, stored as the bytes, with a warning
      {"ansi guessed", "Title=caf\xE9\n", guess, "Title=caf\xE9\r\n", false, true, false},
      {"ansi given", "Title=caf\xE9", ScriptEncoding::kAnsi, "Title=caf\xE9", false, false, false},
      // valid UTF-8 read as ANSI when asked to
      {"utf-8 bytes given as ansi", "T=\xD0\x9B", ScriptEncoding::kAnsi, "T=\xD0\x9B", false, false, false},
      // refusals: zero bytes without a mark, bad UTF-16, bad UTF-8 given as UTF-8
      {"utf-16 without mark", std::string("T\0=\0", 4), guess, "", false, false, true},
      {"odd utf-16", std::string("\xFF\xFET\0=", 5), guess, "", false, false, true},
      {"lone surrogate", std::string("\xFF\xFE\x00\xDC", 4), guess, "", false, false, true},
      {"bad utf-8 given", "T=\xE9", ScriptEncoding::kUtf8, "", false, false, true},
      // the comment ends at its first zero character
      {"zero in utf-16", std::string("\xFF\xFEx\0\0\0y\0", 8), guess, "x", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PreparedScript script = PrepareScript(c.bytes, c.encoding);
    EXPECT_EQ(script.text, c.text);
    EXPECT_EQ(script.unicode, c.unicode);
    EXPECT_EQ(!script.warning.empty(), c.warning);
    EXPECT_EQ(!script.error.empty(), c.error);
  }
}

TEST(ScriptEncoding, Names) {
  ScriptEncoding e = ScriptEncoding::kGuess;
  EXPECT_TRUE(ParseScriptEncoding("UTF-8", e));
  EXPECT_EQ(e, ScriptEncoding::kUtf8);
  EXPECT_TRUE(ParseScriptEncoding("utf16", e));
  EXPECT_EQ(e, ScriptEncoding::kUtf16);
  EXPECT_TRUE(ParseScriptEncoding("Ansi", e));
  EXPECT_EQ(e, ScriptEncoding::kAnsi);
  EXPECT_FALSE(ParseScriptEncoding("latin1", e));
}

}  // namespace
}  // namespace zol
