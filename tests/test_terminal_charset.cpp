// The terminal's charset from the locale, and the output in that charset.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <string>

#include "frontend/posix/terminal_charset.h"

namespace zol {
namespace {

TEST(TerminalCharset, FromTheLocale) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    TerminalCharset want;
  } cases[] = {
      {nullptr, nullptr, nullptr, TerminalCharset::kAscii},
      {nullptr, nullptr, "C", TerminalCharset::kAscii},
      {nullptr, nullptr, "POSIX", TerminalCharset::kAscii},
      {nullptr, nullptr, "C.UTF-8", TerminalCharset::kUtf8},
      {nullptr, nullptr, "ru_RU.utf8", TerminalCharset::kUtf8},
      {nullptr, nullptr, "de_DE.ISO-8859-1", TerminalCharset::kLatin1},
      {nullptr, nullptr, "fr_FR.iso88591", TerminalCharset::kLatin1},
      {nullptr, nullptr, "fr_FR.ISO-8859-15@euro", TerminalCharset::kLatin9},
      {nullptr, nullptr, "de_DE@euro", TerminalCharset::kLatin9},
      {nullptr, nullptr, "en_US.CP1252", TerminalCharset::kWindows},
      {nullptr, nullptr, "de_DE", TerminalCharset::kLatin1},
      {nullptr, nullptr, "ru_RU", TerminalCharset::kAscii},            // ISO-8859-5: not known here
      {nullptr, nullptr, "ja_JP.eucJP", TerminalCharset::kAscii},
      // LC_ALL before LC_CTYPE before LANG; an empty one does not count.
      {"C", "de_DE.UTF-8", "de_DE.UTF-8", TerminalCharset::kAscii},
      {"", "de_DE.ISO-8859-1", "C.UTF-8", TerminalCharset::kLatin1},
      {"", "", "C.UTF-8", TerminalCharset::kUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcCtype ? c.lcCtype : "-") + " " +
                 (c.lang ? c.lang : "-"));
    EXPECT_EQ(CharsetOfLocale(c.lcAll, c.lcCtype, c.lang), c.want);
  }
}

TEST(TerminalCharset, OutputInTheCharset) {
  const std::string text =
      "Caf\xC3\xA9 \xE2\x82\xAC \xD0\x9B\xD0\xB8 \xE4\xB8\xAD \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x94 "
      "\xE2\x80\xA2 x\xE2\x80\xA6 \x1b[1mB\x1b[0m \xF0\x9F\x98\x80";
  struct Case {
    TerminalCharset charset;
    std::string want;
  } cases[] = {
      {TerminalCharset::kUtf8, text},
      {TerminalCharset::kAscii, "Caf? EUR ?? ?? \"q\" - * x... \x1b[1mB\x1b[0m ??"},
      {TerminalCharset::kLatin1, "Caf\xE9 EUR ?? ?? \"q\" - * x... \x1b[1mB\x1b[0m ??"},
      {TerminalCharset::kLatin9, "Caf\xE9 \xA4 ?? ?? \"q\" - * x... \x1b[1mB\x1b[0m ??"},
      {TerminalCharset::kWindows, "Caf\xE9 \x80 ?? ?? \x93q\x94 \x97 \x95 x\x85 \x1b[1mB\x1b[0m ??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.charset));
    EXPECT_EQ(ToTerminalCharset(text, c.charset), c.want);
  }
  // A wide character keeps its two columns; Latin-9 has no currency sign
  // where Latin-1 has it; a combining mark
  // goes with its letter; invalid bytes become '?'.
  EXPECT_EQ(ToTerminalCharset("\xC2\xA4", TerminalCharset::kLatin9), "?");
  EXPECT_EQ(ToTerminalCharset("e\xCC\x81", TerminalCharset::kAscii), "e");
  EXPECT_EQ(ToTerminalCharset("a\xFF\xE9z", TerminalCharset::kLatin1), "a??z");
}

}  // namespace
}  // namespace zol
#endif
