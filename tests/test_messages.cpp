// Message lines, counting, progress and the prompt rules.
// Some cases pass a format held in a variable (an empty one) on purpose.
#pragma GCC diagnostic ignored "-Wformat-security"

#include <gtest/gtest.h>

#include <string>

#include "frontend/messages.h"
#include "platform/disk_file.h"
#include "platform/folders.h"
#include "platform_test_support.h"

namespace {

using zol::ReplaceAnswer;
using zol_test::FrontEndState;

TEST(Messages, LogErrorCounting) {
  FrontEndState state;
  zol::LogError(nullptr);  // counts without a line
  EXPECT_EQ(zol::installState.loggedErrors, 1);
  EXPECT_TRUE(state.ui.lines.empty());
  zol::LogError("%s", "");  // an empty line is still a line
  const char* empty = "";   // as texts from the string table arrive
  zol::LogError(empty);     // an empty format neither writes nor counts
  EXPECT_EQ(zol::installState.loggedErrors, 2);
  EXPECT_EQ(state.ui.lines.size(), 1u);
  zol::LogError("bad %d", 7);
  zol::LogText("plain %s", "line");
  EXPECT_EQ(zol::installState.loggedErrors, 3);
  ASSERT_EQ(state.ui.lines.size(), 3u);
  EXPECT_EQ(state.ui.lines[1].text, "bad 7");
  EXPECT_TRUE(state.ui.lines[1].error);
  EXPECT_EQ(state.ui.lines[2].text, "plain line");
  EXPECT_FALSE(state.ui.lines[2].error);
  EXPECT_TRUE(zol::installState.paneInUse);
}

TEST(Messages, ReportErrorRules) {
  FrontEndState state;
  const char* empty = "";  // a message without text in the string table
  zol::ReportError(empty);
  zol::ReportError(nullptr);
  // An identifier without text as the argument (the nothing-extracted and
  // the other text-less messages) is no error either.
  zol::ReportError("%s", empty);
  zol::ReportError(empty, "name");
  EXPECT_EQ(zol::installState.loggedErrors, 0);
  EXPECT_TRUE(state.ui.lines.empty());
  zol::SetLastErrorValue(zol::kErrorAccessDenied);
  zol::ReportError("Cannot open %s", "x");
  EXPECT_EQ(zol::LastErrorValue(), zol::kErrorAccessDenied);
  EXPECT_EQ(zol::installState.loggedErrors, 1);
  ASSERT_EQ(state.ui.lines.size(), 1u);
  EXPECT_TRUE(state.ui.lines[0].error);
  // A '%' in the argument is not formatted again.
  zol::ReportError("%s", "100% done %s");
  EXPECT_EQ(state.ui.lines.back().text, "100% done %s");

  zol::installState.cancelState = zol::kBreakRequested;
  zol::ReportError("after cancel %s", "x");
  EXPECT_EQ(zol::installState.loggedErrors, 2);
  EXPECT_EQ(state.ui.lines.size(), 2u);
}

TEST(Messages, LinesAreCutTo1023) {
  FrontEndState state;
  std::string long_(5000, 'y');
  zol::LogText("%s", long_.c_str());
  zol::ReportError("%s", long_.c_str());
  ASSERT_EQ(state.ui.lines.size(), 2u);
  EXPECT_EQ(state.ui.lines[0].text.size(), 1023u);
  EXPECT_EQ(state.ui.lines[1].text.size(), 1023u);
}

TEST(Messages, PercentRule) {
  struct Case {
    uint32_t total, done;
    int expected;
  } cases[] = {
      {0, 0, 0},         {0, 5, 0},           {10, 11, 100},     {3000000, 6000000, 100},
      {6000000, 3000000, 49},  // both shifted first: 11718 of 23437 {200, 1, 0},     {200, 199, 99},    {1000000, 1000000, 100},
      {0xFFFFFFFF, 0xFFFFFFFF, 100}, {4000000000u, 1000000000u, 25},
      {1000001, 1000001, 100},  // both shifted
      {300, 1000001, 100},      // total becomes 1, done 3906
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zol::ProgressPercent(c.total, c.done), c.expected) << c.total << " " << c.done;
  }
  FrontEndState state;
  zol::ShowPercent((uint64_t(7) << 32) | 600000, 300000);  // low 32 bits only
  ASSERT_EQ(state.ui.percents.size(), 1u);
  EXPECT_EQ(state.ui.percents[0], 50);
  EXPECT_EQ(state.ui.pumpCount, 1);
}

TEST(Messages, ShowFileProgressWritesThenReportsCancel) {
  FrontEndState state;
  EXPECT_TRUE(zol::ShowFileProgress("a.txt", false));
  state.ui.onPump = [] { zol::installState.cancelState = zol::kBreakRequested; };
  EXPECT_FALSE(zol::ShowFileProgress("b.txt", true));
  ASSERT_EQ(state.ui.lines.size(), 2u);
  EXPECT_EQ(state.ui.lines[0].text, "Extracting a.txt");
  EXPECT_EQ(state.ui.lines[1].text, "Skipping b.txt");
  EXPECT_EQ(state.ui.pumpCount, 2);
}

TEST(Messages, TextLoaderReplacesBuiltInTexts) {
  FrontEndState state;
  zol::SetTextLoader([](int id) -> const char* { return id == zol::kTextExtracting ? "Entpacke %s" : ""; });
  zol::ShowFileProgress("x", false);
  zol::SetTextLoader(nullptr);
  EXPECT_EQ(state.ui.lines.at(0).text, "Entpacke x");
  EXPECT_STREQ(zol::UiText(zol::kTextSeekError), "");
}

TEST(Messages, PasswordAskedOnceAndCancel) {
  FrontEndState state;
  char result[zol::kPasswordSize] = "junk";
  state.ui.passwordAnswers = {{true, ""}, {true, "secret"}};
  EXPECT_FALSE(zol::AskPassword(result, "f1"));  // empty entry: asked again next time
  EXPECT_EQ(zol::installState.cancelState, zol::kRunning);
  EXPECT_TRUE(zol::AskPassword(result, "f2"));
  EXPECT_STREQ(result, "secret");
  EXPECT_TRUE(zol::AskPassword(result, "f3"));  // not asked again
  EXPECT_EQ(state.ui.prompts, (std::vector<std::string>{"password:f1", "password:f2"}));
  zol::WipePassword();
  for (char c : zol::sfxOptions.password) EXPECT_EQ(c, 0);

  EXPECT_FALSE(zol::AskPassword(result, "f4"));  // queue empty: Cancel
  EXPECT_STREQ(result, "");
  EXPECT_EQ(zol::installState.cancelState, zol::kBreakRequested);
}

TEST(Messages, NextVolume) {
  FrontEndState state;
  char name[zol::kPathSize] = "arc.part2.zol";
  state.ui.volumeAnswers = {{true, "D:\\arc.part2.zol"}};
  EXPECT_EQ(zol::AskNextVolume(name), 1);
  EXPECT_STREQ(name, "D:\\arc.part2.zol");
  EXPECT_EQ(zol::AskNextVolume(name), 0);
  EXPECT_STREQ(name, "D:\\arc.part2.zol");
}

TEST(Messages, ReplaceAnswers) {
  FrontEndState state;
  zol_test::ScratchDir dir;
  std::string existing = dir.File("old.txt");
  {
    zol::DiskFile f;
    ASSERT_TRUE(f.Create(existing.c_str()));
    f.Close();
  }
  zol::SetAttributesByName(existing.c_str(), nullptr, zol::kAttrReadOnly);
  char name[zol::kPathSize];
  zol::CopyText(name, sizeof(name), existing.c_str());

  // Rename, cancelled rename asks again, then Yes. The old file keeps its
  // attributes: the new one may still fail.
  state.ui.replaceAnswers = {ReplaceAnswer::kRename, ReplaceAnswer::kYes};
  EXPECT_EQ(zol::AskReplace(name, 10, 0), 'Y');
  EXPECT_EQ(state.ui.prompts.size(), 3u);  // replace, rename, replace
  EXPECT_NE(zol::GetAttributes(existing.c_str()) & zol::kAttrReadOnly, 0u);

  state.ui.replaceAnswers = {ReplaceAnswer::kRename};
  state.ui.renameAnswers = {{true, "new.txt"}};
  EXPECT_EQ(zol::AskReplace(name, 10, 0), 'R');
  EXPECT_STREQ(name, "new.txt");

  state.ui.replaceAnswers = {ReplaceAnswer::kNo};
  EXPECT_EQ(zol::AskReplace(name, 1, 0), 'N');

  // "Never" keeps this and every later file without asking.
  state.ui.replaceAnswers = {ReplaceAnswer::kNever};
  EXPECT_EQ(zol::AskReplace(name, 1, 0), 'N');
  size_t asked = state.ui.prompts.size();
  EXPECT_EQ(zol::AskReplace(name, 1, 0), 'N');
  EXPECT_EQ(state.ui.prompts.size(), asked);
  EXPECT_TRUE(zol::sfxOptions.skipExisting);

  zol::sfxOptions.skipExisting = false;
  state.ui.replaceAnswers = {ReplaceAnswer::kAll};
  EXPECT_EQ(zol::AskReplace(name, 1, 0), 'Y');
  EXPECT_TRUE(zol::sfxOptions.overwriteAll);
  EXPECT_EQ(zol::AskReplace(name, 1, 0), 'Y');
  EXPECT_EQ(state.ui.prompts.size(), asked + 1);

  zol::sfxOptions.overwriteAll = false;
  state.ui.replaceAnswers = {ReplaceAnswer::kCancel};
  EXPECT_EQ(zol::AskReplace(name, 1, 0), 'C');
  EXPECT_EQ(zol::installState.cancelState, zol::kBreakRequested);
}

}  // namespace
