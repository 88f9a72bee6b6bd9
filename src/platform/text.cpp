// Portable string routines, UTF-8/UTF-16 conversion and double-byte stepping.
// The code-page conversions themselves live in the platform backends.
#include "platform/text.h"

#include <new>

#include <cstdio>

#include "platform/print_format.h"

namespace zol {

namespace {
// NextChar and the routines built on it read this table; until BuildLeadByteTable fills it, no
// byte counts as a lead byte and every character is one byte.
LeadByteTable leadByteTable;  // zero-initialised: single-byte until built
// Shared result of OemToAnsiName; each call overwrites it, so a returned pointer holds only until
// the next call.
char oemNameBuffer[kPathSize];
// What WideOrEmpty returns for null, so callers can read a missing name as a terminated empty
// string.
const WideChar kEmptyWide[1] = {0};
}  // namespace

LeadByteTable& LeadBytes() { return leadByteTable; }

// ---- Unicode --------------------------------------------------------------------

size_t EncodeUtf8(uint32_t c, char* out) {
  // The code point's range picks the length; for U+00E9 the second branch gives 0xC0 | 0x03 = 0xC3
  // and 0x80 | 0x29 = 0xA9.
  if (c < 0x80) {
    out[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = char(0xC0 | (c >> 6));
    out[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
  }
  // Every value from 0x10000 up takes the four-byte form, with bits 18 and above in the lead byte.
  out[0] = char(0xF0 | (c >> 18));
  out[1] = char(0x80 | ((c >> 12) & 0x3F));
  out[2] = char(0x80 | ((c >> 6) & 0x3F));
  out[3] = char(0x80 | (c & 0x3F));
  return 4;
}

void Utf8ToWide(const char* utf8, WideChar* wide, size_t capacity) {
  if (capacity == 0) return;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(utf8);
  // One unit stays reserved for the terminator, so out never passes capacity - 1.
  size_t room = capacity - 1;
  size_t out = 0;
  while (*s != 0) {
    uint32_t c = *s;
    int more;
    if (c < 0x80) {
      more = 0;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1;
      c &= 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2;
      c &= 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3;
      c &= 0x07;
    } else {
      break;  // continuation byte or 0xF8..0xFF in first position
    }
    bool malformed = false;
    // Each continuation byte is checked before it is merged into c, so a sequence cut short by the
    // end of the string stops decoding instead of reading past it.
    for (int i = 1; i <= more; i++) {
      if ((s[i] & 0xC0) != 0x80) {  // also catches the terminator
        malformed = true;
        break;
      }
      c = (c << 6) | (s[i] & 0x3F);
    }
    if (malformed || c > 0x10FFFF) break;
    if (c <= 0xFFFF) {
      if (room < 1) break;
      wide[out++] = WideChar(c);
      room--;
    } else {
      if (room < 2) break;
      // For U+1F600, c - 0x10000 = 0xF600 gives the high unit 0xD800 + 0x3D = 0xD83D, and c &
      // 0x3FF = 0x200 gives 0xDE00; masking c directly works because 0x10000 is a multiple of
      // 0x400.
      wide[out++] = WideChar(0xD800 + ((c - 0x10000) >> 10));
      wide[out++] = WideChar(0xDC00 + (c & 0x3FF));
      room -= 2;
    }
    s += more + 1;
  }
  // Reached at the end of the input and on every early stop, so partial output is terminated too.
  wide[out] = 0;
}

bool WideToUtf8(const WideChar* wide, char* utf8, size_t capacity) {
  if (capacity == 0) return false;
  size_t out = 0;
  for (size_t i = 0; wide[i] != 0; i++) {
    uint32_t c = uint16_t(wide[i]);
    // A high surrogate is joined only when a low one follows it. Reading wide[i + 1] stays inside
    // the string because wide[i] is not the terminator. A lone surrogate goes to EncodeUtf8
    // unchanged and comes out as three bytes.
    if (c >= 0xD800 && c <= 0xDBFF && uint16_t(wide[i + 1]) >= 0xDC00 &&
        uint16_t(wide[i + 1]) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (uint16_t(wide[i + 1]) - 0xDC00);
      i++;
    }
    char bytes[4];
    size_t n = EncodeUtf8(c, bytes);
    // The >= keeps a byte for the terminator, and a character that does not fit is dropped whole;
    // with capacity 4 and "a" followed by U+20AC, 1 + 3 >= 4 stops the copy and the result is "a".
    if (out + n >= capacity) {
      utf8[out] = 0;
      return false;
    }
    for (size_t k = 0; k < n; k++) utf8[out++] = bytes[k];
  }
  utf8[out] = 0;
  return true;
}

bool IsValidUtf8(const char* text, size_t length) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  size_t i = 0;
  while (i < length) {
    uint8_t b = s[i];
    if (b < 0x80) {
      i++;
      continue;
    }
    size_t more;
    uint32_t c;
    // Leads 0xC0 and 0xC1 can only start overlong two-byte forms, and 0xF5 and above can only
    // start values past U+10FFFF, so they fail at once.
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
      c = b & 0x07;
    } else {
      return false;
    }
    // The continuation bytes must lie inside length; with i at the last byte, length - i is 1 and
    // any multi-byte lead fails.
    if (length - i <= more) return false;
    for (size_t k = 1; k <= more; k++) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    // An overlong three- or four-byte form decodes to a value below the smallest one that needs
    // its length; a 0xF4 lead followed by a continuation above 0x8F decodes to more than 0x10FFFF.
    if (more == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) return false;
    if (more == 3 && (c < 0x10000 || c > 0x10FFFF)) return false;
    i += more + 1;
  }
  return true;
}

bool IsValidUtf8(const char* text) { return IsValidUtf8(text, StrLength(text)); }

bool DisplayTextToWide(const char* text, WideChar* wide, size_t capacity) {
  if (capacity == 0) return false;
  // Text that is not strict UTF-8 is read as ANSI, and NarrowToWide's result is returned as it is.
  if (!IsValidUtf8(text)) return NarrowToWide(text, wide, capacity);
  Utf8ToWide(text, wide, capacity);
  // Utf8ToWide reports no cutting, so a result that fills all capacity - 1 units is reported as
  // cut; an empty result counts as whole.
  return WideLength(wide) == 0 || text[0] == 0 || WideLength(wide) + 1 < capacity;
}

bool AnsiToUtf8(const char* ansi, char* utf8, size_t capacity) {
  if (capacity == 0) return false;
  size_t length = StrLength(ansi);
  // Sized at one unit per input byte plus the terminator; if the allocation fails, the output is
  // left empty and false is returned.
  WideChar* wide = new (std::nothrow) WideChar[length + 1];
  if (wide == nullptr) {
    utf8[0] = 0;
    return false;
  }
  bool whole = NarrowToWide(ansi, wide, length + 1);
  // WideToUtf8 is called first so that it runs even when NarrowToWide had to cut, and a cut in
  // either step gives false.
  whole = WideToUtf8(wide, utf8, capacity) && whole;
  delete[] wide;
  return whole;
}

bool Utf8ToAnsi(const char* utf8, char* ansi, size_t capacity) {
  if (capacity == 0) return false;
  size_t length = StrLength(utf8);
  WideChar* wide = new (std::nothrow) WideChar[length + 1];
  if (wide == nullptr) {
    ansi[0] = 0;
    return false;
  }
  // Utf8ToWide never yields more units than the bytes it consumes (four bytes give at most a
  // pair), so length + 1 units hold the whole decoded text.
  Utf8ToWide(utf8, wide, length + 1);
  bool whole = WideToNarrow(wide, ansi, capacity);
  delete[] wide;
  return whole;
}

void WideToBytes(const WideChar* wide, uint8_t* bytes, size_t maxChars) {
  for (size_t i = 0; i < maxChars; i++) {
    uint16_t c = uint16_t(wide[i]);
    // The low byte comes first; bytes must hold 2 * maxChars bytes, and the terminator's two bytes
    // are written before the loop stops.
    bytes[2 * i] = uint8_t(c & 0xFF);
    bytes[2 * i + 1] = uint8_t(c >> 8);
    if (c == 0) break;
  }
}

void BytesToWide(const uint8_t* bytes, WideChar* wide, size_t maxChars) {
  for (size_t i = 0; i < maxChars; i++) {
    // Reads the low byte first, the same order WideToBytes writes.
    uint16_t c = uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    wide[i] = WideChar(c);
    if (c == 0) break;
  }
}

const char* OemToAnsiName(const char* oem) {
  char temp[kPathSize];
  // Copying into temp first limits the name to kPathSize - 1 bytes, cut at a character boundary,
  // so OemToAnsi cannot write past oemNameBuffer.
  CopyText(temp, sizeof(temp), oem);
  OemToAnsi(temp, oemNameBuffer);
  return oemNameBuffer;
}

char UpperOemChar(char c) {
  char buffer[2] = {c, 0};
  // A zero character has no case and is returned as it is.
  if (c == 0) return c;
  // The character is upper-cased in ANSI form and converted back; each step converts buffer in
  // place.
  OemToAnsi(buffer, buffer);
  buffer[0] = UpperAnsiChar(buffer[0]);
  AnsiToOem(buffer, buffer);
  return buffer[0];
}

bool IsPlainAscii(const char* text) {
  for (; *text != 0; text++) {
    uint8_t c = uint8_t(*text);
    // Control characters below 32 and bytes above 127 fail the test; 127 itself passes.
    if (c < 32 || c > 127) return false;
  }
  return true;
}

bool IsPlainAscii(const WideChar* text) {
  for (; *text != 0; text++) {
    uint16_t c = uint16_t(*text);
    if (c < 32 || c > 127) return false;
  }
  return true;
}

const WideChar* WideOrEmpty(const WideChar* text) { return text != nullptr ? text : kEmptyWide; }

// ---- double-byte stepping ------------------------------------------------------------

const char* NextChar(const char* p) {
  // A lead byte just before the terminator steps one byte only, so stepping never moves past the
  // end of the string.
  if (leadByteTable.lead[uint8_t(*p)] && p[1] != 0) return p + 2;
  return p + 1;
}

char* NextChar(char* p) { return const_cast<char*>(NextChar(static_cast<const char*>(p))); }

const char* FindCharDbcs(const char* text, char c) {
  // Stepping by whole characters keeps a trail byte that happens to equal c from being matched.
  for (const char* p = text; *p != 0; p = NextChar(p)) {
    if (*p == c) return p;
  }
  // Searching for 0 returns the terminator's position.
  return c == 0 ? text + StrLength(text) : nullptr;
}

const char* FindLastCharDbcs(const char* text, char c) {
  const char* found = nullptr;
  for (const char* p = text; *p != 0; p = NextChar(p)) {
    if (*p == c) found = p;
  }
  return found;
}

// ---- byte strings ----------------------------------------------------------------------

size_t StrLength(const char* text) {
  size_t n = 0;
  while (text[n] != 0) n++;
  return n;
}

const char* StrFind(const char* text, char c) {
  for (;; text++) {
    // c is checked before the end test, so searching for 0 returns the terminator; StrFindLast
    // behaves the same way.
    if (*text == c) return text;
    if (*text == 0) return nullptr;
  }
}

const char* StrFindLast(const char* text, char c) {
  const char* found = nullptr;
  for (;; text++) {
    if (*text == c) found = text;
    if (*text == 0) return found;
  }
}

const char* StrFindAny(const char* text, const char* set) {
  for (; *text != 0; text++) {
    if (StrFind(set, *text) != nullptr) return text;
  }
  return nullptr;
}

char* StrCopy(char* dest, const char* source) {
  // The assignment copies the terminator before the test ends the loop, so dest ends on the copied
  // terminator, which StrAppend also returns.
  while ((*dest = *source) != 0) {
    dest++;
    source++;
  }
  return dest;
}

char* StrAppend(char* dest, const char* source) { return StrCopy(dest + StrLength(dest), source); }

char* StrCopyN(char* dest, const char* source, size_t n) {
  for (size_t i = 0; i < n; i++) {
    dest[i] = source[i];
    if (source[i] == 0) break;
  }
  return dest;
}

char* CopyText(char* dest, size_t capacity, const char* source) {
  if (capacity == 0) return dest;
  size_t n = 0;
  const char* p = source;
  while (*p != 0) {
    const char* next = NextChar(p);
    size_t len = size_t(next - p);
    // Only whole characters are copied; with capacity 4, "ab" followed by a double-byte character
    // stops at n = 2 because 2 + 2 > 3.
    if (n + len > capacity - 1) break;
    for (size_t k = 0; k < len; k++) dest[n++] = p[k];
    p = next;
  }
  dest[n] = 0;
  return dest + n;
}

char* AppendText(char* dest, size_t capacity, const char* source) {
  size_t len = 0;
  while (len < capacity && dest[len] != 0) len++;
  if (len >= capacity) {  // not terminated within capacity: cut it
    if (capacity > 0) dest[capacity - 1] = 0;
    return capacity > 0 ? dest + capacity - 1 : dest;
  }
  // The copy gets only the space left after the existing text, and the new terminator's position
  // is returned.
  return CopyText(dest + len, capacity - len, source);
}

int StrEqual(const char* a, const char* b) {
  for (;; a++, b++) {
    // Any mismatch, including one string ending first, gives -1; 0 only when both strings end
    // together.
    if (*a != *b) return -1;
    if (*a == 0) return 0;
  }
}

int StrEqualN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (a[i] != b[i]) return -1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

uint32_t DecimalValue(const char* text) {
  uint32_t value = 0;
  // Reading stops at the first non-digit, so "12ab" gives 12 and a leading sign or space gives 0.
  for (; IsDigit(*text); text++) value = value * 10 + uint32_t(*text - '0');
  return value;
}

int FormatTextV(char* dest, size_t capacity, const char* format, va_list args) {
  if (capacity == 0) return 0;
  if (format == nullptr) {
    dest[0] = 0;
    return 0;
  }
#if defined(_WIN32) || defined(ZOL_STATIC_MODULE)
  // Windows and static-module builds use PrintFormat; other builds use the C library's vsnprintf.
  int n = PrintFormat(dest, capacity, format, args);
#else
  int n = vsnprintf(dest, capacity, format, args);
#endif
  // Set whatever the backend wrote, so the buffer ends terminated in every case.
  dest[capacity - 1] = 0;
  if (n < 0) {
    dest[0] = 0;
    return 0;
  }
  // n can be the length the full output would have had; clamping returns what was actually
  // written, so capacity 8 with n = 12 returns 7.
  if (size_t(n) >= capacity) return int(capacity - 1);
  return n;
}

int FormatText(char* dest, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatTextV(dest, capacity, format, args);
  va_end(args);
  return n;
}

// ---- wide strings ------------------------------------------------------------------------

size_t WideLength(const WideChar* text) {
  size_t n = 0;
  while (text[n] != 0) n++;
  return n;
}

WideChar* WideCopy(WideChar* dest, const WideChar* source) {
  while ((*dest = *source) != 0) {
    dest++;
    source++;
  }
  return dest;
}

WideChar* WideCopyN(WideChar* dest, const WideChar* source, size_t n) {
  for (size_t i = 0; i < n; i++) {
    dest[i] = source[i];
    if (source[i] == 0) break;
  }
  return dest;
}

WideChar* CopyWide(WideChar* dest, size_t capacity, const WideChar* source) {
  if (capacity == 0) return dest;
  size_t n = 0;
  // Copying stops at capacity - 1 units, leaving room for the terminator.
  while (source[n] != 0 && n < capacity - 1) {
    dest[n] = source[n];
    n++;
  }
  // Never leave the first half of a surrogate pair at the end.
  if (n > 0 && source[n] != 0 && uint16_t(dest[n - 1]) >= 0xD800 && uint16_t(dest[n - 1]) <= 0xDBFF) n--;
  dest[n] = 0;
  return dest + n;
}

WideChar* WideAppend(WideChar* dest, const WideChar* source) {
  return WideCopy(dest + WideLength(dest), source);
}

WideChar* AppendWide(WideChar* dest, size_t capacity, const WideChar* source) {
  size_t len = 0;
  while (len < capacity && dest[len] != 0) len++;
  if (len >= capacity) {
    if (capacity > 0) dest[capacity - 1] = 0;
    return capacity > 0 ? dest + capacity - 1 : dest;
  }
  return CopyWide(dest + len, capacity - len, source);
}

const WideChar* WideFind(const WideChar* text, WideChar c) {
  for (;; text++) {
    // As in StrFind, searching for 0 returns the terminator.
    if (*text == c) return text;
    if (*text == 0) return nullptr;
  }
}

const WideChar* WideFindLast(const WideChar* text, WideChar c) {
  const WideChar* found = nullptr;
  for (;; text++) {
    if (*text == c) found = text;
    if (*text == 0) return found;
  }
}

const WideChar* WideFindAny(const WideChar* text, const WideChar* set) {
  for (; *text != 0; text++) {
    if (WideFind(set, *text) != nullptr) return text;
  }
  return nullptr;
}

int WideEqual(const WideChar* a, const WideChar* b) {
  for (;; a++, b++) {
    if (*a != *b) return -1;
    if (*a == 0) return 0;
  }
}

uint32_t DecimalValue(const WideChar* text) {
  uint32_t value = 0;
  // Only the units '0' to '9' count; any other unit ends the number.
  for (; *text >= '0' && *text <= '9'; text++) value = value * 10 + uint32_t(*text - '0');
  return value;
}

}  // namespace zol
