// DiskFile, the open-file table, folders, attributes and times by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk_file.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/name_text.h"
#include "platform/paths.h"
#include "platform_test_support.h"

namespace {

using zol::DiskFile;
using zol::WideChar;
using zol_test::FrontEndState;
using zol_test::ProcessExit;
using zol_test::ScratchDir;
using zol_test::Stamp;

// Widens each byte to one WideChar without decoding, so only ASCII input keeps its meaning. The
// tests add non-ASCII characters by code point instead.
std::basic_string<WideChar> Wide(const std::string& ascii) {
  std::basic_string<WideChar> w;
  for (char c : ascii) w.push_back(WideChar(uint8_t(c)));
  return w;
}

// In a void helper, ASSERT_TRUE ends only this helper on failure, not the calling test.
void WriteFile(const std::string& name, const std::string& content) {
  DiskFile file;
  ASSERT_TRUE(file.Create(name.c_str()));
  file.Write(content.data(), content.size());
  ASSERT_TRUE(file.Close());
}

// Returns "<missing>" when the name cannot be opened, so a comparison with expected content fails
// instead of matching an empty file. Reads 256 bytes at a time until Read returns 0 or less.
std::string ReadAll(const std::string& name) {
  DiskFile file;
  if (!file.Open(name.c_str())) return "<missing>";
  std::string content;
  char buffer[256];
  int32_t n;
  while ((n = file.Read(buffer, sizeof(buffer))) > 0) content.append(buffer, size_t(n));
  return content;
}

// FrontEndState supplies the recording state.ui whose lines and prompts the error tests inspect.
// ScratchDir supplies the folder the files are made in.
class PlatformFiles : public ::testing::Test {
 protected:
  FrontEndState state;
  ScratchDir dir;
};

TEST_F(PlatformFiles, CreateWriteSeekRead) {
  std::string name = dir.File("data.bin");
  DiskFile file;
  ASSERT_TRUE(file.Create(name.c_str()));
  // createdHere marks a file this object created. The tests below show that such a file is deleted
  // if it is still open at CloseAllFiles or at destruction.
  EXPECT_TRUE(file.createdHere);
  std::vector<uint8_t> bytes(200);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i);
  file.Write(bytes.data(), bytes.size());
  file.Write(nullptr, 0);  // nothing happens
  EXPECT_EQ(file.Tell(), 200);
  EXPECT_EQ(file.LengthOfFile(), 200u);
  EXPECT_EQ(file.Tell(), 200);  // LengthOfFile keeps the position

  ASSERT_TRUE(file.Seek(zol::kSeekStart, 100));
  // From 100, a relative seek of -16 gives 84.
  ASSERT_TRUE(file.Seek(zol::kSeekCurrent, -16));  // becomes an absolute seek
  EXPECT_EQ(file.Tell(), 84);
  // Each byte holds its own index, so the byte at 84 reads as 84.
  EXPECT_EQ(file.ReadByte(), 84);
  // 7 bytes before the end of a 200-byte file is 193.
  ASSERT_TRUE(file.Seek(zol::kSeekEnd, -7));
  EXPECT_EQ(file.Tell(), 193);
  uint8_t tail[16];
  // Only 7 bytes remain of the 16 asked for.
  EXPECT_EQ(file.Read(tail, sizeof(tail)), 7);
  EXPECT_EQ(tail[0], 193);
  EXPECT_EQ(file.Read(tail, sizeof(tail)), 0);  // end of file
  // At end of file ReadByte returns 0, which looks the same as a stored 0 byte.
  EXPECT_EQ(file.ReadByte(), 0);

  // Presize(50) cuts the 200-byte file to 50 bytes and leaves the position at 0.
  file.Presize(50);
  EXPECT_EQ(file.Tell(), 0);
  EXPECT_EQ(file.LengthOfFile(), 50u);
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadAll(name).size(), 50u);
}

// On an object with no file, SeekQuiet succeeds and every Close succeeds, each call counted in
// closeCount.
TEST_F(PlatformFiles, ClosedObjectBehaviour) {
  DiskFile file;
  EXPECT_TRUE(file.SeekQuiet(zol::kSeekStart, 10));
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(file.closeCount, 2u);

  std::string missing = dir.File("missing.txt");
  file.createdHere = true;
  // A failed Open clears createdHere, which the test had set beforehand.
  EXPECT_FALSE(file.Open(missing.c_str()));
  EXPECT_FALSE(file.createdHere);
  EXPECT_FALSE(file.IsOpen());
  // OpenOrReport adds one error line "Cannot open <name>" and leaves exitCode at 0. CreateOrReport
  // below sets kExitCreate.
  EXPECT_FALSE(file.OpenOrReport(missing.c_str()));
  ASSERT_EQ(state.ui.lines.size(), 1u);
  EXPECT_EQ(state.ui.lines[0].text, "Cannot open " + missing);
  EXPECT_TRUE(state.ui.lines[0].error);
  EXPECT_EQ(zol::errorReporter.exitCode, 0);  // the open error leaves the code

  // The parent folder "no" does not exist, so creation must fail.
  std::string noFolder = dir.File("no") + dir.sep + "x.txt";
  EXPECT_FALSE(file.CreateOrReport(noFolder.c_str()));
  EXPECT_EQ(zol::errorReporter.exitCode, zol::kExitCreate);
  EXPECT_EQ(state.ui.lines.back().text, "Cannot create " + noFolder);
}

// PositionGuard restores the saved position when its scope ends: 8 goes back to 3. In the second
// block the file is closed and reopened inside the scope, and the new position 6 is kept.
TEST_F(PlatformFiles, PositionGuardRespectsReopen) {
  std::string name = dir.File("guard.txt");
  WriteFile(name, "0123456789");
  DiskFile file;
  ASSERT_TRUE(file.Open(name.c_str()));
  file.Seek(zol::kSeekStart, 3);
  {
    zol::PositionGuard guard(file);
    file.Seek(zol::kSeekStart, 8);
  }
  EXPECT_EQ(file.Tell(), 3);
  {
    zol::PositionGuard guard(file);
    file.Close();
    ASSERT_TRUE(file.Open(name.c_str()));
    file.Seek(zol::kSeekStart, 6);
  }
  EXPECT_EQ(file.Tell(), 6);  // closed and reopened meanwhile: left alone
}

TEST_F(PlatformFiles, CloseAllFilesDeletesOutputsBeingWritten) {
  std::string input = dir.File("in.txt"), output = dir.File("out.txt");
  WriteFile(input, "keep me");
  // Counting relative to the files already open keeps the test independent of what the fixture
  // holds open.
  int before = zol::OpenFileCount();
  {
    DiskFile opened, created;
    ASSERT_TRUE(opened.Open(input.c_str()));
    ASSERT_TRUE(created.Create(output.c_str()));
    created.Write("partial", 7);
    EXPECT_EQ(zol::OpenFileCount(), before + 2);
    // CloseAllFiles closes every registered file. The created output is deleted (checked below),
    // while the opened input keeps its content.
    EXPECT_TRUE(zol::CloseAllFiles());
    EXPECT_EQ(zol::OpenFileCount(), before);
    EXPECT_FALSE(opened.IsOpen());
    EXPECT_FALSE(created.IsOpen());
    EXPECT_FALSE(opened.errorsFatal);
  }
  EXPECT_EQ(ReadAll(input), "keep me");
  EXPECT_FALSE(zol::NameExists(output.c_str()));
}

// a is closed before its scope ends and is kept. b is still open when destroyed, and because it
// was created here it is deleted.
TEST_F(PlatformFiles, DestructorDeletesUnclosedOutputOnly) {
  std::string kept = dir.File("kept.txt"), dropped = dir.File("dropped.txt");
  {
    DiskFile a, b;
    ASSERT_TRUE(a.Create(kept.c_str()));
    ASSERT_TRUE(b.Create(dropped.c_str()));
    a.Write("x", 1);
    a.Close();
  }
  EXPECT_EQ(ReadAll(kept), "x");
  EXPECT_FALSE(zol::NameExists(dropped.c_str()));
}

TEST_F(PlatformFiles, TableOverflowIsNotRegistered) {
  std::string name = dir.File("many.txt");
  WriteFile(name, "m");
  int before = zol::OpenFileCount();
  std::vector<std::unique_ptr<DiskFile>> files;
  // The loop opens one file more than there are free slots. The last one opens but is not
  // registered, so OpenFileCount stops at kOpenFileTableSize and CloseAllFiles leaves that file
  // open.
  int free = zol::kOpenFileTableSize - before;
  for (int i = 0; i < free + 1; i++) {
    files.emplace_back(new DiskFile);
    ASSERT_TRUE(files.back()->Open(name.c_str())) << i;
  }
  EXPECT_EQ(zol::OpenFileCount(), zol::kOpenFileTableSize);
  EXPECT_TRUE(zol::CloseAllFiles());
  EXPECT_TRUE(files.back()->IsOpen());  // the one beyond the table was not reached
  EXPECT_FALSE(files.front()->IsOpen());
  EXPECT_EQ(files.back()->ReadByte(), 'm');
  // Destroying every object, the unregistered one too, leaves the table empty.
  files.clear();
  EXPECT_EQ(zol::OpenFileCount(), 0);
}

// The name is given only in wide form: "caf", U+00E9, ".txt". The object fills file.name with a
// narrow form of it.
TEST_F(PlatformFiles, WideOnlyNameGetsAnsiForm) {
  std::basic_string<WideChar> wide = Wide(dir.File("caf"));
  wide.push_back(0xE9);
  wide += Wide(".txt");
  DiskFile file;
  ASSERT_TRUE(file.Create(nullptr, wide.c_str()));
  file.Write("w", 1);
  file.Close();
  ASSERT_TRUE(file.Open(nullptr, wide.c_str()));
  // On code page 1252, U+00E9 is the single byte 0xE9, so only there is the exact narrow name
  // known.
  if (zol::AnsiCodePage() == 1252) {
    EXPECT_EQ(std::string(file.name), dir.File("caf\xE9.txt"));
    // The ANSI form names the same file.
    EXPECT_TRUE(zol::NameExists(file.name));
  }
  EXPECT_EQ(file.ReadByte(), 'w');
  EXPECT_TRUE(file.Delete());
  EXPECT_FALSE(zol::NameExists(nullptr, wide.c_str()));
}

// With a version of 0 the module takes the narrow calls. The narrow name is then used and the wide
// "other.txt" is ignored. The version is set back with -1 before the checks by name.
TEST_F(PlatformFiles, NarrowCallsWhenWideAreUnavailable) {
  zol::SetWinNtVersionForTesting(0);
  std::string name = dir.File("narrow.txt");
  std::basic_string<WideChar> other = Wide(dir.File("other.txt"));
  DiskFile file;
  ASSERT_TRUE(file.Create(name.c_str(), other.c_str()));  // the narrow name is used
  file.Close();
  zol::SetWinNtVersionForTesting(-1);
  EXPECT_TRUE(zol::NameExists(name.c_str()));
  EXPECT_FALSE(zol::NameExists(nullptr, other.c_str()));
}

// Narrow names in UTF-8 (beyond the ANSI page) reach the system as the
// characters they stand for: the wide listing of the folder shows them, and
// every name-based call finds them by the same UTF-8 name.
TEST_F(PlatformFiles, Utf8NarrowNamesReachTheSystem) {
  const std::string folderPart = "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";  // Cyrillic
  const std::string filePart = "\xE4\xB8\xAD\xE6\x96\x87.txt";               // Chinese
  // The same two names as UTF-16 code units, which the wide listing is compared against.
  const std::vector<uint16_t> folderWide = {0x41F, 0x430, 0x43F, 0x43A, 0x430};
  const std::vector<uint16_t> fileWide = {0x4E2D, 0x6587, '.', 't', 'x', 't'};
  std::string folder = dir.File(folderPart);
  std::string nested = folder + dir.sep + folderPart;
  // With false, MakePath creates every component, the last one included.
  zol::MakePath(nested.c_str(), nullptr, false);
  EXPECT_TRUE(zol::IsDirectoryAttr(zol::GetAttributes(nested.c_str())));
  std::string file = nested + dir.sep + filePart;
  WriteFile(file, "data");
  EXPECT_EQ(ReadAll(file), "data");

  // The wide listing: one folder of the Cyrillic name, in it the file.
  auto listed = [](const std::string& mask) {
    std::vector<std::vector<uint16_t>> names;
    zol::FolderScan scan;
    scan.SetPattern(mask.c_str());
    zol::FoundEntry entry;
    while (scan.NextMatch(entry)) {
      // wideName can hold a whole path, so the loop keeps only the part after the last '\\' or
      // '/'.
      const WideChar* part = entry.wideName;
      for (const WideChar* p = entry.wideName; *p != 0; p++) {
        if (*p == '\\' || *p == '/') part = p + 1;
      }
      names.emplace_back(part, part + zol::WideLength(part));
      // The narrow form of the found name names the same entry.
      EXPECT_TRUE(zol::NameExists(entry.name)) << entry.name;
    }
    return names;
  };
  // At this point the scratch folder holds only the first folder, and the nested folder holds only
  // the file.
  EXPECT_EQ(listed(dir.path + dir.sep + "*"), (std::vector<std::vector<uint16_t>>{folderWide}));
  EXPECT_EQ(listed(nested + dir.sep + "*"), (std::vector<std::vector<uint16_t>>{fileWide}));

  // The current folder: entered and read back in the same form.
  char before[zol::kPathSize], current[zol::kPathSize];
  ASSERT_TRUE(zol::GetCurrentFolder(before, sizeof(before)));
  ASSERT_TRUE(zol::SetCurrentFolder(nested.c_str()));
  ASSERT_TRUE(zol::GetCurrentFolder(current, sizeof(current)));
  // A relative UTF-8 name resolves against the new current folder.
  EXPECT_TRUE(zol::NameExists(filePart.c_str()));
  ASSERT_TRUE(zol::SetCurrentFolder(before));
  char full[zol::kPathSize];
  // The folder read back must equal FullPathName of the same path, both in the narrow UTF-8 form.
  zol::FullPathName(nested.c_str(), full);
  EXPECT_STREQ(current, full);

  std::string renamed = nested + dir.sep + folderPart + ".txt";
  EXPECT_TRUE(zol::RenameByName(file.c_str(), renamed.c_str()));
  EXPECT_EQ(ReadAll(renamed), "data");
  EXPECT_TRUE(zol::DeleteFileByName(renamed.c_str()));
  // The nested folder goes first, which leaves its parent empty.
  EXPECT_TRUE(zol::RemoveDirectoryByName(nested.c_str()));
  EXPECT_TRUE(zol::RemoveDirectoryByName(folder.c_str()));
  EXPECT_FALSE(zol::NameExists(folder.c_str()));
}

// Only the modification time is set. Default-constructed TimeStamp values count as unset: SetTimes
// skips them and still returns true.
TEST_F(PlatformFiles, SetTimesSkipsUnsetTimes) {
  std::string name = dir.File("times.txt");
  WriteFile(name, "t");
  zol::TimeStamp modification = Stamp(2004, 2, 29, 13, 14, 16);
  DiskFile file;
  ASSERT_TRUE(file.Open(name.c_str(), nullptr, true));
  ASSERT_TRUE(file.SetTimes(&modification));
  zol::TimeStamp unset;
  EXPECT_TRUE(file.SetTimes(&unset, &unset, &unset));  // changes nothing
  file.Close();
  zol::FoundEntry entry;
  ASSERT_TRUE(zol::LookUpName(name.c_str(), entry));
  EXPECT_TRUE(zol::TimeEquals(entry.modificationTime, modification));
  // The seconds (16) are even, so the 2-second DOS resolution keeps the stamp exact.
  EXPECT_EQ(entry.dosTime, zol::DosTimeOf(modification));
}

TEST_F(PlatformFiles, FolderScan) {
  std::string empty = dir.File("empty");
  // MakeDirectory returns 0 when it made the folder.
  ASSERT_EQ(zol::MakeDirectory(empty.c_str(), nullptr, 0), 0);
  zol::FolderScan scan;
  zol::FoundEntry entry;
  scan.SetPattern((empty + dir.sep + "*").c_str());
  // "." and ".." are never returned, so an empty folder gives no match. entry.error stays false,
  // so an empty result is not an error.
  EXPECT_FALSE(scan.NextMatch(entry));  // only "." and ".."
  EXPECT_FALSE(entry.error);

  WriteFile(dir.File("a.txt"), "12345");
  WriteFile(dir.File("b.dat"), "");
  zol::FolderScan all;
  all.SetPattern((dir.path + dir.sep + "*").c_str());
  std::vector<std::string> names;
  while (all.NextMatch(entry)) {
    names.push_back(zol::NamePart(entry.name));
    std::string full = entry.name;
    // entry.name is the full name: the scanned folder, a separator, then the entry.
    EXPECT_EQ(full.substr(0, dir.path.size() + 1), dir.path + dir.sep);
    if (names.back() == "a.txt") {
      EXPECT_EQ(entry.size, 5u);
      EXPECT_FALSE(entry.isDirectory);
      // A wideName that starts with 0 means no wide form was kept.
      EXPECT_EQ(entry.wideName[0], 0);  // plain ASCII: no wide twin kept
    }
    if (names.back() == "empty") {
      EXPECT_TRUE(entry.isDirectory);
    }
  }
  EXPECT_FALSE(entry.error);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.dat", "empty"}));

  zol::FolderScan txt;
  // The upper-case mask finds "a.txt" because matching ignores case.
  txt.SetPattern((dir.path + dir.sep + "*.TXT").c_str());
  ASSERT_TRUE(txt.NextMatch(entry));
  EXPECT_STREQ(zol::NamePart(entry.name), "a.txt");
  EXPECT_FALSE(txt.NextMatch(entry));

  // Masks that end in ".*" also find names without a dot, as the Windows
  // scan does; other extensions do not.
  struct {
    const char* mask;
    std::vector<std::string> found;
  } masks[] = {
      {"empt*.*", {"empty"}}, {"empty.*", {"empty"}}, {"*.dat", {"b.dat"}}, {"b*.*", {"b.dat"}},
      {"*y.dat", {}},
  };
  // "empt*.*" and "empty.*" find "empty", which has no dot. "*y.dat" finds nothing.
  for (const auto& m : masks) {
    zol::FolderScan scan;
    scan.SetPattern((dir.path + dir.sep + m.mask).c_str());
    std::vector<std::string> found;
    while (scan.NextMatch(entry)) found.push_back(zol::NamePart(entry.name));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, m.found) << m.mask;
  }

  zol::FolderScan missing;
  missing.SetPattern((dir.File("nothere") + dir.sep + "*").c_str());
  // A folder that does not exist ends the scan without setting error, the same as an empty folder.
  EXPECT_FALSE(missing.NextMatch(entry));
  EXPECT_FALSE(entry.error);

  // LookUpName takes one exact name: a wildcard mask finds nothing, and a missing name sets no
  // error.
  EXPECT_FALSE(zol::LookUpName((dir.path + dir.sep + "*.txt").c_str(), entry));
  EXPECT_TRUE(zol::LookUpName(dir.File("a.txt").c_str(), entry));
  EXPECT_FALSE(zol::LookUpName(dir.File("nope.txt").c_str(), entry));
  EXPECT_FALSE(entry.error);
}

TEST_F(PlatformFiles, MakePathAndMakeDirectory) {
  // Components separated by '\' on every platform.
  std::string base = dir.path + dir.sep;
  // With true, the last component "c" is not created; only a and a\\b become folders.
  zol::MakePath((base + "a\\b\\c").c_str(), nullptr, true);
  EXPECT_TRUE(zol::IsDirectoryAttr(zol::GetAttributes((base + "a\\b").c_str())));
  EXPECT_FALSE(zol::NameExists((base + "a\\b\\c").c_str()));

  zol::MakePath((base + "x\\y\\").c_str(), nullptr, false);
  EXPECT_TRUE(zol::IsDirectoryAttr(zol::GetAttributes((base + "x\\y").c_str())));

  std::basic_string<WideChar> wide = Wide(base + "w\\");
  wide.push_back(0x0416);  // a name without an ANSI form
  wide += Wide("\\leaf");
  // The wide name, whose middle component has no ANSI form, is given, and the result is checked by
  // that wide name.
  zol::MakePath((base + "w\\?\\leaf").c_str(), wide.c_str(), false);
  EXPECT_TRUE(zol::IsDirectoryAttr(zol::GetAttributes(nullptr, wide.c_str())));

  // Return codes: 0 made, 1 the name exists, 2 the parent is missing.
  EXPECT_EQ(zol::MakeDirectory((base + "x").c_str(), nullptr, 0), 1);          // exists
  EXPECT_EQ(zol::MakeDirectory((base + "p\\q").c_str(), nullptr, 0), 2);       // parent missing
  EXPECT_EQ(zol::MakeDirectory((base + "ro").c_str(), nullptr, 0), 0);
}

TEST_F(PlatformFiles, AttributesAndReadOnly) {
  std::string name = dir.File("ro.txt");
  WriteFile(name, "r");
  // A missing name gives kInvalidAttributes, and IsDirectoryAttr does not report that value as a
  // folder.
  EXPECT_EQ(zol::GetAttributes(dir.File("none").c_str()), zol::kInvalidAttributes);
  EXPECT_FALSE(zol::IsDirectoryAttr(zol::kInvalidAttributes));
  ASSERT_TRUE(zol::SetAttributesByName(name.c_str(), nullptr, zol::kAttrReadOnly));
  EXPECT_NE(zol::GetAttributes(name.c_str()) & zol::kAttrReadOnly, 0u);

  // A read-only file can be neither replaced nor deleted until its attributes
  // are cleared.
  if (!zol_test::RunningUnderWine()) {
    DiskFile file;
    EXPECT_FALSE(file.Create(name.c_str()));
    EXPECT_FALSE(zol::DeleteFileByName(name.c_str()));
  }

  zol::TimeStamp t = Stamp(1999, 12, 31, 23, 59, 58);
  // Setting times by name works on a read-only file and leaves the attribute set.
  zol::SetTimesByName(name.c_str(), &t, nullptr, nullptr);
  EXPECT_NE(zol::GetAttributes(name.c_str()) & zol::kAttrReadOnly, 0u);  // still read-only
  zol::FoundEntry entry;
  ASSERT_TRUE(zol::LookUpName(name.c_str(), entry));
  EXPECT_TRUE(zol::TimeEquals(entry.modificationTime, t));

  ASSERT_TRUE(zol::ClearAttributes(name.c_str()));
  EXPECT_EQ(zol::GetAttributes(name.c_str()) & zol::kAttrReadOnly, 0u);
  EXPECT_TRUE(zol::DeleteFileByName(name.c_str()));
  EXPECT_FALSE(zol::NameExists(name.c_str()));
}

TEST_F(PlatformFiles, RenameNeverReplaces) {
  std::string a = dir.File("a"), b = dir.File("b"), c = dir.File("c");
  WriteFile(a, "A");
  WriteFile(b, "B");
  // RenameByName fails rather than replace an existing file, so b keeps "B" and a stays for the
  // next rename.
  EXPECT_FALSE(zol::RenameByName(a.c_str(), b.c_str()));
  EXPECT_EQ(ReadAll(b), "B");
  EXPECT_TRUE(zol::RenameByName(a.c_str(), c.c_str()));
  EXPECT_EQ(ReadAll(c), "A");
  EXPECT_FALSE(zol::NameExists(a.c_str()));
}

TEST_F(PlatformFiles, FullPathName) {
  char full[zol::kPathSize];
  // "sub" is never created: "sub" followed by ".." collapses to the scratch folder itself.
  std::string name = dir.path + dir.sep + "sub" + dir.sep + ".." + dir.sep + "f.txt";
  zol::FullPathName(name.c_str(), full);
  EXPECT_EQ(std::string(full), dir.File("f.txt"));
}

#ifndef _WIN32
// A device that is always full gives a real write failure.
TEST_F(PlatformFiles, WriteFailureRetryThenCancelIsFatal) {
  // The output is created first so the test can see that the fatal write failure deletes outputs
  // still being written.
  std::string output = dir.File("partial.out");
  DiskFile created;
  ASSERT_TRUE(created.Create(output.c_str()));
  created.Write("part", 4);
  DiskFile full;
  ASSERT_TRUE(full.Open("/dev/full", nullptr, true));
  // The first prompt answers retry and the second cancel. The write fails twice and then ends
  // through ProcessExit with kExitWrite.
  state.ui.retryAnswers = {true, false};
  try {
    full.Write("data", 4);
    FAIL() << "the write returned";
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, zol::kExitWrite);
  }
  ASSERT_EQ(state.ui.prompts.size(), 2u);  // asked, retried, asked again
  EXPECT_EQ(state.ui.prompts[0], "retry:Write error in the file /dev/full. Probably the disk is full");
  EXPECT_EQ(state.ui.lines.back().text, "Write error in the file /dev/full. Probably the disk is full");
  // The UI run is finished once before the exit.
  EXPECT_EQ(state.ui.finishRunCount, 1);
  EXPECT_FALSE(zol::NameExists(output.c_str()));  // the output being written is gone

  // Without errorsFatal a failed write just returns.
  DiskFile quiet;
  ASSERT_TRUE(quiet.Open("/dev/full", nullptr, true));
  // With errorsFatal false, the failed write returns without a prompt, so the prompt count stays
  // at 2.
  quiet.errorsFatal = false;
  quiet.Write("x", 1);
  EXPECT_EQ(state.ui.prompts.size(), 2u);
}

TEST_F(PlatformFiles, CharDeviceAndFatalRead) {
  DiskFile device;
  ASSERT_TRUE(device.Open("/dev/null"));
  // /dev/null is a character device, and reading it gives 0 bytes at once.
  EXPECT_TRUE(device.IsCharDevice());
  char buffer[8];
  EXPECT_EQ(device.Read(buffer, sizeof(buffer)), 0);
  DiskFile folder;
  EXPECT_FALSE(folder.Open(dir.path.c_str()));  // a folder is no file
}
#endif

}  // namespace
