// Name masks and the wildcard matcher.
#include <gtest/gtest.h>

#include "extract/name_masks.h"

namespace zol {
namespace {

// Each case pairs a pattern with a text. The table shows that matching ignores case and that '*'
// also matches '\\'. A pattern that ends in '.' also matches a name with no dot: "*." matches
// "readme" and "readme." but not "readme.txt". '?' takes exactly one character, so "a?c" fails on
// "ac".
TEST(NameMasks, WildcardMatch) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"*", "dir\\file.txt", true},   {"*", "noextension", true},  {"*.txt", "a.txt", true},
      {"*.txt", "A.TXT", true},       {"*.txt", "a.txt.bak", false}, {"*.", "readme", true},
      {"*.", "readme.txt", false},    {"*.", "readme.", true},      {"*.*", "x", true},
      {"a?c", "abc", true},           {"a?c", "ac", false},         {"abc.", "abc", true},
      {"*.t?t", "a.b.txt", true},     {"*b*", "abc", true},         {"*x*", "abc", false},
      {"", "", true},                 {"", "a", false},             {"a*", "A", true},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

// Under "*", names that start with "__zol_" (in any case, in any folder) are never selected. A
// mask without wildcards selects that folder and everything beneath it, but not a name that only
// begins with it, such as "docsx".
TEST(NameMasks, MatchNameAndSelect) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "dir\\file.txt", true}, {"*", "__ZOL_TMP", false},      {"*", "dir\\__zol_x", false},
      {"docs", "docs\\a\\b.txt", true}, {"docs", "docsx\\a", false}, {"docs\\*.txt", "docs\\a.txt", true},
      {"docs\\*.txt", "other\\a.txt", false}, {"dir\\", "dir\\f", true}, {"a\\b.txt", "A\\B.TXT", true},
      {"*\\*.txt", "x\\y.txt", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchName(c.mask, c.name), c.match) << c.mask << " " << c.name;

  MaskLists lists;
  lists.masks.Add("*.txt");
  lists.masks.Add("*");
  bool exact = true;
  // SelectEntry returns the 1-based number of the first mask that matches. "a.txt" hits "*.txt"
  // first and gives 1, while "a.bin" hits only "*" and gives 2. exact comes back false for these
  // wildcard matches.
  EXPECT_EQ(SelectEntry(lists, "a.txt", nullptr, &exact), 1);
  EXPECT_FALSE(exact);
  EXPECT_EQ(SelectEntry(lists, "a.bin", nullptr, &exact), 2);
  lists.exclusions.Add("*.bin");
  // An exclusion wins over any mask and gives 0.
  EXPECT_EQ(SelectEntry(lists, "a.bin", nullptr, &exact), 0);
  std::string longName(1024, 'a');
  // A 1024-character name gives 0 even though "*" would match its text.
  EXPECT_EQ(SelectEntry(lists, longName.c_str(), nullptr, &exact), 0);
}

}  // namespace
}  // namespace zol
