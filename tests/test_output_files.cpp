// Output files as extraction makes them: the check for the name, the
// temporary file beside it and the rename over the name, with attributes.
#include <gtest/gtest.h>

#include <string>

#include "platform/disk_file.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform_test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using zol::DiskFile;
using zol_test::FrontEndState;
using zol_test::ScratchDir;

// Names in `dir` that start with "__zol_" (temporary files left behind).
int TemporaryFilesIn(const std::string& dir) {
  zol::FolderScan scan;
  std::string mask = dir + ScratchDir::sep + "*";
  scan.SetPattern(mask.c_str());
  zol::FoundEntry entry;
  int count = 0;
  while (scan.NextMatch(entry)) {
    if (std::string(zol::NamePart(entry.name)).compare(0, 6, "__zol_") == 0) count++;
  }
  return count;
}

// A folder made behind the module's back (another program).
bool MakeFolderOutside(const std::string& name) {
#ifdef _WIN32
  return CreateDirectoryA(name.c_str(), nullptr) != 0;
#else
  return mkdir(name.c_str(), 0755) == 0;
#endif
}

class OutputFiles : public ::testing::Test {
 protected:
  FrontEndState state;
  ScratchDir dir;
};

// A new file ends with the attributes of its entry: the common archive
// attribute alone, none, and with read-only or hidden added.
TEST_F(OutputFiles, NewFileGetsTheEntryAttributes) {
  struct Case {
    uint32_t attributes;
    uint32_t expected;  // of read-only, hidden and (Windows) archive
  };
  const Case cases[] = {
      {zol::kAttrArchive, zol::kAttrArchive},
      {0, 0},
      {zol::kAttrArchive | zol::kAttrReadOnly, zol::kAttrArchive | zol::kAttrReadOnly},
      {zol::kAttrArchive | zol::kAttrHidden, zol::kAttrArchive | zol::kAttrHidden},
  };
  uint32_t checked = zol::kAttrReadOnly;
#ifdef _WIN32
  checked |= zol::kAttrHidden | zol::kAttrArchive;
#endif
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    std::string name = dir.File("file" + std::to_string(n++) + ".txt");
    ASSERT_FALSE(zol::OutputNameExists(name.c_str(), nullptr));
    DiskFile file;
    ASSERT_TRUE(file.CreateTemporary(name.c_str()));
    file.Write("data", 4);
    ASSERT_TRUE(file.Commit(c.attributes));
    uint32_t got = zol::GetAttributes(name.c_str());
    ASSERT_NE(got, zol::kInvalidAttributes);
    // No archive attribute is expected where none was asked, but Wine
    // reports one on every file.
    uint32_t mask = checked;
    if (c.attributes == 0 && zol_test::RunningUnderWine()) mask &= ~zol::kAttrArchive;
    EXPECT_EQ(got & mask, c.expected & mask);
    zol::ClearAttributes(name.c_str());
  }
  EXPECT_EQ(TemporaryFilesIn(dir.path), 0);
}

// A folder of the file's name is never replaced: made before the check of a
// name (the file cannot be started), or made by someone else between the
// check and the making of the file (the rename fails and the temporary file
// goes).
TEST_F(OutputFiles, FolderOfTheNameIsNeverReplaced) {
  struct Case {
    const char* checked;  // the name checked right before
    bool folderBeforeCheck;
    int created;  // the temporary file: 1 made, 0 refused, -1 either
  };
  const Case cases[] = {
      {"other", true, 0},
      {"target", true, 0},
      {"target", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.checked) + (c.folderBeforeCheck ? " folder first" : " folder after the check"));
    ScratchDir sub;
    std::string target = sub.File("target");
    if (c.folderBeforeCheck) {
      ASSERT_TRUE(MakeFolderOutside(target));
    }
    std::string checked = sub.File(c.checked);
    EXPECT_EQ(zol::OutputNameExists(checked.c_str(), nullptr), c.checked == std::string("target") && c.folderBeforeCheck);
    if (!c.folderBeforeCheck) {
      ASSERT_TRUE(MakeFolderOutside(target));
    }
    DiskFile file;
    bool created = file.CreateTemporary(target.c_str());
    if (c.created >= 0) {
      EXPECT_EQ(created, c.created == 1);
    }
    if (created) {
      file.Write("data", 4);
      EXPECT_FALSE(file.Commit(zol::kAttrArchive));
    }
    EXPECT_TRUE(zol::IsDirectoryAttr(zol::GetAttributes(target.c_str())));
    EXPECT_EQ(TemporaryFilesIn(sub.path), 0);
  }
}

}  // namespace
