// Code pages outside Windows: the ANSI code page is Windows-1252 and the OEM
// code page is 437, both single-byte. Bytes below 0x80 are ASCII in both; the
// tables give the UTF-16 unit of bytes 0x80..0xFF. The five bytes that 1252
// leaves undefined map to the control characters of the same value, so that
// every byte survives a round trip.
#include <cstdint>

#include "platform/text.h"

namespace zol {

namespace {

const uint16_t kCp1252High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

const uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

uint16_t ByteToUnit(const uint16_t* high, uint8_t b) { return b < 0x80 ? b : high[b - 0x80]; }

// The byte for a UTF-16 unit, or -1 when the code page has none.
int UnitToByte(const uint16_t* high, uint16_t unit) {
  if (unit < 0x80) return unit;
  for (int i = 0; i < 128; i++) {
    if (high[i] == unit) return 0x80 + i;
  }
  return -1;
}

void Recode(const uint16_t* from, const uint16_t* to, const char* source, char* dest) {
  for (;; source++, dest++) {
    uint8_t b = uint8_t(*source);
    if (b == 0) {
      *dest = 0;
      return;
    }
    int out = UnitToByte(to, ByteToUnit(from, b));
    *dest = out < 0 ? '?' : char(out);
  }
}

}  // namespace

uint32_t AnsiCodePage() { return 1252; }
uint32_t OemCodePage() { return 437; }

bool NarrowToWide(const char* narrow, WideChar* wide, size_t capacity) {
  if (capacity == 0) return false;
  size_t i = 0;
  for (; narrow[i] != 0; i++) {
    if (i + 1 >= capacity) {
      wide[i] = 0;
      return false;
    }
    wide[i] = WideChar(ByteToUnit(kCp1252High, uint8_t(narrow[i])));
  }
  wide[i] = 0;
  return true;
}

bool WideToNarrow(const WideChar* wide, char* narrow, size_t capacity) {
  if (capacity == 0) return false;
  size_t in = 0, out = 0;
  while (wide[in] != 0) {
    if (out + 1 >= capacity) {
      narrow[out] = 0;
      return false;
    }
    uint16_t unit = uint16_t(wide[in]);
    // A surrogate pair is one character without an ANSI form.
    if (unit >= 0xD800 && unit <= 0xDBFF && uint16_t(wide[in + 1]) >= 0xDC00 &&
        uint16_t(wide[in + 1]) <= 0xDFFF) {
      in++;
    }
    int b = UnitToByte(kCp1252High, unit);
    narrow[out++] = b < 0 ? '?' : char(b);
    in++;
  }
  narrow[out] = 0;
  return true;
}

void OemToAnsi(const char* source, char* dest) { Recode(kCp437High, kCp1252High, source, dest); }
void AnsiToOem(const char* source, char* dest) { Recode(kCp1252High, kCp437High, source, dest); }

char UpperAnsiChar(char c) {
  uint8_t b = uint8_t(c);
  if (b >= 'a' && b <= 'z') return char(b - 32);
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return char(b - 32);
  switch (b) {
    case 0x9A: return char(0x8A);
    case 0x9C: return char(0x8C);
    case 0x9E: return char(0x8E);
    case 0xFF: return char(0x9F);
    default: return c;
  }
}

void UpperAnsi(char* text) {
  for (; *text != 0; text++) *text = UpperAnsiChar(*text);
}

void BuildLeadByteTable() {
  LeadByteTable& table = LeadBytes();
  for (bool& lead : table.lead) lead = false;
  table.multiByte = false;
}

int CompareNoCaseN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    uint8_t ca = uint8_t(UpperAnsiChar(a[i]));
    uint8_t cb = uint8_t(UpperAnsiChar(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

int CompareNoCase(const char* a, const char* b) { return CompareNoCaseN(a, b, SIZE_MAX); }

}  // namespace zol
