// The command line: tail and silent switch.
#include <gtest/gtest.h>

#include <string>

#include "frontend/command_line.h"
#include "frontend/run_installer.h"
#include "platform_test_support.h"

namespace {

TEST(CommandLine, TailAndSilentSwitch) {
  struct Case {
    const char* raw;
    const char* tail;
    bool silent;
  } cases[] = {
      {"setup.exe /s", " /s", true},
      {"setup.exe -s", "", false},                 // no " /": no tail, no switch
      {"setup.exe /x -S", " /x -S", true},
      {"setup.exe /sfx", " /sfx", false},
      {"setup.exe /d -s", " /d -s", true},
      {"\"C:\\my dir /s\\setup.exe\"", "", false},  // inside the quoted program path
      {"\"C:\\my dir /s\\setup.exe\" /s", " /s", true},
      {"\"C:\\unterminated /s", "", false},
      {"setup.exe /a \"/s\"", " /a \"/s\"", false},  // quoted
      {"setup.exe /a \"x\" /S", " /a \"x\" /S", true},
      {"setup.exe /a x-s", " /a x-s", false},       // '-' must start a word
      {"setup.exe /a/s", " /a/s", true},            // '/' anywhere
      {"setup.exe /S", " /S", true},
      {"setup.exe /s2", " /s2", false},
      {"setup.exe", "", false},
      {"", "", false},
      {"setup.exe  /q", " /q", false},              // tail from the blank before '/'
  };
  for (const Case& c : cases) {
    zol::CommandLine line = zol::ParseCommandLine(c.raw);
    EXPECT_STREQ(line.tail, c.tail) << c.raw;
    EXPECT_EQ(line.silent, c.silent) << c.raw;
  }
}

TEST(CommandLine, AppliedToOptions) {
  zol_test::FrontEndState state;
  zol::ApplyCommandLine("x.exe /x -S", zol::sfxOptions);
  EXPECT_STREQ(zol::sfxOptions.commandTail, " /x -S");
  EXPECT_EQ(zol::sfxOptions.silentLevel, 1);
  EXPECT_TRUE(zol::sfxOptions.silentFromCommandLine);
  zol::ResetSfxOptions();
  zol::ApplyCommandLine("x.exe /y", zol::sfxOptions);
  EXPECT_EQ(zol::sfxOptions.silentLevel, 0);
  EXPECT_FALSE(zol::sfxOptions.silentFromCommandLine);

  std::string huge = "x.exe /" + std::string(5000, 'a');
  zol::ApplyCommandLine(huge.c_str(), zol::sfxOptions);
  EXPECT_EQ(std::string(zol::sfxOptions.commandTail).size(), zol::kPathSize - 1);
}

TEST(CommandLine, JoinArgumentsQuotesBlanks) {
  char a0[] = "/opt/my dir/sfx", a1[] = "/s", a2[] = "two words";
  char* argv[] = {a0, a1, a2};
  char raw[256];
  zol::JoinArguments(3, argv, raw, sizeof(raw));
  EXPECT_STREQ(raw, "\"/opt/my dir/sfx\" /s \"two words\"");
  zol::CommandLine line = zol::ParseCommandLine(raw);
  EXPECT_TRUE(line.silent);
  EXPECT_STREQ(line.tail, " /s \"two words\"");
  char small[8];
  zol::JoinArguments(3, argv, small, sizeof(small));
  EXPECT_EQ(std::string(small).size(), 7u);
}

TEST(CommandLine, FinalExitCode) {
  zol_test::FrontEndState state;
  EXPECT_EQ(zol::FinalExitCode(), 0);
  zol::installState.cancelState = zol::kBreakRequested;
  EXPECT_EQ(zol::FinalExitCode(), 255);
  zol::errorReporter.Reset();
  zol::RaiseExitCode(zol::kExitCrc);
  EXPECT_EQ(zol::FinalExitCode(), 3);  // a recorded code stays
}

}  // namespace
