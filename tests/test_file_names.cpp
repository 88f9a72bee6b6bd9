#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/block_format.h"
#include "archive/file_names.h"
#include "pack/name_encoding.h"

namespace zol {
namespace {

std::u16string WideOf(const WideChar* w) {
  std::u16string s;
  for (; *w; w++) s.push_back(char16_t(*w));
  return s;
}

// Decodes a name field through the file header decoder.
FileHeader DecodeField(const std::vector<uint8_t>& field, uint16_t flags = FileUnicodeName, uint8_t version = 29,
                       uint32_t attributes = 0x20, uint8_t host = HostWindows) {
  FileHeader h;
  h.blockFlags = uint16_t(HasDataArea | flags);
  h.versionNeeded = version;
  h.attributes = attributes;
  h.hostSystem = host;
  std::vector<uint8_t> bytes;
  EncodeFileHeader(h, field, bytes);
  FileHeader d;
  EXPECT_TRUE(DecodeFileHeader(bytes.data(), bytes.size(), d, true));
  return d;
}

TEST(FileNames, CompactCopyOperation) {
  std::vector<uint8_t> field = {'A', 'B', 'C', 0, 0x00, 0xC0, 0x01};
  FileHeader d = DecodeField(field);
  EXPECT_EQ(WideOf(d.wideName), u"ABC");
  EXPECT_STREQ(d.name, "ABC");
  EXPECT_TRUE(d.blockFlags & FileUnicodeName);
}

TEST(FileNames, CompactHighPageStopsAtEndOfBytes) {
  std::vector<uint8_t> field = {'A', 'B', 0, 0x04, 0x40, 0x10};
  FileHeader d = DecodeField(field);
  EXPECT_EQ(WideOf(d.wideName), u"\u0410");
}

TEST(FileNames, CompactOutputIsCutAtCapacity) {
  // 1100 units of operation 2: more than the 1024 units of room.
  std::vector<uint8_t> enc = {0};
  for (int i = 0; i < 1100; i++) {
    if (i % 4 == 0) enc.push_back(0xAA);  // four operations 2
    enc.push_back(0x31);
    enc.push_back(0x04);
  }
  WideChar out[1024];
  size_t n = DecodeCompactName(nullptr, 0, enc.data(), enc.size(), out, 1024);
  EXPECT_EQ(n, 1023u);
  EXPECT_EQ(out[1022], 0x0431);
  EXPECT_EQ(out[1023], 0);
}

TEST(FileNames, EmptyCompactFormClearsUnicodeFlag) {
  std::vector<uint8_t> field = {'A', 0};
  FileHeader d = DecodeField(field);
  EXPECT_EQ(d.wideName[0], 0);
  EXPECT_FALSE(d.blockFlags & FileUnicodeName);
  EXPECT_STREQ(d.name, "A");
}

TEST(FileNames, Utf8FieldWithoutZeroByte) {
  std::u16string wide = u"d\u00e9j\u00e0/\u041f\u0440\u0438\U0001F600.txt";
  FileHeader d = DecodeField(Utf8NameField(wide));
  std::u16string want = wide;
  for (auto& c : want)
    if (c == u'/') c = u'\\';
  EXPECT_EQ(WideOf(d.wideName), want);
  EXPECT_NE(d.name[0], 0);
}

TEST(FileNames, Utf8DecoderStops) {
  struct Case { std::vector<uint8_t> in; size_t capacity; std::u16string want; };
  const Case cases[] = {
      {{0xE2, 0x82, 0xAC}, 8, u"\u20AC"},
      {{0xF0, 0x9F, 0x98, 0x80}, 8, u"\U0001F600"},
      {{0xC3, 0x41}, 8, u""},
      {{'a', 'b'}, 2, u"a"},
      {{0xF0, 0x9F, 0x98, 0x80}, 2, u""},
      {{'a', 0x80, 'b'}, 8, u"a"},
      {{'a', 0xE2, 0x82}, 8, u"a"},  // sequence cut by the end of the bytes
  };
  for (const Case& c : cases) {
    WideChar out[16];
    DecodeUtf8Name(c.in.data(), c.in.size(), out, c.capacity);
    EXPECT_EQ(WideOf(out), c.want);
  }
}

TEST(FileNames, CompactEncoderRoundTripUsesAllOperations) {
  // The OEM stand-in has ASCII where the name has ASCII and other bytes in
  // the Cyrillic part, so that copies, corrections, single bytes, high-page
  // bytes and full units all occur.
  struct Case { std::string oem; std::u16string wide; };
  const Case cases[] = {
      // copy run, correction run (U+0410.. from 'A'..: k = 0x10-0x41), op0 (é), op2 (CJK), op1
      {"docs\\ABCD-e-x-Ya.txt", u"docs\\\u0410\u0411\u0412\u0413-\u00e9-\u4e2d-\u042fa.txt"},
      {"plain.txt", u"plain.txt"},
      {"??", u"\u4e2d\u6587"},
      {"", u"\u00e9\u00e8"},
      {std::string(300, 'a'), std::u16string(300, u'a')},
      {std::string(200, 'b'), std::u16string(200, u'\u0462')},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> field = CompactNameField(c.oem, c.wide);
    WideChar out[1100];
    size_t zero = c.oem.size();
    size_t n = DecodeCompactName(field.data(), field.size(), field.data() + zero + 1, field.size() - zero - 1,
                                 out, 1100);
    ASSERT_EQ(n, c.wide.size());
    EXPECT_EQ(WideOf(out), c.wide);
  }
  // The first case exercises all four operations.
  std::vector<uint8_t> enc = EncodeCompactName(cases[0].oem, cases[0].wide);
  unsigned seen = 0;
  size_t e = 1;
  unsigned flags = 0, bits = 0;
  while (e < enc.size()) {
    if (bits == 0) {
      flags = enc[e++];
      bits = 8;
    }
    unsigned op = (flags >> 6) & 3;
    seen |= 1u << op;
    e += op == 2 ? 2 : op == 3 ? ((enc[e] & 0x80) ? 2 : 1) : 1;
    flags = (flags << 2) & 0xFF;
    bits -= 2;
  }
  EXPECT_EQ(seen, 0xFu);
  // And the correction form of operation 3 among them.
  EXPECT_LT(enc.size(), 2 * cases[0].wide.size());
}

TEST(FileNames, NormalisationTable) {
  struct Case {
    const char* what;
    uint8_t version, host;
    uint32_t attributes;
    uint16_t flags;
    bool wantDir;
    uint32_t wantAttributes;
  };
  const Case cases[] = {
      {"old directory", 15, HostDos, 0x10, 0, true, 0x10},
      {"new version keeps flags", 29, HostWindows, 0x10, 0, false, 0x10},
      {"unknown host file", 29, 9, 0x81ED, 0, false, 0x20},
      {"unknown host dir", 29, 9, 0x41ED, FileDirectory, true, 0x10},
      {"unix host kept", 29, HostUnix, 0x81A4, 0, false, 0x81A4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileHeader d = DecodeField({'a', '/', 'b', '\\', 'c'}, c.flags, c.version, c.attributes, c.host);
    EXPECT_EQ(d.IsDirectory(), c.wantDir);
    EXPECT_EQ(d.attributes, c.wantAttributes);
    EXPECT_STREQ(d.name, "a\\b\\c");
  }
  FileHeader u = DecodeField(CompactNameField("x/y\\z", u"x/y\\\u0436"));
  EXPECT_STREQ(u.name, "x\\y\\z");
  EXPECT_EQ(WideOf(u.wideName), u"x\\y\\\u0436");
}

// Narrow names without the Unicode flag: a Unix host's name whose bytes are
// UTF-8 is taken as UTF-8 outside Windows; everything else stays OEM text.
TEST(FileNames, NarrowUtf8NamesOfUnixHosts) {
  const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac/\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt";
  struct Case {
    const char* what;
    std::string field;
    uint8_t host;
    std::u16string wantWide;  // empty: the name stays OEM text
  };
#ifdef _WIN32
  const std::u16string wantJapanese;  // Windows keeps the OEM rule
#else
  const std::u16string wantJapanese = u"日本\\ファイル.txt";
#endif
  const Case cases[] = {
      {"UTF-8 from Unix", japanese, HostUnix, wantJapanese},
      {"UTF-8 from Windows stays OEM", japanese, HostWindows, u""},
      {"plain ASCII from Unix", "a/b.txt", HostUnix, u""},
      {"Latin-1 byte is not UTF-8", "caf\xe9.txt", HostUnix, u""},
      {"overlong form is not UTF-8", "\xc0\xafx", HostUnix, u""},
      {"encoded surrogate is not UTF-8", "\xed\xa0\x80x", HostUnix, u""},
      {"cut sequence is not UTF-8", "ab\xe3\x83", HostUnix, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileHeader d = DecodeField(std::vector<uint8_t>(c.field.begin(), c.field.end()), 0, 29, 0x81A4, c.host);
    EXPECT_EQ(WideOf(d.wideName), c.wantWide);
    EXPECT_EQ((d.blockFlags & FileUnicodeName) != 0, !c.wantWide.empty());
    if (c.wantWide.empty()) {
      std::string oem = c.field;
      for (char& ch : oem)
        if (ch == '/') ch = '\\';
      EXPECT_EQ(std::string(d.name), oem);
    } else {
      EXPECT_STREQ(d.name, "??\\????.txt");  // the OEM form of a name with no OEM characters
    }
  }
}

}  // namespace
}  // namespace zol
