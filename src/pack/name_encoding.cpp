/*
 * Builds the stored forms of a name: either the OEM bytes, a zero and a compact Unicode encoding
 * against them, or UTF-8. EncodeCompactName picks one high page, then walks the UTF-16 units and
 * takes at each position the cheapest of four two-bit operations; RunLength measures how far a
 * plain or a shifted copy of the OEM bytes reaches. The UTF-8 converters and OemNameOf prepare the
 * inputs, and OemNameOf also reports whether the narrow form maps back unchanged.
 */
#include "pack/name_encoding.h"

#include "archive/file_names.h"
#include "platform/text.h"


namespace zol {

namespace {

// Longest run at `d` where the unit equals hi*256 + ((oem[d] + k) & 0xFF),
// capped at 129 (the largest run one operation codes).
size_t RunLength(const std::string& oem, const std::u16string& wide, size_t d, unsigned hi, unsigned k) {
  size_t n = 0;
  while (d + n < wide.size() && d + n < oem.size() && n < 129) {
    // Stops at the end of either string. With hi 0 and k 0 it tests for plain copies; otherwise it
    // tests for OEM bytes shifted by k inside page hi, so oem 0x41 with hi 4 and k 1 wants 0x0442.
    unsigned want = hi * 256 + ((uint8_t(oem[d + n]) + k) & 0xFF);
    if (wide[d + n] != want) break;
    n++;
  }
  return n;
}

}  // namespace

std::vector<uint8_t> EncodeCompactName(const std::string& oem, const std::u16string& wide) {
  // The high page: the most frequent non-zero high byte.
  unsigned counts[256] = {};
  for (char16_t u : wide)
    if (u >> 8) counts[u >> 8]++;
  // Ties go to the lowest page. When no unit is above 0xFF, hi stays 0 and such names use only
  // copies and operation 0.
  unsigned hi = 0;
  for (unsigned h = 1; h < 256; h++)
    if (counts[h] > counts[hi]) hi = h;

  std::vector<uint8_t> out;
  out.push_back(uint8_t(hi));
  size_t flagPos = 0;
  // Operations take two bits each, filled from the top of a flag byte, four per byte. A new flag
  // byte goes in ahead of the operation's own bytes. For example, name "ab" over oem "ab" gives
  // 0x00 (page), 0xC0 (flag, operation 3) and 0x00 (length 2 - 2).
  int flagShift = -2;  // no flag byte open
  auto op = [&](unsigned code) {
    if (flagShift < 0) {
      flagPos = out.size();
      out.push_back(0);
      flagShift = 6;
    }
    out[flagPos] = uint8_t(out[flagPos] | (code << flagShift));
    flagShift -= 2;
  };
  size_t d = 0;
  while (d < wide.size()) {
    unsigned u = wide[d];
    size_t copy = RunLength(oem, wide, d, 0, 0);
    size_t fix = 0;
    unsigned k = 0;
    if (d < oem.size() && (u >> 8) == hi) {
      // k is the low-byte shift, modulo 256, that turns this OEM byte into the unit's low byte.
      k = ((u & 0xFF) - uint8_t(oem[d])) & 0xFF;
      fix = RunLength(oem, wide, d, hi, k);
    }
    // Plain copies win ties because they need one byte less. The length byte holds run - 2, at
    // most 127; its top bit marks a shifted run, and k follows it.
    if (copy >= 2 && copy >= fix) {
      op(3);
      out.push_back(uint8_t(copy - 2));
      d += copy;
    } else if (fix >= 2) {
      op(3);
      out.push_back(uint8_t(0x80 | (fix - 2)));
      out.push_back(uint8_t(k));
      d += fix;
    } else if (u < 256) {
      op(0);
      out.push_back(uint8_t(u));
      d++;
    } else if ((u >> 8) == hi) {
      op(1);
      out.push_back(uint8_t(u));
      d++;
    } else {
      op(2);
      out.push_back(uint8_t(u));
      out.push_back(uint8_t(u >> 8));
      d++;
    }
  }
  return out;
}

std::vector<uint8_t> CompactNameField(const std::string& oem, const std::u16string& wide) {
  std::vector<uint8_t> field(oem.begin(), oem.end());
  field.push_back(0);
  std::vector<uint8_t> enc = EncodeCompactName(oem, wide);
  field.insert(field.end(), enc.begin(), enc.end());
  return field;
}

std::vector<uint8_t> Utf8NameField(const std::u16string& wide) {
  std::string s = Utf16ToUtf8(wide);
  return std::vector<uint8_t>(s.begin(), s.end());
}

bool Utf8ToUtf16(const std::string& utf8, std::u16string& out) {
  out.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned b = uint8_t(utf8[i]);
    uint32_t cp;
    size_t extra;
    if (b < 0x80) { cp = b; extra = 0; }
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
    else return false;
    // A lead byte whose continuation bytes would run past the end fails.
    if (i + extra >= utf8.size()) return false;
    for (size_t k = 1; k <= extra; k++) {
      unsigned c = uint8_t(utf8[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
    if (cp < 0x10000) {
      out.push_back(char16_t(cp));
    } else {
      // Code points above 0xFFFF become a surrogate pair, so U+1F600 gives 0xD83D, then 0xDE00.
      out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    }
    i += extra + 1;
  }
  return true;
}

std::string Utf16ToUtf8(const std::u16string& wide) {
  std::string out;
  for (size_t i = 0; i < wide.size(); i++) {
    uint32_t c = wide[i];
    // Only a high surrogate directly followed by a low one is joined; any other unit is encoded on
    // its own.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && (wide[i + 1] & 0xFC00) == 0xDC00) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00u);
      i++;
    }
    char buf[4];
    out.append(buf, EncodeUtf8(c, buf));
  }
  return out;
}

std::string OemNameOf(const std::u16string& wide, bool& exact) {
  // Through the ANSI code page into the OEM one, and back to see whether the
  // narrow form keeps every character.
  std::vector<WideChar> w(wide.begin(), wide.end());
  w.push_back(0);
  std::vector<char> narrow(wide.size() * 2 + 1);
  bool fits = WideToNarrow(w.data(), narrow.data(), narrow.size());
  AnsiToOem(narrow.data(), narrow.data());
  std::string oem(narrow.data());
  std::vector<char> ansi(oem.size() + 1);
  OemToAnsi(oem.c_str(), ansi.data());
  std::vector<WideChar> back(wide.size() + 2);
  NarrowToWide(ansi.data(), back.data(), back.size());
  exact = fits && std::u16string(back.data(), back.data() + std::char_traits<WideChar>::length(back.data())) ==
                      std::u16string(wide.begin(), wide.end());
  // Control characters and the question mark stand-in make a Unicode name.
  for (char16_t c : wide)
    if (c < 0x20) exact = false;
  return oem;
}

}  // namespace zol
