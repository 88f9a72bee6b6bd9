// String table, message block lookup and translation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/messages.h"
#include "frontend/texts.h"
#include "pack/archive_writer.h"
#include "platform_test_support.h"

namespace {

// Bitwise CRC-32 (reflected 0xEDB88320), independent of the program's tables.
uint32_t ReferenceCrc(const std::string& bytes) {
  // The register starts at all ones and is inverted on return, the usual CRC-32 start and finish,
  // so the keys built here can be checked against the program's own key function.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // `0u - (crc & 1)` is all ones when the low bit is set and zero otherwise, so the polynomial
    // is XORed in only for odd values, without a branch.
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::string Key(char kind, const std::string& context, const std::string& english) {
  // Nine bytes hold eight lowercase hex digits plus the terminating zero; `%08x` pads small CRCs
  // with leading zeros so every key is eight characters long.
  char key[9];
  snprintf(key, sizeof(key), "%08x", ReferenceCrc(kind + context + english));
  return key;
}

// The first bytes of the archive marker, and the block's first line.
const std::string kMarker("Zol!\x1a\x07\x00", 7);
std::string BlockHead() { return std::string("***") + "messages" + "**"; }

// A module file: `before` filler bytes, then `content`.
class ModuleFile {
 public:
  // The filler bytes cycle through 'A' to 'W' (i = 23 gives 'A' again), so the filler never holds
  // a zero, a '*' or a marker byte that could end or start a block.
  explicit ModuleFile(const std::string& content, size_t before = 1000) {
    path = dir.File("module.bin");
    std::string bytes(before, '\0');
    for (size_t i = 0; i < before; i++) bytes[i] = char('A' + i % 23);
    bytes += content;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // any test opens it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  zol_test::ScratchDir dir;
  std::string path;
};

class Texts : public ::testing::Test {
 protected:
  // The messages layer's texts come through the front end's reporter: each
  // test installs it (a test run alone starts with the silent one).
  void SetUp() override {
    // Dropping any block left by an earlier test makes each test start with all texts in English.
    zol::FreeMessageBlock();
    // `SetReporter` hands back the reporter it replaces, and `TearDown` puts that one back.
    previous_ = zol::SetReporter(&zol::FrontEndReporter());
  }
  void TearDown() override {
    zol::SetReporter(previous_);
    zol::FreeMessageBlock();
  }
  zol::Reporter* previous_ = nullptr;
  // Translates into a fresh zeroed buffer of `capacity` bytes and returns the text up to its first
  // zero; a capacity of 5 therefore yields at most 4 characters.
  std::string Tr(const std::string& english, const char* context = nullptr,
                 char kind = zol::kKindString, size_t capacity = 1024) {
    std::vector<char> out(capacity);
    zol::Translate(english.c_str(), out.data(), capacity, context, kind);
    return out.data();
  }
};

TEST_F(Texts, StringTable) {
  struct Case {
    int id;
    const char* text;
  };
  const Case cases[] = {
      {100, "Select destination folder"},
      {101, "Extracting %s"},
      {104, "The file \"%s\" header is corrupt"},
      {112, "CRC failed in the encrypted file %s (wrong password ?)"},
      {121, "Extracting from %s"},
      {123, "Next volume"},
      {125, "Close"},
      {127, "Errors encountered while performing the operation\nLook at the information "
            "window for more details"},
      {131, "Some files could not be created.\nPlease close all applications, reboot "
            "Windows and restart this installation"},
      {133, "All files"},
      {150, "<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"},
      {153, "manually.</lI><br><br>"},
      {155, "created automatically before extraction.</lI></ul>"},
      {99, ""},  {122, ""}, {134, ""}, {149, ""}, {156, ""}, {516, ""}, {1030, ""},
  };
  // Ids 99, 122, 134, 149, 156, 516 and 1030 have no text and give an empty string rather than
  // null.
  for (const Case& c : cases) EXPECT_STREQ(zol::LoadText(c.id), c.text) << c.id;
  // The messages layer shows the same texts.
  EXPECT_STREQ(zol::UiText(zol::kTextWriteError),
               "Write error in the file %s. Probably the disk is full");
  EXPECT_STREQ(zol::UiText(zol::kTextSeekError), "");
}

TEST_F(Texts, EightRotatingBuffers) {
  // `LoadText` returns pointers into eight buffers used in turn: the first eight results are
  // distinct, and the ninth overwrites the first one's buffer.
  const char* seen[9];
  for (int i = 0; i < 9; i++) seen[i] = zol::LoadText(101 + i);
  for (int i = 0; i < 8; i++)
    for (int j = i + 1; j < 8; j++) EXPECT_NE(seen[i], seen[j]);
  EXPECT_EQ(seen[8], seen[0]);           // the ninth reuses the oldest
  // seen[1] is id 102 and seen[7] is id 108; neither buffer was reused by the ninth call.
  EXPECT_STREQ(seen[1], "Skipping %s");  // the others still hold their texts
  EXPECT_STREQ(seen[7], "Unknown method in %s");
}

TEST_F(Texts, KeyIsCrcOfKindContextAndText) {
  char key[9];
  zol::TranslationKey("Close", nullptr, 's', key);
  EXPECT_EQ(key, Key('s', "", "Close"));
  zol::TranslationKey("Cancel", "STARTDLG", '$', key);
  EXPECT_EQ(key, Key('$', "STARTDLG", "Cancel"));
  zol::TranslationKey("", "LICENSEDLG", '$', key);
  EXPECT_EQ(key, Key('$', "LICENSEDLG", ""));
}

// The file holds a marker but no block head, so loading fails, `localizer` stays empty and dialogs
// keep a scale of 100 on both axes.
TEST_F(Texts, WithoutBlockEverythingStaysEnglish) {
  ModuleFile module("no block here" + kMarker + "archive");
  EXPECT_FALSE(zol::LoadMessageBlock(module.path.c_str()));
  EXPECT_EQ(zol::localizer.text, nullptr);
  EXPECT_FALSE(zol::localizer.rightToLeft);
  EXPECT_EQ(Tr("Close"), "Close");
  EXPECT_STREQ(zol::LoadText(125), "Close");
  zol::DialogScale scale = zol::DialogScaleFor("STARTDLG");
  EXPECT_EQ(scale.x, 100);
  EXPECT_EQ(scale.y, 100);
  EXPECT_FALSE(zol::LoadMessageBlock((module.dir.path + "/missing").c_str()));
  EXPECT_FALSE(zol::LoadMessageBlock(nullptr));
}

TEST_F(Texts, LookupEscapesAndCuts) {
  // Besides valid entries, this block holds a comment, blank CR LF lines, a key with a wrong
  // eighth character, a key followed by a space before '=', and a last line with no closing quote.
  const std::string block =
      BlockHead() + "\r\n"
      "; a comment line\r\n" +
      Key('s', "", "Close") + "=\"Schliessen\"\r\n\r\n\r\n" +
      Key('s', "", "Error") + "=\"say \\\"hi\\\"\\tthere\\\\now\\q\"\n" +
      Key('s', "", "bytes") + "=\"two\\nlines\"\n" +
      Key('s', "", "Next volume") + "=\"cut at \"the last\" quote\n" +
      Key('s', "", "All files") + "=\"no closing quote\r\n" +
      Key('$', "STARTDLG", "Install") + "=\"Installieren\"\n" +
      Key('$', "STARTDLG", "") + "=\"150*120\"\n" +
      Key('$', "LICENSEDLG", "") + "=\"130\"\n" +
      Key('$', "RENAMEDLG", "") + "=\"x*y\"\n" +
      Key('s', "", "modified on").substr(0, 7) + "X=\"wrong key\"\n" +
      Key('s', "", "Close").substr(0, 8) + " =\"not an entry form\"\n" +
      Key('s', "", "Skipping %s") + "=\"Last line without a quote";
  // The zero byte ends the block, so "trailing" and everything after the marker are not part of
  // it.
  ModuleFile module(block + std::string(1, '\0') + "trailing" + kMarker + "archive");
  ASSERT_TRUE(zol::LoadMessageBlock(module.path.c_str()));
  ASSERT_NE(zol::localizer.text, nullptr);
  // The stored length equals the string length, so the decoded block holds no embedded zero.
  EXPECT_EQ(zol::localizer.length, std::string(zol::localizer.text).size());
  EXPECT_FALSE(zol::localizer.rightToLeft);

  EXPECT_EQ(Tr("Close"), "Schliessen");
  EXPECT_EQ(Tr("Error"), "say \"hi\"\tthere\\now\\q");
  EXPECT_EQ(Tr("bytes"), "two\nlines");  // an escaped line feed is no line end
  // The value runs to the last quote on its line, so the quotes inside it stay.
  EXPECT_EQ(Tr("Next volume"), "cut at \"the last");
  // Line ends are decoded to form feeds (see EscapesAndLineEnds); a value with no closing quote
  // runs to its line end and keeps one of them.
  EXPECT_EQ(Tr("All files"), "no closing quote\f");  // the rest, its form feed included
  EXPECT_EQ(Tr("Skipping %s"), "Last line without a quote");
  EXPECT_EQ(Tr("Install", "STARTDLG", zol::kKindDialog), "Installieren");
  // The key hashes both kind and context, so the same English text under another context or kind
  // misses the entry.
  EXPECT_EQ(Tr("Install", "LICENSEDLG", zol::kKindDialog), "Install");  // context counts
  EXPECT_EQ(Tr("Install"), "Install");                                  // and the kind
  // The entry whose key differs only in its eighth character is not taken for this text's key.
  EXPECT_EQ(Tr("modified on"), "modified on");
  EXPECT_EQ(Tr("Not in the block"), "Not in the block");

  // In place, and cut to the buffer.
  char inPlace[64] = "Close";
  // Source and destination may be the same buffer.
  zol::Translate(inPlace, inPlace, sizeof(inPlace), nullptr, zol::kKindString);
  EXPECT_STREQ(inPlace, "Schliessen");
  EXPECT_EQ(Tr("Close", nullptr, zol::kKindString, 5), "Schl");

  // String-table texts go through the block.
  EXPECT_STREQ(zol::LoadText(125), "Schliessen");
  EXPECT_STREQ(zol::UiText(zol::kTextSkipping), "Last line without a quote");
  EXPECT_STREQ(zol::LoadText(126), "say \"hi\"\tthere\\now\\q");

  // A '$' entry with the dialog's name as context and empty English gives the scale as "X*Y", here
  // 150 and 120.
  zol::DialogScale scale = zol::DialogScaleFor("STARTDLG");
  EXPECT_EQ(scale.x, 150);
  EXPECT_EQ(scale.y, 120);
  // "130" with no '*', the non-numeric "x*y" and the absent ASKNEXTVOL all fall back to 100 by
  // 100.
  for (const char* name : {"LICENSEDLG", "RENAMEDLG", "ASKNEXTVOL"}) {
    scale = zol::DialogScaleFor(name);
    EXPECT_EQ(scale.x, 100) << name;
    EXPECT_EQ(scale.y, 100) << name;
  }
}

// Texts of the string table that are formats: a translation that would read
// other or more arguments than the English text gives is not used.
TEST_F(Texts, TranslatedFormatsKeepTheirDirectives) {
  struct {
    const char* english;
    const char* translated;
    const char* shown;
  } cases[] = {
      {"Extracting %s", "Entpacke %s", "Entpacke %s"},
      {"Extracting %s", "Entpacke", "Entpacke"},                    // fewer: harmless
      {"Extracting %s", "100%% %s", "100%% %s"},                    // "%%" is no directive
      {"Extracting %s", "Entpacke %s %s", "Extracting %s"},         // one more argument
      {"Extracting %s", "Entpacke %d", "Extracting %s"},            // another type
      {"Extracting %s", "Entpacke %n", "Extracting %s"},
      {"Unknown method in %s", "100% %s", "Unknown method in %s"},  // a lone % in a format
      // Texts that are never formats are shown as translated, "%" and all.
      {"Close", "%s%s%s%s", "%s%s%s%s"},
      {"Error", "100% Fehler", "100% Fehler"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.translated);
    const std::string english = c.english;
    // Picks the table id whose English text is the case's: 125 "Close", 126 "Error", 101
    // "Extracting %s", otherwise 108 "Unknown method in %s".
    int id = english == "Close" ? 125 : english == "Error" ? 126 : english == "Extracting %s" ? 101 : 108;
    // Each case loads a new block holding only its own entry, so what `LoadText` shows depends on
    // that entry alone.
    ModuleFile module(BlockHead() + "\n" + Key('s', "", c.english) + "=\"" + c.translated + "\"\n");
    ASSERT_TRUE(zol::LoadMessageBlock(module.path.c_str()));
    EXPECT_STREQ(zol::LoadText(id), c.shown);
  }
}

TEST_F(Texts, LongTranslationsAreCut) {
  std::string longText(400, 'x');
  ModuleFile module(BlockHead() + "\n" + Key('s', "", "Close") + "=\"" + longText + "\"\n" +
                    Key('s', "", "Error") + "=\"" + longText);
  ASSERT_TRUE(zol::LoadMessageBlock(module.path.c_str()));
  // Text from the string table is cut to 255 characters even when the translation is longer.
  EXPECT_EQ(std::string(zol::LoadText(125)), std::string(255, 'x'));
  // A quoted value on an inner line passes through `Translate` whole when the buffer has room: all
  // 400 characters.
  EXPECT_EQ(Tr("Close"), longText);
  EXPECT_EQ(Tr("Error"), std::string(255, 'x'));  // the last line: at most 255 characters
}

TEST_F(Texts, ReadingDirection) {
  // Only the exact value "RTL" sets right to left; lowercase and a trailing space do not.
  for (const char* direction : {"RTL", "LTR", "rtl", "RTL "}) {
    SCOPED_TRACE(direction);
    // The direction is read from the '$' entry whose context and English text are both "LTR".
    ModuleFile module(BlockHead() + "\n" + Key('$', "LTR", "LTR") + "=\"" + direction + "\"\n");
    ASSERT_TRUE(zol::LoadMessageBlock(module.path.c_str()));
    EXPECT_EQ(zol::localizer.rightToLeft, std::string(direction) == "RTL");
  }
}

TEST_F(Texts, WhereTheBlockIsFound) {
  const std::string entry = BlockHead() + "\n" + Key('s', "", "Close") + "=\"Found\"\n";
  struct Case {
    const char* name;
    std::string content;
    size_t before;
    bool found;
  };
  // These cases show how far the search reaches: a head starting 63*8176+100 bytes in is found,
  // one at 64*8176+100 is not. The first six marker bytes stop the search, while five do not, nor
  // does a near-head.
  const Case cases[] = {
      {"at the start", entry + kMarker, 0, true},
      {"before the marker", entry + kMarker, 5000, true},
      {"across a chunk boundary", entry + kMarker, 8192 - 6, true},
      {"in the overlap", entry + kMarker, 8192 - 14, true},
      {"in the last chunk", entry, 63 * 8176 + 100, true},
      {"beyond the 64 chunks", entry, 64 * 8176 + 100, false},
      {"after the marker", kMarker + entry, 3000, false},
      {"after the marker's first six bytes", kMarker.substr(0, 6) + "x" + entry, 3000, false},
      {"after a near-marker", kMarker.substr(0, 5) + "x" + entry, 3000, true},
      {"after a near-head", std::string("**") + "messages" + "*X" + entry, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleFile module(c.content, c.before);
    EXPECT_EQ(zol::LoadMessageBlock(module.path.c_str()), c.found);
    // The translation appears only when the block was found; otherwise "Close" stays English.
    EXPECT_EQ(Tr("Close"), c.found ? "Found" : "Close");
  }
}

TEST_F(Texts, BlockEndsAt64KiB) {
  // Entries beyond the first 65,536 bytes of the block are not read.
  std::string block = BlockHead() + "\n" + Key('s', "", "Close") + "=\"Near\"\n";
  // The ';' filler forms a comment line and brings the block to 65,527 bytes, so the 15-byte
  // "Error" entry crosses the 65,536-byte limit and is not read.
  block += std::string(65536 - block.size() - 10, ';') + "\n";
  block += Key('s', "", "Error") + "=\"Far\"\n";
  ModuleFile module(block);
  ASSERT_TRUE(zol::LoadMessageBlock(module.path.c_str()));
  EXPECT_EQ(Tr("Close"), "Near");
  EXPECT_EQ(Tr("Error"), "Error");
}

TEST_F(Texts, BlocksMadeByTheWriterAreRead) {
  std::vector<zol::Translation> entries = {
      {'s', "", "Extracting %s", "Entpacke \"%s\"\n\tweiter\\"},
      {'s', "", "Close", "Schliessen"},
      {'$', "STARTDLG", "Install", "Installieren"},
      {'$', "STARTDLG", "", "140*110"},
      {'$', "LTR", "LTR", "RTL"},
  };
  // The writer must escape the quote, line feed, tab and trailing backslash in the first text so
  // that the reader gets them back unchanged.
  std::vector<uint8_t> block = zol::BuildMessageBlock(entries);
  ASSERT_FALSE(block.empty());
  // The 4000 filler bytes place the block away from the file's start, ahead of the marker.
  ModuleFile module(std::string(block.begin(), block.end()) + kMarker + "archive", 4000);
  ASSERT_TRUE(zol::LoadMessageBlock(module.path.c_str()));
  EXPECT_STREQ(zol::LoadText(101), "Entpacke \"%s\"\n\tweiter\\");
  EXPECT_STREQ(zol::LoadText(125), "Schliessen");
  EXPECT_EQ(Tr("Install", "STARTDLG", zol::kKindDialog), "Installieren");
  EXPECT_EQ(zol::DialogScaleFor("STARTDLG").x, 140);
  EXPECT_EQ(zol::DialogScaleFor("STARTDLG").y, 110);
  // The `'$'`, "LTR", "LTR" entry with value "RTL" switches the direction on.
  EXPECT_TRUE(zol::localizer.rightToLeft);
}

TEST(TextsDecode, EscapesAndLineEnds) {
  struct Case {
    std::string raw;
    std::string decoded;
  };
  const Case cases[] = {
      {"a\\rb\\nc\\td\\\"e\\\\f", "a\rb\nc\td\"e\\f"},
      {"a\r\nb\nc\rd", "a\f\fb\fc\fd"},
      {"\\x\\", "\\x\\"},
      {"a\\\\nb", "a\\nb"},
      {std::string("a\0b", 3), "a"},
  };
  for (const Case& c : cases) {
    std::vector<char> buffer(c.raw.begin(), c.raw.end());
    buffer.push_back(0);
    // Decodes in place, returns the new length and leaves a zero at that position.
    size_t length = zol::DecodeMessageBlock(buffer.data());
    EXPECT_EQ(std::string(buffer.data(), length), c.decoded);
    EXPECT_EQ(buffer[length], 0);
  }
}

// The module searches its own file for the block head and stops at the
// archive marker: neither may stand in the module's image. Release modules
// only: a sanitizer build registers (and so keeps) every global.
TEST(TextsModule, BuiltModulesHoldNoBlockHeadOrMarker) {
  // The release builds this test build was configured with, and those named
  // in the environment.
  std::vector<std::string> dirs;
#ifdef ZOL_MODULE_DIRS
  std::string configured = ZOL_MODULE_DIRS;
  // The list is split at each '|', and empty pieces are skipped. Example "a||b": "a" is pushed,
  // the empty piece at 2 is skipped, "b" is pushed with bar = 4, and start = 5 ends the loop.
  for (size_t start = 0, bar; start <= configured.size(); start = bar + 1) {
    bar = configured.find('|', start);
    if (bar == std::string::npos) bar = configured.size();
    if (bar > start) dirs.push_back(configured.substr(start, bar - start));
  }
#endif
  for (const char* variable : {"ZOL_REL_DIR", "ZOL_WIN32_DIR", "ZOL_WIN_DIR"}) {
    const char* dir = std::getenv(variable);
    // A variable is used only when it is set and not empty.
    if (dir != nullptr && dir[0] != 0) dirs.push_back(dir);
  }
  std::vector<std::string> candidates;
  for (const std::string& dir : dirs) {
    // Both file names are tried for each directory; the loop below skips files that are missing or
    // empty.
    candidates.push_back(dir + "/zolsfx");
    candidates.push_back(dir + "/zolsfx.exe");
  }
  int scanned = 0;
  for (const std::string& path : candidates) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (image.empty()) continue;
    scanned++;
    EXPECT_EQ(image.find(BlockHead()), std::string::npos) << path;
    // Only the first six marker bytes are searched, the prefix that already stops the block search
    // in WhereTheBlockIsFound.
    EXPECT_EQ(image.find(kMarker.substr(0, 6)), std::string::npos) << path;
  }
  // With no built module found, the test is reported as skipped rather than passed.
  if (scanned == 0) GTEST_SKIP() << "no built module found";
}

}  // namespace
