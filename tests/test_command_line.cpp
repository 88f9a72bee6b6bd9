// The command line: tail and silent switch.
#include <gtest/gtest.h>

#include <string>

#include <vector>

#include "frontend/command_line.h"
#include "frontend/native_options.h"
#include "platform/shell.h"
#include "frontend/run_installer.h"
#include "platform_test_support.h"

namespace {

// Per the cases, the tail starts at the blank before the first '/' outside a quoted program path
// and runs to the end. With no such '/' there is no tail, and no switch either, even if "-s"
// appears. Silent needs a whole unquoted word "/s" or "-s" in either case inside the tail. A '-'
// must start a word, while '/' counts even inside "/a/s", and "/sfx" or "/s2" do not count.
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

// /D= is the last argument: it runs to the end of the line, blanks
// included, and is neither tail nor switch.
TEST(CommandLine, DestinationIsTheRestOfTheLine) {
  // Only an unquoted upper-case "/D=" after the program path starts a destination. It takes the
  // rest of the line with trailing blanks dropped, and the tail and the switch search stop before
  // it.
  struct Case {
    const char* raw;
    const char* destination;
    const char* tail;
    bool silent;
  } cases[] = {
      {"setup.exe /D=C:\\Program Files\\My App", "C:\\Program Files\\My App", "", false},
      {"setup.exe /s /D=C:\\My App", "C:\\My App", " /s", true},
      {"setup.exe /x -s /D=D:\\a /s b", "D:\\a /s b", " /x -s", true},  // a /s inside it is no switch
      {"setup.exe /D=D:\\a /s b", "D:\\a /s b", "", false},
      {"setup.exe /silent /D=/opt/x  ", "/opt/x", " /silent", false},    // trailing blanks go
      {"setup.exe /D=", "", "", false},
      {"setup.exe /d=C:\\x", "", " /d=C:\\x", false},                   // upper-case D only
      {"setup.exe /a \"/D=C:\\x\"", "", " /a \"/D=C:\\x\"", false},     // quoted: an argument
      {"\"C:\\in /D=x\\setup.exe\" /D=E:\\y", "E:\\y", "", false},    // not in the program path
  };
  for (const Case& c : cases) {
    zol::CommandLine line = zol::ParseCommandLine(c.raw);
    EXPECT_STREQ(line.destination, c.destination) << c.raw;
    EXPECT_STREQ(line.tail, c.tail) << c.raw;
    EXPECT_EQ(line.silent, c.silent) << c.raw;
  }
}

// The native module's options before the installation's arguments.
TEST(CommandLine, NativeOptions) {
  using zol::NativeAction;
  // firstArgument is the argv index of the first installation argument. For {"--target", "/opt/my
  // app", "--accept", "/s", "/x"}, argv[0] is "setup", indices 1 to 3 are options and a value, so
  // it is 4. A "--" is consumed, and option parsing stops at the first word that is not an option.
  struct Case {
    std::vector<std::string> args;
    NativeAction action;
    int first;
    const char* target;
    bool accept;
  } cases[] = {
      {{}, NativeAction::kInstall, 1, "", false},
      {{"/s"}, NativeAction::kInstall, 1, "", false},
      {{"--help"}, NativeAction::kHelp, 2, "", false},
      {{"--version"}, NativeAction::kVersion, 2, "", false},
      {{"--list", "--check"}, NativeAction::kList, 3, "", false},
      {{"--check"}, NativeAction::kCheck, 2, "", false},
      {{"--target", "/opt/my app", "--accept", "/s", "/x"}, NativeAction::kInstall, 4, "/opt/my app", true},
      {{"--target=/opt/a", "/s"}, NativeAction::kInstall, 2, "/opt/a", false},
      {{"--", "--help"}, NativeAction::kInstall, 2, "", false},  // after "--": arguments
      {{"/s", "--help"}, NativeAction::kInstall, 1, "", false},  // options come first
      {{"--bogus"}, NativeAction::kUsageError, 1, "", false},
      {{"--accept", "--helpme"}, NativeAction::kUsageError, 1, "", true},
      {{"--target"}, NativeAction::kUsageError, 1, "", false},
      {{"--target="}, NativeAction::kUsageError, 1, "", false},
  };
  for (const Case& c : cases) {
    // argv[0] is the program name. The char pointers point into storage and stay valid only while
    // storage lives.
    std::vector<std::string> storage = {"setup"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(&a[0]);
    zol::NativeOptions options = zol::ParseNativeOptions(int(argv.size()), argv.data());
    std::string shown = testing::PrintToString(c.args);
    EXPECT_EQ(options.action, c.action) << shown;
    // For a usage error only a non-empty message is required; the other fields are not checked.
    if (c.action == NativeAction::kUsageError) {
      EXPECT_NE(options.error[0], 0) << shown;
      continue;
    }
    EXPECT_EQ(options.firstArgument, c.first) << shown;
    EXPECT_STREQ(options.target, c.target) << shown;
    EXPECT_EQ(options.accept, c.accept) << shown;
  }
}

TEST(CommandLine, AppliedToOptions) {
  zol_test::FrontEndState state;
  // "-S" inside the tail gives silent level 1 and records that the command line set it.
  zol::ApplyCommandLine("x.exe /x -S", zol::sfxOptions);
  EXPECT_STREQ(zol::sfxOptions.commandTail, " /x -S");
  EXPECT_EQ(zol::sfxOptions.silentLevel, 1);
  EXPECT_TRUE(zol::sfxOptions.silentFromCommandLine);
  // Starting again from defaults makes the level 0 below the result of "/y" alone.
  zol::ResetSfxOptions();
  zol::ApplyCommandLine("x.exe /y", zol::sfxOptions);
  EXPECT_EQ(zol::sfxOptions.silentLevel, 0);
  EXPECT_FALSE(zol::sfxOptions.silentFromCommandLine);

  // A 5000-character tail is cut to kPathSize - 1 characters, leaving room for the terminator.
  std::string huge = "x.exe /" + std::string(5000, 'a');
  zol::ApplyCommandLine(huge.c_str(), zol::sfxOptions);
  EXPECT_EQ(std::string(zol::sfxOptions.commandTail).size(), zol::kPathSize - 1);
}

TEST(CommandLine, JoinArgumentsQuotesBlanks) {
  char a0[] = "/opt/my dir/sfx", a1[] = "/s", a2[] = "two words";
  char* argv[] = {a0, a1, a2};
  char raw[256];
  zol::JoinArguments(3, argv, raw, sizeof(raw));
  // Only the arguments containing a blank are quoted, and ParseCommandLine then skips the quoted
  // program path.
  EXPECT_STREQ(raw, "\"/opt/my dir/sfx\" /s \"two words\"");
  zol::CommandLine line = zol::ParseCommandLine(raw);
  EXPECT_TRUE(line.silent);
  EXPECT_STREQ(line.tail, " /s \"two words\"");
  char small[8];
  zol::JoinArguments(3, argv, small, sizeof(small));
  // An 8-byte buffer holds 7 characters of the joined line plus the terminator.
  EXPECT_EQ(std::string(small).size(), 7u);
}

// What setup programs receive as parameters is what the module was given:
// quotes, blanks and empty arguments survive the joining and splitting.
TEST(CommandLine, JoinedArgumentsSplitBackWhole) {
  // These cases cover embedded quotes, a lone quote, a tab, an empty argument and a trailing
  // backslash. None of them is a silent switch, so silent must stay false.
  const std::vector<std::vector<std::string>> cases = {
      {"/a", "say \"hi\"", "x\"y", ""},
      {"/q", "\"", "a\tb", "\"\""},
      {"/n", "C:\\dir with blank\\", "--x=\"1 2\""},
  };
  for (const auto& args : cases) {
    std::vector<std::string> storage = {"sfx"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(&a[0]);
    char raw[512];
    zol::JoinArguments(int(argv.size()), argv.data(), raw, sizeof(raw));
    zol::CommandLine line = zol::ParseCommandLine(raw);
    char buffer[512];
    const char* split[16];
    // Splits the tail into at most 16 argument pointers into buffer and returns their count, which
    // must match the original arguments without the program name.
    size_t n = zol::SplitProgramArguments(line.tail, buffer, sizeof(buffer), split, 16);
    std::vector<std::string> back(split, split + n);
    EXPECT_EQ(back, args) << raw;
    EXPECT_FALSE(line.silent) << raw;
  }
  // /D= stays unquoted: the destination with its blank.
  char a0[] = "sfx", a1[] = "/s", a2[] = "/D=/opt/my app";
  char* argv[] = {a0, a1, a2};
  char raw[128];
  zol::JoinArguments(3, argv, raw, sizeof(raw));
  zol::CommandLine line = zol::ParseCommandLine(raw);
  EXPECT_STREQ(line.destination, "/opt/my app");
  EXPECT_STREQ(line.tail, " /s");
}

TEST(CommandLine, FinalExitCode) {
  zol_test::FrontEndState state;
  // 0 with nothing recorded, and 255 once a break has been requested.
  EXPECT_EQ(zol::FinalExitCode(), 0);
  zol::installState.cancelState = zol::kBreakRequested;
  EXPECT_EQ(zol::FinalExitCode(), 255);
  zol::errorReporter.Reset();
  // kExitCrc yields 3.
  zol::RaiseExitCode(zol::kExitCrc);
  EXPECT_EQ(zol::FinalExitCode(), 3);  // a recorded code stays
}

}  // namespace
