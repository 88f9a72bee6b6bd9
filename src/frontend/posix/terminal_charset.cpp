// Locale codesets and the conversion of the terminal output.
#include "frontend/posix/terminal_charset.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frontend/posix/terminal_text.h"
#include "platform/text.h"

namespace zol {

namespace {


// The codeset part of a locale name, lower case, without '-' and '_':
// "de_DE.ISO-8859-1@euro" -> "iso88591".
std::string CodesetOf(const std::string& locale) {
  // Without a '.' there is no codeset, so "de_DE@euro" gives an empty string and the callers fall
  // back to the language.
  size_t dot = locale.find('.');
  if (dot == std::string::npos) return std::string();
  std::string codeset;
  for (size_t i = dot + 1; i < locale.size() && locale[i] != '@'; i++) {
    if (locale[i] != '-' && locale[i] != '_') codeset += LowerAscii(locale[i]);
  }
  return codeset;
}

// Languages whose locales without a codeset use ISO-8859-1.
bool IsLatin1Language(const std::string& locale) {
  static const char* const kLanguages[] = {"af", "br", "ca", "da", "de", "en", "es", "eu", "fi", "fo", "fr",
                                           "ga", "gl", "id", "is", "it", "nb", "nl", "nn", "no", "oc", "pt",
                                           "sq", "sv", "wa"};
  // The language is the text up to the first '_', '.' or '@', so "pt_BR.UTF-8" gives "pt". A name
  // with none of these, such as "C", is taken whole and is not in the list.
  std::string language = locale.substr(0, locale.find_first_of("_.@"));
  for (const char* known : kLanguages) {
    if (language == known) return true;
  }
  return false;
}

// ISO-8859-15 differs from ISO-8859-1 in eight places.
int Latin9Byte(uint32_t c) {
  switch (c) {
    case 0x20AC: return 0xA4;
    case 0x0160: return 0xA6;
    case 0x0161: return 0xA8;
    case 0x017D: return 0xB4;
    case 0x017E: return 0xB8;
    case 0x0152: return 0xBC;
    case 0x0153: return 0xBD;
    case 0x0178: return 0xBE;
    // These ISO-8859-1 code points sit where Latin-9 put other characters, so they have no byte
    // and must not reach the default range check.
    case 0xA4: case 0xA6: case 0xA8: case 0xB4: case 0xB8: case 0xBC: case 0xBD: case 0xBE: return -1;
    default: return c >= 0xA0 && c <= 0xFF ? int(c) : -1;
  }
}

// The byte of a character in the charset, or -1.
int ByteOf(uint32_t c, TerminalCharset charset) {
  // ASCII maps to itself in every charset, kAscii included. For kAscii every other character ends
  // at the default case with -1.
  if (c < 0x80) return int(c);
  switch (charset) {
    case TerminalCharset::kLatin1: return c >= 0xA0 && c <= 0xFF ? int(c) : -1;
    case TerminalCharset::kLatin9: return Latin9Byte(c);
    case TerminalCharset::kWindows: {
      // C1 controls and characters beyond one WideChar unit are refused before conversion. A '?'
      // from WideToNarrow is read as "no byte", which is unambiguous because a real '?' is ASCII
      // and was returned above.
      if (c > 0xFFFF || (c >= 0x80 && c <= 0x9F)) return -1;
      WideChar wide[2] = {WideChar(c), 0};
      char narrow[4];
      WideToNarrow(wide, narrow, sizeof(narrow));
      return narrow[0] == '?' ? -1 : int(uint8_t(narrow[0]));
    }
    default: return -1;
  }
}

// ASCII look-alikes of common punctuation.
const char* LookAlike(uint32_t c) {
  switch (c) {
    case 0x00A0: return " ";
    case 0x00AB: return "<<";
    case 0x00BB: return ">>";
    case 0x00A9: return "(C)";
    case 0x00AE: return "(R)";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
    case 0x2018: case 0x2019: case 0x201A: case 0x2032: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x2033: return "\"";
    case 0x2022: case 0x00B7: case 0x2023: case 0x25E6: return "*";
    case 0x2026: return "...";
    case 0x2122: return "(TM)";
    case 0x20AC: return "EUR";
    case 0x2190: return "<-";
    case 0x2192: return "->";
    default: return nullptr;
  }
}

}  // namespace

TerminalCharset CharsetOfLocale(const char* lcAll, const char* lcCtype, const char* lang) {
  // The first non-empty of LC_ALL, LC_CTYPE and LANG is used. All null or empty gives kAscii.
  const char* chosen = nullptr;
  for (const char* value : {lcAll, lcCtype, lang}) {
    if (value != nullptr && value[0] != 0) {
      chosen = value;
      break;
    }
  }
  if (chosen == nullptr) return TerminalCharset::kAscii;
  std::string locale = chosen;
  std::string codeset = CodesetOf(locale);
  if (codeset == "utf8") return TerminalCharset::kUtf8;
  if (codeset == "iso88591" || codeset == "latin1") return TerminalCharset::kLatin1;
  if (codeset == "iso885915" || codeset == "latin9") return TerminalCharset::kLatin9;
  if (codeset == "cp1252" || codeset == "windows1252") return TerminalCharset::kWindows;
  // A locale without a codeset falls back on its language. "fr_FR" or "de" gives Latin-1,
  // "de_DE@euro" gives Latin-9 (it has '@', so only the second test can match), and "ja_JP" gives
  // ASCII.
  if (codeset.empty() && locale.find('@') == std::string::npos && IsLatin1Language(locale)) {
    return TerminalCharset::kLatin1;
  }
  if (codeset.empty() && locale.size() > 5 && locale.compare(locale.size() - 5, 5, "@euro") == 0 &&
      IsLatin1Language(locale)) {
    return TerminalCharset::kLatin9;
  }
  return TerminalCharset::kAscii;
}

TerminalCharset CharsetFromEnvironment() {
  return CharsetOfLocale(getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG"));
}

std::string ToTerminalCharset(const std::string& utf8, TerminalCharset charset) {
  // UTF-8 output passes the text through unchanged, unchecked.
  if (charset == TerminalCharset::kUtf8) return utf8;
  std::string out;
  out.reserve(utf8.size());
  // Text that is not valid UTF-8 is not decoded: each non-ASCII byte becomes one '?'.
  if (!IsValidUtf8(utf8.data(), utf8.size())) {
    for (char c : utf8) out += uint8_t(c) < 0x80 ? c : '?';
    return out;
  }
  // One WideChar per input byte plus the terminator always suffices, since no UTF-8 sequence
  // yields more UTF-16 units than it has bytes.
  std::vector<WideChar> wide(utf8.size() + 1);
  Utf8ToWide(utf8.c_str(), wide.data(), wide.size());
  for (size_t i = 0; wide[i] != 0; i++) {
    uint32_t c = uint16_t(wide[i]);
    // A surrogate pair is joined into one code point before lookup. For example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Reading wide[i + 1] stays in bounds because
    // wide[i] is not the terminator.
    if (c >= 0xD800 && c <= 0xDBFF && uint16_t(wide[i + 1]) >= 0xDC00 && uint16_t(wide[i + 1]) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (uint16_t(wide[i + 1]) - 0xDC00);
      i++;
    }
    // The order is: the charset's own byte, then an ASCII look-alike, then dropping combining
    // marks, then '?'. So U+20AC gives byte 0xA4 in Latin-9 but "EUR" in Latin-1.
    int byte = ByteOf(c, charset);
    if (byte >= 0) {
      out += char(byte);
    } else if (const char* alike = LookAlike(c)) {
      out += alike;
    } else if (c >= 0x0300 && c <= 0x036F) {
      // a combining mark goes with its letter
    } else {
      // As many as the columns the character takes, so that lines measured
      // in columns (a title's rule, the progress line) stay as wide.
      char bytes[4];
      size_t columns = TextColumns(std::string(bytes, EncodeUtf8(c, bytes)));
      out.append(columns > 1 ? columns : 1, '?');
    }
  }
  return out;
}

}  // namespace zol
