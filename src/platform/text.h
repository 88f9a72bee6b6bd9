// Strings, code pages and Unicode.
//
// Three encodings meet here: narrow strings in the ANSI code page (the default
// for names and texts), the OEM code page (narrow names stored in archive
// headers) and UTF-16 wide strings. UTF-8 is one stored form of Unicode names
// and the encoding of generated HTML.
//
// Wide strings: `WideChar` is a 16-bit UTF-16 code unit on every platform.
// On Windows it is `wchar_t` (so buffers go straight to the W system calls);
// elsewhere it is `char16_t`, which keeps the same UTF-16 semantics (surrogate
// pairs, 1024-unit name buffers). Write wide literals with ZOL_W("text").
//
// Code pages: on Windows the system's ANSI and OEM code pages are used through
// the system calls. Elsewhere the ANSI code page is Windows-1252 and the OEM
// code page is 437, both single-byte (the lead-byte table stays empty); file
// names reach the system as UTF-8.
#pragma once

// printf-style checking of format strings (GNU flavour, also on mingw).
#if defined(__clang__)
#define ZOL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ZOL_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#endif
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// The Windows headers define OemToAnsi and AnsiToOem as macros; the names
// here are this layer's own functions.
#ifdef OemToAnsi
#undef OemToAnsi
#endif
#ifdef AnsiToOem
#undef AnsiToOem
#endif

namespace zol {

#ifdef _WIN32
using WideChar = wchar_t;
#define ZOL_W(s) L##s
#else
using WideChar = char16_t;
#define ZOL_W(s) u##s
#endif
static_assert(sizeof(WideChar) == 2, "WideChar must be a UTF-16 code unit");

// Sizes of the fixed text buffers used throughout the system.
constexpr size_t kPathSize = 1024;      // paths and window texts (bytes or units)
constexpr size_t kLineSize = 4096;      // script lines and values
constexpr size_t kShortTextSize = 256;  // string-table texts
constexpr size_t kPasswordSize = 128;

// ---- code pages ---------------------------------------------------------------

uint32_t AnsiCodePage();  // 1252 outside Windows
uint32_t OemCodePage();   // 437 outside Windows

// ANSI <-> UTF-16 over the whole string including its terminator. The result
// is always terminated within `capacity` (cut to fit); false when it had to be
// cut or the conversion failed. Characters without an ANSI form become '?'.
bool NarrowToWide(const char* narrow, WideChar* wide, size_t capacity);
bool WideToNarrow(const WideChar* wide, char* narrow, size_t capacity);

// One code point (at most 0x1FFFFF) as UTF-8 into out[0..3]; returns the
// number of bytes written. The caller decides what to do with surrogates.
size_t EncodeUtf8(uint32_t c, char* out);
// UTF-8 -> UTF-16 with the stopping rules of archive names: decoding stops
// (keeping what was written) at a stray continuation byte, 0xF8..0xFF, a
// missing or malformed continuation byte, a code point above 0x10FFFF, or when
// the room (capacity - 1 units) is used up; a pair needs room for both units.
// Overlong forms and encoded surrogates are accepted. Always terminated
// (nothing is written when capacity is 0).
void Utf8ToWide(const char* utf8, WideChar* wide, size_t capacity);
// UTF-16 -> UTF-8, always terminated within capacity, never splitting a
// character; unpaired surrogates are written as 3-byte forms. False when cut.
bool WideToUtf8(const WideChar* wide, char* utf8, size_t capacity);

// Strict UTF-8: shortest forms, no encoded surrogates, at most U+10FFFF.
bool IsValidUtf8(const char* text, size_t length);
bool IsValidUtf8(const char* text);
// A text shown to the user as UTF-16: taken as UTF-8 when it is valid UTF-8
// (a Unicode script, a Unicode name), as ANSI otherwise. Always terminated
// within capacity; false when it had to be cut.
bool DisplayTextToWide(const char* text, WideChar* wide, size_t capacity);
// ANSI -> UTF-8, always terminated within capacity, never splitting a
// character; false when cut.
bool AnsiToUtf8(const char* ansi, char* utf8, size_t capacity);
// UTF-8 -> ANSI (characters without an ANSI form become '?'); false when cut.
bool Utf8ToAnsi(const char* utf8, char* ansi, size_t capacity);

// Each unit as two bytes, low byte first, terminator included; stops after the
// terminator or after `maxChars` units.
void WideToBytes(const WideChar* wide, uint8_t* bytes, size_t maxChars);
// The reverse: stops after a zero unit or after `maxChars` units.
void BytesToWide(const uint8_t* bytes, WideChar* wide, size_t maxChars);

// OEM <-> ANSI. The destination may be the source (in place); it must hold
// strlen(source) + 1 bytes.
void OemToAnsi(const char* source, char* dest);
void AnsiToOem(const char* source, char* dest);
// OEM -> ANSI into a process-wide 1024-byte buffer, overwritten by the next
// call; longer names are cut.
const char* OemToAnsiName(const char* oem);
// Upper case of one OEM character (through ANSI).
char UpperOemChar(char c);
// Upper case of one ANSI character / of a whole ANSI string in place.
char UpperAnsiChar(char c);
void UpperAnsi(char* text);

// Every character between 32 and 127 inclusive.
bool IsPlainAscii(const char* text);
bool IsPlainAscii(const WideChar* text);
// The string, or an empty wide string for none.
const WideChar* WideOrEmpty(const WideChar* text);

// ---- double-byte code pages -----------------------------------------------------

struct LeadByteTable {
  bool lead[256];
  bool multiByte;  // maximum character size of the ANSI code page above 1
};
// The process-wide table, filled by BuildLeadByteTable at start-up (empty
// until then). Tests may change it to simulate a double-byte code page.
LeadByteTable& LeadBytes();
void BuildLeadByteTable();
// The position after the character at `p` (two bytes for a lead byte followed
// by a non-zero byte, one otherwise).
const char* NextChar(const char* p);
char* NextChar(char* p);
// An ASCII letter in lower case; every other byte as it is.
inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
// First / last position of a single-byte character, stepping by characters.
const char* FindCharDbcs(const char* text, char c);
const char* FindLastCharDbcs(const char* text, char c);

// ---- comparison ----------------------------------------------------------------

// Case-insensitive comparison in the user's locale: 0 when equal, negative
// when a sorts first, positive otherwise.
int CompareNoCase(const char* a, const char* b);
// The same over the first n characters of both strings.
int CompareNoCaseN(const char* a, const char* b, size_t n);

// ---- byte strings ------------------------------------------------------------------

size_t StrLength(const char* text);
const char* StrFind(const char* text, char c);       // null when absent
const char* StrFindLast(const char* text, char c);   // null when absent
const char* StrFindAny(const char* text, const char* set);
char* StrCopy(char* dest, const char* source);       // returns the copied terminator
char* StrAppend(char* dest, const char* source);
// Copies at most n bytes, stopping after the terminator; neither pads nor adds
// a terminator when the limit is reached first.
char* StrCopyN(char* dest, const char* source, size_t n);
// Bounded, always terminated copy: at most capacity - 1 characters (never
// splitting a double-byte character). Returns the terminator's position.
char* CopyText(char* dest, size_t capacity, const char* source);
// Bounded append, always terminated within capacity.
char* AppendText(char* dest, size_t capacity, const char* source);
// 0 when equal, -1 for any difference (never orders).
int StrEqual(const char* a, const char* b);
int StrEqualN(const char* a, const char* b, size_t n);   // at most n characters
bool IsDigit(char c);                                     // exactly '0'..'9'
uint32_t DecimalValue(const char* text);                  // leading digits, 0 if none
// printf-style formatting (no floating point needed), always terminated within
// capacity; returns the length written. Output is cut at capacity - 1.
int FormatText(char* dest, size_t capacity, const char* format, ...)
    ZOL_PRINTF(3, 4);
int FormatTextV(char* dest, size_t capacity, const char* format, va_list args);

// ---- wide strings ------------------------------------------------------------------

size_t WideLength(const WideChar* text);
WideChar* WideCopy(WideChar* dest, const WideChar* source);  // returns the end
WideChar* WideCopyN(WideChar* dest, const WideChar* source, size_t n);  // as StrCopyN
WideChar* CopyWide(WideChar* dest, size_t capacity, const WideChar* source);  // bounded
WideChar* WideAppend(WideChar* dest, const WideChar* source);
WideChar* AppendWide(WideChar* dest, size_t capacity, const WideChar* source);  // bounded
const WideChar* WideFind(const WideChar* text, WideChar c);
const WideChar* WideFindLast(const WideChar* text, WideChar c);
const WideChar* WideFindAny(const WideChar* text, const WideChar* set);
int WideEqual(const WideChar* a, const WideChar* b);  // 0 / -1
uint32_t DecimalValue(const WideChar* text);

}  // namespace zol
