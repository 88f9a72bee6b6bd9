// ErrorReporter: exit-code precedence, the fatal path and PollCancel.
#include <gtest/gtest.h>

#include "extract/error_reporter.h"
#include "frontend/messages.h"
#include "platform/disk_file.h"
#include "platform/folders.h"
#include "platform_test_support.h"

namespace {

using zol_test::FrontEndState;
using zol_test::ProcessExit;

// The test support's exit throws ProcessExit instead of ending the process, so the caught value is
// the exit code the fatal path chose. An action that returns normally records a failure and yields
// -1, which no expectation below uses.
int RunFatal(void (*action)()) {
  try {
    action();
  } catch (const ProcessExit& e) {
    return e.code;
  }
  ADD_FAILURE() << "the fatal path returned";
  return -1;
}

// Each row raises its codes in the given order and names the code left in errorReporter.exitCode.
// The rule is not a plain maximum: {8, 0} ends at 0, {1, 255} at 1 and {255, 1} at 255.
TEST(ErrorReporter, ExitCodePrecedence) {
  FrontEndState state;
  struct Case {
    std::vector<int> raised;
    int expected;
  } cases[] = {
      {{1, 3}, 3},     {{3, 1}, 3},     {{9, 3}, 3},   {{3, 9}, 9},     {{1, 255}, 1},
      {{255, 1}, 255}, {{0}, 0},        {{1, 2}, 2},   {{2, 1}, 2},     {{3, 2}, 3},
      {{255, 2}, 255}, {{5, 6, 8}, 8},  {{8, 0}, 0},   {{2, 2, 1}, 2},  {{255, 255}, 255},
  };
  for (const Case& c : cases) {
    // Without Reset the code left by one row would take part in the precedence of the next.
    zol::errorReporter.Reset();
    for (int code : c.raised) zol::RaiseExitCode(code);
    // The sequence text only labels a failing row in the test output.
    std::string sequence;
    for (int code : c.raised) sequence += std::to_string(code) + " ";
    EXPECT_EQ(zol::errorReporter.exitCode, c.expected) << sequence;
  }
}

TEST(ErrorReporter, FatalPathEndsWithItsOwnCode) {
  FrontEndState state;
  zol::RaiseExitCode(zol::kExitCrc);
  // The process ends with kExitFatal, but the reporter's own code is not lowered from the kExitCrc
  // raised above.
  EXPECT_EQ(RunFatal([] { zol::errorReporter.FatalReadError("arc.zol"); }), zol::kExitFatal);
  EXPECT_EQ(zol::errorReporter.exitCode, zol::kExitCrc);  // 2 does not replace 3
  // The recording UI shows exactly one error line and one FinishRun call on the fatal path.
  ASSERT_EQ(state.ui.lines.size(), 1u);
  EXPECT_EQ(state.ui.lines[0].text, "Read error in the file arc.zol");
  EXPECT_EQ(state.ui.finishRunCount, 1);

  // Second half: a pending warning and a requested break; ExitProgram ends with the user-break
  // code while exitCode keeps the warning.
  zol::errorReporter.Reset();
  zol::RaiseExitCode(zol::kExitWarning);
  zol::installState.cancelState = zol::kBreakRequested;
  EXPECT_EQ(RunFatal([] { zol::ExitProgram(zol::kExitUserBreak); }), zol::kExitUserBreak);
  EXPECT_EQ(zol::errorReporter.exitCode, zol::kExitWarning);
}

TEST(ErrorReporter, StandardMessages) {
  FrontEndState state;
  zol::errorReporter.ReportOpenError("a.txt");
  zol::errorReporter.ReportCreateError("b.txt");
  EXPECT_EQ(RunFatal([] { zol::OutOfMemory(); }), zol::kExitMemory);
  EXPECT_EQ(RunFatal([] { zol::errorReporter.FatalCloseError("c.txt"); }), zol::kExitFatal);
  EXPECT_EQ(RunFatal([] { zol::errorReporter.FatalWriteError("d.txt"); }), zol::kExitWrite);
  // The seek error has no built-in text: nothing is shown, the code is 2.
  EXPECT_EQ(RunFatal([] { zol::errorReporter.FatalSeekError("e.txt"); }), zol::kExitFatal);
  // Every line shown here is marked as an error. loggedErrors counts the five shown texts, so the
  // silent seek error adds none.
  std::vector<std::string> texts;
  for (const auto& line : state.ui.lines) {
    EXPECT_TRUE(line.error);
    texts.push_back(line.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Cannot open a.txt", "Cannot create b.txt", "Not enough memory",
                       "File close error",
                       "Write error in the file d.txt. Probably the disk is full"}));
  EXPECT_EQ(zol::installState.loggedErrors, 5);
}

TEST(ErrorReporter, AskRetryWriteKeepsLastError) {
  FrontEndState state;
  // Answers are consumed in order, so the first prompt says retry and the second declines.
  state.ui.retryAnswers = {true, false};
  zol::SetLastErrorValue(zol::kErrorDiskFull);
  EXPECT_TRUE(zol::errorReporter.AskRetryWrite("f.bin"));
  // The prompt must not disturb the system error value, which a later message may still need.
  EXPECT_EQ(zol::LastErrorValue(), zol::kErrorDiskFull);
  EXPECT_FALSE(zol::errorReporter.AskRetryWrite("f.bin"));
  ASSERT_EQ(state.ui.prompts.size(), 2u);
  // The recording UI prefixes each prompt with its kind, here "retry:".
  EXPECT_EQ(state.ui.prompts[0], "retry:Write error in the file f.bin. Probably the disk is full");
}

// A global, because the tick source is a plain function pointer and FakeTicks cannot capture.
uint32_t fakeNow = 0;
uint32_t FakeTicks() { return fakeNow; }

// PollCancel pumps messages only once more than 100 ms have passed since its first call: 5100 −
// 5000 = 100 does not pump, while 5101 − 5000 = 101 does.
TEST(ErrorReporter, PollCancelWaitsTheFirst100Ms) {
  FrontEndState state;
  zol::TickSource previous = zol::SetTickSource(FakeTicks);
  fakeNow = 5000;
  zol::PollCancel();  // starts the clock
  fakeNow = 5100;
  zol::PollCancel();
  EXPECT_EQ(state.ui.pumpCount, 0);  // not more than 100 ms yet
  fakeNow = 5101;
  zol::PollCancel();
  EXPECT_EQ(state.ui.pumpCount, 1);
  fakeNow = 4000000000u;  // the start is never renewed, also across a wrap
  zol::PollCancel();
  EXPECT_EQ(state.ui.pumpCount, 2);

  // A break requested while pumping ends the process with 255 at the next poll.
  zol::RaiseExitCode(zol::kExitWarning);
  // The pump sets the break itself. The poll that pumps returns, and the following poll is the one
  // that ends the process.
  state.ui.onPump = [] { zol::installState.cancelState = zol::kBreakRequested; };
  zol::PollCancel();
  EXPECT_EQ(RunFatal([] { zol::PollCancel(); }), zol::kExitUserBreak);
  EXPECT_EQ(zol::errorReporter.exitCode, zol::kExitWarning);
  // Restoring the real tick source keeps later tests from seeing the fake clock.
  zol::SetTickSource(previous);
}

// ExitProgram closes every open DiskFile and deletes the one that was being created. A file that
// was only opened for reading stays.
TEST(ErrorReporter, FatalPathDeletesOutputsAndClosesInputs) {
  FrontEndState state;
  zol_test::ScratchDir dir;
  std::string in = dir.File("in"), out = dir.File("out");
  {
    // Written and closed in its own scope, so the input below opens a complete file.
    zol::DiskFile w;
    ASSERT_TRUE(w.Create(in.c_str()));
    w.Write("i", 1);
    w.Close();
  }
  zol::DiskFile input, output;
  ASSERT_TRUE(input.Open(in.c_str()));
  ASSERT_TRUE(output.Create(out.c_str()));
  output.Write("half", 4);
  // The catch lets the test go on to check the files after the fatal path.
  try {
    zol::ExitProgram(zol::kExitCrc);
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, zol::kExitCrc);
  }
  EXPECT_FALSE(input.IsOpen());
  EXPECT_FALSE(output.IsOpen());
  EXPECT_TRUE(zol::NameExists(in.c_str()));
  EXPECT_FALSE(zol::NameExists(out.c_str()));
}

}  // namespace
