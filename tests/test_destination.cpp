// The destination: Path resolution against the program-files folder, the
// saved-destination store, entering the folder at Install.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/destination.h"
#include "frontend/install_state.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "platform_test_support.h"

#ifndef _WIN32
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#endif

namespace {

using zol_test::FrontEndState;
using zol_test::ScratchDir;

// A path written the Windows way, in this system's form (outside Windows a
// script's backslashes are separators).
std::string Native(std::string path) {
#ifndef _WIN32
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
#endif
  return path;
}

#ifdef _WIN32
const char* const kProgramFiles = "C:\\Program Files";
#else
const char* const kProgramFiles = "/opt";
#endif

// Keeps the program-files override and the current folder for one test.
class DestinationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zol::GetCurrentFolder(savedFolder_, sizeof(savedFolder_));
    zol::SetProgramFilesFolderForTesting(kProgramFiles);
  }
  void TearDown() override {
    zol::SetProgramFilesFolderForTesting(nullptr);
    zol::SetCurrentFolder(savedFolder_);
  }
  FrontEndState state_;
  char savedFolder_[zol::kPathSize];
};

struct ResolveCase {
  const char* value;
  const char* programFiles;  // null: the test's default
  const char* expected;      // "<PF>" stands for the program-files folder and a separator
};

TEST_F(DestinationTest, ResolveDestinationTable) {
  const ResolveCase cases[] = {
      {"MyApp", nullptr, "<PF>MyApp"},
      {"Vendor\\MyApp", nullptr, "<PF>Vendor\\MyApp"},
      {".\\Sub", nullptr, "Sub"},
      {"\\Apps", nullptr, "\\Apps"},
      {"D:\\Apps", nullptr, "D:\\Apps"},
      {"\\\\server\\share\\Apps", nullptr, "\\\\server\\share\\Apps"},
      {"\"C:\\Quoted Dir\"", nullptr, "C:\\Quoted Dir"},
      {"\"My App\"", nullptr, "<PF>My App"},
      {"\"Unclosed", nullptr, "<PF>Unclosed"},
      {"App\"", nullptr, "<PF>App"},
      {"A\"B", nullptr, "<PF>A\"B"},
      {"\".\\Rel\"", nullptr, "Rel"},
      // An unreadable program-files folder leaves the value relative.
      {"MyApp", "", "MyApp"},
      // A folder that ends with a separator gets no second one.
      {"MyApp", "X:\\Progs\\", "X:\\Progs\\MyApp"},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.value);
    state_.ui.destinations.clear();
    state_.ui.destinationChoices.clear();
    std::string programFiles = Native(c.programFiles != nullptr ? c.programFiles : kProgramFiles);
    zol::SetProgramFilesFolderForTesting(programFiles.c_str());
    std::string expected = c.expected;
    size_t marker = expected.find("<PF>");
    if (marker != std::string::npos) {
      std::string prefix = programFiles;
      if (prefix.back() != '\\' && prefix.back() != '/') prefix += zol::kNativeSeparator;
      expected.replace(marker, 4, prefix);
    }
    expected = Native(expected);
    zol::ResolveDestination(c.value);
    EXPECT_EQ(expected, zol::sfxOptions.scriptDestination);
    ASSERT_EQ(1u, state_.ui.destinations.size());
    EXPECT_EQ(expected, state_.ui.destinations[0]);
    EXPECT_EQ(std::vector<std::string>{expected}, state_.ui.destinationChoices);
  }
}

TEST(Environment, ExpandsDefinedVariablesOnly) {
  ASSERT_TRUE(zol::SetEnvironmentValue("ZOL_TEST_DIR", "C:\\Tools"));
  ASSERT_TRUE(zol::SetEnvironmentValue("ZOL_TEST_E", ""));
  const struct {
    const char* source;
    const char* expanded;
  } cases[] = {
      {"%ZOL_TEST_DIR%\\App", "C:\\Tools\\App"},
      {"a%ZOL_TEST_DIR%b%ZOL_TEST_DIR%", "aC:\\Toolsb" "C:\\Tools"},
      {"%ZOL_TEST_UNDEFINED%\\x", "%ZOL_TEST_UNDEFINED%\\x"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"no variables", "no variables"},
      {"", ""},
  };
  for (const auto& c : cases) {
    char out[zol::kLineSize];
    EXPECT_TRUE(zol::ExpandEnvironment(c.source, out, sizeof(out))) << c.source;
    EXPECT_STREQ(c.expanded, out) << c.source;
  }
  // A result that does not fit is reported.
  char small[8];
  EXPECT_FALSE(zol::ExpandEnvironment("%ZOL_TEST_DIR%\\App", small, sizeof(small)));
  EXPECT_EQ('\0', small[sizeof(small) - 1]);
}

TEST(Environment, PercentRuleOverALookup) {
  auto lookup = [](const char* name, void*) -> const char* {
    if (std::string(name) == "A") return "[a]";
    if (std::string(name) == "EMPTY") return "";
    return nullptr;
  };
  const struct {
    const char* source;
    const char* expanded;
  } cases[] = {
      {"%A%", "[a]"},
      {"%EMPTY%x", "x"},
      // An undefined name stays; its closing '%' may open the next name.
      {"%NO%A%", "%NO[a]"},
      {"%A", "%A"},
      {"x%%A%", "x%[a]"},
  };
  for (const auto& c : cases) {
    char out[64];
    EXPECT_TRUE(zol::ExpandPercentVariables(c.source, out, sizeof(out), lookup, nullptr));
    EXPECT_STREQ(c.expanded, out) << c.source;
  }
  char small[4];
  EXPECT_FALSE(zol::ExpandPercentVariables("%A%%A%", small, sizeof(small), lookup, nullptr));
  EXPECT_STREQ("[a]", small);
}

TEST(DestinationValueName, SeparatorsAndColonsBecomePercent) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\Program Files\\App", "C%%Program Files%App"},
      {"/opt/my app/", "%opt%my app%"},
      {"\\\\srv\\share", "%%srv%share"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& c : cases) {
    char name[zol::kPathSize];
    zol::DestinationValueName(c.path, name, sizeof(name));
    EXPECT_STREQ(c.name, name) << c.path;
  }
}

// The saved-destination store of this test: natively a config folder of its
// own ($XDG_CONFIG_HOME), on Windows the user's registry key, whose values
// of this test are deleted again.
class SavedStore {
 public:
  SavedStore() {
#ifdef _WIN32
    unique_ = std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount());
#else
    const char* old = getenv("XDG_CONFIG_HOME");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("XDG_CONFIG_HOME", scratch_.path.c_str(), 1);
    unique_ = "x";
#endif
  }
  ~SavedStore() {
#ifdef _WIN32
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Varnel SFX", 0, KEY_SET_VALUE, &key) == 0) {
      for (const std::string& name : written) RegDeleteValueA(key, name.c_str());
      RegCloseKey(key);
    }
#else
    if (hadOld_) {
      setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
#endif
  }
  // A script destination no earlier run used.
  std::string UniqueFolder(const std::string& name) { return name + unique_; }
  void Forget(const std::string& scriptDestination) {
    char name[zol::kPathSize];
    zol::DestinationValueName(scriptDestination.c_str(), name, sizeof(name));
    written.push_back(name);
  }
  ScratchDir scratch_;
  std::vector<std::string> written;

 private:
  std::string unique_;
#ifndef _WIN32
  bool hadOld_ = false;
  std::string old_;
#endif
};

TEST_F(DestinationTest, SavedDestinationRoundTrip) {
  SavedStore store;
  std::string value = store.UniqueFolder("SavedApp");
  std::string scriptDestination = Native(std::string(kProgramFiles) + "\\" + value);
  store.Forget(scriptDestination);
  zol::sfxOptions.savePath = true;

  // Nothing saved yet: the script's destination.
  zol::ResolveDestination(value.c_str());
  EXPECT_EQ(scriptDestination, state_.ui.destinations.back());
  EXPECT_EQ(std::vector<std::string>{scriptDestination}, state_.ui.destinationChoices);

  // Installed to E:\Tools: the next run shows it, with both in the list.
  zol::SaveDestination("E:\\Tools");
  state_.ui.destinationChoices.clear();
  zol::ResolveDestination(value.c_str());
  EXPECT_EQ("E:\\Tools", state_.ui.destinations.back());
  EXPECT_EQ(scriptDestination, zol::sfxOptions.scriptDestination);
  EXPECT_EQ((std::vector<std::string>{scriptDestination, "E:\\Tools"}),
            state_.ui.destinationChoices);

  // Then to F:\X: it replaces the earlier choice.
  zol::SaveDestination("F:\\X");
  zol::ResolveDestination(value.c_str());
  EXPECT_EQ("F:\\X", state_.ui.destinations.back());

  // Without SavePath nothing is read or written.
  zol::sfxOptions.savePath = false;
  zol::ResolveDestination(value.c_str());
  EXPECT_EQ(scriptDestination, state_.ui.destinations.back());
  zol::SaveDestination("G:\\Never");
  zol::sfxOptions.savePath = true;
  char path[zol::kPathSize];
  zol::CopyText(path, sizeof(path), scriptDestination.c_str());
  zol::LoadSavedDestination(path);
  EXPECT_STREQ("F:\\X", path);

  // Without a Path line nothing is saved, even with SavePath.
  zol::sfxOptions.scriptDestination[0] = 0;
  zol::SaveDestination("H:\\Nowhere");
  char saved[zol::kPathSize] = "unchanged";
  EXPECT_FALSE(zol::ReadSavedDestination("", saved, sizeof(saved)));
  EXPECT_STREQ("unchanged", saved);
}

TEST_F(DestinationTest, StoreKeepsOtherEntriesAndAwkwardTexts) {
  SavedStore store;
  // Names and values with the store's special characters.
  const char* const names[] = {"plain", "with=equals", "back\\slash", "two\nlines"};
  const char* const values[] = {"/a", "C:\\x=y", "line\nbreak\rand\\\\n", "%HOME%"};
  for (int i = 0; i < 4; i++) {
    std::string name = store.UniqueFolder(names[i]);
    store.written.push_back(name);
    ASSERT_TRUE(zol::WriteSavedDestination(name.c_str(), values[i])) << i;
  }
  // Replacing one keeps the others.
  std::string first = store.UniqueFolder(names[0]);
  ASSERT_TRUE(zol::WriteSavedDestination(first.c_str(), "/b"));
  for (int i = 0; i < 4; i++) {
    std::string name = store.UniqueFolder(names[i]);
    char value[zol::kPathSize] = {};
    ASSERT_TRUE(zol::ReadSavedDestination(name.c_str(), value, sizeof(value))) << i;
    EXPECT_STREQ(i == 0 ? "/b" : values[i], value) << i;
  }
  char value[zol::kPathSize] = "kept";
  EXPECT_FALSE(zol::ReadSavedDestination(store.UniqueFolder("absent").c_str(), value, sizeof(value)));
  EXPECT_STREQ("kept", value);
#ifndef _WIN32
  // One file, private to the user, and no temporary file left beside it.
  std::string folder = store.scratch_.path + "/zolsfx";
  struct stat st;
  ASSERT_EQ(0, stat((folder + "/destinations").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  DIR* dir = opendir(folder.c_str());
  ASSERT_NE(nullptr, dir);
  std::vector<std::string> entries;
  while (struct dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.' || std::string(e->d_name).size() > 2) entries.push_back(e->d_name);
  }
  closedir(dir);
  EXPECT_EQ(std::vector<std::string>{"destinations"}, entries);
#endif
}

#ifndef _WIN32
TEST_F(DestinationTest, UnreadableStoreIsNeverReplaced) {
  SavedStore store;
  std::string folder = store.scratch_.path + "/zolsfx";
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  ASSERT_EQ(0, mkdir((folder + "/destinations").c_str(), 0700));  // not a readable file
  EXPECT_FALSE(zol::WriteSavedDestination("name", "/value"));
  struct stat st;
  ASSERT_EQ(0, stat((folder + "/destinations").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  char value[zol::kPathSize] = "kept";
  EXPECT_FALSE(zol::ReadSavedDestination("name", value, sizeof(value)));
  EXPECT_STREQ("kept", value);
}
#endif

TEST_F(DestinationTest, EnterDestinationCreatesAndEntersThePath) {
  ScratchDir scratch;
  std::string target = scratch.File(Native("new\\deep\\folder"));
  ASSERT_TRUE(zol::EnterDestination(target.c_str()));
  char current[zol::kPathSize];
  ASSERT_TRUE(zol::GetCurrentFolder(current, sizeof(current)));
  char expected[zol::kPathSize];
  zol::FullPathName(target.c_str(), expected, sizeof(expected));
  EXPECT_STREQ(expected, current);
  // A folder below a file cannot be made or entered.
  zol::SetCurrentFolder(savedFolder_);
  std::string file = scratch.File("plain");
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(nullptr, f);
  fclose(f);
  std::string below = file + scratch.sep + "sub";
  EXPECT_FALSE(zol::EnterDestination(below.c_str()));
}

}  // namespace
