/*
 * Tests `StepVolumeName`, which rewrites a volume name in place to the next one within a given
 * buffer size, and `FindVolumeNumber`. In old style the extension becomes a two-digit counter such
 * as `.z00`. In new style the number after `part` grows in width, and the extension becomes
 * `.zol`.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/volume_names.h"

namespace zol {
namespace {

// Steps one copy of `name` in a 1024-byte buffer and returns it, even if the step reports failure.
// The name must be shorter than the buffer for `strcpy`.
std::string Step(const std::string& name, bool oldStyle) {
  char buf[1024];
  std::strcpy(buf, name.c_str());
  EXPECT_TRUE(StepVolumeName(buf, sizeof buf, oldStyle));
  return buf;
}

TEST(VolumeNames, StepTable) {
  struct Case { const char* from; bool oldStyle; const char* to; };
  const Case cases[] = {
      {"setup.exe", true, "setup.z00"},
      {"setup.z00", true, "setup.z01"},
      {"setup.zol", true, "setup.z00"},
      {"SETUP.EXE", true, "SETUP.z00"},
      {"setup.sfx", true, "setup.z00"},
      {"vol", true, "vol.z00"},
      {"vol.", true, "vol.z00"},
      {"name.z09", true, "name.z10"},
      {"name.z99", true, "name.{00"},
      {"name.999", true, "name.A00"},
      {"dir.x\\name", true, "dir.x\\name.z00"},
      {"setup.part1.exe", false, "setup.part2.zol"},
      {"setup.part9.zol", false, "setup.part10.zol"},
      {"setup.part99.zol", false, "setup.part100.zol"},
      {"vol.part01.zol", false, "vol.part02.zol"},
      {"vol.part09.zol", false, "vol.part10.zol"},
      {"name01.part1.zol", false, "name01.part2.zol"},
      {"arc.part2b3.zol", false, "arc.part3b3.zol"},
      {"c:\\x1\\a.part3.zol", false, "c:\\x1\\a.part4.zol"},
  };
  // Each case is a single step. The first new-style step also turns `.exe` into `.zol`.
  for (const Case& c : cases) EXPECT_EQ(Step(c.from, c.oldStyle), c.to) << c.from;
}

TEST(VolumeNames, FindVolumeNumber) {
  struct Case { const char* name; size_t pos; };
  const Case cases[] = {
      {"name.part01.zol", 10}, {"name01.part1.zol", 11}, {"arc.part2b3.zol", 8}, {"a.part1.zol", 6},
  };
  // The position is that of the last digit after `part`: in "a.part1.zol" the `1` sits at index 6.
  for (const Case& c : cases) EXPECT_EQ(FindVolumeNumber(c.name), c.pos) << c.name;
}

TEST(VolumeNames, SequenceAndCapacity) {
  char buf[64] = "big.part1.exe";
  // The first step changes `.exe` to `.zol`, and the number widens from one to three digits.
  for (int i = 0; i < 120; i++) ASSERT_TRUE(StepVolumeName(buf, sizeof buf, false));
  EXPECT_STREQ(buf, "big.part121.zol");
  char small[16] = "setup.part99.z";  // 14 chars: the carry needs one more byte
  // "setup.part100.z" plus its terminator needs 16 bytes, but only 15 are allowed. On failure the
  // buffer is left as it was.
  EXPECT_FALSE(StepVolumeName(small, 15, false));
  EXPECT_STREQ(small, "setup.part99.z");
  char tiny[8] = "abcdef";
  EXPECT_FALSE(StepVolumeName(tiny, sizeof tiny, true));  // "abcdef.z00" does not fit
  EXPECT_STREQ(tiny, "abcdef");
}

}  // namespace
}  // namespace zol
