// The installer script: lines, fields, blocks, and what each pass does.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "frontend/install_state.h"
#include "frontend/script.h"
#include "platform/environment.h"
#include "platform/system.h"
#include "platform_test_support.h"

namespace {

using zol::ScriptPass;
using zol_test::FrontEndState;

// One script line as NextScriptLine split it: the text before the first '=' as keyword, the
// expanded rest as value, and whether an '=' was there at all.
struct ReadLine {
  std::string keyword;
  std::string value;
  bool hadEquals;
};

// Calls NextScriptLine until it returns nullptr, reusing the same two kLineSize buffers; each
// returned pointer is the start of the next line. A trailing line end yields no extra empty line
// ("A=1\n" gives one entry), while "\n\nX" gives three.
std::vector<ReadLine> ReadAllLines(const std::string& text) {
  std::vector<ReadLine> lines;
  std::vector<char> line(zol::kLineSize), value(zol::kLineSize);
  const char* p = text.c_str();
  bool hadEquals = false;
  while ((p = zol::NextScriptLine(p, line.data(), value.data(), &hadEquals)) != nullptr)
    lines.push_back({line.data(), value.data(), hadEquals});
  return lines;
}

// Gives ZOLSCRIPTVAR the value "abc" before each test, so the expansion cases have a known result;
// if setting it fails, the test stops there.
class ScriptEnvironment : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(zol::SetEnvironmentValue("ZOLSCRIPTVAR", "abc")); }
};

TEST_F(ScriptEnvironment, LinesEndsSplitAndExpansion) {
  struct Case {
    const char* text;
    std::vector<ReadLine> expected;
  };
  const Case cases[] = {
      {"Silent=1\r\nTitle=x\r\n", {{"Silent", "1", true}, {"Title", "x", true}}},
      {"Silent=1\nTitle=x\n", {{"Silent", "1", true}, {"Title", "x", true}}},
      {"Silent=1\nTitle=x", {{"Silent", "1", true}, {"Title", "x", true}}},
      // A carriage return takes the next character with it, whatever it is.
      {"A=1\rB=2", {{"A", "1", true}, {"", "2", true}}},
      {"SavePath\r", {{"SavePath", "", false}}},
      {"\n\nX", {{"", "", false}, {"", "", false}, {"X", "", false}}},
      // Nothing is trimmed; the first '=' splits, later ones belong to the value.
      {"Path =x", {{"Path ", "x", true}}},
      {"Text= a = b ", {{"Text", " a = b ", true}}},
      {"Text=", {{"Text", "", true}}},
      {"Path=%ZOLSCRIPTVAR%\\x %UNDEFINED_ZOL_VAR%",
       {{"Path", "abc\\x %UNDEFINED_ZOL_VAR%", true}}},
      // The keyword is not expanded.
      {"%ZOLSCRIPTVAR%=1", {{"%ZOLSCRIPTVAR%", "1", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<ReadLine> got = ReadAllLines(c.text);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].keyword, c.expected[i].keyword) << i;
      EXPECT_EQ(got[i].value, c.expected[i].value) << i;
      EXPECT_EQ(got[i].hadEquals, c.expected[i].hadEquals) << i;
    }
  }
  // The two-argument form has no value buffer; an empty or null text ends the reading at once with
  // nullptr.
  char line[zol::kLineSize];
  EXPECT_EQ(zol::NextScriptLine("", line), nullptr);
  EXPECT_EQ(zol::NextScriptLine(nullptr, line), nullptr);
  // Without a value buffer the line stays whole and unexpanded.
  const char* next = zol::NextScriptLine("Path=%ZOLSCRIPTVAR%\nB", line);
  EXPECT_STREQ(line, "Path=%ZOLSCRIPTVAR%");
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(next, "B");
}

// The line buffer holds kLineSize - 1 characters plus the terminating zero; "K=" takes two of
// them, so the value keeps kLineSize - 3 'v's. The rest of the long line is skipped, and "Next" is
// still read as the following line.
TEST(ScriptLines, OverlongLinesAreCutAndTheNextLineFound) {
  std::string text = "K=" + std::string(5000, 'v') + "\nNext=1";
  std::vector<ReadLine> got = ReadAllLines(text);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].keyword, "K");
  EXPECT_EQ(got[0].value, std::string(zol::kLineSize - 3, 'v'));
  EXPECT_EQ(got[1].keyword, "Next");
  // An '=' beyond the buffer leaves the cut line as the keyword.
  got = ReadAllLines(std::string(5000, 'k') + "=v");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].keyword, std::string(zol::kLineSize - 1, 'k'));
  EXPECT_EQ(got[0].value, "");
}

// SplitField writes one field and returns where the next begins, or nullptr after the last. The
// do-while records a field before checking, so an empty value still gives one empty field. A
// buffer of capacity 4 keeps three characters, for example "abcdef" becomes "abc".
std::vector<std::string> AllFields(const char* value, size_t capacity = zol::kLineSize) {
  std::vector<std::string> fields;
  std::vector<char> field(capacity);
  const char* p = value;
  do {
    p = zol::SplitField(p, field.data(), capacity);
    fields.push_back(field.data());
  } while (p != nullptr);
  return fields;
}

TEST(ScriptFields, SplitField) {
  struct Case {
    const char* value;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"\"a,b\",c", {"a,b", "c"}},       // a quoted comma does not split
      {"x\"a,b\"y,z", {"xa,by", "z"}},   // quotes anywhere in the field
      {"a\"b", {"a\"b"}},                 // a lone quote is a character
      {"x,\"y", {"x", "\"y"}},
      {"\"\",x", {"", "x"}},              // "" at the start, then a comma
      {"\"\"", {""}},
      {"a\"\"b", {"a\"b"}},               // "" in the middle: one quote
      {"\"\"a", {"\"a"}},                 // "" at the start, not followed by a comma
      {"\"a\"\"b\"", {"a\"b"}},
      {"a,  \tb", {"a", "b"}},            // blanks after the comma are skipped
      {"a ,b ", {"a ", "b "}},            // nothing trimmed at the end
      {" a", {" a"}},
      {"a,", {"a", ""}},
      {"", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(AllFields(c.value), c.fields);
  }
  // A field longer than its buffer is cut; the next field is still found.
  EXPECT_EQ(AllFields("abcdef,g", 4), (std::vector<std::string>{"abc", "g"}));
}

// ReadScriptBlock reads from the line after the keyword up to a line beginning with '}'. Each
// gathered line ends in CR LF, and trailing spaces are dropped while a trailing tab stays. The
// result is a heap block released with MemFree; it is non-null even when empty.
TEST_F(ScriptEnvironment, Blocks) {
  struct Case {
    const char* text;
    const char* block;
  };
  const Case cases[] = {
      {"{\r\nline one  \r\n  two\t\r\n}\r\nafter", "line one\r\n  two\t\r\n"},
      {"{\n{\nx\n}", "x\r\n"},            // every leading '{' line is skipped
      {"x\n{ kept\n}", "x\r\n{ kept\r\n"},  // but only while nothing was gathered
      {"a\nb", "a\r\nb\r\n"},             // the end of the script ends the block
      {"\n{\nx\n}", "\r\n{\r\nx\r\n"},
      {"}\nx", ""},
      {"{\n} ignored\nx", ""},
      {"{\nPath=%ZOLSCRIPTVAR%\n}", "Path=%ZOLSCRIPTVAR%\r\n"},  // no expansion
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char* block = zol::ReadScriptBlock(c.text);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, c.block);
    zol::MemFree(block);
  }
  // At most 65,535 characters, whatever the script holds.
  std::string big;
  for (int i = 0; i < 20; i++) big += std::string(4000, 'a' + i % 26) + "\n";
  char* block = zol::ReadScriptBlock(big.c_str());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(block).size(), 65535u);
  EXPECT_EQ(std::string(block, 4002), std::string(4000, 'a') + "\r\n");
  zol::MemFree(block);
}

// Unescaping works in place because it never lengthens the text: "\\n" becomes a newline and
// "\\\\" one backslash. Any other backslash, including "\\t" or a final lone backslash, is left as
// written.
TEST(ScriptQuestion, UnescapeQuestion) {
  const char* cases[][2] = {
      {"a\\nb", "a\nb"},
      {"c:\\\\x", "c:\\x"},
      {"\\\\n", "\\n"},
      {"\\t\\", "\\t\\"},
      {"plain", "plain"},
  };
  for (auto& c : cases) {
    std::string text = c[0];
    zol::UnescapeQuestion(&text[0]);
    EXPECT_STREQ(text.c_str(), c[1]) << c[0];
  }
}

// The passes every loop below runs a script through, so a command can be shown to act in its own
// pass and to do nothing in the others.
const ScriptPass kAllPasses[] = {zol::PassDialog,  zol::PassTempFolder, zol::PassDelete,
                                 zol::PassLicense, zol::PassSetup,      zol::PassPresetup,
                                 zol::PassShortcut, zol::PassConfigure};

// The keyword ignores case, but any blank before the '=' makes the line no command (level 0). A
// bare Silent, or a value that is not a plain number, gives level 2. A later Silent=0 clears level
// 3 but leaves level 1.
TEST(ScriptPasses, SilentKeywordAndLevels) {
  struct Case {
    const char* script;
    int level;
  };
  const Case cases[] = {
      {"Silent=1", 1},    {"silent=1", 1},  {"SILENT=4", 4},   {" Silent=1", 0},
      {"Silent =1", 0},   {"Silent = 1", 0}, {"Silent", 2},     {"Silent=x", 2},
      {"Silent= 1", 2},   {"Silent=1\nSilent=0", 1},            {"Silent=3\nSilent=0", 0},
  };
  for (const Case& c : cases) {
    for (ScriptPass pass : kAllPasses) {  // Silent acts in every pass
      SCOPED_TRACE(std::string(c.script) + " pass " + std::to_string(int(pass)));
      // A fresh state for each run, so a level set in one pass cannot carry into the next.
      FrontEndState state;
      zol::RunScript(c.script, pass);
      EXPECT_EQ(zol::sfxOptions.silentLevel, c.level);
    }
  }
  // The command-line switch keeps level 1.
  FrontEndState state;
  // With the switch recorded, neither Silent=0, a bare Silent nor TempMode, which raises the level
  // to 2 in PassConfigure, moves the level away from 1.
  zol::sfxOptions.silentLevel = 1;
  zol::sfxOptions.silentFromCommandLine = true;
  zol::RunScript("Silent=0\nSilent\nTempMode", zol::PassConfigure);
  EXPECT_EQ(zol::sfxOptions.silentLevel, 1);
}

// Bare or 1 sets overwriteAll, 2 sets skipExisting and 0 clears both; each of these replaces the
// other flag. Unknown values such as 3 or x keep whatever an earlier line set.
TEST(ScriptPasses, Overwrite) {
  struct Case {
    const char* script;
    bool overwriteAll;
    bool skipExisting;
  };
  const Case cases[] = {
      {"Overwrite", true, false},
      {"Overwrite=1", true, false},
      {"Overwrite=2", false, true},
      {"Overwrite=2\nOverwrite=0", false, false},
      {"Overwrite=2\nOverwrite=3", false, true},  // other values change nothing
      {"Overwrite\nOverwrite=x", true, false},
      {"overwrite=2\nOverwrite=1", true, false},
  };
  for (const Case& c : cases) {
    for (ScriptPass pass : kAllPasses) {
      SCOPED_TRACE(std::string(c.script) + " pass " + std::to_string(int(pass)));
      FrontEndState state;
      zol::RunScript(c.script, pass);
      EXPECT_EQ(zol::sfxOptions.overwriteAll, c.overwriteAll);
      EXPECT_EQ(zol::sfxOptions.skipExisting, c.skipExisting);
    }
  }
}

// Text pieces are gathered only in PassDialog and joined with "<br>". A Text= value is expanded,
// while a block is kept as written. An empty piece adds no separator, and a lone "Text=" still
// gives an empty string rather than null.
TEST_F(ScriptEnvironment, TextPiecesAndPasses) {
  struct Case {
    const char* script;
    const char* text;  // null: no Text command met
  };
  const Case cases[] = {
      {"Text=a\nText=b", "a<br>b"},
      {"Text\n{\nhello  \n}\nText=x", "hello\r\n<br>x"},
      {"Text=", ""},
      {"Text=\nText=b", "b"},  // nothing to separate from yet
      {"Text=%ZOLSCRIPTVAR%\nText\n{\n%ZOLSCRIPTVAR%\n}", "abc<br>%ZOLSCRIPTVAR%\r\n"},
      {"text=lower", "lower"},
      {"Texts=no\nText =no", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    FrontEndState state;
    // Running every other pass first shows that none of them starts scriptText.
    for (ScriptPass pass : kAllPasses)
      if (pass != zol::PassDialog) zol::RunScript(c.script, pass);
    EXPECT_EQ(zol::sfxOptions.scriptText, nullptr);
    zol::RunScript(c.script, zol::PassDialog);
    if (c.text == nullptr) {
      EXPECT_EQ(zol::sfxOptions.scriptText, nullptr);
    } else {
      ASSERT_NE(zol::sfxOptions.scriptText, nullptr);
      EXPECT_STREQ(zol::sfxOptions.scriptText, c.text);
    }
  }
}

// Title and Path act only in PassDialog. A Path line inside the Text block is kept in the text and
// also obeyed, with its leading ".\\" dropped.
TEST(ScriptPasses, TitleAndPathInsideATextBlock) {
  FrontEndState state;
  const char* script =
      "Title=My setup\n"
      "Text\n{\nWelcome\nPath=.\\inner\n}\n";
  for (ScriptPass pass : kAllPasses)
    if (pass != zol::PassDialog) zol::RunScript(script, pass);
  EXPECT_TRUE(state.ui.captions.empty());
  EXPECT_TRUE(state.ui.destinations.empty());
  EXPECT_STREQ(zol::sfxOptions.scriptDestination, "");

  zol::RunScript(script, zol::PassDialog);
  EXPECT_EQ(state.ui.captions, std::vector<std::string>{"My setup"});
  ASSERT_NE(zol::sfxOptions.scriptText, nullptr);
  EXPECT_STREQ(zol::sfxOptions.scriptText, "Welcome\r\nPath=.\\inner\r\n");
  // The block's Path line is a command too.
  EXPECT_STREQ(zol::sfxOptions.scriptDestination, "inner");
  ASSERT_FALSE(state.ui.destinations.empty());
  EXPECT_EQ(state.ui.destinations.back(), "inner");
}

// Only PassLicense touches the caption and the licence text. The last License block replaces the
// first, and the second License line, having no value, leaves the caption "Terms".
TEST(ScriptPasses, LicenseCaptionAndLastBlock) {
  const char* script =
      "License=Terms\n{\nfirst\n}\n"
      "License\n{\nsecond  \n}\n";
  FrontEndState state;
  char caption[zol::kPathSize] = "unchanged";
  for (ScriptPass pass : kAllPasses)
    if (pass != zol::PassLicense) zol::RunScript(script, pass, caption);
  EXPECT_STREQ(caption, "unchanged");
  EXPECT_EQ(zol::sfxOptions.licenseText, nullptr);

  zol::RunScript(script, zol::PassLicense, caption);
  EXPECT_STREQ(caption, "Terms");  // the second line has no caption
  ASSERT_NE(zol::sfxOptions.licenseText, nullptr);
  EXPECT_STREQ(zol::sfxOptions.licenseText, "second\r\n");

  // An empty block still gives a (empty) licence text; no caption buffer is fine.
  FrontEndState other;
  zol::RunScript("License\n{\n}", zol::PassLicense);
  ASSERT_NE(zol::sfxOptions.licenseText, nullptr);
  EXPECT_STREQ(zol::sfxOptions.licenseText, "");
}

// SavePath and TempMode act only in PassConfigure, where TempMode also raises the level to 2;
// ExtSign=Silent does not count as Silent. The unknown keyword is ignored without effect.
TEST(ScriptPasses, ConfigureOnlyCommands) {
  for (ScriptPass pass : kAllPasses) {
    SCOPED_TRACE(int(pass));
    FrontEndState state;
    zol::RunScript("SavePath\nTempMode\nExtSign=Silent\nUnknown=1", pass);
    bool configure = pass == zol::PassConfigure;
    EXPECT_EQ(zol::sfxOptions.savePath, configure);
    EXPECT_EQ(zol::sfxOptions.tempMode, configure);
    EXPECT_EQ(zol::sfxOptions.silentLevel, configure ? 2 : 0);
  }
  FrontEndState state;
  zol::RunScript(nullptr, zol::PassConfigure);  // no comment: nothing
  EXPECT_FALSE(zol::sfxOptions.tempMode);
}

// In PassConfigure, TempMode sets level 2 over an earlier Silent=0, but a Silent=0 after it clears
// it. PassDialog applies the Silent lines again without TempMode, so "Silent=0\nTempMode" ends at
// 0.
TEST(ScriptPasses, SilentZeroBeforeTempMode) {
  struct Case {
    const char* script;
    int afterConfigure;
    int afterDialog;
  };
  const Case cases[] = {
      {"Silent=0\nTempMode", 2, 0},  // PassDialog reads Silent=0 again
      {"TempMode", 2, 2},
      {"TempMode\nSilent=0", 0, 0},
      {"Silent=4\nTempMode", 4, 4},
      {"Silent=1\nTempMode\nSilent=0", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    FrontEndState state;
    zol::RunScript(c.script, zol::PassConfigure);
    EXPECT_EQ(zol::sfxOptions.silentLevel, c.afterConfigure);
    zol::RunScript(c.script, zol::PassDialog);
    EXPECT_EQ(zol::sfxOptions.silentLevel, c.afterDialog);
    EXPECT_TRUE(zol::sfxOptions.tempMode);
  }
}

// The value becomes question and caption at the first '@' when there is no comma and something
// follows the '@'. Otherwise it is split into comma fields, question first. The question is
// unescaped, so "\\n" becomes a newline.
TEST(ScriptPasses, TempModeQuestion) {
  struct Case {
    const char* script;
    const char* asked;  // "<caption>|<question>", null: nothing asked
  };
  const Case cases[] = {
      {"TempMode=Install now?@Setup", "Setup|Install now?"},
      {"TempMode=Line one\\nLine two@Cap@tion", "Cap@tion|Line one\nLine two"},
      {"TempMode=\"Go, now?\",Caption", "Caption|Go, now?"},
      {"TempMode=q,x@y", "x@y|q"},  // a comma: fields, not the at sign
      {"TempMode=Only a question", "|Only a question"},
      {"TempMode=Ask@", "|Ask@"},   // no caption after the at sign: fields
      {"TempMode", nullptr},
      {"TempMode=", nullptr},
  };
  for (const Case& c : cases) {
    for (bool yes : {true, false}) {
      SCOPED_TRACE(std::string(c.script) + (yes ? " yes" : " no"));
      FrontEndState state;
      // The fake dialog answers the one yes/no question with this queued value.
      state.ui.yesNoAnswers.push_back(yes);
      zol::RunScript(c.script, zol::PassTempFolder);
      // The temporary folder is named and shown in every case.
      ASSERT_EQ(state.ui.destinations.size(), 1u);
      EXPECT_NE(state.ui.destinations[0].find("ZolSFX"), std::string::npos);
      if (c.asked == nullptr) {
        EXPECT_TRUE(state.ui.questions.empty());
        EXPECT_EQ(zol::installState.cancelState, zol::kRunning);
        continue;
      }
      EXPECT_EQ(state.ui.questions, std::vector<std::string>{c.asked});
      // A "no" marks the mode declined, requests a break and records an end result of 1; a "yes"
      // leaves the run going with no end result.
      EXPECT_EQ(zol::sfxOptions.tempModeDeclined, !yes);
      EXPECT_EQ(zol::installState.cancelState, yes ? zol::kRunning : zol::kBreakRequested);
      EXPECT_EQ(state.ui.endResults, yes ? std::vector<int>{} : std::vector<int>{1});
    }
  }
  // Other passes neither name a folder nor ask.
  FrontEndState state;
  for (ScriptPass pass : kAllPasses)
    if (pass != zol::PassTempFolder) zol::RunScript("TempMode=Q@C", pass);
  EXPECT_TRUE(state.ui.destinations.empty());
  EXPECT_TRUE(state.ui.questions.empty());
  // The command-line switch: no question.
  zol::sfxOptions.silentFromCommandLine = true;
  zol::sfxOptions.silentLevel = 1;
  zol::RunScript("TempMode=Q@C", zol::PassTempFolder);
  EXPECT_TRUE(state.ui.questions.empty());
  EXPECT_EQ(state.ui.destinations.size(), 1u);
  EXPECT_FALSE(zol::sfxOptions.tempModeDeclined);
}

TEST(ScriptPasses, DeleteActsOnlyInItsPass) {
  FrontEndState state;
  zol_test::ScratchDir dir;
  // The relative name "old.txt" is resolved against the current folder, so the test moves into the
  // scratch folder. It stores its findings in booleans and moves back before checking them.
  char previous[zol::kPathSize];
  ASSERT_TRUE(zol::GetCurrentFolder(previous, sizeof(previous)));
  ASSERT_TRUE(zol::SetCurrentFolder(dir.path.c_str()));
  std::ofstream(dir.File("old.txt")) << "x";
  std::ofstream(dir.File("keep.txt")) << "x";
  const char* script = "Delete=old.txt";
  for (ScriptPass pass : kAllPasses)
    if (pass != zol::PassDelete) zol::RunScript(script, pass);
  bool oldThere = std::ifstream(dir.File("old.txt")).good();
  zol::RunScript(script, zol::PassDelete);
  bool oldGone = !std::ifstream(dir.File("old.txt")).good();
  bool keepThere = std::ifstream(dir.File("keep.txt")).good();
  ASSERT_TRUE(zol::SetCurrentFolder(previous));
  EXPECT_TRUE(oldThere);
  EXPECT_TRUE(oldGone);
  EXPECT_TRUE(keepThere);
}

}  // namespace
