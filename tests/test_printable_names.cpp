// Names and message lines on a terminal: control characters escaped, the
// "Extracting" line naming the file that is created, and messages without
// text leaving no empty error line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/extractor.h"
#include "extract_test_util.h"
#include "frontend/messages.h"
#include "platform/folders.h"
#include "platform/printable_name.h"
#include "platform_test_support.h"

#ifdef _WIN32
#include <direct.h>
#define chdir _chdir
#define getcwd _getcwd
#else
#include <unistd.h>
#endif

namespace zol {
namespace {

using testing_util::Bytes;
using testing_util::TestArchive;
using testing_util::TestEntry;
using testing_util::WriteFileBytes;
using zol_test::FrontEndState;
using zol_test::ScratchDir;

std::vector<WideChar> Wide(const std::u16string& s) {
  std::vector<WideChar> w(s.begin(), s.end());
  w.push_back(0);
  return w;
}

TEST(PrintableNames, NarrowEscapes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"a\tb\rc\nd", "a\\tb\\rc\\nd"},
      {"title\x1b]0;pwned\x07.txt", "title\\x1b]0;pwned\\x07.txt"},
      {"del\x7f", "del\\x7f"},
      {"dir\\caf\xe9.txt", "dir\\caf\xe9.txt"},  // backslash and ANSI bytes stay
      {"\x01", "\\x01"},
  };
  for (const Case& c : cases) {
    char out[64];
    size_t n = EscapeForTerminal(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.in;
    EXPECT_EQ(n, std::string(c.out).size());
  }
  // An escape is never cut: "ab" fits, "\x1b" (4 bytes) does not.
  char small[5];
  EscapeForTerminal("ab\x1b", small, sizeof small);
  EXPECT_STREQ(small, "ab");
}

TEST(PrintableNames, WideEscapesAsUtf8) {
  struct Case {
    std::u16string in;
    const char* out;
  } cases[] = {
      {u"ファイル.txt", "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt"},
      {u"a\x1b[31mred", "a\\x1b[31mred"},
      {u"csi\x009b", "csi\\u{9b}"},                // C1 control
      {u"evil\x202egnp.exe", "evil\\u{202e}gnp.exe"},  // right-to-left override
      {u"line\rover", "line\\rover"},
      {u"\xd83d\xde00", "\xf0\x9f\x98\x80"},       // a pair: one character
      {u"lone\xd800", "lone\\u{d800}"},
  };
  for (const Case& c : cases) {
    char out[128];
    EscapeWideForTerminal(Wide(c.in).data(), out, sizeof out);
    EXPECT_STREQ(out, c.out);
  }
}

TEST(PrintableNames, WideNamesInNarrowLinesAndBack) {
  // A name keeps every character (as UTF-8); controls and direction
  // overrides are escaped; folders are separated the system's way.
  char line[256];
  WideNameForLine(Wide(u"docs\\\u041b\u0438\u0446\u0435\u043d\u0437\u0438\u044f \u65e5\u672c \u03a9 \u0639\tx\u202e.txt").data(),
                  line, sizeof line);
#ifdef _WIN32
  const char* separator = "\\";
#else
  const char* separator = "/";
#endif
  EXPECT_EQ(std::string(line), std::string("docs") + separator +
                                   "\xd0\x9b\xd0\xb8\xd1\x86\xd0\xb5\xd0\xbd\xd0\xb7\xd0\xb8\xd1\x8f "
                                   "\xe6\x97\xa5\xe6\x9c\xac \xce\xa9 \xd8\xb9\\tx\\u{202e}.txt");
  char shown[256];
  // A line in UTF-8 reaches the terminal as it is, escapes staying escapes.
  LineToTerminalUtf8(line, shown, sizeof shown);
  EXPECT_STREQ(shown, line);
  LineToTerminalUtf8("a\\u{41b}b", shown, sizeof shown);
  EXPECT_STREQ(shown, "a\\u{41b}b");
  LineToTerminalUtf8("Extracting \x1b[2J", shown, sizeof shown);
  EXPECT_STREQ(shown, "Extracting \\x1b[2J");
  // An ANSI name keeps its bytes with the system's separators.
  NarrowNameForLine("a\\b.txt", line, sizeof line);
  EXPECT_EQ(std::string(line), std::string("a") + separator + "b.txt");
#ifndef _WIN32
  // Outside Windows the ANSI code page is 1252: an ANSI line's é is one byte.
  LineToTerminalUtf8("caf\xe9", shown, sizeof shown);
  EXPECT_STREQ(shown, "caf\xc3\xa9");
#endif
}

TEST(PrintableNames, MessagesWithoutTextShowNoLine) {
  FrontEndState state;
  // As with message identifiers the string table lacks: the text is empty.
  ReportError("%s", "");
  ReportError("%s%s", "", "");
  EXPECT_TRUE(state.ui.lines.empty());
  EXPECT_EQ(installState.loggedErrors, 0);  // nothing shown: no error of the run
  ReportError("Cannot open %s", "x");
  ASSERT_EQ(state.ui.lines.size(), 1u);
  EXPECT_EQ(state.ui.lines[0].text, "Cannot open x");
}

TEST(PrintableNames, ProgressLineEscapesTheName) {
  FrontEndState state;
  ShowFileProgress("a\x1b]0;t\x07\rb.txt", false);
  ShowFileProgress("c\td", true);
  ASSERT_EQ(state.ui.lines.size(), 2u);
  EXPECT_EQ(state.ui.lines[0].text, "Extracting a\\x1b]0;t\\x07\\rb.txt");
  EXPECT_EQ(state.ui.lines[1].text, "Skipping c\\td");
}

// The "Extracting" line of an entry whose Unicode name differs from its OEM
// name names the file that is created.
TEST(PrintableNames, ExtractingLineNamesTheCreatedFile) {
  ScratchDir dir;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  TestArchive archive;
  TestEntry e;
  e.name = "other.txt";
  e.wide = u"ファイル.txt";
  e.data = Bytes("jp");
  archive.AddFile(e);
  archive.End();
  std::string path = dir.File("names.zol");
  ASSERT_TRUE(WriteFileBytes(path, archive.bytes));
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  int code;
  std::vector<std::string> lines;
  {
    FrontEndState state;
    code = ExtractArchive(path.c_str(), nullptr);
    for (const auto& l : state.ui.lines) lines.push_back(l.text);
  }
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].find("other"), std::string::npos) << lines[0];
  char shown[256];
  LineToTerminalUtf8(lines[0].c_str(), shown, sizeof shown);
  EXPECT_STREQ(shown, "Extracting \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt");
#ifndef _WIN32
  EXPECT_TRUE(testing_util::FileExists(dir.File("\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt")));
#endif
}

}  // namespace
}  // namespace zol
