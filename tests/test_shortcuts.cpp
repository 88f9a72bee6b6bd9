// The Shortcut command: source and arguments, link names, and the links
// themselves (desktop entries natively, shell links under Windows).
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "frontend/install_state.h"
#include "frontend/shortcuts.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "platform_test_support.h"

#ifdef _WIN32
#include <objbase.h>
#include <shlobj.h>
#else
#include <stdlib.h>
#include <sys/stat.h>
#endif

namespace {

using zol_test::FrontEndState;
using zol_test::ScratchDir;

// Existence callback for SplitShortcutSource: a name counts as existing only if it is in the
// std::set that context points to.
bool InSet(const char* name, void* context) {
  return static_cast<std::set<std::string>*>(context)->count(name) != 0;
}

// One table row: the raw field, the names that exist, whether a slash may begin arguments, and the
// expected split.
struct SourceCase {
  const char* field;
  std::set<std::string> existing;
  bool slashStartsArguments;
  const char* source;
  const char* arguments;
};

// An unquoted field takes the longest existing prefix as source and the rest, with leading spaces
// dropped, as arguments. For example, with {"My", "My Program.exe"} the field "My Program.exe -x"
// splits into "My Program.exe" and "-x". When nothing exists, the whole field is the source. A
// leading quote ends the source at the closing quote and keeps the rest as it stands; without a
// closing quote, the rest of the field is the source.
TEST(ShortcutSource, SplitTable) {
  // With slashStartsArguments set, a slash ends a candidate as a space does, so "tool.exe/q" gives
  // "tool.exe" and "/q"; when it is unset, the slash stays in the name.
  const SourceCase cases[] = {
      {"setup.exe", {"setup.exe"}, true, "setup.exe", ""},
      {"app.exe -x", {"app.exe"}, true, "app.exe", "-x"},
      {"app.exe   -x -y", {"app.exe"}, true, "app.exe", "-x -y"},
      {"tool.exe /q", {"tool.exe"}, true, "tool.exe", "/q"},
      {"tool.exe/q", {"tool.exe"}, true, "tool.exe", "/q"},
      {"tool.exe/q", {"tool.exe"}, false, "tool.exe/q", ""},
      // The whole field names an entry: no arguments at all.
      {"My Program.exe -x", {"My Program.exe -x", "My Program.exe"}, true, "My Program.exe -x", ""},
      // The longest existing prefix wins.
      {"My Program.exe -x", {"My", "My Program.exe"}, true, "My Program.exe", "-x"},
      {"My Program.exe -x", {"My"}, true, "My", "Program.exe -x"},
      {"missing -x", {}, true, "missing -x", ""},
      {"bin/tool -x", {"bin", "bin/tool"}, false, "bin/tool", "-x"},
      {"bin/tool -x", {"bin"}, true, "bin", "/tool -x"},
      // A quoted source: the arguments are the rest as it stands.
      {"\"C:\\My App\\a.exe\" -x", {}, true, "C:\\My App\\a.exe", " -x"},
      {"\"C:\\My App\\a.exe\"", {}, true, "C:\\My App\\a.exe", ""},
      {"\"unclosed -x", {}, true, "unclosed -x", ""},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.field);
    std::set<std::string> existing = c.existing;
    char source[zol::kPathSize], arguments[zol::kPathSize];
    zol::SplitShortcutSource(c.field, source, arguments, sizeof(source), InSet, &existing,
                             c.slashStartsArguments);
    EXPECT_STREQ(c.source, source);
    EXPECT_STREQ(c.arguments, arguments);
  }
}

// Turns a Windows-form expectation into the native form: under POSIX each backslash becomes a
// slash, and under Windows the text is returned unchanged.
std::string Native(std::string path) {
#ifndef _WIN32
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
#endif
  return path;
}

// The extension is appended unless the name already ends in it in any letter case ("App.LNK"
// stays). Folder and drive parts of the name are dropped, so "C:name" gives "name.lnk". The
// subfolder loses its drive, root and ".." parts so the link stays below the location, and the
// remembered folder ends in a separator.
TEST(ShortcutLinkName, ComposeTable) {
  const struct {
    const char* subfolder;
    const char* name;
    const char* extension;
    const char* path;    // below the location, Windows form
    const char* folder;  // the remembered folder, below the location
  } cases[] = {
      {"", "setup.exe", "lnk", "setup.exe.lnk", ""},
      {"My App", "App", "lnk", "My App\\App.lnk", "My App\\"},
      {"My App\\", "App", "lnk", "My App\\App.lnk", "My App\\"},
      {"", "App.LNK", "lnk", "App.LNK", ""},
      {"", "readme.txt", "lnk", "readme.txt.lnk", ""},
      {"", "app.exe -x", "lnk", "app.exe -x.lnk", ""},
      {"", "dir\\name", "lnk", "name.lnk", ""},
      {"", "C:name", "lnk", "name.lnk", ""},
      {"", "x.desktop", "desktop", "x.desktop", ""},
      {"", "x.lnk", "desktop", "x.lnk.desktop", ""},
      // The subfolder stays inside the location.
      {"..\\..\\Evil", "x", "lnk", "Evil\\x.lnk", "Evil\\"},
      {"C:\\Abs\\Sub", "x", "lnk", "Abs\\Sub\\x.lnk", "Abs\\Sub\\"},
  };
  // Under POSIX this becomes "L:/Links", so one table serves both platforms.
  std::string location = Native("L:\\Links");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.subfolder) + "|" + c.name);
    char path[zol::kPathSize], folder[zol::kPathSize];
    zol::ComposeLinkPath(location.c_str(), c.subfolder, c.name, c.extension, path, folder,
                         sizeof(path));
    std::string base = location + zol::kNativeSeparator;
    EXPECT_EQ(base + Native(c.path), path);
    EXPECT_EQ(base + Native(c.folder), folder);
  }
}

// The expected Exec line shows the quoting: the program and each argument are quoted apart, a
// quoted "a b" stays whole, a percent sign is doubled, a dollar sign gets an escape, and one
// backslash is written as four. A newline in the comment is written as backslash and n.
TEST(DesktopEntry, TextAndQuoting) {
  char text[4096];
  ASSERT_TRUE(zol::DesktopEntryText("My App", "/opt/my app/run $1.sh",
                                    "-x \"a b\" 100% back\\slash", "/opt/my app", "Runs\nthe app",
                                    "/opt/my app/icon.png", false, text, sizeof(text)));
  EXPECT_STREQ(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=My App\n"
      "Exec=\"/opt/my app/run \\\\$1.sh\" \"-x\" \"a b\" \"100%%\" \"back\\\\\\\\slash\"\n"
      "Path=/opt/my app\n"
      "Comment=Runs\\nthe app\n"
      "Icon=/opt/my app/icon.png\n",
      text);
  // A document goes through the opener; missing fields are left out.
  ASSERT_TRUE(zol::DesktopEntryText("Read me", "/d/readme.txt", "ignored", nullptr, "", nullptr,
                                    true, text, sizeof(text)));
  // With the document flag set, the entry runs xdg-open on the file and drops the arguments; a
  // null or empty working folder, comment or icon produces no line.
  EXPECT_STREQ(
      "[Desktop Entry]\nType=Application\nName=Read me\nExec=xdg-open \"/d/readme.txt\"\n", text);
  // Windows-1252 text arrives as UTF-8; a text that does not fit says so.
  ASSERT_TRUE(zol::DesktopEntryText("Caf\xe9", "/x", nullptr, nullptr, nullptr, nullptr, false,
                                    text, sizeof(text)));
  EXPECT_NE(nullptr, strstr(text, "Name=Caf\xc3\xa9\n"));
  // Twenty bytes cannot hold even the header and Type line, so the call returns false rather than
  // a cut-off text.
  EXPECT_FALSE(zol::DesktopEntryText("App", "/x", nullptr, nullptr, nullptr, nullptr, false, text,
                                     20));
}

#ifndef _WIN32
// Returns the file's bytes, or "<missing>" when it cannot be opened, so checks compare against it
// directly.
std::string ReadText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The whole command natively: desktop entries in each location, under a
// home of this test's own.
TEST(ShortcutCommand, WritesDesktopEntriesInEachLocation) {
  FrontEndState state;
  ScratchDir scratch;
  const char* const variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; i++) {
    const char* v = getenv(variables[i]);
    had[i] = v != nullptr;
    if (had[i]) saved[i] = v;
  }
  // With HOME at the scratch folder and the XDG variables unset, the desktop, applications and
  // autostart folders all resolve below the scratch folder, which the paths checked later assume.
  setenv("HOME", scratch.path.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  char folder[zol::kPathSize];
  // Saved because sources are resolved against the current folder, which is switched to dest below
  // and restored at the end.
  zol::GetCurrentFolder(folder, sizeof(folder));
  std::string dest = scratch.File("dest");
  ASSERT_EQ(0, mkdir(dest.c_str(), 0755));
  {
    std::ofstream(dest + "/app.sh") << "#!/bin/sh\n";
    std::ofstream(dest + "/readme.txt") << "r";
  }
  chmod((dest + "/app.sh").c_str(), 0755);
  ASSERT_TRUE(zol::SetCurrentFolder(dest.c_str()));

  // As the checks bear out, the fields are location letter, source with arguments, subfolder,
  // description, link name and icon. An empty name falls back to the source's name, and Path is
  // the current folder.
  zol::ShortcutCommand("D,app.sh -x,,Runs the app,App");
  zol::ShortcutCommand("P,app.sh,My App,,App,app.sh");
  zol::ShortcutCommand("s,readme.txt");
  zol::ShortcutCommand("t,app.sh");
  zol::ShortcutCommand("Q,app.sh,,,Other");

  char desktop[zol::kPathSize];
  ASSERT_TRUE(zol::GetSpecialFolder(desktop, sizeof(desktop), zol::kFolderDesktop));
  EXPECT_EQ(0u, std::string(desktop).find(scratch.path));
  std::string exec = "Exec=\"" + dest + "/app.sh\"";
  EXPECT_EQ("[Desktop Entry]\nType=Application\nName=App\n" + exec + " \"-x\"\nPath=" + dest +
                "\nComment=Runs the app\n",
            ReadText(std::string(desktop) + "/App.desktop"));
  std::string applications = scratch.path + "/.local/share/applications";
  EXPECT_EQ("[Desktop Entry]\nType=Application\nName=App\n" + exec + "\nPath=" + dest +
                "\nIcon=" + dest + "/app.sh\n",
            ReadText(applications + "/My App/App.desktop"));
  EXPECT_EQ("[Desktop Entry]\nType=Application\nName=readme.txt\nExec=xdg-open \"" + dest +
                "/readme.txt\"\nPath=" + dest + "\n",
            ReadText(applications + "/readme.txt.desktop"));
  EXPECT_NE("<missing>", ReadText(scratch.path + "/.config/autostart/app.sh.desktop"));
  EXPECT_NE("<missing>", ReadText(std::string(desktop) + "/Other.desktop"));
  struct stat st;
  ASSERT_EQ(0, stat((std::string(desktop) + "/App.desktop").c_str(), &st));
  EXPECT_EQ(0755u, st.st_mode & 0777);

  // Restores the folder, and sets each variable back to its saved value or unsets it if it was
  // unset before.
  zol::SetCurrentFolder(folder);
  for (int i = 0; i < 3; i++) {
    if (had[i]) {
      setenv(variables[i], saved[i].c_str(), 1);
    } else {
      unsetenv(variables[i]);
    }
  }
}
#endif

#ifdef _WIN32
// Fields read back from a link; iconIndex stays -1 unless the icon location was read.
struct LinkFields {
  std::string path, arguments, description, workingFolder, icon;
  int iconIndex = -1;
};

// Reads a link back through the shell-link object.
bool ReadLink(const std::string& file, LinkFields& fields) {
  // Needs COM initialised on this thread. Returns false when the object cannot be created or the
  // file cannot be loaded, and fills each field only if its getter succeeds.
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link)))) {
    return false;
  }
  IPersistFile* persist = nullptr;
  bool ok = false;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
    if (SUCCEEDED(persist->Load(wide, STGM_READ))) {
      char buffer[MAX_PATH * 4];
      if (SUCCEEDED(link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH))) fields.path = buffer;
      if (SUCCEEDED(link->GetArguments(buffer, MAX_PATH))) fields.arguments = buffer;
      if (SUCCEEDED(link->GetDescription(buffer, MAX_PATH))) fields.description = buffer;
      if (SUCCEEDED(link->GetWorkingDirectory(buffer, MAX_PATH))) fields.workingFolder = buffer;
      int index = -1;
      if (SUCCEEDED(link->GetIconLocation(buffer, MAX_PATH, &index))) {
        fields.icon = buffer;
        fields.iconIndex = index;
      }
      ok = true;
    }
    persist->Release();
  }
  link->Release();
  return ok;
}

TEST(ShortcutCommand, LinkReadsBackThroughTheShell) {
  FrontEndState state;
  ScratchDir scratch;
  CoInitialize(nullptr);  // for reading the links back
  char folder[zol::kPathSize];
  zol::GetCurrentFolder(folder, sizeof(folder));
  std::string dest = scratch.File("dest");
  ASSERT_TRUE(CreateDirectoryA(dest.c_str(), nullptr));
  std::ofstream(dest + "\\app.exe") << "MZ";
  std::ofstream(dest + "\\app.ico") << "i";
  ASSERT_TRUE(zol::SetCurrentFolder(dest.c_str()));

  // Directly: every field.
  std::string direct = scratch.File("direct.lnk");
  // The arguments are target, link file, description, arguments and icon; the read-back shows the
  // working folder set to the target's folder and icon index 0.
  ASSERT_TRUE(zol::CreateShortcut((dest + "\\app.exe").c_str(), direct.c_str(), "Runs the app",
                                  "-x \"a b\"", (dest + "\\app.ico").c_str()));
  LinkFields fields;
  ASSERT_TRUE(ReadLink(direct, fields));
  EXPECT_EQ(dest + "\\app.exe", fields.path);
  EXPECT_EQ("-x \"a b\"", fields.arguments);
  EXPECT_EQ("Runs the app", fields.description);
  EXPECT_EQ(dest, fields.workingFolder);
  EXPECT_EQ(dest + "\\app.ico", fields.icon);
  EXPECT_EQ(0, fields.iconIndex);

  // The command, in the programs folder under a subfolder of this run.
  std::string sub = "ZolTest" + std::to_string(GetCurrentProcessId());
  // The process id keeps the subfolder unique to this run; the read-back shows "-x" split off into
  // the arguments and the icon stored as given, "app.ico".
  std::string command = "P,app.exe -x,Tests\\" + sub + ",Runs the app,App,app.ico";
  zol::ShortcutCommand(command.c_str());
  char programs[zol::kPathSize];
  ASSERT_TRUE(zol::GetSpecialFolder(programs, sizeof(programs), zol::kFolderPrograms));
  std::string linkFolder = std::string(programs) + "\\Tests\\" + sub;
  LinkFields made;
  ASSERT_TRUE(ReadLink(linkFolder + "\\App.lnk", made));
  EXPECT_EQ(dest + "\\app.exe", made.path);
  EXPECT_EQ("-x", made.arguments);
  EXPECT_EQ("Runs the app", made.description);
  EXPECT_EQ(dest, made.workingFolder);
  EXPECT_EQ("app.ico", made.icon);
  // Removal goes innermost first; RemoveDirectoryA fails on a folder that still holds anything, so
  // a Tests folder with other content survives.
  DeleteFileA((linkFolder + "\\App.lnk").c_str());
  RemoveDirectoryA(linkFolder.c_str());
  RemoveDirectoryA((std::string(programs) + "\\Tests").c_str());
  zol::SetCurrentFolder(folder);
  CoUninitialize();
}
#endif

}  // namespace
