// Script files into comment text.
#include "pack/script_encoding.h"

#include <cstdint>

#include "platform/text.h"

namespace zol {

namespace {

bool StartsWith(const std::string& bytes, const char* mark, size_t length) {
  // Compares a fixed byte count, so the mark is matched exactly and never read past its length.
  return bytes.size() >= length && bytes.compare(0, length, mark, length) == 0;
}

void AppendUtf8(std::string& out, uint32_t c) {
  char bytes[4];
  // EncodeUtf8 returns how many of the four bytes it filled, and only those are appended.
  out.append(bytes, EncodeUtf8(c, bytes));
}

// UTF-16 (without its mark) to UTF-8; false for an odd byte count or an
// unpaired surrogate.
bool Utf16ToUtf8(const std::string& bytes, size_t start, bool bigEndian, std::string& out) {
  // Counted from start, so a mark already skipped is not part of the parity test.
  if ((bytes.size() - start) % 2 != 0) return false;
  auto unit = [&](size_t i) -> uint32_t {
    uint8_t a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
    // Builds one 16-bit unit from two bytes in the order bigEndian selects.
    return bigEndian ? uint32_t(a << 8 | b) : uint32_t(b << 8 | a);
  };
  for (size_t i = start; i < bytes.size(); i += 2) {
    uint32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 3 >= bytes.size()) return false;
      uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. i += 2
      // here, plus the loop's step, moves past both units.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      // A low surrogate with no high one before it is refused.
      return false;
    }
    AppendUtf8(out, c);
  }
  return true;
}

// Every line end (CR LF, a lone LF, a lone CR) as CR LF. The bytes of UTF-8
// and of the ANSI code pages never use 13 or 10 inside a character.
std::string CrLfLines(const std::string& text) {
  std::string out;
  // Reserves about 1/16 more for lone line ends that gain a byte.
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // A CR directly followed by LF yields one CR LF. Example: "a\rb\nc\r\n" becomes
      // "a\r\nb\r\nc\r\n".
      if (i + 1 < text.size() && text[i + 1] == '\n') i++;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

bool IsAscii(const std::string& text) {
  for (char c : text)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}

}  // namespace

// encoding is left untouched when false is returned.
bool ParseScriptEncoding(const std::string& name, ScriptEncoding& encoding) {
  std::string lower;
  for (char c : name) lower += LowerAscii(c);
  if (lower == "utf-8" || lower == "utf8") {
    encoding = ScriptEncoding::kUtf8;
  } else if (lower == "utf-16" || lower == "utf16") {
    encoding = ScriptEncoding::kUtf16;
  } else if (lower == "ansi") {
    encoding = ScriptEncoding::kAnsi;
  } else {
    return false;
  }
  return true;
}

PreparedScript PrepareScript(const std::string& bytes, ScriptEncoding encoding) {
  PreparedScript result;
  // Marks are detected whatever encoding was given. They decide what is skipped and the UTF-16
  // byte order below.
  bool utf8Mark = StartsWith(bytes, "\xEF\xBB\xBF", 3);
  bool leMark = StartsWith(bytes, "\xFF\xFE", 2);
  bool beMark = StartsWith(bytes, "\xFE\xFF", 2);
  if (encoding == ScriptEncoding::kGuess) {
    if (leMark || beMark) {
      encoding = ScriptEncoding::kUtf16;
    } else if (utf8Mark || IsValidUtf8(bytes.data(), bytes.size())) {
      encoding = ScriptEncoding::kUtf8;
    } else {
      encoding = ScriptEncoding::kAnsi;
      result.warning = "the script is not UTF-8 and has no byte-order mark: taken as ANSI text "
                       "(--script-encoding names its encoding)";
    }
    // Zero bytes are refused only while guessing. A given encoding skips this test, and any zero
    // is handled by the truncation further on.
    if (encoding != ScriptEncoding::kUtf16 && bytes.find('\0') != std::string::npos) {
      result.error = "the script holds zero bytes: UTF-16 text needs a byte-order mark or "
                     "--script-encoding utf-16";
      return result;
    }
  }
  std::string text;
  switch (encoding) {
    case ScriptEncoding::kUtf16: {
      // Without a mark, start is 0 and beMark is false, so given UTF-16 is read as little-endian.
      size_t start = (leMark || beMark) ? 2 : 0;
      if (!Utf16ToUtf8(bytes, start, beMark, text)) {
        result.error = "the script is not valid UTF-16 (odd length or a broken surrogate pair)";
        return result;
      }
      break;
    }
    case ScriptEncoding::kUtf8:
      text = bytes.substr(utf8Mark ? 3 : 0);
      if (!IsValidUtf8(text.data(), text.size())) {
        result.error = "the script is not valid UTF-8";
        return result;
      }
      break;
    case ScriptEncoding::kAnsi:
    case ScriptEncoding::kGuess:
      text = bytes;
      break;
  }
  // The comment ends at its first zero character.
  size_t zero = text.find('\0');
  // Cutting here means CrLfLines and the ASCII test see only what the comment will hold.
  if (zero != std::string::npos) text.resize(zero);
  result.text = CrLfLines(text);
  // A UTF-8 or UTF-16 script whose text is all ASCII is stored as plain bytes, since both forms
  // are identical.
  result.unicode = encoding != ScriptEncoding::kAnsi && !IsAscii(result.text);
  return result;
}

}  // namespace zol
