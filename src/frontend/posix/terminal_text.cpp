// Text conversions and layout for the terminal view.
#include "frontend/posix/terminal_text.h"

#include <cstdio>

#include "platform/text.h"

namespace zol {

namespace {

// Turns the program's narrow or UTF-8 texts into UTF-8 for the terminal and lays that text out by
// screen columns. CodePointAt decodes one character and CharColumns gives its width; TextColumns,
// CutToColumns, CutFrontToColumns and WrapLines all walk a text with this pair. ProgressLine
// builds the bottom line from ShortSize and the cutting functions. MnemonicOf and KeyLabel read
// the '&' key markers of button texts. No function keeps state between calls.
void AppendUtf8(std::string& out, uint32_t c) {
  char bytes[4];
  out.append(bytes, EncodeUtf8(c, bytes));
}

// Characters that must not reach the terminal as they are.
bool IsControl(uint32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void AppendEscape(std::string& out, uint32_t c) {
  char code[16];
  if (c < 0x100)
    FormatText(code, sizeof(code), "\\x%02x", unsigned(c));
  else
    FormatText(code, sizeof(code), "\\u%04x", unsigned(c));
  out += code;
}


bool IsValidUtf8(const std::string& s) { return zol::IsValidUtf8(s.data(), s.size()); }

// The code point at utf8[i] (valid UTF-8) and its length.
uint32_t CodePointAt(const std::string& utf8, size_t i, size_t& length) {
  uint8_t b = uint8_t(utf8[i]);
  // The lead byte gives the length. For "é" (C3 A9) it is 2, and c = (0xC3 & 0x1F) << 6 | (0xA9 &
  // 0x3F) = 0xE9.
  length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // A sequence cut short by the end of the text is clipped, so the loop reads no byte past the end
  // and a caller's i += length stops exactly at size().
  if (i + length > utf8.size()) length = utf8.size() - i;
  uint32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < length; k++) c = (c << 6) | (uint8_t(utf8[i + k]) & 0x3F);
  return c;
}

// Columns a character takes: two for the wide characters of East Asian
// scripts, none for combining marks, one otherwise.
size_t CharColumns(uint32_t c) {
  // Combining marks, the zero-width space and variation selectors take no column.
  if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
      (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x200B || (c >= 0xFE00 && c <= 0xFE0F))
    return 0;
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
      (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
    return 2;
  return 1;
}

}  // namespace

std::string TerminalText(const char* ansi, bool keepLineBreaks) {
  std::string out;
  if (ansi == nullptr) return out;
  size_t length = StrLength(ansi);
  std::vector<WideChar> wide(length + 1);
  // A text written as UTF-8 (a Unicode script, a name) is taken as such.
  if (zol::IsValidUtf8(ansi, length))
    Utf8ToWide(ansi, wide.data(), wide.size());
  else
    NarrowToWide(ansi, wide.data(), wide.size());
  out.reserve(length + 16);
  // The loop stops at the terminating zero that the buffer of length + 1 leaves after the
  // converted text.
  for (size_t i = 0; wide[i] != 0; i++) {
    uint32_t c = wide[i];
    // A high surrogate followed by a low one becomes one code point, e.g. D83D DE00 gives 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate goes on as it is.
    if (c >= 0xD800 && c <= 0xDBFF && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      i++;
    }
    // Without keepLineBreaks a line feed is a control character and is escaped; a CR that is not
    // followed by LF is escaped in either case.
    if (keepLineBreaks && c == '\n') {
      out += '\n';
    } else if (keepLineBreaks && c == '\r' && wide[i + 1] == '\n') {
      // the line feed that follows makes the break
    } else if (IsControl(c)) {
      AppendEscape(out, c);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

size_t TextColumns(const std::string& utf8) {
  size_t columns = 0;
  // The value 1 only starts the variable, because CodePointAt sets length before the increment
  // uses it.
  size_t length = 1;
  for (size_t i = 0; i < utf8.size(); i += length) columns += CharColumns(CodePointAt(utf8, i, length));
  return columns;
}

std::string CutToColumns(const std::string& utf8, size_t columns) {
  size_t seen = 0;
  size_t length = 1;
  for (size_t i = 0; i < utf8.size(); i += length) {
    size_t wide = CharColumns(CodePointAt(utf8, i, length));
    // The cut falls before any character that would pass the limit. "ab" plus a wide character,
    // cut to 3 columns, gives "ab".
    if (seen + wide > columns) return utf8.substr(0, i);
    seen += wide;
  }
  return utf8;
}

std::string CutFrontToColumns(const std::string& utf8, size_t columns) {
  size_t have = TextColumns(utf8);
  if (have <= columns) return utf8;
  // Three columns or fewer leave no room for text after the ellipsis, so only dots are returned.
  if (columns <= 3) return std::string(columns, '.');
  // With have = 20 and columns = 10, 13 columns are skipped and 7 follow the "...". A wide
  // character that straddles the skip point is dropped whole, leaving one column fewer.
  size_t skip = have - (columns - 3);
  size_t i = 0;
  size_t length = 1;
  for (size_t seen = 0; i < utf8.size() && seen < skip; i += length) seen += CharColumns(CodePointAt(utf8, i, length));
  return "..." + utf8.substr(i);
}

std::vector<std::string> WrapLines(const std::string& utf8, size_t width) {
  std::vector<std::string> lines;
  // A width of 0 is raised to 1, so the word-breaking loop always moves forward.
  if (width < 1) width = 1;
  size_t start = 0;
  for (;;) {
    size_t end = utf8.find('\n', start);
    std::string paragraph = utf8.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Removes the CR of a CR LF break.
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    // Break the paragraph into lines of whole words.
    std::string line;
    size_t lineColumns = 0;
    size_t pos = 0;
    bool wroteAny = false;
    while (pos < paragraph.size()) {
      size_t blankEnd = paragraph.find_first_not_of(' ', pos);
      if (blankEnd == std::string::npos) break;
      size_t blanks = blankEnd - pos;
      size_t wordEnd = paragraph.find(' ', blankEnd);
      if (wordEnd == std::string::npos) wordEnd = paragraph.size();
      std::string word = paragraph.substr(blankEnd, wordEnd - blankEnd);
      size_t wordColumns = TextColumns(word);
      // When a word and its leading blanks would pass the width, the line is emitted and those
      // blanks are dropped.
      if (lineColumns > 0 && lineColumns + blanks + wordColumns > width) {
        lines.push_back(line);
        wroteAny = true;
        line.clear();
        lineColumns = 0;
        blanks = 0;
      }
      if (lineColumns == 0 && !wroteAny) {
        // keep the indentation of a paragraph's first line when it fits
        if (blanks >= width) blanks = 0;
      } else if (lineColumns == 0) {
        // Continuation lines start at the word, never with blanks.
        blanks = 0;
      }
      line.append(blanks, ' ');
      lineColumns += blanks;
      // A word wider than the remaining room is split at the column limit, and each piece fills a
      // line.
      while (lineColumns + wordColumns > width) {
        size_t room = width - lineColumns;
        std::string head = CutToColumns(word, room);
        // With zero room on an empty line, a single character is taken so that the loop cannot run
        // forever.
        if (head.empty() && lineColumns == 0) {
          // a character wider than the whole line goes on one of its own
          size_t length = 1;
          CodePointAt(word, 0, length);
          head = word.substr(0, length);
        }
        line += head;
        lines.push_back(line);
        wroteAny = true;
        line.clear();
        lineColumns = 0;
        word = word.substr(head.size());
        wordColumns = TextColumns(word);
      }
      line += word;
      lineColumns += wordColumns;
      pos = wordEnd;
    }
    // An empty paragraph still yields one empty line. Trailing blanks never get in, because blanks
    // are appended only before a word.
    if (lineColumns > 0 || !wroteAny) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

void InputToAnsi(const std::string& input, char* ansi, size_t capacity) {
  if (capacity == 0) return;
  // Text that is not valid UTF-8 is copied byte for byte.
  if (!IsValidUtf8(input)) {
    CopyText(ansi, capacity, input.c_str());
    return;
  }
  std::vector<WideChar> wide(input.size() + 1);
  Utf8ToWide(input.c_str(), wide.data(), wide.size());
  WideToNarrow(wide.data(), ansi, capacity);
}

std::string GroupedNumber(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); i++) {
    // A comma goes before each group of three digits, counted from the right: "1234567" gets
    // commas at i = 1 and i = 4, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// In whole numbers: the module's formatter has no floating point.
std::string ShortSize(uint64_t bytes) {
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  uint64_t divisor = 1024;
  int unit = 0;
  // The unit stops at TB, so larger sizes are still given in TB.
  while (bytes / divisor >= 1024 && unit < 3) {
    divisor *= 1024;
    unit++;
  }
  char text[32];
  if (bytes / divisor < 100) {
    // For 1536 bytes the divisor is 1024 and tenths = (15360 + 512) / 1024 = 15, which prints as
    // "1.5 KB".
    uint64_t tenths = (bytes * 10 + divisor / 2) / divisor;  // rounded to one decimal
    FormatText(text, sizeof(text), "%llu.%llu %s", static_cast<unsigned long long>(tenths / 10),
               static_cast<unsigned long long>(tenths % 10), kUnits[unit]);
  } else {
    FormatText(text, sizeof(text), "%llu %s", static_cast<unsigned long long>((bytes + divisor / 2) / divisor),
               kUnits[unit]);
  }
  return text;
}

std::string ProgressLine(const ProgressView& view, size_t width) {
  size_t usable = width > 1 ? width - 1 : 1;
  int percent = view.percent < 0 ? 0 : view.percent > 100 ? 100 : view.percent;
  char head[16];
  FormatText(head, sizeof(head), "%3d%%", percent);
  // The bar gets 30, 20, 10 or no cells as the terminal narrows.
  size_t barCells = width >= 100 ? 30 : width >= 60 ? 20 : width >= 36 ? 10 : 0;
  std::string bytes;
  if (view.total > 0) bytes = ShortSize(view.done) + " / " + ShortSize(view.total);
  std::string speed;
  if (view.bytesPerSecond > 0) speed = ShortSize(view.bytesPerSecond) + "/s";

  const size_t kNameRoom = 12;
  // Each pass rebuilds the line and drops one part until it fits; when nothing is left to drop, it
  // is cut.
  for (;;) {
    std::string line = head;
    if (barCells > 0) {
      // 20 cells at 45% give 9 '#' cells and 11 '.' cells.
      size_t filled = barCells * size_t(percent) / 100;
      line += " [" + std::string(filled, '#') + std::string(barCells - filled, '.') + "]";
    }
    if (!bytes.empty()) line += "  " + bytes;
    if (!speed.empty()) line += "  " + speed;
    size_t used = TextColumns(line);
    bool nothingToDrop = speed.empty() && bytes.empty() && barCells == 0;
    if (view.name.empty()) {
      if (used <= usable || nothingToDrop) return CutToColumns(line, usable);
    } else if (used + 2 + kNameRoom <= usable || nothingToDrop) {
      // Reached only when nothing is left to drop, and then there may be no room even for the gap.
      if (used + 2 >= usable) return CutToColumns(line, usable);
      return line + "  " + CutFrontToColumns(view.name, usable - used - 2);
    }
    if (!speed.empty())
      speed.clear();
    else if (!bytes.empty())
      bytes.clear();
    else
      barCells = 0;
  }
}

char MnemonicOf(const char* text) {
  for (const char* p = text; p != nullptr && *p != 0; p++) {
    if (*p != '&') continue;
    // "&&" stands for a literal '&' and is skipped. The first single '&' decides: any character
    // after it other than an ASCII letter or digit gives 0.
    if (p[1] == '&') {
      p++;
      continue;
    }
    char c = p[1];
    if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    return 0;
  }
  return 0;
}

std::string KeyLabel(const char* text) {
  std::string out;
  bool marked = false;
  for (const char* p = text; p != nullptr && *p != 0; p++) {
    if (*p == '&' && p[1] == '&') {
      out += '&';
      p++;
    } else if (*p == '&' && p[1] != 0 && !marked) {
      out += '[';
      out += p[1];
      out += ']';
      marked = true;
      p++;
    } else if (*p != '&') {
      out += *p;
    }
  }
  return out;
}

}  // namespace zol
