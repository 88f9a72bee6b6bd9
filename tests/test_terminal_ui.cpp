// The terminal view: text conversion and layout, and the prompts, progress
// and error lines of TerminalUi over pipes that stand in for the terminal
// (the real terminal runs are in tests/e2e/terminal_ui.sh).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "extract/error_reporter.h"
#include "frontend/install_state.h"
#include "frontend/posix/terminal_text.h"
#include "frontend/posix/terminal_ui.h"
#include "platform/memory.h"
#include "platform_test_support.h"

namespace {

using zol::ReplaceAnswer;
using zol::TerminalUi;

// ---- text ---------------------------------------------------------------------

TEST(TerminalText, EscapesControlsAndConvertsTheCodePage) {
  // Each row gives ANSI bytes, whether line breaks are kept, and the UTF-8 the terminal should
  // get. Control bytes become a visible \xNN escape in lower-case hex. A CRLF pair becomes a
  // single LF only when keepBreaks is set, and even then tab and a lone CR stay escaped.
  struct Case {
    const char* ansi;
    bool keepBreaks;
    const char* utf8;
  } cases[] = {
      {"plain name.txt", false, "plain name.txt"},
      {"\x1b[31mred\x07", false, "\\x1b[31mred\\x07"},
      {"caf\xe9 \x80", false, "caf\xc3\xa9 \xe2\x82\xac"},  // e acute, euro sign
      {"a\x81" "b\x9d", false, "a\\x81b\\x9d"},             // undefined bytes are C1 controls
      {"del\x7f", false, "del\\x7f"},
      {"one\r\ntwo\nthree", true, "one\ntwo\nthree"},
      {"one\r\ntwo", false, "one\\x0d\\x0atwo"},
      {"tab\there\rx", true, "tab\\x09here\\x0dx"},
  };
  // The input bytes are streamed on failure so the failing row can be found.
  for (const Case& c : cases) EXPECT_EQ(zol::TerminalText(c.ansi, c.keepBreaks), c.utf8) << c.ansi;
}

// TextColumns counts characters, not bytes: the eight bytes of four e acute give 4 columns.
// CutFrontToColumns keeps the tail and spends three of the columns on "...": width 7 gives "..."
// plus the last 4 characters. In the last case "a", e acute and "bcdef" make 7 columns; width 5
// leaves room for "ef" only.
TEST(TerminalText, ColumnsCutAndWrap) {
  std::string accents = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";  // four e acute
  EXPECT_EQ(zol::TextColumns(accents), 4u);
  EXPECT_EQ(zol::CutToColumns(accents, 2), "\xc3\xa9\xc3\xa9");
  EXPECT_EQ(zol::CutFrontToColumns("abcdefghij", 7), "...ghij");
  EXPECT_EQ(zol::CutFrontToColumns("abc", 7), "abc");
  EXPECT_EQ(zol::CutFrontToColumns("a\xc3\xa9" "bcdef", 5), "...ef");

  // WrapLines breaks at spaces and drops the space at the break. It splits a word longer than the
  // width ("abcdefghij" at 4 gives abcd, efgh, ij) and keeps empty lines from "\n\n". It keeps the
  // leading indent and inner double spaces of a line that fits, and measures in columns, so three
  // e acute fit in width 4. Empty text still yields one empty line.
  struct Case {
    const char* text;
    size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
      {"aaa bbb ccc", 11, {"aaa bbb ccc"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"a\n\nb", 10, {"a", "", "b"}},
      {"  indented text here", 10, {"  indented", "text here"}},
      {"x  y", 10, {"x  y"}},
      {"\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9", 4, {"\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9"}},
      {"", 5, {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(zol::WrapLines(c.text, c.width), c.lines) << c.text;
}

// InputToAnsi takes typed UTF-8 into the code page and writes '?' for a character it cannot hold.
// Bytes that are not valid UTF-8, including a cut two-byte sequence, pass through unchanged.
TEST(TerminalText, KeyboardInputBecomesAnsi) {
  struct Case {
    const char* typed;
    const char* ansi;
  } cases[] = {
      {"plain", "plain"},
      {"j\xc3\xb6rg \xe2\x82\xac", "j\xf6rg \x80"},  // UTF-8 o umlaut and euro sign
      {"\xe6\x97\xa5", "?"},                         // outside the code page
      {"j\xf6rg", "j\xf6rg"},                        // not UTF-8: taken as it is
      {"\xc3", "\xc3"},                              // cut sequence
  };
  for (const Case& c : cases) {
    char out[64];
    zol::InputToAnsi(c.typed, out, sizeof(out));
    EXPECT_STREQ(out, c.ansi) << c.typed;
  }
  // A 4-byte buffer holds three characters and the terminator, so "abcdef" is cut to "abc".
  char small[4];
  zol::InputToAnsi("abcdef", small, sizeof(small));
  EXPECT_STREQ(small, "abc");
}

// GroupedNumber puts a comma every three digits. ShortSize keeps bytes below 1024 and otherwise
// steps by 1024. 1536 is 1.5 KB, 200 << 20 is 200 MB with no decimal, and 3 << 40 is 3.0 TB.
TEST(TerminalText, NumbersSizesAndKeys) {
  EXPECT_EQ(zol::GroupedNumber(0), "0");
  EXPECT_EQ(zol::GroupedNumber(999), "999");
  EXPECT_EQ(zol::GroupedNumber(1200000), "1,200,000");
  EXPECT_EQ(zol::ShortSize(1023), "1023 B");
  EXPECT_EQ(zol::ShortSize(1536), "1.5 KB");
  EXPECT_EQ(zol::ShortSize(200ull << 20), "200 MB");
  EXPECT_EQ(zol::ShortSize(3ull << 40), "3.0 TB");

  // A single '&' marks the key: MnemonicOf returns it upper-cased, and KeyLabel brackets it in its
  // own case. "&&" is a literal ampersand, and text without a mark gives key 0 and an unchanged
  // label.
  struct Case {
    const char* text;
    char key;
    const char* label;
  } cases[] = {
      {"&Yes", 'Y', "[Y]es"},          {"No to A&ll", 'L', "No to A[l]l"},
      {"Yes to &All", 'A', "Yes to [A]ll"}, {"Accept", 0, "Accept"},
      {"Save && &quit", 'Q', "Save & [q]uit"}, {"&1 first", '1', "[1] first"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zol::MnemonicOf(c.text), c.key) << c.text;
    EXPECT_EQ(zol::KeyLabel(c.text), c.label) << c.text;
  }
}

// 37% of 100 MiB at 5 MiB/s with a long path. At every width the line must stay within width - 1
// columns, start with the percent padded to four characters, and keep the end of the name.
TEST(TerminalText, ProgressLineFitsEveryWidth) {
  zol::ProgressView view;
  view.percent = 37;
  view.done = 37ull << 20;
  view.total = 100ull << 20;
  view.bytesPerSecond = 5ull << 20;
  view.name = "docs/a/rather/long/path/to/the/current/file-with-a-long-name.txt";
  for (size_t width : {20u, 30u, 40u, 60u, 80u, 120u, 200u}) {
    std::string line = zol::ProgressLine(view, width);
    EXPECT_LE(zol::TextColumns(line), width - 1) << width << ": " << line;
    EXPECT_EQ(line.compare(0, 4, " 37%"), 0) << line;
    EXPECT_NE(line.find("name.txt"), std::string::npos) << width << ": " << line;
  }
  std::string wide = zol::ProgressLine(view, 200);
  // At 200 columns the bar has room for the whole line, and 37% of its 30 cells is 11.1, drawn as
  // 11 '#'.
  EXPECT_NE(wide.find("[###########...................]"), std::string::npos) << wide;
  // 37 MiB done shows with one decimal ("37.0 MB"), while the 100 MiB total shows none.
  EXPECT_NE(wide.find("37.0 MB / 100 MB"), std::string::npos) << wide;
  EXPECT_NE(wide.find("5.0 MB/s"), std::string::npos) << wide;
  EXPECT_NE(wide.find(view.name), std::string::npos) << wide;
  std::string narrow = zol::ProgressLine(view, 40);
  // At 40 columns the speed goes first, and the name is cut at its front with "...".
  EXPECT_EQ(narrow.find("MB/s"), std::string::npos) << narrow;  // dropped first
  EXPECT_NE(narrow.find("..."), std::string::npos) << narrow;

  // 140 is clamped, so the line starts with "100%".
  view.percent = 140;  // out of range values are held to 0..100
  EXPECT_EQ(zol::ProgressLine(view, 80).compare(0, 4, "100%"), 0);
  // With no name, total or speed, only the percent and a 20-cell bar are left; 5% of 20 cells
  // fills one.
  view.name.clear();
  view.total = 0;
  view.bytesPerSecond = 0;
  view.percent = 5;
  EXPECT_EQ(zol::ProgressLine(view, 80), "  5% [#...................]");
}

// ---- the Ui over pipes -----------------------------------------------------------

// A TerminalUi whose keyboard and screen are pipes; answers are written before
// the call, the output read after it.
class PipeTerminal {
 public:
  // in_ carries the typed keys to the Ui and out_ carries its screen output back.
  explicit PipeTerminal(int terminal = 1, int colour = 0, int width = 80, int height = 24) {
    EXPECT_EQ(pipe(in_), 0);
    EXPECT_EQ(pipe(out_), 0);
    // The read end is non-blocking so Screen() returns what has been written instead of waiting
    // for an end of file that never comes while out_[1] is open.
    fcntl(out_[0], F_SETFL, O_NONBLOCK);
    // A 1 MiB pipe lets the Ui write a whole licence or many progress states during one call, with
    // nothing reading until the call returns.
    fcntl(out_[1], F_SETPIPE_SZ, 1 << 20);
    // The global options, install state and error reporter are reset so one case cannot leak into
    // the next.
    zol::ResetSfxOptions();
    zol::ResetInstallState();
    zol::errorReporter = zol::ErrorReporter();
    TerminalUi::Options options;
    options.inputFd = in_[0];
    options.outputFd = out_[1];
    options.terminal = terminal;
    options.colour = colour;
    options.width = width;
    options.height = height;
    // The process's signal handlers are left alone; breaks are simulated with SetSignalForTesting.
    options.handleSignals = false;
    ui.reset(new TerminalUi(options));
    // This Ui becomes the global one, and the old pointer is kept for the destructor.
    previous_ = zol::SetUi(ui.get());
  }
  // The global Ui is put back before ours is destroyed, so it never points at a freed object.
  ~PipeTerminal() {
    zol::SetUi(previous_);
    ui.reset();
    // in_[1] may already be -1 after EndInput, and then it is skipped.
    for (int fd : {in_[0], in_[1], out_[0], out_[1]})
      if (fd >= 0) close(fd);
    zol::ResetSfxOptions();
    zol::ResetInstallState();
    zol::errorReporter = zol::ErrorReporter();
    TerminalUi::SetSignalForTesting(false);  // a break must not reach the next test
  }
  // All answers go into the pipe before the call that reads them; a short write stops the test at
  // once.
  void Type(const std::string& keys) { ASSERT_EQ(write(in_[1], keys.data(), keys.size()), ssize_t(keys.size())); }
  // Closing the write end makes the Ui's reads see end of input once the typed keys are used up.
  void EndInput() {
    close(in_[1]);
    in_[1] = -1;
  }
  // Reads until the pipe is empty, when the non-blocking read returns -1, so each call collects
  // what was written since the last one.
  std::string Screen() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out_[0], buffer, sizeof(buffer))) > 0) text.append(buffer, size_t(n));
    return text;
  }
  std::unique_ptr<TerminalUi> ui;

 private:
  // Set to -1 until pipe() fills them, so the destructor closes only real descriptors.
  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  zol::Ui* previous_ = nullptr;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each row runs on a fresh terminal. Letters match in either case, and 'l' and 'v' both give
// Never. An unknown key and an empty line are asked again, and the word "yes" counts as Yes. End
// of input gives Cancel.
TEST(TerminalUi, ReplaceAnswersByKey) {
  struct Case {
    const char* typed;
    ReplaceAnswer answer;
  } cases[] = {
      {"y\n", ReplaceAnswer::kYes},   {"A\n", ReplaceAnswer::kAll},   {"r\n", ReplaceAnswer::kRename},
      {"n\n", ReplaceAnswer::kNo},    {"l\n", ReplaceAnswer::kNever}, {"v\n", ReplaceAnswer::kNever},
      {"c\n", ReplaceAnswer::kCancel}, {"x\n\nyes\n", ReplaceAnswer::kYes},  // asked again until a key fits
      {"", ReplaceAnswer::kCancel},   // end of input
  };
  for (const Case& c : cases) {
    PipeTerminal term;
    term.Type(c.typed);
    term.EndInput();
    // The ESC in the name must come out escaped, and the size 1200000 must be grouped as
    // 1,200,000.
    EXPECT_EQ(term.ui->AskReplace("dir/old\x1b.txt", 1200000, 0x5A8B3000), c.answer) << c.typed;
    std::string screen = term.Screen();
    EXPECT_TRUE(Contains(screen, "dir/old\\x1b.txt")) << screen;  // the name escaped
    EXPECT_TRUE(Contains(screen, "1,200,000 bytes, modified on 2025-04-11 06:00")) << screen;
    EXPECT_TRUE(Contains(screen, "[Y]es  Yes to [A]ll  [R]ename  [N]o  No to A[l]l  [C]ancel: ")) << screen;
  }
}

// The UTF-8 e acute typed for the password is stored as the code page byte 0xE9.
TEST(TerminalUi, PasswordVolumeAndRenameFromInput) {
  {
    PipeTerminal term;
    term.Type("s\xc3\xa9" "cret\n");
    char password[128];
    ASSERT_TRUE(term.ui->AskPassword("data.bin", password, sizeof(password)));
    EXPECT_STREQ(password, "s\xe9" "cret");
    EXPECT_TRUE(Contains(term.Screen(), "Enter password for the encrypted file: data.bin"));
    term.EndInput();
    // After end of input the ask fails and the buffer is left empty.
    EXPECT_FALSE(term.ui->AskPassword("data.bin", password, sizeof(password)));
    EXPECT_STREQ(password, "");
  }
  {
    PipeTerminal term;
    // HOME is set so that "~/" in the answer expands to a known path.
    setenv("HOME", "/home/tester", 1);
    term.Type("\n~/vols/set.part2.rar\n");
    term.EndInput();
    char volume[1024] = "set.part2.rar";
    // The first answer is an empty line, which counts as Cancel and leaves the buffer holding the
    // old name.
    EXPECT_FALSE(term.ui->AskNextVolume(volume, sizeof(volume)));  // empty answer: Cancel
    EXPECT_STREQ(volume, "set.part2.rar");
    EXPECT_TRUE(term.ui->AskNextVolume(volume, sizeof(volume)));
    EXPECT_STREQ(volume, "/home/tester/vols/set.part2.rar");
    EXPECT_FALSE(term.ui->AskNextVolume(volume, sizeof(volume)));  // end of input
  }
  {
    PipeTerminal term;
    // The second, empty answer ends the rename with false and keeps the name from the first.
    term.Type("new name.txt\n\n");
    char name[1024] = "old.txt";
    EXPECT_TRUE(term.ui->AskRename(name, sizeof(name)));
    EXPECT_STREQ(name, "new name.txt");
    EXPECT_FALSE(term.ui->AskRename(name, sizeof(name)));
    EXPECT_STREQ(name, "new name.txt");
  }
}

// An empty answer gives the default Yes, and an unknown answer is asked again. End of input means
// No on a terminal but the default when terminal is 0. The title is written above the multi-line
// question.
TEST(TerminalUi, YesNoDefaultsAndEndOfInput) {
  struct Case {
    int terminal;
    const char* typed;
    bool answer;
  } cases[] = {
      {1, "\n", true}, {1, "n\n", false}, {1, "Y\n", true}, {1, "maybe\nno\n", false},
      {1, "", false},  // Ctrl-D on a terminal: No
      {0, "", true},   // end of a script's input: the default
  };
  for (const Case& c : cases) {
    PipeTerminal term(c.terminal);
    term.Type(c.typed);
    term.EndInput();
    EXPECT_EQ(term.ui->AskYesNo("Run it\nin a temporary folder?", "Setup"), c.answer) << c.typed;
    std::string screen = term.Screen();
    EXPECT_TRUE(Contains(screen, "Setup\nRun it\nin a temporary folder? [Y/n] ")) << screen;
  }
}

// The control sequence in the message is escaped either way; colour wraps the whole line in bold
// red and a reset.
TEST(TerminalUi, ErrorLinesColouredOnlyWhenAsked) {
  for (int colour : {0, 1}) {
    PipeTerminal term(1, colour);
    term.ui->LogError("Cannot create bad\x1b[2Jname");
    std::string want = "Error: Cannot create bad\\x1b[2Jname";
    if (colour) want = "\x1b[1;31m" + want + "\x1b[0m";
    EXPECT_EQ(term.Screen(), want + "\n");
  }
}

// At silent level 1 the file line and the percent write nothing, while errors and the summary
// still show.
TEST(TerminalUi, SilentLevelOneShowsOnlyErrorsAndTheSummary) {
  PipeTerminal term;
  zol::sfxOptions.silentLevel = 1;
  zol::installState.extracting = true;
  term.ui->LogText("Extracting a.txt");
  term.ui->ShowPercent(50);
  term.ui->LogError("CRC failed in a.txt");
  term.ui->ShowMessage("Error", "Some installation files are corrupt.\nPlease download a fresh copy",
                       zol::MessageIcon::kExclamation);
  // The summary's first line stands beside "Error:", never an "Error:" alone.
  EXPECT_EQ(term.Screen(),
            "Error: CRC failed in a.txt\nError: Some installation files are corrupt.\nPlease download a "
            "fresh copy\n");
}

// Splits what was written into the states of the bottom line.
std::vector<std::string> ProgressStates(const std::string& screen) {
  // Each state starts after a '\r' and ends at the next CR, LF or ESC. An empty state is the wipe
  // "\r\x1b[K".
  std::vector<std::string> states;
  size_t at = 0;
  while ((at = screen.find('\r', at)) != std::string::npos) {
    at++;
    size_t end = screen.find_first_of("\r\n\x1b", at);
    states.push_back(screen.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return states;
}

// At a narrow and a wide terminal, the bar is drawn below the file lines and wiped before each new
// one.
TEST(TerminalUi, ProgressLineBelowTheFileLines) {
  for (int width : {40, 200}) {
    PipeTerminal term(1, 0, width);
    zol::installState.extracting = true;
    term.ui->LogText("Extracting docs/deep/er/a-file-with-a-longer-name.bin");
    term.ui->ShowPercent(42);
    term.ui->LogText("Skipping b.txt");
    term.ui->ShowPercent(100);
    zol::installState.extracting = false;
    term.ui->LogText("after");
    std::string screen = term.Screen();
    EXPECT_TRUE(Contains(screen, "Extracting docs/deep/er/a-file-with-a-longer-name.bin\n")) << screen;
    EXPECT_TRUE(Contains(screen, "\r\x1b[KSkipping b.txt\n")) << screen;  // the bar is wiped first
    std::vector<std::string> states = ProgressStates(screen);
    ASSERT_FALSE(states.empty()) << screen;
    bool sawName = false, sawFull = false;
    for (const std::string& s : states) {
      // A wipe has no text to measure.
      if (s.empty()) continue;  // a wipe
      EXPECT_LE(zol::TextColumns(s), size_t(width - 1)) << s;
      if (Contains(s, " 42%") && Contains(s, "name.bin")) sawName = true;
      if (Contains(s, "100%") && Contains(s, "b.txt")) sawFull = true;
    }
    EXPECT_TRUE(sawName) << screen;
    EXPECT_TRUE(sawFull) << screen;
    // The last state stays as a line of its own when the extraction is over.
    EXPECT_TRUE(Contains(screen, "b.txt\x1b[K\nafter\n")) << screen;
  }
}

// With terminal 0 the percent writes nothing and only the plain file lines appear.
TEST(TerminalUi, NoBarWithoutATerminal) {
  PipeTerminal term(0);
  zol::installState.extracting = true;
  term.ui->LogText("Extracting a.txt");
  term.ui->ShowPercent(42);
  term.ui->LogText("Extracting b.txt");
  EXPECT_EQ(term.Screen(), "Extracting a.txt\nExtracting b.txt\n");
}

// A simulated signal makes AskYesNo return false without reading the typed "y".
TEST(TerminalUi, BreakSignalBecomesCancel) {
  {
    PipeTerminal term;
    TerminalUi::SetSignalForTesting(true);
    term.Type("y\n");
    EXPECT_FALSE(term.ui->AskYesNo("Go on?", ""));  // the prompt is left at once
    // PumpOneMessage turns the pending signal into kBreakRequested and clears it.
    term.ui->PumpOneMessage();                       // no dialog: the break is requested
    EXPECT_EQ(zol::installState.cancelState, zol::kBreakRequested);
    EXPECT_FALSE(TerminalUi::SignalPending());
    // Once the run is cancelled nothing more is asked.
    char password[16];
    EXPECT_FALSE(term.ui->AskPassword("x", password, sizeof(password)));
    EXPECT_EQ(term.ui->AskReplace("x", 1, 0), ReplaceAnswer::kCancel);
  }
  {
    // With no signal pending the pump leaves the state at kRunning.
    PipeTerminal term;
    term.ui->PumpOneMessage();  // nothing pending, nothing happens
    EXPECT_EQ(zol::installState.cancelState, zol::kRunning);
  }
}

// Ctrl-C at a prompt of the extraction is the break noticed while data moves:
// the fatal path with 255, whatever the prompt.
TEST(TerminalUi, BreakAtAPromptOfTheExtractionEndsTheRun) {
  // Each of the four prompts is asked during extraction with a break pending.
  for (int prompt = 0; prompt < 4; prompt++) {
    PipeTerminal term;
    // The exit handler is swapped for one that throws ProcessExit, so the exit path can be seen
    // without ending the test process.
    zol::ExitHandler previous = zol::SetExitHandler(zol_test::ThrowProcessExit);
    zol::installState.extracting = true;
    term.Type("y\n");
    TerminalUi::SetSignalForTesting(true);
    char text[1024] = "name.txt";
    int code = -1;
    try {
      if (prompt == 0) term.ui->AskPassword("name.txt", text, sizeof(text));
      if (prompt == 1) term.ui->AskReplace("name.txt", 1, 0);
      if (prompt == 2) term.ui->AskRename(text, sizeof(text));
      if (prompt == 3) term.ui->AskNextVolume(text, sizeof(text));
    } catch (const zol_test::ProcessExit& exit) {
      code = exit.code;
    }
    // The old handler is put back after the catch, so it is restored whether or not the exit
    // happened.
    zol::SetExitHandler(previous);
    EXPECT_EQ(code, 255) << prompt;
    EXPECT_EQ(zol::errorReporter.exitCode, 255) << prompt;
    EXPECT_NE(zol::installState.cancelState, zol::kRunning) << prompt;
    EXPECT_FALSE(TerminalUi::SignalPending()) << prompt;
    EXPECT_TRUE(Contains(term.Screen(), "Installation cancelled.")) << prompt;
  }
}

// The real handlers: a signal only records the break (and arms the alarm that
// interrupts a read begun just after it); taking the break disarms it. Signals
// ignored by the starter stay ignored, and the old handlers come back.
TEST(TerminalUi, SignalHandlersRecordTheBreak) {
  // The SIGINT handler is saved for comparison later, and SIGHUP is set to ignored first, keeping
  // the old action in hangup.
  struct sigaction before, hangup, now;
  sigaction(SIGINT, nullptr, &before);
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof(ignore));
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &hangup);
  zol::ResetInstallState();
  {
    TerminalUi::Options options;
    options.outputFd = -1;
    // Options are left at their defaults except outputFd, so this Ui installs its handlers.
    TerminalUi ui(options);
    sigaction(SIGHUP, nullptr, &now);
    // SIGHUP was ignored before the Ui was made, and it stays ignored.
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    // The handler only records the signal; the cancel state changes when PumpOneMessage takes it.
    raise(SIGTERM);
    EXPECT_TRUE(TerminalUi::SignalPending());
    EXPECT_EQ(zol::installState.cancelState, zol::kRunning);  // nothing happens in the handler
    ui.PumpOneMessage();
    EXPECT_EQ(zol::installState.cancelState, zol::kBreakRequested);
    EXPECT_FALSE(TerminalUi::SignalPending());
    // alarm(0) returns the seconds left on an earlier alarm, so 0 means none was still armed.
    EXPECT_EQ(alarm(0), 0u);  // disarmed when the break was taken
  }
  // The Ui is gone, so the saved SIGINT handler must be back.
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, before.sa_handler);
  sigaction(SIGHUP, &hangup, nullptr);
  zol::ResetInstallState();
}

// Enter keeps the default, and a second Enter confirms it. A number picks a saved choice, while a
// number with no such choice is taken as a folder name. 'n' at the confirmation cancels and keeps
// the default, and so does end of input.
TEST(TerminalUi, DestinationQuestion) {
  struct Case {
    const char* typed;
    zol::UserAction action;
    const char* destination;
  } cases[] = {
      {"\n\n", zol::UserAction::kInstall, "/opt/default"},     // Enter keeps both
      {"/srv/other\ny\n", zol::UserAction::kInstall, "/srv/other"},
      {"1\n\n", zol::UserAction::kInstall, "/home/saved"},     // a saved choice by number
      {"3\n\n", zol::UserAction::kInstall, "3"},               // no such choice: a folder name
      {"\nn\n", zol::UserAction::kCancel, "/opt/default"},
      {"", zol::UserAction::kCancel, "/opt/default"},          // Ctrl-D
  };
  for (const Case& c : cases) {
    PipeTerminal term;
    term.ui->SetCaption("Example Setup");
    term.ui->SetDestination("/opt/default");
    term.ui->AddDestinationChoice("/home/saved");
    term.Type(c.typed);
    term.EndInput();
    EXPECT_EQ(term.ui->NextUserAction(), c.action) << c.typed;
    char destination[1024];
    term.ui->GetDestination(destination, sizeof(destination));
    EXPECT_STREQ(destination, c.destination) << c.typed;
    std::string screen = term.Screen();
    // The caption is underlined with one '=' per character: 13 for "Example Setup".
    EXPECT_TRUE(Contains(screen, "\nExample Setup\n=============\n")) << screen;
    EXPECT_TRUE(Contains(screen, "  1) /home/saved\n")) << screen;
    EXPECT_TRUE(Contains(screen, "Destination folder [/opt/default]: ")) << screen;
    // The "Install to" confirmation appears only once something was typed.
    if (c.typed[0] != 0) {
      EXPECT_TRUE(Contains(screen, "Install to ")) << screen;
    }
  }
  {
    // A disabled box (Silent=2, temporary mode) is not asked for; after a run
    // with errors the next action is Close.
    PipeTerminal term;
    term.ui->SetDestination("/opt/default");
    // With the destination control disabled no folder is asked for, and NextUserAction returns
    // kInstall.
    term.ui->EnableControl(zol::DialogControl::kDestination, false);
    term.Type("\n");
    EXPECT_EQ(term.ui->NextUserAction(), zol::UserAction::kInstall);
    EXPECT_FALSE(Contains(term.Screen(), "Destination folder ["));
    zol::installState.finished = true;
    EXPECT_EQ(term.ui->NextUserAction(), zol::UserAction::kInstall);
    // The second call writes nothing at all.
    EXPECT_EQ(term.Screen(), "");
  }
}

// Ten clauses, each in <p>, become paragraphs with the tags stripped and a blank line between
// them. At height 6, Enter goes on to the next page and "q" jumps straight to the question, whose
// default is No. Clause 10 shows only when every page was passed.
TEST(TerminalUi, LicencePagedAndAccepted) {
  std::string licence;
  for (int i = 1; i <= 10; i++) licence += "<p>Clause " + std::to_string(i) + "</p>";
  struct Case {
    const char* typed;
    bool accepted;
    bool lastClauseShown;
  } cases[] = {
      {"\n\n\n\ny\n", true, true},  // Enter through the four page ends, then yes
      {"q\ny\n", true, false},          // to the question after the first page
      {"q\n\n", false, false},          // the default is No
      {"q\nn\n", false, false},
  };
  for (const Case& c : cases) {
    // With no PAGER the built-in pager is used.
    unsetenv("PAGER");
    PipeTerminal term(1, 0, 80, 6);  // four lines a page
    term.Type(c.typed);
    term.EndInput();
    EXPECT_EQ(term.ui->ShowLicense("Terms", licence.c_str()), c.accepted) << c.typed;
    std::string screen = term.Screen();
    EXPECT_TRUE(Contains(screen, "Terms\n-----\nClause 1\n\nClause 2\n")) << screen;
    EXPECT_FALSE(Contains(screen, "<p>")) << screen;
    EXPECT_TRUE(Contains(screen, "-- More --")) << screen;
    EXPECT_EQ(Contains(screen, "Clause 10"), c.lastClauseShown) << screen;
    EXPECT_TRUE(Contains(screen, "[y/N] ")) << screen;
  }
  {
    // Through the user's pager: the whole text on its input.
    setenv("PAGER", "cat", 1);
    // With PAGER=cat the whole text goes through the pager, so there is no "-- More --". A null
    // title becomes "License".
    PipeTerminal term(1, 0, 80, 6);
    term.Type("y\n");
    EXPECT_TRUE(term.ui->ShowLicense(nullptr, licence.c_str()));
    std::string screen = term.Screen();
    EXPECT_TRUE(Contains(screen, "License\n")) << screen;
    EXPECT_TRUE(Contains(screen, "Clause 10\n")) << screen;
    EXPECT_FALSE(Contains(screen, "-- More --")) << screen;
    // Later tests must not see this PAGER.
    unsetenv("PAGER");
  }
}

}  // namespace

#endif  // !_WIN32
