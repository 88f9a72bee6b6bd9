// Setup programs (command splitting, arguments, starting and waiting),
// deletion before extraction, and temporary folders.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/install_state.h"
#include "frontend/setup_programs.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "platform_test_support.h"

#ifndef _WIN32
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using zol_test::FrontEndState;
using zol_test::ScratchDir;

struct SplitCase {
  const char* command;
  const char* tail;
  bool slashStartsParameters;
  const char* file;
  const char* parameters;  // null: none
};

TEST(SetupCommand, TailAndSplitTable) {
  const SplitCase cases[] = {
      {"setup.exe", " /silent", true, "setup.exe", "/silent"},
      {"setup.exe", "/silent", true, "setup.exe", "/silent"},
      {"setup.exe -a", " /x -S", true, "setup.exe", "-a /x -S"},
      {"setup.exe", "", true, "setup.exe", nullptr},
      // A quoted path with blanks: the parameters are the rest after the
      // closing quote, blank included.
      {"\"C:\\My App\\setup.exe\" -x", "", true, "C:\\My App\\setup.exe", " -x"},
      {"\"C:\\My App\\setup.exe\"", "", true, "C:\\My App\\setup.exe", ""},
      {"\"C:\\My App\\setup.exe\"", " /q", true, "C:\\My App\\setup.exe", " /q"},
      // Without a closing quote the rest is the file name.
      {"\"C:\\Open Quote -x", "", true, "C:\\Open Quote -x", nullptr},
      {"prog \"a b\" c", "", true, "prog", "\"a b\" c"},
      {"a  b", "", true, "a", " b"},
      {"driver.inf", "", true, "driver.inf", nullptr},
      // A slash right after the name: parameters from the slash, the file
      // name keeps it (the start then fails), where '/' starts switches.
      {"setup.exe/s", "", true, "setup.exe/s", "/s"},
      {"setup.exe/s /q", "", true, "setup.exe/s /q", "/s /q"},
      // Where '/' separates folders it is part of the name.
      {"setup.exe/s", "", false, "setup.exe/s", nullptr},
      {"bin/install.sh --prefix x", "", false, "bin/install.sh", "--prefix x"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + "|" + c.tail);
    char command[zol::kLineSize];
    zol::CopyText(command, sizeof(command), c.command);
    zol::AppendCommandTail(command, sizeof(command), c.tail);
    zol::SetupCommand parts = zol::SplitSetupCommand(command, c.slashStartsParameters);
    EXPECT_STREQ(c.file, parts.file);
    if (c.parameters == nullptr) {
      EXPECT_EQ(nullptr, parts.parameters);
    } else {
      ASSERT_NE(nullptr, parts.parameters);
      EXPECT_STREQ(c.parameters, parts.parameters);
    }
  }
}

TEST(SetupCommand, InfFilesUseTheInstallVerb) {
  EXPECT_STREQ("Install", zol::SetupVerbFor("driver.inf"));
  EXPECT_STREQ("Install", zol::SetupVerbFor("C:\\Drv\\DRIVER.INF"));
  EXPECT_EQ(nullptr, zol::SetupVerbFor("setup.exe"));
  EXPECT_EQ(nullptr, zol::SetupVerbFor("inf"));
  EXPECT_EQ(nullptr, zol::SetupVerbFor("dir.inf\\setup"));
}

TEST(ProgramArguments, SplitTable) {
  const struct {
    const char* parameters;
    std::vector<std::string> arguments;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"  /silent  ", {"/silent"}},
      {"-x \"a b\" c", {"-x", "a b", "c"}},
      {"\"\"", {""}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"a\\b c\\", {"a\\b", "c\\"}},
      {"x\"y z\"w", {"xy zw"}},
      {"one\ttwo", {"one", "two"}},
      {"\"open ended", {"open ended"}},
      {"$HOME `id` ;", {"$HOME", "`id`", ";"}},
  };
  for (const auto& c : cases) {
    char buffer[256];
    const char* argv[16];
    bool complete = false;
    size_t n = zol::SplitProgramArguments(c.parameters, buffer, sizeof(buffer), argv, 16, &complete);
    std::vector<std::string> got(argv, argv + n);
    EXPECT_EQ(c.arguments, got) << c.parameters;
    EXPECT_TRUE(complete) << c.parameters;
  }
  // Too many arguments or too little room: what fits, and the flag.
  char buffer[256];
  const char* argv[2];
  bool complete = true;
  EXPECT_EQ(2u, zol::SplitProgramArguments("a b c", buffer, sizeof(buffer), argv, 2, &complete));
  EXPECT_FALSE(complete);
  const char* many[8];
  char tiny[6];
  complete = true;
  size_t n = zol::SplitProgramArguments("ab cd ef", tiny, sizeof(tiny), many, 8, &complete);
  EXPECT_FALSE(complete);
  ASSERT_EQ(2u, n);
  EXPECT_STREQ("ab", many[0]);
  EXPECT_STREQ("cd", many[1]);
  complete = true;
  n = zol::SplitProgramArguments("\"\" \"\" \"\" \"\"", tiny, 3, many, 8, &complete);
  EXPECT_FALSE(complete);
  EXPECT_LE(n, 3u);
}

TEST(RootFolder, RootsOfDrivesSharesAndTheFileSystem) {
#ifdef _WIN32
  EXPECT_TRUE(zol::IsRootFolder("C:\\"));
  EXPECT_FALSE(zol::IsRootFolder("C:\\a"));
  EXPECT_FALSE(zol::IsRootFolder("C:\\Program Files"));
  EXPECT_TRUE(zol::IsRootFolder("\\\\srv\\share\\"));
  EXPECT_TRUE(zol::IsRootFolder("\\\\srv\\share"));
  EXPECT_FALSE(zol::IsRootFolder("\\\\srv\\share\\dir"));
#else
  EXPECT_TRUE(zol::IsRootFolder("/"));
  EXPECT_FALSE(zol::IsRootFolder("/a"));
  EXPECT_FALSE(zol::IsRootFolder("/usr"));
  EXPECT_FALSE(zol::IsRootFolder("/tmp/x"));
#endif
}

// ---- the file system --------------------------------------------------------------

void WriteText(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary);
  out << text;
}

std::string ReadText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& name) { return zol::NameExists(name.c_str()); }

// Runs a test body with the current folder in `folder`, restoring it.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
    zol::GetCurrentFolder(saved_, sizeof(saved_));
    EXPECT_TRUE(zol::SetCurrentFolder(folder.c_str()));
  }
  ~InFolder() { zol::SetCurrentFolder(saved_); }

 private:
  char saved_[zol::kPathSize];
};

TEST(DeleteMatching, RemovesMatchingFilesAndFoldersOnly) {
  FrontEndState state;
  ScratchDir scratch;
  std::string dest = scratch.File("dest");
  ASSERT_TRUE(zol::MakeDirectory(dest.c_str(), nullptr, 0) == 0);
  std::string sep = scratch.sep;
  WriteText(dest + sep + "a.dll", "a");
  WriteText(dest + sep + "b.DLL", "b");
  WriteText(dest + sep + "keep.txt", "k");
  WriteText(dest + sep + "ro.dll", "r");
  zol::SetAttributesByName((dest + sep + "ro.dll").c_str(), nullptr, zol::kAttrReadOnly);
  ASSERT_EQ(0, zol::MakeDirectory((dest + sep + "plugins.dll").c_str(), nullptr, 0));
  ASSERT_EQ(0, zol::MakeDirectory((dest + sep + "plugins.dll" + sep + "inner").c_str(), nullptr, 0));
  WriteText(dest + sep + "plugins.dll" + sep + "inner" + sep + "x.txt", "x");
  ASSERT_EQ(0, zol::MakeDirectory((dest + sep + "sub").c_str(), nullptr, 0));
  WriteText(dest + sep + "sub" + sep + "c.dll", "c");
  WriteText(dest + sep + "sub" + sep + "c.txt", "c");
  // A sibling of the destination that a climbing value would reach.
  WriteText(scratch.File("outside.dll"), "o");
  {
    InFolder in(dest);
    zol::DeleteMatching("*.dll");
    zol::DeleteMatching("sub\\*.dll");
    zol::DeleteMatching("..\\*.dll");
    zol::DeleteMatching("sub\\..\\..\\outside.dll");
  }
  EXPECT_FALSE(Exists(dest + sep + "a.dll"));
  EXPECT_FALSE(Exists(dest + sep + "b.DLL"));
  EXPECT_FALSE(Exists(dest + sep + "ro.dll"));
  EXPECT_FALSE(Exists(dest + sep + "plugins.dll"));
  EXPECT_FALSE(Exists(dest + sep + "sub" + sep + "c.dll"));
  EXPECT_TRUE(Exists(dest + sep + "sub" + sep + "c.txt"));
  EXPECT_TRUE(Exists(dest + sep + "keep.txt"));
  EXPECT_EQ("o", ReadText(scratch.File("outside.dll")));
}

#ifndef _WIN32
TEST(DeleteMatching, SymbolicLinksAreRemovedNeverFollowed) {
  FrontEndState state;
  ScratchDir scratch;
  std::string dest = scratch.File("dest"), outside = scratch.File("outside");
  ASSERT_EQ(0, mkdir(dest.c_str(), 0755));
  ASSERT_EQ(0, mkdir(outside.c_str(), 0755));
  WriteText(outside + "/precious.txt", "p");
  WriteText(outside + "/precious.dll", "p");
  chmod((outside + "/precious.dll").c_str(), 0444);
  // A link to a file, a link to a folder, a folder holding a link, and a
  // subfolder that is itself a link to outside.
  ASSERT_EQ(0, symlink((outside + "/precious.txt").c_str(), (dest + "/file.dll").c_str()));
  ASSERT_EQ(0, symlink(outside.c_str(), (dest + "/folder.dll").c_str()));
  ASSERT_EQ(0, mkdir((dest + "/tree.dll").c_str(), 0755));
  ASSERT_EQ(0, symlink(outside.c_str(), (dest + "/tree.dll/escape").c_str()));
  ASSERT_EQ(0, symlink(outside.c_str(), (dest + "/linked").c_str()));
  {
    InFolder in(dest);
    zol::DeleteMatching("*.dll");
    zol::DeleteMatching("linked\\*");
    zol::DeleteMatching("linked/precious.dll");
  }
  struct stat st;
  EXPECT_NE(0, lstat((dest + "/file.dll").c_str(), &st));
  EXPECT_NE(0, lstat((dest + "/folder.dll").c_str(), &st));
  EXPECT_NE(0, lstat((dest + "/tree.dll").c_str(), &st));
  EXPECT_EQ(0, lstat((dest + "/linked").c_str(), &st));
  EXPECT_EQ("p", ReadText(outside + "/precious.txt"));
  EXPECT_EQ("p", ReadText(outside + "/precious.dll"));
  ASSERT_EQ(0, stat((outside + "/precious.dll").c_str(), &st));
  EXPECT_EQ(0444u, st.st_mode & 0777);  // not even its mode was touched
}
#endif

#ifdef _WIN32
// Entries that cannot be deleted: a file held open without delete sharing
// can be neither deleted nor renamed and stays where it is; a loaded program
// image cannot be deleted but can be renamed, so it becomes the first free
// "<name>.<n>.tmp" and is scheduled for deletion at restart.
TEST(DeleteMatching, EntriesInUseAreRenamedOrLeft) {
  FrontEndState state;
  ScratchDir scratch;
  std::string dest = scratch.File("dest");
  ASSERT_TRUE(CreateDirectoryA(dest.c_str(), nullptr));
  std::string held = dest + "\\held.dll", image = dest + "\\image.dll";
  WriteText(held, "h");
  WriteText(image + ".0.tmp", "older");
  char self[MAX_PATH];
  ASSERT_NE(0u, GetModuleFileNameA(nullptr, self, MAX_PATH));
  ASSERT_TRUE(CopyFileA(self, image.c_str(), FALSE));
  HANDLE h = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  HMODULE module = LoadLibraryExA(image.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(nullptr, module);
  {
    InFolder in(dest);
    zol::DeleteMatching("*.dll");
  }
  CloseHandle(h);
  EXPECT_EQ("h", ReadText(held));
  EXPECT_FALSE(Exists(held + ".0.tmp"));
  EXPECT_FALSE(Exists(image));
  EXPECT_EQ("older", ReadText(image + ".0.tmp"));
  EXPECT_TRUE(Exists(image + ".1.tmp"));
  FreeLibrary(module);
  // The restart deletion is recorded where the system keeps it.
  HKEY key;
  char pending[16384] = {};
  DWORD size = sizeof(pending), type = 0;
  ASSERT_EQ(0, RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                             "System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                             &key));
  RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type,
                   reinterpret_cast<BYTE*>(pending), &size);
  RegCloseKey(key);
  std::string all(pending, size < sizeof(pending) ? size : sizeof(pending));
  EXPECT_NE(std::string::npos, all.find(dest.substr(2) + "\\image.dll.1.tmp"));
  DeleteFileA((image + ".1.tmp").c_str());
}
#endif

// ---- temporary folders ----------------------------------------------------------------

// Points the system's temporary folder at a scratch folder for one test.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zol::GetCurrentFolder(savedFolder_, sizeof(savedFolder_));
#ifdef _WIN32
    const char* variable = "TMP";
#else
    const char* variable = "TMPDIR";
#endif
    variable_ = variable;
    const char* old = getenv(variable);
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    zol::SetEnvironmentValue(variable, scratch_.path.c_str());
  }
  void TearDown() override {
    zol::SetCurrentFolder(savedFolder_);
#ifdef _WIN32
    SetEnvironmentVariableA(variable_.c_str(), hadOld_ ? old_.c_str() : nullptr);
#else
    if (hadOld_) {
      setenv(variable_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(variable_.c_str());
    }
#endif
  }
  std::string Current() {
    char folder[zol::kPathSize];
    zol::GetCurrentFolder(folder, sizeof(folder));
    return folder;
  }
  FrontEndState state_;
  ScratchDir scratch_;
  char savedFolder_[zol::kPathSize];
  std::string variable_, old_;
  bool hadOld_ = false;
};

TEST_F(TempFolderTest, NamesTheFirstFreeFolderAndCreatesItExclusively) {
  ASSERT_EQ(0, zol::MakeDirectory(scratch_.File("ZolSFX0").c_str(), nullptr, 0));
  char path[zol::kPathSize];
  zol::NameTempFolder(path);
  EXPECT_EQ(scratch_.File("ZolSFX1"), path);
  EXPECT_FALSE(Exists(path));  // named only

  // Someone takes the name before Install: the next free one is made.
  ASSERT_EQ(0, zol::MakeDirectory(path, nullptr, 0));
  WriteText(scratch_.File("ZolSFX1") + scratch_.sep + "theirs.txt", "t");
  ASSERT_TRUE(zol::EnterTempFolder(path));
  EXPECT_EQ(scratch_.File("ZolSFX2"), path);
  EXPECT_EQ(path, Current());
#ifndef _WIN32
  struct stat st;
  ASSERT_EQ(0, stat(path, &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
#endif
  WriteText("extracted.txt", "e");

  // The end of the run removes it, and only it.
  zol::sfxOptions.tempMode = true;
  zol::RemoveTempFolder();
  EXPECT_FALSE(Exists(scratch_.File("ZolSFX2")));
  EXPECT_EQ(scratch_.path, Current());
  EXPECT_TRUE(Exists(scratch_.File("ZolSFX0")));
  EXPECT_EQ("t", ReadText(scratch_.File("ZolSFX1") + scratch_.sep + "theirs.txt"));
}

// The fatal path removes the folder whatever the view: here the silent Ui,
// which shows nothing and has no dialog of its own.
TEST_F(TempFolderTest, FatalPathRemovesItWithoutAWindow) {
  zol::Ui* recording = zol::SetUi(nullptr);
  zol::sfxOptions.tempMode = true;
  char path[zol::kPathSize];
  zol::NameTempFolder(path);
  ASSERT_TRUE(zol::EnterTempFolder(path));
  WriteText("extracted.txt", "e");
  try {
    zol::ExitProgram(zol::kExitFatal);
  } catch (const zol_test::ProcessExit& e) {
    EXPECT_EQ(e.code, zol::kExitFatal);
  }
  zol::SetUi(recording);
  EXPECT_FALSE(Exists(path));
}

#ifndef _WIN32
// A name that exists as anything is passed over, a dangling link too.
TEST_F(TempFolderTest, PassesOverADanglingLink) {
  ASSERT_EQ(0, symlink("/nonexistent/x", scratch_.File("ZolSFX0").c_str()));
  char path[zol::kPathSize];
  zol::NameTempFolder(path);
  EXPECT_EQ(scratch_.File("ZolSFX1"), path);
  ASSERT_TRUE(zol::EnterTempFolder(path));
  EXPECT_EQ(scratch_.File("ZolSFX1"), Current());
}
#endif

TEST_F(TempFolderTest, RemovesNothingItDidNotMake) {
  zol::sfxOptions.tempMode = true;
  char path[zol::kPathSize];
  zol::NameTempFolder(path);
  ASSERT_TRUE(zol::EnterTempFolder(path));
  std::string made = path;

  // Declined: nothing is removed.
  zol::sfxOptions.tempModeDeclined = true;
  zol::RemoveTempFolder();
  EXPECT_TRUE(Exists(made));
  zol::sfxOptions.tempModeDeclined = false;

  // A folder that only carries the prefix (the run never entered it).
  std::string other = scratch_.File("ZolSFX77");
  ASSERT_EQ(0, zol::MakeDirectory(other.c_str(), nullptr, 0));
  ASSERT_TRUE(zol::SetCurrentFolder(other.c_str()));
  zol::RemoveTempFolder();
  EXPECT_TRUE(Exists(other));

  // Not a temporary folder at all.
  ASSERT_TRUE(zol::SetCurrentFolder(scratch_.path.c_str()));
  zol::RemoveTempFolder();
  EXPECT_TRUE(Exists(made));

  // Back in the made one: removed, prefix compared without regard to case.
  ASSERT_TRUE(zol::SetCurrentFolder(made.c_str()));
  zol::CopyText(zol::sfxOptions.tempPrefix, sizeof(zol::sfxOptions.tempPrefix), "zolsfx");
  zol::RemoveTempFolder();
  EXPECT_FALSE(Exists(made));
}

// ---- starting programs ----------------------------------------------------------------

#ifndef _WIN32
// A setup program started directly: its arguments (the script's and the
// command-line tail), the module path in "sfxname", the wait in temporary
// mode, and the pre-setup existence rule.
TEST(RunSetupProgram, StartsTheProgramWithItsArgumentsAndWaits) {
  FrontEndState state;
  ScratchDir scratch;
  char saved[zol::kPathSize];
  zol::GetCurrentFolder(saved, sizeof(saved));
  std::string record = scratch.File("record.txt");
  std::string script = scratch.File("rec.sh");
  WriteText(script,
            "#!/bin/sh\n"
            "{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
            "  printf 'sfxname=%s\\n' \"$sfxname\"; } >> '" + record + "'\n");
  ASSERT_EQ(0, chmod(script.c_str(), 0755));
  // The same program reachable only through $PATH.
  std::string bin = scratch.File("bin");
  ASSERT_EQ(0, mkdir(bin.c_str(), 0755));
  ASSERT_EQ(0, symlink(script.c_str(), (bin + "/zolrecorder").c_str()));
  std::string oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  setenv("sfxname", "/path/to/module", 1);
  ASSERT_TRUE(zol::SetCurrentFolder(scratch.path.c_str()));
  zol::sfxOptions.tempMode = true;  // Setup is waited for
  zol::CopyText(zol::sfxOptions.commandTail, sizeof(zol::sfxOptions.commandTail), " /silent -x");

  char command[zol::kLineSize] = "rec.sh \"a b\" c$HOME";
  zol::RunSetupProgram(command, false);
  EXPECT_EQ("[a b]\n[c$HOME]\n[/silent]\n[-x]\nsfxname=/path/to/module\n", ReadText(record));

  // Pre-setup: a name that is not in the destination (with or without
  // ".exe") starts nothing, even when $PATH has it; Setup still starts it.
  unlink(record.c_str());
  char missing[zol::kLineSize] = "zolrecorder one";
  zol::RunSetupProgram(missing, true);
  EXPECT_EQ("<missing>", ReadText(record));
  char found[zol::kLineSize] = "zolrecorder one";
  zol::RunSetupProgram(found, false);
  EXPECT_EQ("[one]\n[/silent]\n[-x]\nsfxname=/path/to/module\n", ReadText(record));

  // A quoted path with blanks, pre-setup (always waited for).
  unlink(record.c_str());
  ASSERT_EQ(0, mkdir(scratch.File("My Tools").c_str(), 0755));
  ASSERT_EQ(0, symlink(script.c_str(), scratch.File("My Tools/rec.sh").c_str()));
  zol::sfxOptions.tempMode = false;
  zol::sfxOptions.commandTail[0] = 0;
  char quoted[zol::kLineSize] = "\"My Tools\\rec.sh\" -x";
  zol::RunSetupProgram(quoted, true);
  EXPECT_EQ("[-x]\nsfxname=/path/to/module\n", ReadText(record));

  setenv("PATH", oldPath.c_str(), 1);
  unsetenv("sfxname");
  zol::SetCurrentFolder(saved);
}
#endif

#ifndef _WIN32
// Honest results: a program that cannot be started gets a line naming it
// and a warning; Setup ending with a code other than 0 gets a line with the
// code and a warning; a missing pre-setup program stays silent.
TEST(RunSetupProgram, FailuresAreReported) {
  ScratchDir scratch;
  char saved[zol::kPathSize];
  zol::GetCurrentFolder(saved, sizeof(saved));
  ASSERT_TRUE(zol::SetCurrentFolder(scratch.path.c_str()));
  WriteText(scratch.File("seven.sh"), "#!/bin/sh\nexit 7\n");
  ASSERT_EQ(0, chmod(scratch.File("seven.sh").c_str(), 0755));
  WriteText(scratch.File("zero.sh"), "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(0, chmod(scratch.File("zero.sh").c_str(), 0755));
  WriteText(scratch.File("plain.sh"), "#!/bin/sh\nexit 0\n");  // not executable
  // Without a program that opens documents, a plain file cannot be started.
  std::string oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", scratch.path.c_str(), 1);
  struct Case {
    const char* command;
    bool preSetup;
    const char* line;  // start of the error line; null: none
    int exitCode;
  } cases[] = {
      {"missing-setup", false, "Cannot start missing-setup: ", 1},
      {"plain.sh", false, "Cannot start ", 1},
      {"seven.sh /x", false, "", 1},
      {"zero.sh", false, nullptr, 0},
      {"missing-presetup", true, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    FrontEndState state;
    char command[zol::kLineSize];
    zol::CopyText(command, sizeof(command), c.command);
    zol::RunSetupProgram(command, c.preSetup);
    EXPECT_EQ(zol::errorReporter.exitCode, c.exitCode);
    if (c.line == nullptr) {
      EXPECT_TRUE(state.ui.lines.empty());
      continue;
    }
    ASSERT_EQ(state.ui.lines.size(), 1u);
    EXPECT_TRUE(state.ui.lines[0].error);
    const std::string& text = state.ui.lines[0].text;
    if (c.line[0] != 0) {
      EXPECT_EQ(text.rfind(c.line, 0), 0u) << text;
      EXPECT_GT(text.size(), std::strlen(c.line)) << text;  // with the reason
    } else {
      EXPECT_NE(text.find("seven.sh ended with code 7"), std::string::npos) << text;
    }
  }
  setenv("PATH", oldPath.c_str(), 1);
  zol::SetCurrentFolder(saved);
}
#endif

#ifdef _WIN32
// Through the shell: the command interpreter found on the search path sees
// the tail and "sfxname"; in temporary mode the run waits for its end.
TEST(RunSetupProgram, StartsThroughTheShellAndWaits) {
  FrontEndState state;
  ScratchDir scratch;
  InFolder in(scratch.path);
  SetEnvironmentVariableA("sfxname", "C:\\mod\\setup.exe");
  zol::sfxOptions.tempMode = true;
  zol::CopyText(zol::sfxOptions.commandTail, sizeof(zol::sfxOptions.commandTail), " /silent");
  char command[zol::kLineSize] = "cmd.exe /c echo [%sfxname%]>record.txt";
  zol::RunSetupProgram(command, false);
  std::string record = ReadText(scratch.File("record.txt"));
  EXPECT_NE(std::string::npos, record.find("[C:\\mod\\setup.exe]")) << record;
  EXPECT_NE(std::string::npos, record.find("/silent")) << record;
  SetEnvironmentVariableA("sfxname", nullptr);
}
#endif

}  // namespace
