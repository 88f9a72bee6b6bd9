// Paths and names.
#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"

namespace {

using zol::WideChar;

// Narrow and wide form of a string (ASCII only).
struct Both {
  // Builds the wide form by widening each byte on its own, so it is only correct for ASCII. The
  // extra zero unit keeps &wide[0] a terminated, writable buffer for routines that edit it in
  // place.
  explicit Both(const std::string& s) : narrow(s) {
    for (char c : s) wide.push_back(WideChar(c));
    wide.push_back(0);
  }
  std::string narrow;
  std::basic_string<WideChar> wide;
};

// Narrows by truncating each unit to a char up to the first zero unit. It is only meaningful for
// the ASCII results the tables expect.
std::string Narrow(const WideChar* w) {
  std::string s;
  for (; *w != 0; w++) s.push_back(char(*w));
  return s;
}

// Each case is checked three ways: narrow, wide, and in place with source and destination in one
// buffer. Drive letters, network prefixes, leading separators and climbing ".." steps are dropped.
// For example, "a\\..\\..\\b" loses both ".." steps and yields "b", while "..x" and "dir\\.." come
// back unchanged.
TEST(PlatformPaths, SafeRelativeNameBothForms) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"C:\\dir\\file", "dir\\file"},
      {"..\\..\\x\\y", "x\\y"},
      {"a\\..\\..\\b", "b"},
      {"\\\\srv\\share\\d\\f", "d\\f"},
      {"..", ""},
      {"..x", "..x"},
      {"dir\\..", "dir\\.."},
      {"\\abs\\name", "abs\\name"},
      {"/abs/name", "abs/name"},
      {".\\name", "name"},
      {"...\\\\name", "name"},
      {"a/../b\\..\\c", "c"},           // mixed separators
      {"a\\../b", "b"},
      {"C:..\\x", "x"},                 // drive, then dots
      {"C:\\\\\\srv\\s\\x", "s\\x"},  // "\\\" + "srv\" taken as a network prefix
      {"\\\\srv", "srv"},               // server without a share: separators stripped
      {"c:\\..\\..\\windows\\system", "windows\\system"},
      {"x\\..\\..", ""},
      {"", ""},
      {"name", "name"},
  };
  for (const Case& c : cases) {
    // The one-argument narrow form returns a pointer into the name rather than a copy. An empty
    // result such as the one for ".." may therefore point at the name's terminator, which the
    // bound below allows.
    const char* result = zol::SafeRelativeName(c.name);
    EXPECT_EQ(std::string(result), c.expected) << c.name;
    // The result points into the name.
    EXPECT_TRUE(result >= c.name && result <= c.name + std::string(c.name).size()) << c.name;

    Both both(c.name);
    const WideChar* wideResult = zol::SafeRelativeName(both.wide.c_str());
    EXPECT_EQ(Narrow(wideResult), c.expected) << "wide " << c.name;

    // In place into the name's own buffer.
    char buffer[zol::kPathSize];
    // The in-place call needs a writable copy, so the literal is copied into a kPathSize buffer
    // first.
    zol::CopyText(buffer, sizeof(buffer), c.name);
    // Source and destination are the same buffer here, yet the result must match the pointer
    // forms.
    zol::SafeRelativeName(buffer, buffer);
    EXPECT_EQ(std::string(buffer), c.expected) << "in place " << c.name;
  }
}

// These checks test properties, not exact outputs. The ASSERT on empty results guards the r[0] and
// r[1] reads below.
TEST(PlatformPaths, SafeRelativeNameNeverStartsAboveTheDestination) {
  // Whatever the input, the result has no drive, no leading separator and no
  // ".." component that could climb.
  const char* hostile[] = {"..\\..\\..\\etc\\passwd", "/../../x", "\\..\\x", "C:/../x",
                           "a\\b\\..\\..\\..\\x", "..//..//x", "\\\\?\\C:\\x", "./../x",
                           "C:C:\\x"};
  for (const char* name : hostile) {
    std::string r = zol::SafeRelativeName(name);
    ASSERT_FALSE(r.empty()) << name;
    EXPECT_FALSE(zol::IsPathSeparator(r[0])) << name << " -> " << r;
    EXPECT_FALSE(r.size() >= 2 && r[1] == ':') << name << " -> " << r;
    // Searching for ".." anywhere is stricter than checking whole components, so no leftover
    // double dot is allowed at all.
    EXPECT_EQ(r.find(".."), std::string::npos) << name << " -> " << r;
  }
}

// With a 16-byte destination, 3000 'a's cut to 15 plus the terminator. With a buffer 100 bytes
// larger than kPathSize, the result still stops at kPathSize - 1, so kPathSize caps the output
// whatever the buffer size.
TEST(PlatformPaths, SafeRelativeNameCutsLongResultToDestination) {
  std::string longName(3000, 'a');
  char dest[16];
  zol::SafeRelativeName(longName.c_str(), dest, sizeof(dest));
  EXPECT_EQ(std::string(dest), std::string(15, 'a'));
  char big[zol::kPathSize + 100];
  zol::SafeRelativeName(longName.c_str(), big, sizeof(big));
  EXPECT_EQ(std::string(big).size(), zol::kPathSize - 1);
}

// The name part starts after the last separator or drive colon, and either slash counts. "dir\\"
// therefore gives an empty name.
TEST(PlatformPaths, NamePartAndExtension) {
  EXPECT_STREQ(zol::NamePart("C:file"), "file");
  EXPECT_STREQ(zol::NamePart("dir/sub\\file"), "file");
  EXPECT_STREQ(zol::NamePart("file"), "file");
  EXPECT_STREQ(zol::NamePart(""), "");
  EXPECT_STREQ(zol::NamePart("dir\\"), "");
  Both wide("C:\\a/b\\c.txt");
  EXPECT_EQ(Narrow(zol::NamePart(wide.wide.c_str())), "c.txt");

  // ExtensionOf looks only in the name part, so a dot in a directory gives null. A name that
  // starts with a dot, such as ".profile", is all extension. HasExtension ignores case, needs a
  // dot, and matches only the last extension.
  EXPECT_EQ(zol::ExtensionOf("dir.x\\name"), nullptr);
  EXPECT_STREQ(zol::ExtensionOf("name.tar.gz"), ".gz");
  EXPECT_STREQ(zol::ExtensionOf("a.b/.profile"), ".profile");
  EXPECT_TRUE(zol::HasExtension("SETUP.EXE", "exe"));
  EXPECT_FALSE(zol::HasExtension("setup.exe.txt", "exe"));
  EXPECT_FALSE(zol::HasExtension("exe", "exe"));
}

// Only the last component is removed, but a root keeps its separator. "C:\\name" becomes "C:\\",
// whereas "a\\name" becomes "a" with no trailing separator.
TEST(PlatformPaths, CutNamePartKeepsRoots) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"C:\\dir\\name", "C:\\dir"}, {"C:\\name", "C:\\"}, {"\\name", "\\"}, {"C:name", "C:"},
      {"a\\name", "a"},           {"name", ""},          {"a/b/c", "a/b"}, {"/x", "/"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    zol::CopyText(buffer, sizeof(buffer), c.path);
    zol::CutNamePart(buffer);
    EXPECT_STREQ(buffer, c.expected) << c.path;
    Both wide(c.path);
    zol::CutNamePart(&wide.wide[0]);
    EXPECT_EQ(Narrow(wide.wide.c_str()), c.expected) << "wide " << c.path;
  }
}

TEST(PlatformPaths, RootOf) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"c:\\dir\\x", "c:\\"},
      {"\\\\server\\share\\rest\\x", "\\\\server\\share\\"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\server", ""},
      {"dir\\x", ""},
      {"\\x", ""},
  };
  for (const Case& c : cases) {
    // The destination is prefilled with "junk", so the empty expectations prove that RootOf writes
    // a terminator even when there is no root.
    char dest[64] = "junk";
    zol::RootOf(c.path, dest, sizeof(dest));
    EXPECT_STREQ(dest, c.expected) << c.path;
  }
  // An 8-byte destination cuts the root "\\\\server\\share\\" to 7 characters, "\\\\serve", plus
  // the terminator.
  char small[8];
  zol::RootOf("\\\\server\\share\\x", small, sizeof(small));
  EXPECT_STREQ(small, "\\\\serve");
}

// A colon is valid only as the second character, in drive position. Empty names and control
// characters are rejected.
TEST(PlatformPaths, ValidityAndRepair) {
  EXPECT_FALSE(zol::IsValidName("ab:c"));
  EXPECT_TRUE(zol::IsValidName("c:name"));
  EXPECT_FALSE(zol::IsValidName(""));
  EXPECT_FALSE(zol::IsValidName("a\x01" "b"));
  EXPECT_FALSE(zol::IsValidName("a|b"));

  char a[] = "a:b?c";
  // With false, only '?', '*' and a misplaced colon are replaced. The colon at index 1 survives,
  // while "ab:c" loses its colon.
  zol::RepairName(a, false);
  EXPECT_STREQ(a, "a:b_c");
  char b[] = "ab:c";
  zol::RepairName(b, false);
  EXPECT_STREQ(b, "ab_c");
  char c[] = "<a>|\"*\x02";
  zol::RepairName(c, false);
  EXPECT_STREQ(c, "<a>|\"_\x02");
  // With true, '<', '>', '|', '"' and control bytes are also replaced, so every character but 'a'
  // becomes '_'.
  zol::RepairName(c, true);
  EXPECT_STREQ(c, "_a_____");
}

TEST(PlatformPaths, SlashesVersionsWildcards) {
  char source[] = "a/b/c";
  char dest[6];
  // A 6-byte destination fits the 5 characters plus the terminator. A 5-byte one yields an empty
  // string. A null destination converts the source in place.
  EXPECT_STREQ(zol::SlashesToBackslashes(source, dest, sizeof(dest)), "a\\b\\c");
  EXPECT_STREQ(source, "a/b/c");
  char tooSmall[5] = "xxxx";
  EXPECT_STREQ(zol::SlashesToBackslashes(source, tooSmall, sizeof(tooSmall)), "");
  zol::SlashesToBackslashes(source, nullptr, 0);
  EXPECT_STREQ(source, "a\\b\\c");

  char name[] = "file.txt;12";
  // With true, the ";12" suffix is removed from the name and its number returned. A name without
  // ';' returns 0 unchanged.
  EXPECT_EQ(zol::SplitVersionSuffix(name, nullptr, true), 12u);
  EXPECT_STREQ(name, "file.txt");
  char plain[] = "file.txt";
  EXPECT_EQ(zol::SplitVersionSuffix(plain, nullptr, true), 0u);
  EXPECT_STREQ(plain, "file.txt");
  char narrowNoDigits[] = "f;";
  Both wide("f;7");
  // The narrow "f;" has no digits, so the 7 can only come from the wide name.
  EXPECT_EQ(zol::SplitVersionSuffix(narrowNoDigits, &wide.wide[0], false), 7u);

  EXPECT_TRUE(zol::HasWildcards("a*", nullptr));
  Both plainWide("abc");
  EXPECT_FALSE(zol::HasWildcards("a*", plainWide.wide.c_str()));  // the wide name decides
  EXPECT_TRUE(zol::IsDriveLetter("z:"));
  EXPECT_FALSE(zol::IsDriveLetter("1:"));
}

// This temporarily marks 0x81 as a lead byte in the shared table. Only EXPECT is used, so the
// restore at the end always runs and later tests see the saved table.
TEST(PlatformPaths, DoubleByteTrailByteIsNotASeparator) {
  zol::LeadByteTable saved = zol::LeadBytes();
  zol::LeadBytes().lead[0x81] = true;
  zol::LeadBytes().multiByte = true;
  const char name[] = "dir\\a\x81\\b";  // 0x81 0x5C is one character
  EXPECT_STREQ(zol::NamePart(name), "a\x81\\b");
  const char* pair = "\x81\\";
  // A lead byte and its trail byte advance together. A lead byte just before the terminator
  // advances by only one, so it never steps past the zero.
  EXPECT_EQ(zol::NextChar(pair), pair + 2);
  const char* ends = "\x81";
  EXPECT_EQ(zol::NextChar(ends), ends + 1);
  EXPECT_STREQ(zol::LastChar("ab\x81\\"), "\x81\\");
  const char* mixed = "\x81\\x\\";
  // The backslash at offset 1 is a trail byte, so the first and last real separator are both at
  // offset 3.
  EXPECT_EQ(zol::FindCharDbcs(mixed, '\\'), mixed + 3);
  EXPECT_EQ(zol::FindLastCharDbcs(mixed, '\\'), mixed + 3);
  zol::LeadBytes() = saved;
}

}  // namespace
