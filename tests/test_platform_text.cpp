// Strings, code pages and Unicode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/name_text.h"
#include "platform/text.h"

namespace {

using zol::WideChar;
using Units = std::vector<uint16_t>;

// The output is filled with 0x7777 one unit past capacity to catch overruns. Units are collected
// up to the terminator, which must fall inside capacity.
Units Decode(const std::string& utf8, size_t capacity) {
  std::vector<WideChar> out(capacity + 1, WideChar(0x7777));
  zol::Utf8ToWide(utf8.c_str(), out.data(), capacity);
  Units units;
  size_t i = 0;
  for (; i < capacity && out[i] != 0; i++) units.push_back(uint16_t(out[i]));
  EXPECT_LT(i, capacity) << "not terminated within capacity";
  EXPECT_EQ(uint16_t(out[capacity]), 0x7777) << "wrote past capacity";
  return units;
}

// Capacity counts units including the terminator: "ab" with capacity 2 gives only 'a'. A surrogate
// pair needs two units plus the terminator, so it fits at capacity 3 but not 2. Malformed input
// stops decoding and keeps what came before, while overlong forms and encoded surrogates are
// decoded as they stand.
TEST(PlatformText, Utf8ToWideTable) {
  struct Case {
    std::string input;
    size_t capacity;
    Units expected;
  } cases[] = {
      {"\xE2\x82\xAC", 16, {0x20AC}},
      {"\xF0\x9F\x98\x80", 16, {0xD83D, 0xDE00}},
      {"\xC3\x41", 16, {}},                    // malformed continuation: stop before C3
      {"ab", 2, {'a'}},                        // room for one unit
      {"\xF0\x9F\x98\x80", 2, {}},             // a pair needs two units of room
      {"\xF0\x9F\x98\x80" "x", 3, {0xD83D, 0xDE00}},
      {"a\x80" "b", 16, {'a'}},                // stray continuation byte
      {"a\xF8\x88\x80\x80\x80", 16, {'a'}},    // 0xF8 and above
      {"\xF4\x90\x80\x80", 16, {}},            // above 0x10FFFF
      {"\xF4\x8F\xBF\xBF", 16, {0xDBFF, 0xDFFF}},
      {"\xED\xA0\x80", 16, {0xD800}},          // encoded surrogate is accepted
      {"\xC0\xAF", 16, {0x2F}},                // overlong form is accepted
      {"\xE2\x82", 16, {}},                    // truncated at the terminator
      {"x\xC3\xA9y", 16, {'x', 0xE9, 'y'}},
      {"", 16, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.input, c.capacity), c.expected) << "input of " << c.input.size() << " bytes";
  }
}

TEST(PlatformText, Utf8RoundTripAndCuts) {
  // The text mixes one-, two-, three- and four-byte sequences, so the round trip covers every
  // UTF-8 length.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  WideChar wide[32];
  zol::Utf8ToWide(text.c_str(), wide, 32);
  char back[32];
  EXPECT_TRUE(zol::WideToUtf8(wide, back, sizeof(back)));
  EXPECT_EQ(std::string(back), text);
  // Cut at a character boundary, never inside a sequence.
  char small[6];
  // In 6 bytes, "a" (1) and "é" (2) use 3, and the euro's 3 bytes would leave no room for the
  // terminator. The conversion stops after "é" and reports false.
  EXPECT_FALSE(zol::WideToUtf8(wide, small, sizeof(small)));
  EXPECT_EQ(std::string(small), "a\xC3\xA9");
  // A lone surrogate survives as its 3-byte form.
  WideChar lone[] = {0xD800, 'x', 0};
  EXPECT_TRUE(zol::WideToUtf8(lone, back, sizeof(back)));
  EXPECT_EQ(std::string(back), "\xED\xA0\x80x");
}

TEST(PlatformText, WideBytes) {
  const WideChar ab[] = {'A', 'b', 0};
  uint8_t bytes[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  // Each unit is written low byte first, including the zero terminator's two bytes. The remaining
  // 0xEE bytes stay untouched.
  zol::WideToBytes(ab, bytes, 8);
  const uint8_t expected[] = {0x41, 0x00, 0x62, 0x00, 0x00, 0x00, 0xEE, 0xEE};
  EXPECT_EQ(0, zol::BytesEqual(bytes, expected, 8));
  WideChar back[4] = {9, 9, 9, 9};
  // The count is in units. Conversion stops after copying the zero unit, so back[3] keeps its 9.
  zol::BytesToWide(bytes, back, 4);
  EXPECT_EQ(back[0], 'A');
  EXPECT_EQ(back[1], 'b');
  EXPECT_EQ(back[2], 0);
  EXPECT_EQ(back[3], 9);  // stopped after the zero unit
  const uint8_t high[] = {0x34, 0x12, 0xFF, 0xFF};
  zol::BytesToWide(high, back, 2);  // maximum reached, no terminator written
  EXPECT_EQ(uint16_t(back[0]), 0x1234);
  EXPECT_EQ(uint16_t(back[1]), 0xFFFF);
}

TEST(PlatformText, AnsiCodePageRoundTrip) {
  // Every byte of a single-byte ANSI code page survives ANSI -> UTF-16 -> ANSI.
  if (zol::LeadBytes().multiByte) GTEST_SKIP() << "double-byte ANSI code page";
  // Byte 0 is skipped because it would be the terminator.
  for (int b = 1; b < 256; b++) {
    char narrow[2] = {char(b), 0};
    WideChar wide[2];
    ASSERT_TRUE(zol::NarrowToWide(narrow, wide, 2));
    char back[4];
    ASSERT_TRUE(zol::WideToNarrow(wide, back, sizeof(back)));
    EXPECT_EQ(uint8_t(back[0]), b) << "byte " << b;
  }
  // The checks below hold only for Windows-1252, where 0x80 is the euro sign. A character with no
  // ANSI form becomes '?', and the conversion still reports success.
  if (zol::AnsiCodePage() != 1252) return;
  const char euro[] = "\x80\xE9";
  WideChar wide[3];
  zol::NarrowToWide(euro, wide, 3);
  EXPECT_EQ(uint16_t(wide[0]), 0x20AC);
  EXPECT_EQ(uint16_t(wide[1]), 0x00E9);
  const WideChar noAnsi[] = {0x4E2D, 'x', 0};
  char narrow[4];
  EXPECT_TRUE(zol::WideToNarrow(noAnsi, narrow, sizeof(narrow)));
  EXPECT_STREQ(narrow, "?x");
}

TEST(PlatformText, ConversionsCutToCapacity) {
  WideChar wide[4];
  // A 4-unit buffer takes 3 characters and the terminator, and a false result signals the cut.
  EXPECT_FALSE(zol::NarrowToWide("abcdef", wide, 4));
  EXPECT_EQ(wide[3], 0);
  char narrow[3];
  const WideChar long_[] = {'a', 'b', 'c', 'd', 0};
  EXPECT_FALSE(zol::WideToNarrow(long_, narrow, sizeof(narrow)));
  EXPECT_EQ(narrow[2], 0);
}

TEST(PlatformText, OemAnsiConversions) {
  if (zol::AnsiCodePage() != 1252 || zol::OemCodePage() != 437) {
    GTEST_SKIP() << "code pages " << zol::AnsiCodePage() << "/" << zol::OemCodePage();
  }
  struct Case {
    uint8_t oem, ansi;
  } cases[] = {{0x82, 0xE9}, {0x81, 0xFC}, {0x9A, 0xDC}, {0xE1, 0xDF}, {0x41, 0x41}, {0xA5, 0xD1}};
  // Each code page 437 / 1252 pair is converted both ways, so the tables must be inverses for
  // these bytes.
  for (const Case& c : cases) {
    char oem[2] = {char(c.oem), 0};
    char ansi[2];
    zol::OemToAnsi(oem, ansi);
    EXPECT_EQ(uint8_t(ansi[0]), c.ansi) << int(c.oem);
    char again[2];
    zol::AnsiToOem(ansi, again);
    EXPECT_EQ(uint8_t(again[0]), c.oem) << int(c.oem);
  }
  // In place, and the shared name buffer.
  char name[] = "caf\x82.txt";
  // Source and destination may be the same buffer.
  zol::OemToAnsi(name, name);
  EXPECT_STREQ(name, "caf\xE9.txt");
  EXPECT_STREQ(zol::OemToAnsiName("\x84\x94\x81"), "\xE4\xF6\xFC");
  // OEM upper case goes through ANSI: e acute (0x82) becomes E acute (0x90).
  EXPECT_EQ(uint8_t(zol::UpperOemChar(char(0x82))), 0x90);
  EXPECT_EQ(zol::UpperOemChar('q'), 'Q');
}

TEST(PlatformText, CompareNoCase) {
  // Comparison ignores case and orders by character, and a prefix sorts first. With a limit of 6,
  // "README" equals "readme"; with 8, ".t" and ".d" differ.
  EXPECT_EQ(zol::CompareNoCase("setup.EXE", "SETUP.exe"), 0);
  EXPECT_LT(zol::CompareNoCase("abc", "abd"), 0);
  EXPECT_GT(zol::CompareNoCase("abd", "ABC"), 0);
  EXPECT_LT(zol::CompareNoCase("ab", "abc"), 0);
  EXPECT_EQ(zol::CompareNoCaseN("README.txt", "readme.doc", 6), 0);
  EXPECT_NE(zol::CompareNoCaseN("README.txt", "readme.doc", 8), 0);
  EXPECT_EQ(zol::CompareNoCaseN("ab", "AB", 10), 0);
  if (zol::AnsiCodePage() == 1252) {
    EXPECT_EQ(zol::CompareNoCase("\xE9t\xE9", "\xC9T\xC9"), 0);
  }
}

TEST(PlatformText, ByteStringRoutines) {
  char dest[8] = "zzzzzzz";
  zol::StrCopyN(dest, "abcdef", 3);
  EXPECT_EQ(std::string(dest, 7), "abczzzz");  // no terminator added
  zol::StrCopyN(dest, "ab", 5);
  EXPECT_EQ(std::string(dest, 7), std::string("ab\0zzzz", 7));  // stops after the terminator

  // StrEqual and StrEqualN return -1 for any mismatch, whatever the order, so they give no
  // ordering.
  EXPECT_EQ(zol::StrEqual("a", "b"), -1);
  EXPECT_EQ(zol::StrEqual("b", "a"), -1);
  EXPECT_EQ(zol::StrEqual("same", "same"), 0);
  EXPECT_EQ(zol::StrEqualN("abcX", "abcY", 3), 0);
  EXPECT_EQ(zol::StrEqualN("ab", "abc", 3), -1);

  char small[4];
  // CopyText cuts to capacity - 1 and returns a pointer to the terminator it wrote.
  char* end = zol::CopyText(small, sizeof(small), "abcdef");
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(end, small + 3);
  char joined[6] = "ab";
  // Appending stops when the 6-byte buffer is full: "ab" plus "cde" plus the terminator.
  zol::AppendText(joined, sizeof(joined), "cdefg");
  EXPECT_STREQ(joined, "abcde");

  // Only leading digits are read, with no sign or whitespace allowed, so "-5" and " 5" give 0.
  EXPECT_EQ(zol::DecimalValue("123abc"), 123u);
  EXPECT_EQ(zol::DecimalValue("-5"), 0u);
  EXPECT_EQ(zol::DecimalValue(" 5"), 0u);
  const WideChar wideDigits[] = {'4', '2', 'x', 0};
  EXPECT_EQ(zol::DecimalValue(wideDigits), 42u);
  EXPECT_TRUE(zol::IsDigit('0'));
  EXPECT_FALSE(zol::IsDigit('a'));

  EXPECT_STREQ(zol::StrFindAny("hello", "lo"), "llo");
  EXPECT_STREQ(zol::StrFindLast("a.b.c", '.'), ".c");
  EXPECT_EQ(zol::StrFind("abc", 'x'), nullptr);

  // Control characters such as tab and bytes above 0x7F are not plain ASCII, nor is any wide unit
  // above 0x7F.
  EXPECT_TRUE(zol::IsPlainAscii("Plain name.txt"));
  EXPECT_FALSE(zol::IsPlainAscii("tab\there"));
  EXPECT_FALSE(zol::IsPlainAscii("\xE9"));
  const WideChar wideName[] = {'a', 0x100, 0};
  EXPECT_FALSE(zol::IsPlainAscii(wideName));
  EXPECT_EQ(zol::WideOrEmpty(nullptr)[0], 0);
}

// The result is cut to capacity - 1 and terminated. The return value counts the characters written
// (1023), not the 3002 the full text would need.
TEST(PlatformText, FormatTextCutsAndTerminates) {
  char line[1024];
  std::string long_(3000, 'x');
  int n = zol::FormatText(line, sizeof(line), "<%s>", long_.c_str());
  EXPECT_EQ(n, 1023);
  EXPECT_EQ(std::string(line).size(), 1023u);
  EXPECT_EQ(line[0], '<');
  n = zol::FormatText(line, sizeof(line), "%d-%s-%llu", -7, "ab", 12345678901ull);
  EXPECT_STREQ(line, "-7-ab-12345678901");
  EXPECT_EQ(n, 17);
}

TEST(PlatformText, WideStringRoutines) {
  WideChar buffer[8];
  const WideChar abc[] = {'a', 'b', 'c', 0};
  // WideCopy returns a pointer to the terminator it wrote. AppendWide with capacity 5 keeps "abca"
  // plus the terminator.
  WideChar* end = zol::WideCopy(buffer, abc);
  EXPECT_EQ(end - buffer, 3);
  zol::AppendWide(buffer, 5, abc);
  EXPECT_EQ(zol::WideLength(buffer), 4u);
  const WideChar pair[] = {'x', 0xD83D, 0xDE00, 0};
  WideChar cut[3];
  // With 3 units, 'x' and the high surrogate would fill the space before the terminator, but the
  // low half would be lost. The whole pair is dropped, leaving length 1.
  zol::CopyWide(cut, 3, pair);  // never leaves half a surrogate pair
  EXPECT_EQ(zol::WideLength(cut), 1u);
  EXPECT_EQ(zol::WideEqual(abc, abc), 0);
  EXPECT_EQ(zol::WideFindLast(abc, 'c'), abc + 2);
}

TEST(PlatformMemory, HeapAndByteRoutines) {
  // Reallocation keeps the first 16 bytes, as the check of byte 15 shows. MemFree accepts null.
  void* block = zol::MemRealloc(nullptr, 16);  // behaves as MemAlloc
  ASSERT_NE(block, nullptr);
  zol::FillBytes(block, 0xAB, 16);
  block = zol::MemRealloc(block, 4096);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(block)[15], 0xAB);
  zol::MemFree(block);
  zol::MemFree(nullptr);

  char bytes[] = "abcdef";
  // Moves may overlap in either direction. Shifting 5 bytes of "abcdef" up by one gives "aabcde",
  // and the terminator at index 6 is never touched.
  zol::MoveBytes(bytes + 1, bytes, 5);  // destination one above the source
  EXPECT_STREQ(bytes, "aabcde");
  zol::MoveBytes(bytes, bytes + 1, 5);
  EXPECT_STREQ(bytes, "abcdee");
  // A zero length compares equal. A mismatch returns -1 in either order, as StrEqual does.
  EXPECT_EQ(zol::BytesEqual("a", "b", 0), 0);
  EXPECT_EQ(zol::BytesEqual("ab", "ac", 2), -1);
  EXPECT_EQ(zol::BytesEqual("ac", "ab", 2), -1);
}

// Narrow names are ANSI, or UTF-8 when they hold characters beyond the ANSI
// page; both directions keep the name.
TEST(PlatformText, NameTextBothEncodings) {
  // Each case checks the narrow form, its UTF-8 detection, the round trip back to wide, and the
  // same narrow form reached from system UTF-8.
  if (zol::AnsiCodePage() != 1252) GTEST_SKIP() << "table written for Windows-1252";
  struct Case {
    const char* what;
    Units wide;
    const char* narrow;  // WideToNameText's form
    bool utf8;           // IsUtf8Name of that form
  } cases[] = {
      {"ASCII", {'a', '\\', 'b'}, "a\\b", false},
      {"Western letters stay ANSI", {'C', 'a', 'f', 0xE9}, "Caf\xE9", false},
      {"Cyrillic as UTF-8", {0x41F, 0x430, 0x43F, 0x43A, 0x430}, "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0", true},
      {"Chinese beside ANSI letters", {0xE9, 0x4E2D}, "\xC3\xA9\xE4\xB8\xAD", true},
      {"a pair", {'x', 0xD83D, 0xDE00}, "x\xF0\x9F\x98\x80", true},
      // Its ANSI bytes would read as UTF-8 (C3 A9): written as UTF-8 instead.
      {"ANSI that reads as UTF-8", {0xC3, 0xA9}, "\xC3\x83\xC2\xA9", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<WideChar> wide(c.wide.begin(), c.wide.end());
    wide.push_back(0);
    char narrow[64];
    ASSERT_TRUE(zol::WideToNameText(wide.data(), narrow, sizeof(narrow)));
    EXPECT_STREQ(narrow, c.narrow);
    EXPECT_EQ(zol::IsUtf8Name(narrow), c.utf8);
    WideChar back[64];
    ASSERT_TRUE(zol::NameTextToWide(narrow, back, 64));
    EXPECT_EQ(Units(back, back + zol::WideLength(back)), c.wide);
    char fromSystem[64];
    std::vector<char> utf8(256);
    zol::WideToUtf8(wide.data(), utf8.data(), utf8.size());
    ASSERT_TRUE(zol::Utf8ToNameText(utf8.data(), fromSystem, sizeof(fromSystem)));
    EXPECT_STREQ(fromSystem, c.narrow);
  }
  // A name that is not valid UTF-8 is ANSI.
  WideChar wide[8];
  // "\xE9t\xE9" is not valid UTF-8, so it is read as ANSI.
  zol::NameTextToWide("\xE9t\xE9", wide, 8);
  EXPECT_EQ(Units(wide, wide + zol::WideLength(wide)), (Units{0xE9, 't', 0xE9}));
  // Cut to capacity, never inside a character, terminated.
  const WideChar cyrillic[] = {0x41F, 0x430, 0x43F, 0};
  char small[5];
  // Two Cyrillic letters take 4 bytes plus the terminator, and the third does not fit, so the
  // result is false.
  EXPECT_FALSE(zol::WideToNameText(cyrillic, small, sizeof(small)));
  EXPECT_STREQ(small, "\xD0\x9F\xD0\xB0");
  // A UTF-8 name joined to an ANSI text makes the text UTF-8; a name that
  // is ANSI leaves it alone.
  char joined[32] = "C:\\Caf\xE9\\";
  // The name is not appended; only the encoding of joined changes. An ANSI name leaves it alone,
  // while a UTF-8 name re-encodes its "é" (E9) as C3 A9.
  zol::MatchNameEncoding(joined, sizeof(joined), "Caf\xE9");
  EXPECT_STREQ(joined, "C:\\Caf\xE9\\");
  zol::MatchNameEncoding(joined, sizeof(joined), "\xD0\x9F");
  EXPECT_STREQ(joined, "C:\\Caf\xC3\xA9\\");
}

}  // namespace
