// Extraction end to end over archives built block by block: round trips of
// every stored feature, and hostile archives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "extract/extractor.h"
#include "extract/packed_data_io.h"
#include "extract_test_util.h"
#include "lz_test_util.h"
#include "platform/folders.h"
#include "platform/time_stamp.h"

#ifdef _WIN32
#include <direct.h>
// On Windows the POSIX names map to their underscore forms, so the fixture's chdir and getcwd
// calls build on both systems.
#define chdir _chdir
#define getcwd _getcwd
#endif

namespace zol {
namespace {

using namespace testing_util;

// Left-over temporary files ("__zol_...") below `folder`.
int TemporaryFilesLeft(const std::string& folder = ".") {
  namespace fs = std::filesystem;
  // Matches by file name prefix over the whole tree. The error_code overloads end the count on a
  // missing or unreadable folder instead of throwing.
  int n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename().string().rfind("__zol_", 0) == 0) n++;
  return n;
}

// What a real process would leave: the temporary files present when the
// process ends (before the test's unwinding runs any destructor).
int temporariesAtExit = -1;

// Installed as the exit handler in SetUp. The count is taken before the throw, because unwinding
// to ExtractPath runs destructors that may still delete files; temporariesAtExit therefore shows
// what a process ending here would leave.
[[noreturn]] void ThrowingExit(int code) {
  temporariesAtExit = TemporaryFilesLeft();
  throw ExitCalled{code};
}

// Each test runs in its own folder, TMPDIR (TEMP on Windows, else /tmp) plus pid and test name.
// Archives are written in that folder and the current folder is its "out" subfolder, so the
// relative names used by Contents and FileExists refer to extracted output. The global UI, exit
// handler, options and install state are swapped in for one test and restored afterwards.
class ExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldDir_ = cwd;
    const char* tmp = std::getenv("TMPDIR");
#ifdef _WIN32
    if (tmp == nullptr) tmp = std::getenv("TEMP");
#endif
    // The pid and test name keep parallel runs and different tests from sharing a folder.
    std::string base = std::string(tmp != nullptr ? tmp : "/tmp") + "/zolx_" + std::to_string(getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
#ifdef _WIN32
    for (char& c : base)
      if (c == '/') c = '\\';
    const std::string out = base + "\\out";
#else
    const std::string out = base + "/out";
#endif
    root_ = base;
    // Leftovers of an earlier run with the same name are removed before the output folder is made.
    RemoveTree(root_);
    MakePath(out.c_str(), nullptr, false);
    // ExtractArchive gets no destination, so entries land in the current folder; every check below
    // relies on this.
    ASSERT_EQ(chdir(out.c_str()), 0) << out;
    previousUi_ = SetUi(&ui);
    previousExit_ = SetExitHandler(ThrowingExit);
    temporariesAtExit = -1;
    // Options and install state are global, so each test starts from defaults rather than from the
    // settings of the previous one.
    ResetSfxOptions();
    ResetInstallState();
    errorReporter.Reset();
  }
  void TearDown() override {
    // The current folder lies inside the tree, so it is left before the tree is removed.
    ASSERT_EQ(chdir(oldDir_.c_str()), 0);
    SetUi(previousUi_);
    SetExitHandler(previousExit_);
    ResetSfxOptions();
    ResetInstallState();
    RemoveTree(root_);
  }

  // Removes a test folder, read-only files included.
  static void RemoveTree(const std::string& path) {
    namespace fs = std::filesystem;
    // Owner write is added to every entry first, so read-only files and folders made by the tests
    // (attributes 0x21, Unix modes without write bits) do not stop remove_all. Errors are
    // collected in ec and ignored.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }

  // Joins with '/' on every system.
  std::string ArchivePath(const std::string& name = "test.zol") { return root_ + "/" + name; }

  // Writes the archive beside the output folder and extracts it there.
  int Extract(const std::vector<uint8_t>& archive, const char* password = nullptr,
              const std::string& name = "test.zol", bool testMode = false) {
    // Returns the exit code, from a normal return or from the fatal path through ExitCalled.
    EXPECT_TRUE(WriteFileBytes(ArchivePath(name), archive));
    return ExtractPath(ArchivePath(name), password, testMode);
  }
  int ExtractPath(const std::string& path, const char* password = nullptr, bool testMode = false) {
    try {
      return ExtractArchive(path.c_str(), nullptr, testMode, password);
    } catch (const ExitCalled& e) {
      return e.code;
    }
  }

  // Matches a whole line and its error flag. The default asks for an error line, so informational
  // lines such as "Extracting ..." need false.
  bool HasLine(const std::string& text, bool error = true) const {
    for (const auto& l : ui.lines)
      if (l.text == text && l.error == error) return true;
    return false;
  }
  std::string Lines() const {
    std::string s;
    // Dumps every recorded line, errors prefixed "E: ", to explain a failing expectation.
    for (const auto& l : ui.lines) s += (l.error ? "E: " : "   ") + l.text + "\n";
    return s;
  }
  // A missing file fails the test and yields an empty vector, so the comparison that follows fails
  // too.
  std::vector<uint8_t> Contents(const std::string& path) {
    std::vector<uint8_t> data;
    EXPECT_TRUE(ReadFileBytes(path, data)) << path;
    return data;
  }

  // Gives the scripted answers queued by each test (replace, rename, password) and records lines,
  // prompts and progress percents.
  RecordingUi ui;
  std::string root_;

 private:
  std::string oldDir_;
  Ui* previousUi_ = nullptr;
  ExitHandler previousExit_ = nullptr;
};

// A linear congruential step per byte, keeping bits 16 to 23 of the state. The same seed always
// gives the same bytes, so the expected data can be rebuilt.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    v[i] = uint8_t(seed >> 16);
  }
  return v;
}

TEST_F(ExtractionTest, StoredTreeRoundTrip) {
  TestArchive a;
  TestEntry dir;
  dir.name = "docs";
  dir.directory = true;
  a.AddFile(dir);
  TestEntry f1;
  f1.name = "docs\\readme.txt";
  f1.data = Bytes("hello world\n");
  a.AddFile(f1);
  TestEntry f2;
  f2.name = "docs/sub/big.bin";  // parent folder without its own entry, '/' separator
  f2.data = Pattern(300000, 7);
  f2.largeSizes = true;
  a.AddFile(f2);
  TestEntry empty;
  empty.name = "empty.txt";
  a.AddFile(empty);
  TestEntry ro;
  ro.name = "locked.txt";
  ro.data = Bytes("read only");
  // 0x21 includes the read-only bit, which LookUpName must report after extraction, while
  // readme.txt must not have it.
  ro.attributes = 0x21;
  a.AddFile(ro);
  TestEntry unknown;
  unknown.name = "unknown-size.bin";
  unknown.data = Pattern(1000, 3);
  unknown.unknownSize = true;
  a.AddFile(unknown);
  TestEntry emptyDir;
  emptyDir.name = "emptydir";
  emptyDir.directory = true;
  a.AddFile(emptyDir);
  a.End();

  EXPECT_EQ(Extract(a.bytes), 0) << Lines();
  EXPECT_EQ(Contents("docs/readme.txt"), f1.data);
  EXPECT_EQ(Contents("docs/sub/big.bin"), f2.data);
  EXPECT_EQ(Contents("empty.txt").size(), 0u);
  EXPECT_EQ(Contents("locked.txt"), ro.data);
  // Each entry comes back byte for byte, including the empty file and the one without a declared
  // size.
  EXPECT_EQ(Contents("unknown-size.bin"), unknown.data);
  // The line shows folders the system's way.
#ifdef _WIN32
  EXPECT_TRUE(HasLine("Extracting docs\\readme.txt", false)) << Lines();
#else
  EXPECT_TRUE(HasLine("Extracting docs/readme.txt", false)) << Lines();
#endif

  // Attributes and the stored time are applied after the data is written, folders included.
  FoundEntry found;
  ASSERT_TRUE(LookUpName("locked.txt", found));
  EXPECT_TRUE(found.attributes & kAttrReadOnly);
  ASSERT_TRUE(LookUpName("docs\\readme.txt", found));
  EXPECT_FALSE(found.attributes & kAttrReadOnly);
  EXPECT_EQ(found.dosTime, kTestDosTime);
  ASSERT_TRUE(LookUpName("docs", found));
  EXPECT_TRUE(found.isDirectory);
  ASSERT_TRUE(LookUpName("emptydir", found));
  EXPECT_TRUE(found.isDirectory);
  EXPECT_EQ(found.dosTime, kTestDosTime);
}

// The compact entry carries an ANSI name beside a wide name, and the other entry a UTF-8 name. On
// POSIX the wide name wins and is written as UTF-8; e.g. U+00E9 becomes C3 A9.
TEST_F(ExtractionTest, UnicodeNamesInBothEncodings) {
  TestArchive a;
  TestEntry compact;
  compact.name = "caf?.txt";
  compact.wide = u"caf\u00e9 \u0416.txt";
  compact.data = Bytes("compact");
  a.AddFile(compact);
  TestEntry utf8;
  utf8.wide = u"\u65e5\u672c/\u8a9e.txt";
  utf8.utf8Name = true;
  utf8.data = Bytes("utf8");
  a.AddFile(utf8);
  a.End();
  EXPECT_EQ(Extract(a.bytes), 0) << Lines();
#ifndef _WIN32
  EXPECT_EQ(Contents("caf\xc3\xa9 \xd0\x96.txt"), compact.data);
  EXPECT_EQ(Contents("\xe6\x97\xa5\xe6\x9c\xac/\xe8\xaa\x9e.txt"), utf8.data);
#endif
}

TEST_F(ExtractionTest, EncryptedDataBothVersionsLongPassword) {
  const std::string password = "a rather long password of more than thirty-two characters";
  // Both encryption versions, each in its own archive, with a salted and an unsalted copy of the
  // same data; both copies must decode with the password passed in directly.
  for (uint8_t version : {29, 36}) {
    SCOPED_TRACE(version);
    TestArchive a;
    TestEntry e;
    e.name = "secret" + std::to_string(version) + ".bin";
    e.data = Pattern(1000 + version, version);
    e.version = version;
    e.password = password;
    a.AddFile(e);
    TestEntry nosalt = e;
    nosalt.name = "nosalt" + std::to_string(version) + ".bin";
    nosalt.salt = false;
    a.AddFile(nosalt);
    a.End();
    EXPECT_EQ(Extract(a.bytes, password.c_str()), 0) << Lines();
    EXPECT_EQ(Contents(e.name), e.data);
    EXPECT_EQ(Contents(nosalt.name), e.data);
  }
}

TEST_F(ExtractionTest, EncryptedDataPasswordAskedOnceWrongPasswordDeletes) {
  TestArchive a;
  for (int i = 0; i < 2; i++) {
    TestEntry e;
    e.name = "f" + std::to_string(i);
    e.data = Pattern(100, i);
    e.password = "right";
    a.AddFile(e);
  }
  a.End();
  // A single wrong answer for two files: the password is asked once per run and reused for f1.
  ui.passwordAnswers.push_back({true, "wrong"});
  // A CRC failure with a password is reported as a wrong password; it gives code 3 and deletes the
  // started output of both files.
  EXPECT_EQ(Extract(a.bytes), 3);
  EXPECT_EQ(ui.prompts.size(), 1u);
  EXPECT_FALSE(FileExists("f0"));
  EXPECT_FALSE(FileExists("f1"));
  EXPECT_TRUE(HasLine("CRC failed in the encrypted file f0 (wrong password ?)")) << Lines();
}

TEST_F(ExtractionTest, PasswordPromptCancelledStops) {
  TestArchive a;
  TestEntry e;
  e.name = "f";
  e.data = Pattern(10, 1);
  e.password = "pw";
  a.AddFile(e);
  a.End();
  // With no password answer queued the entry is skipped with a warning (code 1), and no file is
  // made.
  EXPECT_EQ(Extract(a.bytes), 1);
  EXPECT_TRUE(HasLine("Wrong password for f")) << Lines();
  EXPECT_FALSE(FileExists("f"));
}

TEST_F(ExtractionTest, EncryptedHeaders) {
  for (uint8_t cryptVersion : {0, 36}) {
    SCOPED_TRACE(cryptVersion);
    ResetSfxOptions();
    ui.prompts.clear();
    // Flags, module prefix, header password and crypt version. With encrypted headers even the
    // comment needs the password, so the prompt comes once before anything is read.
    TestArchive a(0, {}, "header password that is long enough to matter", cryptVersion);
    a.AddSub("CMT", Bytes("comment"));
    TestEntry e;
    e.name = "inside" + std::to_string(cryptVersion) + ".txt";
    e.data = Bytes("encrypted headers");
    a.AddFile(e);
    a.End();
    ui.passwordAnswers.push_back({true, "header password that is long enough to matter"});
    EXPECT_EQ(Extract(a.bytes), 0) << Lines();
    EXPECT_EQ(Contents(e.name), e.data);
    EXPECT_EQ(ui.prompts.size(), 1u);
  }
}

TEST_F(ExtractionTest, EncryptedHeadersWrongPasswordClosesArchive) {
  TestArchive a(0, {}, "right");
  TestEntry e;
  e.name = "x.txt";
  e.data = Bytes("data");
  a.AddFile(e);
  a.End();
  ui.passwordAnswers.push_back({true, "wrong"});
  // Nothing can be read past the main header, and the failure message names the archive path
  // itself.
  EXPECT_EQ(Extract(a.bytes), 3);
  EXPECT_FALSE(FileExists("x.txt"));
  EXPECT_TRUE(HasLine("CRC failed in the encrypted file " + ArchivePath() + " (wrong password ?)")) << Lines();
}

TEST_F(ExtractionTest, EncryptedHeadersPromptCancelledIsUserBreak) {
  TestArchive a(0, {}, "right");
  a.End();
  // Without an answer to the header password prompt the run ends as a user break.
  EXPECT_EQ(Extract(a.bytes), 255);
}

TEST_F(ExtractionTest, ModulePrefixAndMarkerSearch) {
  struct Case {
    size_t prefix;
    bool found;
  } cases[] = {{0, true}, {100864, true}, {524272, true}, {524279, false}, {600000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    // The prefix is full of false starts, so the search must check more than one byte before
    // accepting a position.
    std::vector<uint8_t> prefix(c.prefix, 0x5A);  // first marker byte everywhere
    TestArchive a(0, prefix);
    TestEntry e;
    e.name = "p" + std::to_string(c.prefix);
    e.data = Bytes("prefixed");
    a.AddFile(e);
    a.End();
    // A second archive later in the file is ignored.
    TestArchive second;
    TestEntry other;
    other.name = "second";
    other.data = Bytes("no");
    second.AddFile(other);
    second.End();
    // A second complete archive appended after the first must not be extracted.
    a.bytes.insert(a.bytes.end(), second.bytes.begin(), second.bytes.end());
    ASSERT_TRUE(WriteFileBytes(ArchivePath("setup.exe"), a.bytes));
    ArchiveReader reader;
    bool opened = reader.OpenArchive(ArchivePath("setup.exe").c_str(), nullptr);
    EXPECT_EQ(opened, c.found);
    if (c.found) {
      // prefixSize counts the bytes before the marker.
      EXPECT_EQ(reader.prefixSize, c.prefix);
      // The reader is closed before ExtractPath opens the same file again.
      reader.Close();
      EXPECT_EQ(ExtractPath(ArchivePath("setup.exe")), 0) << Lines();
      EXPECT_EQ(Contents(e.name), e.data);
      EXPECT_FALSE(FileExists("second"));
    }
  }
}

TEST_F(ExtractionTest, CommentsAnsiUtf16AndPlacement) {
  struct Case {
    const char* label;
    std::vector<uint8_t> data;
    uint32_t attributes;
    bool beforeFile;
    std::string expected;
  } cases[] = {
      {"ansi", Bytes("Path=C:\\x\nSilent=1"), 0, true, "Path=C:\\x\nSilent=1"},
      {"utf16", {'A', 0, 'B', 0}, CommentUnicode, true, "AB"},
      // Cyrillic, Greek, CJK and a pair outside the basic plane keep their characters.
      {"utf16 beyond ansi", {0x1B, 0x04, 0xA9, 0x03, 0x2D, 0x4E, 0x3D, 0xD8, 0x00, 0xDE}, CommentUnicode, true,
       "\xD0\x9B\xCE\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"after file", Bytes("late"), 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestArchive a;
    TestEntry e;
    e.name = "f.txt";
    e.data = Bytes("x");
    if (!c.beforeFile) a.AddFile(e);
    // The comment goes before the file entry or after it; only a comment before the first file
    // counts.
    a.AddSub("CMT", c.data, c.attributes);
    if (c.beforeFile) a.AddFile(e);
    a.End();
    ASSERT_TRUE(WriteFileBytes(ArchivePath(), a.bytes));
    ArchiveReader reader;
    ASSERT_TRUE(reader.OpenArchive(ArchivePath().c_str(), nullptr));
    EXPECT_EQ(reader.hasComment, c.beforeFile);
    // ReadComment must put the reader back where it was, so the walk of file headers goes on from
    // the same point.
    int64_t before = reader.Tell();
    std::vector<uint8_t> text;
    // A UTF-16 comment comes back in UTF-8, as the expected texts show; a comment after a file
    // reads as absent.
    EXPECT_EQ(reader.ReadComment(text), !c.expected.empty());
    EXPECT_EQ(std::string(text.begin(), text.end()), c.expected);
    EXPECT_EQ(reader.Tell(), before);
  }
}

TEST_F(ExtractionTest, DamagedCommentIsAbsentWithCrcCode) {
  TestArchive a;
  a.AddSub("CMT", Bytes("script"), 0, {}, true);
  a.End();
  ASSERT_TRUE(WriteFileBytes(ArchivePath(), a.bytes));
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenArchive(ArchivePath().c_str(), nullptr));
  std::vector<uint8_t> text = Bytes("old");
  // A damaged comment reads as absent and raises the exit code to 3.
  EXPECT_FALSE(reader.ReadComment(text));
  EXPECT_EQ(errorReporter.exitCode, 3);
}

// ---- volumes -------------------------------------------------------------------

struct VolumeSet {
  // Names of the three volumes, their bytes, and the unsplit data to compare against.
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> volumes;
  std::vector<uint8_t> whole;
};

// A file split over three volumes plus a small file in the last one.
VolumeSet MakeVolumes(const std::vector<std::string>& names, bool newNumbering) {
  // The 3000 bytes are cut at 1000 and 2200 into parts of 1000, 1200 and 800 bytes. The first part
  // is marked split after, the middle one both, the last split before; the first two carry their
  // own part's CRC, the last the CRC of the whole file. tail.txt lies in the last volume after the
  // split file.
  VolumeSet set;
  set.names = names;
  set.whole = Pattern(3000, 11);
  uint32_t wholeCrc = CrcOf(set.whole);
  size_t cuts[4] = {0, 1000, 2200, 3000};
  for (int v = 0; v < 3; v++) {
    // newNumbering sets the main-header flag that selects "partN" naming; without it the old .z00,
    // .z01 style is used.
    TestArchive a(newNumbering ? MainNewNumbering : 0);
    std::vector<uint8_t> part(set.whole.begin() + cuts[v], set.whole.begin() + cuts[v + 1]);
    FileHeader h;
    h.blockType = BlockFile;
    h.blockFlags = HasDataArea;
    if (v > 0) h.blockFlags |= FileSplitBefore;
    if (v < 2) h.blockFlags |= FileSplitAfter;
    h.hostSystem = 2;
    h.dosTime = kTestDosTime;
    h.versionNeeded = 29;
    h.method = 0x30;
    h.attributes = 0x20;
    h.dataCrc = v < 2 ? CrcOf(part) : wholeCrc;
    h.fullPackedSize = part.size();
    h.fullUnpackedSize = set.whole.size();
    std::vector<uint8_t> header;
    EncodeFileHeader(h, Bytes("split.bin"), header);
    a.AddHeader(header, part);
    if (v == 2) {
      TestEntry tail;
      tail.name = "tail.txt";
      tail.data = Bytes("after the split");
      a.AddFile(tail);
    }
    // Only the first two volumes say that a next volume follows.
    a.End(v < 2 ? EndNextVolume : 0);
    set.volumes.push_back(a.bytes);
  }
  return set;
}

TEST_F(ExtractionTest, VolumesBothNamingStyles) {
  struct Case {
    std::vector<std::string> names;
    bool newNumbering;
  } cases[] = {
      {{"set.zol", "set.z00", "set.z01"}, false},
      {{"set.exe", "set.z00", "set.z01"}, false},
      {{"set.part1.zol", "set.part2.zol", "set.part3.zol"}, true},
      {{"set.part1.exe", "set.part2.zol", "set.part3.zol"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names[0]);
    ui.lines.clear();
    VolumeSet set = MakeVolumes(c.names, c.newNumbering);
    // All three volumes are written before the first is opened.
    for (int v = 0; v < 3; v++) ASSERT_TRUE(WriteFileBytes(ArchivePath(set.names[v]), set.volumes[v]));
    EXPECT_EQ(ExtractPath(ArchivePath(c.names[0])), 0) << Lines();
    EXPECT_EQ(Contents("split.bin"), set.whole);
    EXPECT_EQ(Contents("tail.txt"), Bytes("after the split"));
    // The switch to the last volume is shown with its bare name, not its path.
    EXPECT_TRUE(HasLine("Extracting from " + c.names[2], false)) << Lines();
    // Volumes and outputs are removed so the next naming style starts from nothing.
    for (const auto& n : c.names) std::remove(ArchivePath(n).c_str());
    std::remove("split.bin");
    std::remove("tail.txt");
  }
}

TEST_F(ExtractionTest, MissingVolumeAndDamagedPart) {
  VolumeSet set = MakeVolumes({"m.part1.zol", "m.part2.zol", "m.part3.zol"}, true);
  ASSERT_TRUE(WriteFileBytes(ArchivePath("m.part1.zol"), set.volumes[0]));
  ASSERT_TRUE(WriteFileBytes(ArchivePath("m.part2.zol"), set.volumes[1]));
  // Without part 3 the split file cannot finish: one volume prompt with the expected path, the
  // absent-volume error, code 3, and the partial output deleted.
  EXPECT_EQ(ExtractPath(ArchivePath("m.part1.zol")), 3) << Lines();
  EXPECT_TRUE(HasLine("The required volume is absent")) << Lines();
  EXPECT_FALSE(FileExists("split.bin"));
  ASSERT_EQ(ui.prompts.size(), 1u);
  EXPECT_EQ(ui.prompts[0], "volume:" + ArchivePath("m.part3.zol"));

  // The second part damaged: its packed CRC is reported, and the file fails.
  ui.lines.clear();
  ui.prompts.clear();
  // Flips one byte near the end of the second volume; the expected lines show it lands in the
  // split part's data, so both the part's packed CRC and the whole file's CRC fail.
  set.volumes[1][set.volumes[1].size() - 30] ^= 0x55;
  ASSERT_TRUE(WriteFileBytes(ArchivePath("m.part2.zol"), set.volumes[1]));
  ASSERT_TRUE(WriteFileBytes(ArchivePath("m.part3.zol"), set.volumes[2]));
  // Reset so the code checked is from this run alone.
  errorReporter.Reset();
  EXPECT_EQ(ExtractPath(ArchivePath("m.part1.zol")), 3) << Lines();
  EXPECT_TRUE(HasLine("Packed data CRC failed in split.bin")) << Lines();
  EXPECT_TRUE(HasLine("CRC failed in split.bin")) << Lines();
  EXPECT_FALSE(FileExists("split.bin"));
}

// ---- hostile archives ------------------------------------------------------------

TEST_F(ExtractionTest, PathTraversalStaysInside) {
  // Each stored name is written at the given name below the output folder: drive letters, server
  // names, leading separators and ".." parts are dropped, and a name that is only ".." writes
  // nothing.
  struct Case {
    const char* stored;
    const char* written;
  } cases[] = {
      {"..\\..\\evil1.txt", "evil1.txt"},
      {"../../evil2.txt", "evil2.txt"},
      {"C:\\Windows\\evil3.txt", "Windows/evil3.txt"},
      {"c:evil4.txt", "evil4.txt"},
      {"\\\\server\\share\\evil5.txt", "evil5.txt"},
      {"\\evil6.txt", "evil6.txt"},
      {"...\\.\\evil7.txt", "evil7.txt"},
      {"a\\..\\..\\evil8.txt", "evil8.txt"},
      {"..", nullptr},
  };
  TestArchive a;
  for (const Case& c : cases) {
    TestEntry e;
    e.name = c.stored;
    e.data = Bytes(c.stored);
    a.AddFile(e);
  }
  // The same through the Unicode name.
  TestEntry wide;
  wide.name = "w.txt";
  wide.wide = u"..\\..\\evilw.txt";
  wide.data = Bytes("wide");
  a.AddFile(wide);
  a.End();
  // The exit code is not checked; only where each file lands.
  Extract(a.bytes);
  for (const Case& c : cases) {
    if (c.written == nullptr) continue;
    EXPECT_EQ(Contents(c.written), Bytes(c.stored)) << c.stored << "\n" << Lines();
  }
  EXPECT_EQ(Contents("evilw.txt"), Bytes("wide"));
  // Nothing appeared beside or above the output folder.
  for (const char* n : {"evil1.txt", "evil2.txt", "evil5.txt", "evilw.txt"}) {
    // Both the archive's folder and its parent must stay free of these names.
    EXPECT_FALSE(FileExists(root_ + "/" + n)) << n;
    EXPECT_FALSE(FileExists(root_ + "/../" + n)) << n;
  }
}

TEST_F(ExtractionTest, WrongHeaderChecksumStillExtractsWithWarning) {
  TestArchive a;
  TestEntry e;
  e.name = "damaged.txt";
  e.data = Bytes("content");
  e.badChecksum = true;
  a.AddFile(e);
  a.End();
  // A wrong header checksum is only a warning: the entry is still extracted and the code is 1.
  EXPECT_EQ(Extract(a.bytes), 1);
  EXPECT_EQ(Contents("damaged.txt"), e.data);
  EXPECT_TRUE(HasLine("The file \"damaged.txt\" header is corrupt")) << Lines();
}

TEST_F(ExtractionTest, WrongDataCrcLeavesNoFile) {
  TestArchive a;
  TestEntry bad;
  bad.name = "bad.bin";
  bad.data = Pattern(200000, 5);
  bad.badCrc = true;
  a.AddFile(bad);
  TestEntry good;
  good.name = "good.bin";
  good.data = Bytes("fine");
  a.AddFile(good);
  a.End();
  // The bad entry's output is deleted, the next entry is still extracted, and the run ends with
  // the CRC code 3.
  EXPECT_EQ(Extract(a.bytes), 3);
  EXPECT_FALSE(FileExists("bad.bin"));
  EXPECT_EQ(Contents("good.bin"), good.data);
  EXPECT_TRUE(HasLine("CRC failed in bad.bin")) << Lines();
}

TEST_F(ExtractionTest, TinyHeaderSizeEndsWithCrcCode) {
  TestArchive a;
  TestEntry before;
  before.name = "before.txt";
  before.data = Bytes("ok");
  a.AddFile(before);
  const uint8_t tiny[] = {0, 0, 0x74, 0, 0x80, 5, 0};
  a.bytes.insert(a.bytes.end(), tiny, tiny + sizeof tiny);
  TestEntry after;
  after.name = "after.txt";
  after.data = Bytes("never");
  a.AddFile(after);
  a.End();
  EXPECT_EQ(Extract(a.bytes), 3);
  EXPECT_EQ(Contents("before.txt"), before.data);
  EXPECT_FALSE(FileExists("after.txt"));
  EXPECT_TRUE(HasLine("The file \"???\" header is corrupt")) << Lines();
}

// A packed size beyond any file end must end the walk as a corrupt header,
// not wrap the data position around.
TEST_F(ExtractionTest, ImpossiblePackedSizeIsCorruptHeader) {
  // From the largest signed 64-bit value to all ones. Each must stop the walk with the
  // corrupt-header line and code 3, with before.txt still extracted.
  for (uint64_t packedSize : {0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0xCF00000000000001ull, ~0ull}) {
    TestArchive a;
    TestEntry before;
    before.name = "before.txt";
    before.data = Bytes("ok");
    a.AddFile(before);
    TestEntry huge;
    huge.name = "huge.txt";
    huge.data = Bytes("data");
    huge.largeSizes = true;
    std::vector<uint8_t> packed, nameField, header;
    // HeaderFor gives the header fields, packed data and name field of the entry; only the packed
    // size is changed before encoding again.
    FileHeader h = TestArchive::HeaderFor(huge, packed, nameField);
    h.fullPackedSize = packedSize;
    EncodeFileHeader(h, nameField, header);
    a.AddHeader(header, packed);
    a.End();
    ui.lines.clear();
    errorReporter.Reset();
    // Removed so the Contents check below sees this run's output.
    std::remove("before.txt");
    EXPECT_EQ(Extract(a.bytes), 3) << std::hex << packedSize;
    EXPECT_EQ(Contents("before.txt"), before.data);
    EXPECT_FALSE(FileExists("huge.txt"));
    EXPECT_TRUE(HasLine("The file \"huge.txt\" header is corrupt")) << Lines();
  }
}

TEST_F(ExtractionTest, UnknownBlocksSkippedVerificationStops) {
  TestArchive a;
  // An unknown block with a 100-byte data area and one without data are both skipped.
  a.AddRaw(0x70, HasDataArea, {100, 0, 0, 0}, std::vector<uint8_t>(100, 0x74));
  a.AddRaw(0x7C, 0, {1, 2, 3});
  TestEntry first;
  first.name = "first.txt";
  first.data = Bytes("one");
  a.AddFile(first);
  a.AddSub("RR", Bytes("recovery"));
  TestEntry second;
  second.name = "second.txt";
  second.data = Bytes("two");
  a.AddFile(second);
  a.AddSub("AV", Bytes("verification"));
  TestEntry third;
  third.name = "third.txt";
  third.data = Bytes("three");
  a.AddFile(third);
  a.End();
  // The RR sub-block is skipped, but after the AV sub-block nothing more is extracted, and the run
  // still ends with code 0.
  EXPECT_EQ(Extract(a.bytes), 0) << Lines();
  EXPECT_EQ(Contents("first.txt"), first.data);
  EXPECT_EQ(Contents("second.txt"), second.data);
  EXPECT_FALSE(FileExists("third.txt"));

  // Either block type before the first file stops the walk before any entry, so the run ends with
  // a warning.
  for (uint8_t type : {0x76, 0x79}) {
    TestArchive b;
    b.AddRaw(type, 0, {0, 0, 0, 0});
    TestEntry e;
    e.name = "after-verify" + std::to_string(type);
    e.data = Bytes("x");
    b.AddFile(e);
    b.End();
    errorReporter.Reset();
    EXPECT_EQ(Extract(b.bytes), 1);  // nothing extracted
    EXPECT_FALSE(FileExists(e.name));
  }
}

TEST_F(ExtractionTest, TruncatedArchivesNeverCrash) {
  TestArchive a;
  TestEntry e1;
  e1.name = "one.bin";
  e1.data = Pattern(5000, 1);
  a.AddFile(e1);
  TestEntry e2;
  e2.name = "two.bin";
  e2.data = Pattern(5000, 2);
  a.AddFile(e2);
  a.End();
  // 7 + 13 + 32 + 7 + 5000 = 5059 bytes up to the end of one.bin's data.
  const size_t firstEnd = 7 + 13 + 32 + 7 + 5000;  // marker, main, header, name, data
  struct Case {
    size_t length;
    int code;
    bool one;  // one.bin extracted
  } cases[] = {
      {5, 1, false},                  // no marker; a .zol name raises the warning
      {7 + 10, 1, false},             // main block cut
      {7 + 13 + 20, 1, false},        // first header cut: "Unexpected end of archive"
      {firstEnd - 100, 3, false},     // data cut: CRC error
      {firstEnd, 0, true},            // cut at a block boundary
      {firstEnd + 20, 1, true},       // second header cut
      {a.bytes.size() - 1, 0, true},  // end block cut (nothing lies beyond the file)
  };
  // Each length cuts a fresh copy of the archive; one.bin and two.bin are removed first, so
  // FileExists reflects this cut only.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    errorReporter.Reset();
    std::remove("one.bin");
    std::remove("two.bin");
    std::vector<uint8_t> cut(a.bytes.begin(), a.bytes.begin() + c.length);
    EXPECT_EQ(Extract(cut), c.code) << Lines();
    EXPECT_EQ(FileExists("one.bin"), c.one);
    if (c.one) {
      EXPECT_EQ(Contents("one.bin"), e1.data);
    }
  }
}

TEST_F(ExtractionTest, UnknownMethodAndVersions) {
  TestArchive a;
  TestEntry packed20;
  packed20.name = "packed20.bin";
  packed20.version = 20;
  // Method 0x33 is not accepted at version 20, so the entry is skipped with a message while the
  // stored entry of the same version is extracted.
  packed20.method = 0x33;
  packed20.data = Bytes("cannot decode");
  a.AddFile(packed20);
  TestEntry stored20;
  stored20.name = "stored20.bin";
  stored20.version = 20;
  stored20.data = Bytes("stored is fine");
  a.AddFile(stored20);
  TestEntry label;
  label.name = "LABEL";
  // 0x08 is the DOS volume-label attribute; such an entry makes no file.
  label.attributes = 0x08;
  a.AddFile(label);
  TestEntry versioned;
  versioned.name = "v.txt;2";
  versioned.flags = FileVersioned;
  versioned.data = Bytes("v");
  a.AddFile(versioned);
  TestEntry reserved;
  // The name carries the "__zol_" prefix of the extractor's temporary files, and the entry is not
  // written.
  reserved.name = "__zol_tmp";
  reserved.data = Bytes("t");
  a.AddFile(reserved);
  TestEntry unix;
  unix.name = "unix.txt";
  unix.host = 3;
  // Octal 0100444: a regular file readable by all and writable by none.
  unix.attributes = 0100444;
  unix.data = Bytes("from another system");
  a.AddFile(unix);
  a.End();
  EXPECT_EQ(Extract(a.bytes), 1);
  EXPECT_TRUE(HasLine("Unknown method in packed20.bin")) << Lines();
  EXPECT_FALSE(FileExists("packed20.bin"));
  EXPECT_EQ(Contents("stored20.bin"), stored20.data);
  EXPECT_FALSE(FileExists("LABEL"));
  EXPECT_FALSE(FileExists("v.txt;2"));
  EXPECT_FALSE(FileExists("__zol_tmp"));
  FoundEntry found;
  ASSERT_TRUE(LookUpName("unix.txt", found));
#ifdef _WIN32
  // Windows keeps the attribute rule for other systems: a plain file.
  EXPECT_FALSE(found.attributes & kAttrReadOnly);
#else
  // POSIX restores a Unix entry's permission bits: 0444 is read-only.
  EXPECT_TRUE(found.attributes & kAttrReadOnly);
#endif
}

// ---- overwrite -------------------------------------------------------------------------

TEST_F(ExtractionTest, OverwriteAnswers) {
  // Each case starts from a read-only "old" f.txt. Yes replaces it despite the bit; No keeps it
  // and, with nothing made, ends with code 1; Rename writes the new data under the given name,
  // making its folder if needed, and ends with 0.
  TestArchive a;
  TestEntry e;
  e.name = "f.txt";
  e.data = Bytes("new");
  a.AddFile(e);
  a.End();
  struct Case {
    ReplaceAnswer answer;
    const char* rename;
    const char* expectOld;
    const char* renamedTo;
    int code;
  } cases[] = {
      {ReplaceAnswer::kYes, nullptr, "new", nullptr, 0},
      {ReplaceAnswer::kNo, nullptr, "old", nullptr, 1},
      {ReplaceAnswer::kRename, "g.txt", "old", "g.txt", 0},
      {ReplaceAnswer::kRename, "sub/h.txt", "old", "sub/h.txt", 0},
  };
  for (const Case& c : cases) {
    errorReporter.Reset();
    ResetSfxOptions();
    ASSERT_TRUE(WriteFileBytes("f.txt", Bytes("old")));
    // Read-only, so replacing has to get past the attribute.
    ASSERT_TRUE(SetAttributesByName("f.txt", nullptr, kAttrReadOnly));
    ui.replaceAnswers.push_back(c.answer);
    if (c.rename) ui.renameAnswers.push_back({true, c.rename});
    EXPECT_EQ(Extract(a.bytes), c.code) << Lines();
    EXPECT_EQ(Contents("f.txt"), Bytes(c.expectOld));
    if (c.renamedTo) {
      EXPECT_EQ(Contents(c.renamedTo), Bytes("new"));
    }
    // Cleared so the next case's WriteFileBytes can overwrite the file.
    ClearAttributes("f.txt");
  }
  // Remembered answers: none asked.
  ui.prompts.clear();
  ResetSfxOptions();
  // skipExisting keeps the file and overwriteAll replaces it, both without a prompt.
  sfxOptions.skipExisting = true;
  ASSERT_TRUE(WriteFileBytes("f.txt", Bytes("kept")));
  Extract(a.bytes);
  EXPECT_EQ(Contents("f.txt"), Bytes("kept"));
  sfxOptions.skipExisting = false;
  sfxOptions.overwriteAll = true;
  EXPECT_EQ(Extract(a.bytes), 0);
  EXPECT_EQ(Contents("f.txt"), Bytes("new"));
  EXPECT_TRUE(ui.prompts.empty());

  // Cancel ends the run with a user break.
  ResetSfxOptions();
  ui.replaceAnswers.push_back(ReplaceAnswer::kCancel);
  // Cancel at the replace prompt ends the run as a user break.
  EXPECT_EQ(Extract(a.bytes), 255);
}

TEST_F(ExtractionTest, DirectoryWhereAFileIs) {
  TestArchive a;
  TestEntry d;
  d.name = "thing";
  d.directory = true;
  a.AddFile(d);
  a.End();
  ASSERT_TRUE(WriteFileBytes("thing", Bytes("file")));
  ui.replaceAnswers.push_back(ReplaceAnswer::kNo);
  // A folder entry over a file, declined: the folder cannot be made and the code is 9.
  EXPECT_EQ(Extract(a.bytes), 9);
  EXPECT_TRUE(HasLine("Cannot create folder thing")) << Lines();
  errorReporter.Reset();
  // Agreed: the file gives way to the folder and the run ends with 0.
  ui.replaceAnswers.push_back(ReplaceAnswer::kYes);
  EXPECT_EQ(Extract(a.bytes), 0) << Lines();
  FoundEntry found;
  ASSERT_TRUE(LookUpName("thing", found));
  EXPECT_TRUE(found.isDirectory);
}

TEST_F(ExtractionTest, SolidDeclinedEntryIsStillDecoded) {
  // In a solid archive the second entry depends on the first, so the declined first entry is still
  // decoded, and its line is still shown, though its file is not written.
  TestArchive a(MainSolid);
  TestEntry first;
  first.name = "first.txt";
  first.data = Bytes("first");
  a.AddFile(first);
  TestEntry second;
  second.name = "second.txt";
  second.data = Bytes("second");
  second.flags = FileSolid;
  a.AddFile(second);
  a.End();
  ASSERT_TRUE(WriteFileBytes("first.txt", Bytes("mine")));
  ui.replaceAnswers.push_back(ReplaceAnswer::kNo);
  // Code 0, against 1 for the lone declined entry in OverwriteAnswers, because second.txt is still
  // made.
  EXPECT_EQ(Extract(a.bytes), 0) << Lines();
  EXPECT_EQ(Contents("first.txt"), Bytes("mine"));
  EXPECT_EQ(Contents("second.txt"), second.data);
  EXPECT_TRUE(HasLine("Extracting first.txt", false));
}

TEST_F(ExtractionTest, TestModeWritesNothing) {
  TestArchive a;
  TestEntry e;
  e.name = "t.txt";
  e.data = Bytes("test");
  a.AddFile(e);
  TestEntry bad = e;
  bad.name = "bad.txt";
  bad.badCrc = true;
  a.AddFile(bad);
  a.End();
  // Test mode writes no file but still checks each CRC, so the bad entry still ends the run with
  // 3.
  EXPECT_EQ(Extract(a.bytes, nullptr, "test.zol", true), 3);
  EXPECT_FALSE(FileExists("t.txt"));
  EXPECT_TRUE(HasLine("CRC failed in bad.txt")) << Lines();
}

// ---- pipeline -----------------------------------------------------------------------------

TEST(PackedDataIO, MemoryOutputTestModeAndStoredSurplus) {
  // A write larger than the memory left is dropped whole, later writes fill the 8 bytes exactly,
  // and unpackedWritten counts all 10 + 5 + 3 = 18 bytes, dropped ones included.
  PackedDataIO io;
  uint8_t buffer[8];
  io.SetMemoryOutput(buffer, sizeof buffer);
  const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  io.WriteUnpacked(data, 10);  // too large: dropped whole
  EXPECT_EQ(io.memoryLeft, 8u);
  io.WriteUnpacked(data, 5);
  io.WriteUnpacked(data, 3);
  EXPECT_EQ(io.memoryLeft, 0u);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), std::vector<uint8_t>({1, 2, 3, 4, 5, 1, 2, 3}));
  EXPECT_EQ(io.unpackedWritten, 18u);

  PackedDataIO test;
  test.testMode = true;
  test.WriteUnpacked(data, 10);
  // In test mode the output CRC is still computed over the data.
  EXPECT_EQ(~test.unpackedCrc, ~Crc32(0xFFFFFFFFu, data, 10));
  test.Reset();
  test.noOutputCrc = true;
  test.testMode = true;
  test.WriteUnpacked(data, 10);
  // With noOutputCrc the CRC stays at its starting value.
  EXPECT_EQ(test.unpackedCrc, 0xFFFFFFFFu);
}

// ---- outputs: temporary names, damaged data, links, modes ------------------------------

// An entry whose header declares `declared` unpacked bytes; its CRC is that
// of `e.data`, its packed data `packed` when given.
void AddDeclaring(TestArchive& a, const TestEntry& e, uint64_t declared, const std::vector<uint8_t>* packed = nullptr) {
  // The CRC comes from e.data through HeaderFor. When other packed bytes are given, the packed
  // size follows them so the walk stays aligned.
  std::vector<uint8_t> data, nameField, header;
  FileHeader h = TestArchive::HeaderFor(e, data, nameField);
  if (packed != nullptr) {
    data = *packed;
    h.fullPackedSize = data.size();
  }
  h.fullUnpackedSize = declared;
  EncodeFileHeader(h, nameField, header);
  a.AddHeader(header, data);
}

// Every way an entry can fail after its output was started: the old file of
// that name stays as it was (contents, attributes, time), and without one
// nothing is left.
TEST_F(ExtractionTest, FailedEntryLeavesTheOldFileAlone) {
  // Four ways to fail after the output has started, each run without and then with an old
  // read-only file of the same name.
  const std::vector<uint8_t> text = Pattern(70000, 9);
  // A packed stream that decodes to the literal text and then ends, far short of the 4096 bytes
  // declared below.
  testing_lz::BlockWriter lz;
  lz.FixedHeader();
  lz.Literals("a packed stream that ends too soon");
  lz.EndOfFile(false);
  const std::vector<uint8_t> lzPacked = lz.Finish();
  struct Case {
    const char* what;
    int code;
    void (*build)(TestArchive&, const std::vector<uint8_t>&, const std::vector<uint8_t>&);
  } cases[] = {
      {"wrong CRC", 3,
       [](TestArchive& a, const std::vector<uint8_t>& data, const std::vector<uint8_t>&) {
         TestEntry e;
         e.name = "keep.bin";
         e.data = data;
         e.badCrc = true;
         a.AddFile(e);
       }},
      {"wrong password", 3,
       [](TestArchive& a, const std::vector<uint8_t>& data, const std::vector<uint8_t>&) {
         TestEntry e;
         e.name = "keep.bin";
         e.data = data;
         e.password = "right";
         a.AddFile(e);
       }},
      {"stored data shorter than declared", 3,
       [](TestArchive& a, const std::vector<uint8_t>&, const std::vector<uint8_t>&) {
         TestEntry e;
         e.name = "keep.bin";
         e.data = Bytes("12345");
         AddDeclaring(a, e, 10000);
       }},
      {"packed data shorter than declared", 3,
       [](TestArchive& a, const std::vector<uint8_t>&, const std::vector<uint8_t>& packed) {
         TestEntry e;
         e.name = "keep.bin";
         e.data = Bytes("a packed stream that ends too soon");
         e.method = 0x33;
         AddDeclaring(a, e, 4096, &packed);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestArchive a;
    c.build(a, text, lzPacked);
    a.End();
    for (bool existing : {false, true}) {
      errorReporter.Reset();
      ResetSfxOptions();
      sfxOptions.overwriteAll = true;
      // Queued every run; only the password case consumes it, and it is cleared at the end of each
      // run.
      ui.passwordAnswers.push_back({true, "wrong"});
      // The old file is read-only, so its attributes are cleared before it can be removed.
      if (FileExists("keep.bin")) ClearAttributes("keep.bin");
      std::remove("keep.bin");
      // The old file is read-only (and hidden and system on Windows).
      uint32_t oldAttributes = kAttrReadOnly;
#ifdef _WIN32
      oldAttributes |= kAttrHidden | kAttrSystem | kAttrArchive;
#endif
      FoundEntry before;
      if (existing) {
        ASSERT_TRUE(WriteFileBytes("keep.bin", Bytes("old contents")));
        ASSERT_TRUE(SetAttributesByName("keep.bin", nullptr, oldAttributes));
        ASSERT_TRUE(LookUpName("keep.bin", before));
      }
      EXPECT_EQ(Extract(a.bytes), c.code) << Lines();
      EXPECT_TRUE(HasLine("CRC failed in keep.bin") ||
                  HasLine("CRC failed in the encrypted file keep.bin (wrong password ?)"))
          << Lines();
      if (existing) {
        EXPECT_EQ(Contents("keep.bin"), Bytes("old contents"));
        FoundEntry after;
        ASSERT_TRUE(LookUpName("keep.bin", after));
        EXPECT_EQ(after.attributes, before.attributes);
        // The old file's time must be untouched as well as its contents and attributes.
        EXPECT_EQ(after.rawModification, before.rawModification);
      } else {
        EXPECT_FALSE(FileExists("keep.bin"));
      }
      // No temporary file may remain after any of the failures.
      EXPECT_EQ(TemporaryFilesLeft(), 0);
      ui.passwordAnswers.clear();
    }
  }
}

// The pump callback below captures nothing, so it reaches the UI through this pointer.
RecordingUi* cancellingUi = nullptr;

// A cancel while the data moves ends the run through the fatal path: the
// file being written goes, the old one of its name stays.
TEST_F(ExtractionTest, CancelWhileWritingKeepsTheOldFile) {
  TestArchive a;
  TestEntry big;
  big.name = "big.bin";
  big.data = Pattern(600000, 11);
  a.AddFile(big);
  a.End();
  for (bool existing : {false, true}) {
    ResetInstallState();
    errorReporter.Reset();
    sfxOptions.overwriteAll = true;
    ui.percents.clear();
    std::remove("big.bin");
    if (existing) {
      ASSERT_TRUE(WriteFileBytes("big.bin", Bytes("old contents")));
    }
    // The first progress report of the data presses Cancel; the poll clock
    // is long past its quiet start.
    cancellingUi = &ui;
    ui.onPump = [] {
      // The break is set only once a progress percent has been recorded, so it comes while data
      // moves, after the output has started.
      if (!cancellingUi->percents.empty()) installState.cancelState = kBreakRequested;
    };
    // With the start 100000 ms back, PollCancel pumps at once instead of waiting its first 100 ms.
    errorReporter.pollStarted = true;
    errorReporter.pollStartTick = TickCount() - 100000;
    EXPECT_EQ(Extract(a.bytes), 255) << Lines();
    ui.onPump = nullptr;
    if (existing) {
      EXPECT_EQ(Contents("big.bin"), Bytes("old contents"));
    } else {
      EXPECT_FALSE(FileExists("big.bin"));
    }
    EXPECT_EQ(TemporaryFilesLeft(), 0);
  }
}

// A complete entry replaces the old file of its name, read-only or not, and
// the stored data beyond the declared size is dropped.
TEST_F(ExtractionTest, CompleteEntryReplacesAndLeavesNoTemporaryFile) {
  // The old file is 16 bytes and read-only, the new one 3 bytes with 0x21: the result must hold
  // exactly the new bytes and again be read-only.
  TestArchive a;
  TestEntry e;
  e.name = "sub\\f.txt";
  e.data = Bytes("new");
  e.attributes = 0x21;
  a.AddFile(e);
  a.End();
  MakePath("sub", nullptr, false);
  ASSERT_TRUE(WriteFileBytes("sub/f.txt", Bytes("older and longer")));
  ASSERT_TRUE(SetAttributesByName("sub/f.txt", nullptr, kAttrReadOnly));
  sfxOptions.overwriteAll = true;
  EXPECT_EQ(Extract(a.bytes), 0) << Lines();
  EXPECT_EQ(Contents("sub/f.txt"), Bytes("new"));
  EXPECT_TRUE(GetAttributes("sub/f.txt") & kAttrReadOnly);
  EXPECT_EQ(TemporaryFilesLeft(), 0);
}

// Names that Windows cannot create ('?', '*', '<', '>', '|', '"'): there the
// creation fails ("Cannot create", exit code 9) and the repaired name is
// made; elsewhere they are names like any other.
TEST_F(ExtractionTest, NamesWindowsRejectsAreRepairedThereAndKeptElsewhere) {
  // Each name also carries its own text as data, so the check can tell which entry made which
  // file.
  struct Case {
    const char* name;
    const char* repaired;
  } cases[] = {
      {"a?txt", "a_txt"},
      {"b*c.txt", "b_c.txt"},
      {"d<e>f|g.txt", "d_e_f_g.txt"},
      {"sub\\h\"i.txt", "sub\\h_i.txt"},
  };
  TestArchive a;
  for (const Case& c : cases) {
    TestEntry e;
    e.name = c.name;
    e.data = Bytes(c.name);
    a.AddFile(e);
  }
  a.End();
  // The code is checked after the loop because it differs by system.
  int code = Extract(a.bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    EXPECT_TRUE(HasLine(std::string("Cannot create ") + c.name)) << Lines();
    EXPECT_EQ(Contents(c.repaired), Bytes(c.name));
#else
    std::string native = c.name;
    for (char& ch : native)
      if (ch == '\\') ch = '/';
    EXPECT_EQ(Contents(native), Bytes(c.name));
#endif
  }
#ifdef _WIN32
  EXPECT_EQ(code, kExitCreate) << Lines();
#else
  EXPECT_EQ(code, 0) << Lines();
#endif
  EXPECT_EQ(TemporaryFilesLeft(), 0);
}

// An output name that is a device (Windows: a DOS device name, also with an
// extension) or a FIFO (elsewhere) ends the run with the write error before
// any data: nothing is written there and a FIFO stays.
TEST_F(ExtractionTest, DeviceOrPipeOfTheEntryNameEndsTheRunBeforeAnyData) {
#ifdef _WIN32
  // On Windows a device name; elsewhere a FIFO made before extraction, which must stay a FIFO.
  const std::string name = "NUL.t";
#else
  const std::string name = "pipe.txt";
  ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
#endif
  TestArchive a;
  TestEntry e;
  e.name = name;
  e.data = Bytes("data for a device");
  a.AddFile(e);
  TestEntry after;
  after.name = "after.txt";
  after.data = Bytes("after");
  a.AddFile(after);
  a.End();
  sfxOptions.overwriteAll = true;
  // The write error ends the run before after.txt is reached.
  EXPECT_EQ(Extract(a.bytes), kExitWrite) << Lines();
  EXPECT_TRUE(HasLine("Write error in the file " + name + ". Probably the disk is full")) << Lines();
  EXPECT_FALSE(FileExists("after.txt"));
  // The count taken at the moment of exit shows the temporary file was gone before unwinding
  // began.
  EXPECT_EQ(temporariesAtExit, 0);
#ifndef _WIN32
  struct stat st;
  // lstat looks at the name itself, so a FIFO replaced by a file or a link would show.
  ASSERT_EQ(lstat(name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
#endif
}

// A file whose path is near the system's limit is not refused because its
// temporary name is longer than its own last name: here the folder path is
// 246 characters and the file's name one.
TEST_F(ExtractionTest, PathNearTheLimitIsNotCutShortByTheTemporaryName) {
  // The folder name is built so the whole folder path is 246 characters. With a 60-character cwd:
  // length 61, need 185; one 120-character part and a backslash make 121, then 64 more characters
  // reach 185.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const size_t folderLength = 246;
  size_t length = std::string(cwd).size() + 1;
  // Leaves at least 20 characters for the folder name, so need stays positive in the unsigned
  // subtraction below.
  ASSERT_LT(length + 20, folderLength);
  const size_t need = folderLength - length;
  std::string folder;
  while (need - folder.size() > 121) folder += std::string(120, 'd') + '\\';
  folder += std::string(need - folder.size(), 'd');
  ASSERT_EQ(length + folder.size(), folderLength);
  TestArchive a;
  TestEntry e;
  e.name = folder + "\\a";
  e.data = Bytes("near the limit");
  a.AddFile(e);
  a.End();
  EXPECT_EQ(Extract(a.bytes), 0) << Lines();
  // The stored name uses backslashes and is turned into the system's form for the check.
  std::string path = folder + "/a";
#ifdef _WIN32
  for (char& ch : path)
    if (ch == '/') ch = '\\';
#else
  for (char& ch : path)
    if (ch == '\\') ch = '/';
#endif
  EXPECT_EQ(Contents(path), e.data);
  EXPECT_EQ(TemporaryFilesLeft(), 0);
}

// Run again over its own files with "keep existing files" (Overwrite=2):
// nothing is made, which is a warning (exit code 1) but no error line, so
// the installer's Setup still runs.
TEST_F(ExtractionTest, NothingNewToExtractIsAWarningWithoutErrors) {
  // With skipExisting the only entry is kept, so nothing is made.
  TestArchive a;
  TestEntry e;
  e.name = "a.txt";
  e.data = Bytes("new");
  a.AddFile(e);
  a.End();
  ASSERT_TRUE(WriteFileBytes("a.txt", Bytes("installed before")));
  sfxOptions.skipExisting = true;
  // Code 1 with no error line and no logged error.
  EXPECT_EQ(Extract(a.bytes), kExitWarning) << Lines();
  EXPECT_EQ(installState.loggedErrors, 0);
  for (const auto& l : ui.lines) EXPECT_FALSE(l.error) << l.text;
  EXPECT_EQ(Contents("a.txt"), Bytes("installed before"));
}

#ifndef _WIN32
// Links planted in the destination: nothing is written, removed, changed in
// mode or time outside it. A folder on the way that is a link is refused; a
// link with the entry's own name is replaced itself (never followed) once
// replacing is agreed; a hard link's other name keeps its data.
TEST_F(ExtractionTest, LinksInTheDestinationAreNeverFollowed) {
  // The "outside" folder lies beside "out", reached only through links planted in the output
  // folder: symlinks to a folder, a missing file, a file and a second folder, and a hard link to
  // shared.txt.
  const std::string outside = root_ + "/outside";
  MakePath((outside + "/dir").c_str(), nullptr, false);
  MakePath((outside + "/dir2").c_str(), nullptr, false);
  ASSERT_TRUE(WriteFileBytes(outside + "/secret.txt", Bytes("secret")));
  ASSERT_TRUE(WriteFileBytes(outside + "/shared.txt", Bytes("shared")));
  ASSERT_EQ(chmod((outside + "/secret.txt").c_str(), 0644), 0);
  ASSERT_EQ(chmod((outside + "/dir2").c_str(), 0755), 0);
  struct stat before;
  // The second folder's time is recorded to prove that no mode or time was applied through
  // dirlink.
  ASSERT_EQ(stat((outside + "/dir2").c_str(), &before), 0);
  ASSERT_EQ(symlink((outside + "/dir").c_str(), "fl"), 0);
  ASSERT_EQ(symlink((outside + "/new.txt").c_str(), "dangling"), 0);
  ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), "flink"), 0);
  ASSERT_EQ(symlink((outside + "/dir2").c_str(), "dirlink"), 0);
  ASSERT_EQ(link((outside + "/shared.txt").c_str(), "hard"), 0);

  TestArchive a;
  auto file = [&](const char* name, const char* data, uint32_t attributes = 0x20) {
    TestEntry e;
    e.name = name;
    e.data = Bytes(data);
    e.attributes = attributes;
    a.AddFile(e);
  };
  file("fl\\through.txt", "through a folder link");
  file("dangling", "replaces the dangling link");
  file("flink", "replaces the file link", 0x21);
  file("hard", "replaces one name of a hard link");
  TestEntry folderThroughLink;
  folderThroughLink.name = "fl\\sub";
  folderThroughLink.directory = true;
  a.AddFile(folderThroughLink);
  TestEntry folderOverLink;
  folderOverLink.name = "dirlink";
  folderOverLink.directory = true;
  folderOverLink.host = 3;
  // Octal 040730, a folder with mode 0730, from a Unix host.
  folderOverLink.attributes = 040730;
  a.AddFile(folderOverLink);
  a.End();

  sfxOptions.overwriteAll = true;
  // The two entries through the folder link are refused, giving code 9. Replacing dangling, flink,
  // hard and dirlink works on the links themselves.
  EXPECT_EQ(Extract(a.bytes), 9) << Lines();
  EXPECT_TRUE(HasLine("Cannot create fl\\through.txt")) << Lines();
  EXPECT_TRUE(HasLine("Cannot create folder fl\\sub")) << Lines();
  EXPECT_FALSE(FileExists(outside + "/dir/through.txt"));
  EXPECT_FALSE(FileExists(outside + "/dir/sub"));
  EXPECT_FALSE(FileExists(outside + "/new.txt"));
  EXPECT_EQ(Contents(outside + "/secret.txt"), Bytes("secret"));
  EXPECT_EQ(Contents(outside + "/shared.txt"), Bytes("shared"));
  struct stat st;
  ASSERT_EQ(stat((outside + "/secret.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ASSERT_EQ(stat((outside + "/dir2").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_mtime, before.st_mtime);

  for (const char* name : {"dangling", "flink", "hard", "dirlink"}) {
    // Each replaced name is now a real file or folder, not a link.
    ASSERT_EQ(lstat(name, &st), 0) << name;
    EXPECT_FALSE(S_ISLNK(st.st_mode)) << name;
  }
  EXPECT_EQ(Contents("dangling"), Bytes("replaces the dangling link"));
  EXPECT_EQ(Contents("flink"), Bytes("replaces the file link"));
  EXPECT_EQ(Contents("hard"), Bytes("replaces one name of a hard link"));
  ASSERT_EQ(lstat("flink", &st), 0);
  // 0x21 leaves the new file without any write bit, and the target of the old link is untouched.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  ASSERT_EQ(lstat("dirlink", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0730u);
  EXPECT_EQ(TemporaryFilesLeft(), 0);

  // Declined: the link stays a link, and nothing outside changes.
  ASSERT_EQ(unlink("flink"), 0);
  // The link is planted again; with skipExisting it must stay a link and its target unchanged.
  ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), "flink"), 0);
  errorReporter.Reset();
  ResetSfxOptions();
  sfxOptions.skipExisting = true;
  Extract(a.bytes);
  ASSERT_EQ(lstat("flink", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Contents(outside + "/secret.txt"), Bytes("secret"));
}

// Entries made on Unix get their permission bits (set-uid, set-gid and
// sticky never); others keep the attribute rules. Folders stay open to
// their owner.
TEST_F(ExtractionTest, UnixModesAreRestored) {
  // Set-uid, set-gid and sticky bits are dropped; a folder gets owner rwx, so 0570 becomes 0770.
  // Entries from other hosts get the default 0644, without write bits when read-only.
  TestArchive a;
  struct Case {
    const char* name;
    uint8_t host;
    uint32_t attributes;
    bool directory;
    uint32_t mode;  // expected; 0: the default mode
    uint32_t writeBits;
  } cases[] = {
      {"tool.sh", 3, 0104755, false, 0755, 0},
      {"setgid", 3, 0102775, false, 0775, 0},
      {"private.key", 3, 0100600, false, 0600, 0},
      {"sticky", 3, 0101777, false, 0777, 0},
      // (The test archive adds the folder attribute 0x10, which is 020.)
      {"bin", 3, 040775, true, 0775, 0},
      {"locked", 3, 040570, true, 0770, 0},
      {"plain.txt", 2, 0x20, false, 0, 0},
      {"ro.txt", 2, 0x21, false, 0, 0222},
  };
  for (const Case& c : cases) {
    TestEntry e;
    e.name = c.name;
    e.host = c.host;
    e.attributes = c.attributes;
    e.directory = c.directory;
    if (!c.directory) e.data = Bytes(c.name);
    a.AddFile(e);
  }
  a.End();
  // umask 022 makes the default mode 0666 & ~022 = 0644; the old mask is restored after
  // extraction.
  mode_t mask = umask(022);
  EXPECT_EQ(Extract(a.bytes), 0) << Lines();
  umask(mask);
  for (const Case& c : cases) {
    struct stat st;
    ASSERT_EQ(lstat(c.name, &st), 0) << c.name;
    EXPECT_EQ(S_ISDIR(st.st_mode), c.directory) << c.name;
    if (c.mode != 0) {
      EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
    } else {
      // For ro.txt, 0644 & ~0222 = 0444.
      EXPECT_EQ(st.st_mode & 07777, 0644u & ~c.writeBits) << c.name;
    }
  }
}
#endif

}  // namespace
}  // namespace zol

#ifdef _WIN32
namespace zol {
namespace {

// Streams and security descriptors after a file (the descriptor's owner,
// group and DACL are applied; a failure would raise the exit code to 1).
TEST_F(ExtractionTest, StreamAndSecuritySubBlocks) {
  // host.txt is read-only and followed by a stream, a security descriptor and a stream whose name
  // holds a backslash.
  TestArchive a;
  TestEntry e;
  e.name = "host.txt";
  e.data = Bytes("host");
  e.attributes = 0x21;
  a.AddFile(e);
  std::vector<uint8_t> streamName;
  // Each ASCII character followed by a zero byte gives the stream name in UTF-16LE.
  for (char c : std::string(":extra")) {
    streamName.push_back(uint8_t(c));
    streamName.push_back(0);
  }
  a.AddSub("STM", Bytes("stream data"), 0, streamName);
  // Self-relative descriptor: revision 1, SE_SELF_RELATIVE | SE_DACL_PRESENT,
  // owner Administrators (S-1-5-32-544), group SYSTEM (S-1-5-18), no SACL,
  // an empty DACL (revision 2, size 8, no ACEs).
  std::vector<uint8_t> sd = {1, 0, 0x04, 0x80, 20, 0, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 48, 0, 0, 0,
                             1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0,
                             1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0,
                             2, 0, 8, 0, 0, 0, 0, 0};
  a.AddSub("ACL", sd);
  std::vector<uint8_t> badName = {'x', 0, '\\', 0};
  // This stream's name holds a separator, so it must not be written anywhere.
  a.AddSub("STM", Bytes("never"), 0, badName);
  a.End();
  EXPECT_EQ(Extract(a.bytes), 0) << Lines();
  EXPECT_EQ(Contents("host.txt"), e.data);
  std::vector<uint8_t> stream;
  ASSERT_TRUE(ReadFileBytes("host.txt:extra", stream));
  EXPECT_EQ(stream, Bytes("stream data"));
  // The host keeps its attributes and time although a stream was written.
  FoundEntry found;
  ASSERT_TRUE(LookUpName("host.txt", found));
  EXPECT_TRUE(found.attributes & kAttrReadOnly);
  EXPECT_EQ(found.dosTime, kTestDosTime);
  // A stream name with a separator is not written.
  EXPECT_FALSE(FileExists("hostx"));
  EXPECT_FALSE(NameExists("host.txt:x"));
}

}  // namespace
}  // namespace zol
#endif
