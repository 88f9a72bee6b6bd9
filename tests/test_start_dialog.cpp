// The installer run through the recording Ui: the start dialog's init,
// Install, Cancel and the end states of a run, over real module files (an
// archive with a comment written by the archive writer) in a scratch folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "extract/error_reporter.h"
#include "frontend/command_line.h"
#include "frontend/install_state.h"
#include "frontend/run_installer.h"
#include "frontend/start_dialog.h"
#include "extract_test_util.h"
#include "pack/archive_writer.h"
#include "platform_test_support.h"

#ifdef _WIN32
#include <direct.h>
#define chdir _chdir
#else
#include <unistd.h>
#endif

namespace {

using zol::UserAction;
using zol_test::ScratchDir;

struct ModuleFile {
  std::string comment;
  // Name and content of each file; a content of "!" is damaged after writing.
  std::vector<std::pair<std::string, std::string>> files;
  size_t bigFileSize = 0;  // one more stored file of this many bytes ("big.bin")
};

using zol::testing_util::FileExists;

std::string ReadAll(const std::string& path) {
  std::vector<uint8_t> data;
  if (!zol::testing_util::ReadFileBytes(path, data)) return "";
  return std::string(data.begin(), data.end());
}

void WriteAll(const std::string& path, const std::string& text) {
  ASSERT_TRUE(zol::testing_util::WriteFileBytes(path, zol::testing_util::Bytes(text))) << path;
}

// Waits up to `ms` milliseconds for a file that a started program writes.
bool WaitForFile(const std::string& path, int ms) {
  for (int waited = 0;; waited += 20) {
    if (FileExists(path)) return true;
    if (waited >= ms) return false;
#ifdef _WIN32
    Sleep(20);
#else
    usleep(20 * 1000);
#endif
  }
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class StartDialogFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    savedCwd_ = cwd;
    module_ = scratch_.File("setup.zol");
    dest_ = scratch_.File("dest");
#ifndef _WIN32
    // Saved destinations, links and temporary folders stay in the scratch folder.
    Keep("HOME", scratch_.path.c_str());
    Keep("XDG_CONFIG_HOME", scratch_.File("config").c_str());
    Keep("XDG_DATA_HOME", scratch_.File("data").c_str());
    Keep("TMPDIR", scratch_.path.c_str());
#endif
  }
  void TearDown() override {
    ASSERT_EQ(chdir(savedCwd_.c_str()), 0);
#ifndef _WIN32
    for (auto& v : savedEnv_) {
      if (v.second.first) {
        setenv(v.first.c_str(), v.second.second.c_str(), 1);
      } else {
        unsetenv(v.first.c_str());
      }
    }
#endif
  }
#ifndef _WIN32
  void Keep(const char* name, const char* value) {
    const char* old = getenv(name);
    savedEnv_.push_back({name, {old != nullptr, old != nullptr ? old : ""}});
    setenv(name, value, 1);
  }
#endif

  void WriteModule(const ModuleFile& m) {
    zol::MemorySink sink;
    zol::WriterOptions options;
    zol::ArchiveWriter w(sink, options);
    ASSERT_TRUE(w.Begin());
    if (!m.comment.empty()) {
      ASSERT_TRUE(w.AddComment(m.comment, false));
    }
    for (const auto& f : m.files) {
      zol::EntryInfo e;
      e.name = Wide(f.first);
      std::string data = f.second == "!" ? std::string(64, 'D') : f.second;
      e.size = data.size();
      ASSERT_TRUE(w.AddFile(e, reinterpret_cast<const uint8_t*>(data.data()), data.size())) << w.Error();
    }
    if (m.bigFileSize > 0) {
      zol::EntryInfo e;
      e.name = u"big.bin";
      std::string data(m.bigFileSize, 'b');
      e.size = data.size();
      ASSERT_TRUE(w.AddFile(e, reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    }
    ASSERT_TRUE(w.Finish());
    std::string bytes(sink.bytes().begin(), sink.bytes().end());
    // A damaged entry: its stored bytes change after the CRC was written.
    size_t at = bytes.find(std::string(64, 'D'));
    if (at != std::string::npos) bytes[at + 10] = 'X';
    WriteAll(module_, bytes);
  }

  // Runs the whole installer over the module from the scratch folder as the
  // current folder; returns the exit code (the fatal path included).
  int Run() {
    EXPECT_EQ(chdir(scratch_.path.c_str()), 0);
    zol::CopyText(zol::sfxOptions.modulePath, sizeof(zol::sfxOptions.modulePath), module_.c_str());
    try {
      zol::RunInstaller();
      return zol::FinalExitCode();
    } catch (const zol_test::ProcessExit& e) {
      return e.code;
    }
  }

  std::string In(const std::string& name) const { return dest_ + ScratchDir::sep + name; }

  ScratchDir scratch_;
  zol_test::FrontEndState state_;
  zol::RecordingUi& ui_ = state_.ui;
  std::string module_, dest_, savedCwd_;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> savedEnv_;
};

std::string PathLine(const std::string& dest) { return "Path=" + dest + "\r\n"; }

TEST_F(StartDialogFlow, NoCommentShowsHelpAndInstallsIntoCurrentFolder) {
  WriteModule({"", {{"a.txt", "alpha"}}, 0});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadAll(scratch_.File("a.txt")), "alpha");
  ASSERT_EQ(ui_.shownTexts.size(), 1u);
  EXPECT_NE(ui_.shownTexts[0].find("<b>Install</b>"), std::string::npos);
  EXPECT_NE(ui_.shownTexts[0].find("created automatically before extraction."), std::string::npos);
  EXPECT_EQ(ui_.endResults, std::vector<int>{1});
  EXPECT_TRUE(ui_.messages.empty());
  // The password memory holds zeros after the run.
  for (char c : zol::sfxOptions.password) EXPECT_EQ(c, 0);
}

TEST_F(StartDialogFlow, ScriptTextReplacesHelpAndDestinationComesFromPath) {
  WriteModule({"Title=My App\r\nText=Hello <b>there</b>\r\n" + PathLine(dest_), {{"a.txt", "alpha"}}, 0});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadAll(In("a.txt")), "alpha");
  ASSERT_EQ(ui_.shownTexts.size(), 2u);  // help first, then the script text over it
  EXPECT_EQ(ui_.shownTexts[1], "Hello <b>there</b>");
  EXPECT_EQ(ui_.captions, std::vector<std::string>{"My App"});
}

// The end states of a run: how it ended, its exit code, whether files came
// out and whether the Setup pass ran.
struct EndCase {
  const char* name;
  std::string script;  // after the Path line
  std::vector<UserAction> actions;
  std::vector<bool> licenseAnswers;
  std::vector<bool> yesNoAnswers;
  bool damaged;
  int exitCode;
  bool extracted;
  bool setupRan;
};

TEST_F(StartDialogFlow, EndStates) {
#ifdef _WIN32
  const bool traceSetup = false;  // the Windows run of Setup is covered end to end
#else
  const bool traceSetup = true;
#endif
  const std::string lic = "License=Terms\r\n{\r\nRead me  \r\n}\r\n";
  const std::vector<EndCase> cases = {
      {"install", "", {}, {}, {}, false, 0, true, true},
      {"cancel before install", "", {UserAction::kCancel}, {}, {}, false, 255, false, false},
      {"licence accepted", lic, {}, {true}, {}, false, 0, true, true},
      {"licence declined", lic, {UserAction::kInstall}, {false}, {}, false, 255, false, false},
      {"temporary mode declined", "TempMode=Go ahead?@Question\r\n", {}, {}, {false}, false, 255, false, false},
      {"errors then close", "", {}, {}, {}, true, 3, true, false},
      {"errors then cancel", "", {UserAction::kInstall, UserAction::kCancel}, {}, {}, true, 3, true, false},
      {"silent 1 starts alone", "Silent=1\r\n", {UserAction::kCancel}, {}, {}, false, 0, true, true},
      {"silent 2 starts alone", "Silent=2\r\n", {UserAction::kCancel}, {}, {}, false, 0, true, true},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    zol::ResetSfxOptions();
    zol::ResetInstallState();
    zol::errorReporter = zol::ErrorReporter();
    ui_ = zol::RecordingUi();
    std::string trace = scratch_.File("setup-ran");
    std::remove(trace.c_str());
    std::remove(In("a.txt").c_str());
    std::string setupLine;
#ifndef _WIN32
    WriteAll(scratch_.File("trace.sh"), "echo \"$@\" > '" + trace + "'\n");
    setupLine = "Setup=/bin/sh " + scratch_.File("trace.sh") + " ran\r\n";
#endif
    std::vector<std::pair<std::string, std::string>> files = {{"a.txt", "alpha"}};
    if (c.damaged) files.push_back({"bad.txt", "!"});
    WriteModule({PathLine(dest_) + c.script + setupLine, files, 0});
    ui_.userActions.assign(c.actions.begin(), c.actions.end());
    ui_.licenseAnswers.assign(c.licenseAnswers.begin(), c.licenseAnswers.end());
    ui_.yesNoAnswers.assign(c.yesNoAnswers.begin(), c.yesNoAnswers.end());
    EXPECT_EQ(Run(), c.exitCode);
    EXPECT_EQ(FileExists(In("a.txt")), c.extracted);
    if (traceSetup) {
      // Setup is not waited for: give it time to leave its trace.
      EXPECT_EQ(WaitForFile(trace, c.setupRan ? 5000 : 300), c.setupRan);
    }
    if (c.damaged) {
      // The summary for damaged files, and the Install button became Close.
      ASSERT_EQ(ui_.messages.size(), 1u);
      EXPECT_NE(ui_.messages[0].find("Some installation files are corrupt."), std::string::npos);
      EXPECT_EQ(ui_.installCaptions, std::vector<std::string>{"Close"});
    }
    if (!c.licenseAnswers.empty()) {
      EXPECT_EQ(ui_.licenses, std::vector<std::string>{"Terms|Read me\r\n"});
    }
    if (!c.yesNoAnswers.empty()) {
      EXPECT_EQ(ui_.questions, std::vector<std::string>{"Question|Go ahead?"});
      EXPECT_TRUE(zol::sfxOptions.tempModeDeclined);
    }
  }
}

TEST_F(StartDialogFlow, SilentLevelsAndTemporaryModeDisableTheDestination) {
  WriteModule({"Silent=2\r\n" + PathLine(dest_), {{"a.txt", "alpha"}}, 0});
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(ui_.destinationEnabled);
  EXPECT_TRUE(ui_.shownTexts.empty());     // no text in silent mode
}

// An unusable destination: the message names the folder and the system's
// reason. A silent run ends with a warning; an interactive one goes back to
// the choice, and a corrected folder installs.
TEST_F(StartDialogFlow, UnusableDestinationSilentEndsInteractiveAsksAgain) {
  WriteAll(scratch_.File("plain"), "x");
  const std::string underFile = scratch_.File("plain") + ScratchDir::sep + "sub";
  struct Case {
    const char* name;
    std::string path;  // the script's Path value, or the folder chosen first ("" empties the box)
    bool chosen;
  } cases[] = {{"below a file", underFile, false}, {"a file", scratch_.File("plain"), false},
               {"empty", "", true}};
  for (const Case& c : cases) {
    for (bool silent : {true, false}) {
      if (c.chosen && silent) continue;  // only a user empties the box
      SCOPED_TRACE(std::string(c.name) + (silent ? ", silent" : ", interactive"));
      zol::ResetSfxOptions();
      zol::ResetInstallState();
      zol::errorReporter = zol::ErrorReporter();
      ui_ = zol::RecordingUi();
      std::string chosen = scratch_.File(std::string("fixed-") + c.name[0] + (silent ? "s" : "i"));
      WriteModule({(silent ? "Silent=1\r\n" : "") + (c.chosen ? PathLine(dest_) : "Path=" + c.path + "\r\n"),
                   {{"a.txt", "alpha"}},
                   0});
      ui_.userActions = {UserAction::kInstall, UserAction::kBrowse, UserAction::kInstall};
      if (c.chosen) {
        ui_.userActions.push_front(UserAction::kBrowse);
        ui_.browseAnswers.push_back(c.path);
      }
      ui_.browseAnswers.push_back(chosen);
      int code = Run();
      ASSERT_GE(ui_.messages.size(), 1u);
      const std::string& shownPath = c.path;
      EXPECT_EQ(ui_.messages[0].rfind("Error|\"" + shownPath + "\"\nfolder is not accessible\n", 0), 0u)
          << ui_.messages[0];
      // A reason follows, not an empty line.
      EXPECT_GT(ui_.messages[0].size(), ("Error|\"" + shownPath + "\"\nfolder is not accessible\n").size());
      if (silent) {
        EXPECT_EQ(code, 1);
        EXPECT_EQ(ui_.endResults, std::vector<int>{0});
        EXPECT_FALSE(FileExists(chosen + ScratchDir::sep + "a.txt"));
      } else {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(ReadAll(chosen + ScratchDir::sep + "a.txt"), "alpha");
        EXPECT_EQ(zol::installState.loggedErrors, 0);
      }
    }
  }
}

// Nothing is asked and nothing is written when the installer is damaged: a
// bare module, a cut-off archive, a damaged file header.
TEST_F(StartDialogFlow, DamagedInstallerIsReportedBeforeAnyQuestion) {
  const std::string lic = "License=Terms\r\n{\r\nRead me\r\n}\r\n";
  WriteModule({PathLine(dest_) + lic, {{"a.txt", std::string(3000, 'a')}, {"b.txt", "beta"}}, 0});
  const std::string whole = ReadAll(module_);
  const size_t header = whole.find("b.txt");
  ASSERT_NE(header, std::string::npos);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no archive", "MZ just a program, nothing appended"},
      {"cut in the data", whole.substr(0, whole.size() / 2)},
      {"cut in the end block", whole.substr(0, whole.size() - 3)},
      {"bit flipped in a header", whole.substr(0, header) + char(whole[header] ^ 0x01) + whole.substr(header + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zol::ResetSfxOptions();
    zol::ResetInstallState();
    zol::errorReporter = zol::ErrorReporter();
    ui_ = zol::RecordingUi();
    ui_.licenseAnswers.push_back(true);
    WriteAll(module_, c.bytes);
    EXPECT_EQ(Run(), 3);
    EXPECT_TRUE(ui_.licenses.empty());
    EXPECT_FALSE(ui_.lines.empty());
    EXPECT_EQ(ui_.finishRunCount, 1);
    EXPECT_FALSE(FileExists(dest_));
  }
  // The whole module installs.
  zol::ResetSfxOptions();
  zol::ResetInstallState();
  zol::errorReporter = zol::ErrorReporter();
  ui_ = zol::RecordingUi();
  ui_.licenseAnswers.push_back(true);
  WriteAll(module_, whole);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadAll(In("b.txt")), "beta");
}

// /D= on the command line: the box shows it, the files go there, and
// SavePath remembers it like a chosen folder.
TEST_F(StartDialogFlow, CommandLineDestinationReplacesThePath) {
  WriteModule({"SavePath\r\n" + PathLine(dest_), {{"a.txt", "alpha"}}, 0});
  std::string given = scratch_.File("given dir");
  zol::ApplyCommandLine(("setup.exe /s /D=" + given).c_str(), zol::sfxOptions);
  EXPECT_EQ(Run(), 0);
  ASSERT_FALSE(ui_.destinations.empty());
  EXPECT_EQ(ui_.destinations.back(), given);
  EXPECT_EQ(ReadAll(given + ScratchDir::sep + "a.txt"), "alpha");
  EXPECT_FALSE(FileExists(In("a.txt")));
  // The next run offers it as the saved choice.
  zol::ResetSfxOptions();
  zol::ResetInstallState();
  ui_ = zol::RecordingUi();
  ui_.userActions = {UserAction::kCancel};
  EXPECT_EQ(Run(), 255);
  ASSERT_FALSE(ui_.destinations.empty());
  EXPECT_EQ(ui_.destinations.back(), given);
}

TEST_F(StartDialogFlow, BrowseReplacesTheDestination) {
  WriteModule({PathLine(dest_), {{"a.txt", "alpha"}}, 0});
  std::string chosen = scratch_.File("chosen");
  ui_.browseAnswers.push_back(chosen);
  ui_.userActions = {UserAction::kBrowse, UserAction::kInstall};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadAll(chosen + ScratchDir::sep + "a.txt"), "alpha");
  EXPECT_FALSE(FileExists(In("a.txt")));
}

#ifndef _WIN32
// Cancel pressed while the second file is announced: the driver stops
// before that file, the rest of Install still runs (the shortcut is made),
// and the run ends with 255 without Setup.
std::string firstFile;
void CancelWhenFirstFileIsDone() {
  zol::StartDialog* dialog = zol::CurrentUi().ActiveDialog();
  if (dialog != nullptr && zol::installState.extracting && zol::installState.cancelState == zol::kRunning &&
      FileExists(firstFile)) {
    dialog->OnCancel();
  }
}

TEST_F(StartDialogFlow, CancelBeforeNextFileStillMakesShortcuts) {
  WriteAll(scratch_.File("trace.sh"), "echo ran > '" + scratch_.File("setup-ran") + "'\n");
  WriteModule({PathLine(dest_) + "Shortcut=D,a.txt,,,Alpha\r\nSetup=/bin/sh " + scratch_.File("trace.sh") + "\r\n",
               {{"a.txt", "alpha"}, {"b.txt", "beta"}},
               0});
  firstFile = In("a.txt");
  ui_.onPump = CancelWhenFirstFileIsDone;
  EXPECT_EQ(Run(), 255);
  EXPECT_TRUE(FileExists(In("a.txt")));
  EXPECT_FALSE(FileExists(In("b.txt")));
  EXPECT_TRUE(FileExists(scratch_.File("Desktop/Alpha.desktop")));
  EXPECT_FALSE(WaitForFile(scratch_.File("setup-ran"), 300));
}

// Cancel noticed while data moves: the process ends at once with 255 through
// the fatal path; no shortcut, no partial file.
int pumps = 0;
void CancelWhileDataMoves() {
  zol::StartDialog* dialog = zol::CurrentUi().ActiveDialog();
  if (dialog == nullptr || !zol::installState.extracting) return;
  if (++pumps == 3) dialog->OnCancel();
}

// A clock that moves 50 ms at every look: the data pipeline gives the user
// interface a turn at every read and write, and the 100 ms in which the
// break is not polled yet are soon over.
uint32_t steppingNow = 0;
uint32_t SteppingTicks() { return steppingNow += 50; }

TEST_F(StartDialogFlow, CancelWhileDataMovesEndsAtOnce) {
  pumps = 0;
  WriteModule({PathLine(dest_) + "Shortcut=D,big.bin,,,Big\r\n", {}, 24u << 20});
  ui_.onPump = CancelWhileDataMoves;
  zol::TickSource previousTicks = zol::SetTickSource(SteppingTicks);
  EXPECT_EQ(Run(), 255);
  zol::SetTickSource(previousTicks);
  EXPECT_EQ(ui_.finishRunCount, 1);
  // The fatal path's dialog can be left by its "Close" button, and Install
  // had put the focus on the pane before disabling itself.
  EXPECT_EQ(ui_.installCaptions, std::vector<std::string>{"Close"});
  EXPECT_TRUE(ui_.installEnabled);
  EXPECT_EQ(ui_.paneFocused, 1);
  EXPECT_FALSE(FileExists(scratch_.File("Desktop/Big.desktop")));
  std::string partial = ReadAll(In("big.bin"));
  EXPECT_TRUE(partial.empty()) << "a partial file stayed: " << partial.size() << " bytes";
}

// A fatal error keeps the dialog for its "Close" button, except in a run
// made silent by the command line (an unattended deployment): there the exit
// code is the answer and nobody is waited for.
TEST_F(StartDialogFlow, SilentCommandLineRunEndsWithoutWaitingForClose) {
  WriteModule({PathLine(dest_), {{"a.txt", std::string(3000, 'a')}, {"b.txt", "beta"}}, 0});
  const std::string whole = ReadAll(module_);
  WriteAll(module_, whole.substr(0, whole.size() / 2));
  for (const char* line : {"setup.exe", "setup.exe /s"}) {
    SCOPED_TRACE(line);
    zol::ResetSfxOptions();
    zol::ResetInstallState();
    zol::errorReporter = zol::ErrorReporter();
    ui_ = zol::RecordingUi();
    zol::ApplyCommandLine(line, zol::sfxOptions);
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(ui_.finishRunCount, 1);
    EXPECT_EQ(ui_.closeWaits, zol::sfxOptions.silentFromCommandLine ? 0 : 1);
    EXPECT_FALSE(FileExists(dest_));
  }
}

TEST_F(StartDialogFlow, TemporaryModeExtractsIntoNewFolderAndRemovesIt) {
  WriteAll(scratch_.File("trace.sh"), "ls \"$PWD\" > '" + scratch_.File("setup-ran") + "'; echo \"$PWD\" >> '" +
                                          scratch_.File("setup-ran") + "'\n");
  WriteModule({"TempMode\r\nSetup=/bin/sh " + scratch_.File("trace.sh") + "\r\n", {{"a.txt", "alpha"}}, 0});
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(ui_.destinationEnabled);
  EXPECT_FALSE(ui_.browseEnabled);
  std::string seen = ReadAll(scratch_.File("setup-ran"));
  EXPECT_NE(seen.find("a.txt"), std::string::npos) << seen;  // Setup ran inside the folder
  EXPECT_NE(seen.find("ZolSFX0"), std::string::npos) << seen;
  EXPECT_FALSE(FileExists(scratch_.File("ZolSFX0/a.txt")));  // and it is gone
}

// A name in the temporary folder that exists as anything, a link leading
// nowhere included, is passed over; the link stays as it was.
TEST_F(StartDialogFlow, TemporaryModePassesOverADanglingLink) {
  ASSERT_EQ(symlink("/nonexistent/x", scratch_.File("ZolSFX0").c_str()), 0);
  WriteAll(scratch_.File("trace.sh"), "echo \"$PWD\" > '" + scratch_.File("setup-ran") + "'\n");
  WriteModule({"TempMode\r\nSetup=/bin/sh " + scratch_.File("trace.sh") + "\r\n", {{"a.txt", "alpha"}}, 0});
  zol::ApplyCommandLine("setup /s", zol::sfxOptions);
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(ReadAll(scratch_.File("setup-ran")).find("ZolSFX1"), std::string::npos);
  char target[64] = {};
  EXPECT_GT(readlink(scratch_.File("ZolSFX0").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/nonexistent/x");
  EXPECT_FALSE(FileExists(scratch_.File("ZolSFX1")));
}

// A run cancelled during Install leaves no saved destination behind.
TEST_F(StartDialogFlow, SavePathIgnoresACancelledRun) {
  WriteModule({"SavePath\r\n" + PathLine(dest_), {{"a.txt", "alpha"}, {"b.txt", "beta"}}, 0});
  std::string chosen = scratch_.File("chosen");
  ui_.browseAnswers.push_back(chosen);
  ui_.userActions = {UserAction::kBrowse, UserAction::kInstall};
  firstFile = chosen + ScratchDir::sep + "a.txt";
  ui_.onPump = CancelWhenFirstFileIsDone;
  EXPECT_EQ(Run(), 255);
  // The next run shows the script's folder, not the cancelled choice.
  zol::ResetSfxOptions();
  zol::ResetInstallState();
  zol::errorReporter = zol::ErrorReporter();
  ui_ = zol::RecordingUi();
  ui_.userActions = {UserAction::kCancel};
  EXPECT_EQ(Run(), 255);
  ASSERT_FALSE(ui_.destinations.empty());
  EXPECT_EQ(ui_.destinations.back(), dest_);
}
#endif

}  // namespace
