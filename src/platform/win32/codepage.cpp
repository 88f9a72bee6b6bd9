// Code pages on Windows: the system's ANSI and OEM code pages.
#include <windows.h>

#include "platform/text.h"  // after windows.h: undefines its OemToAnsi/AnsiToOem macros

namespace zol {

// The code page numbers come straight from the system calls.
uint32_t AnsiCodePage() { return GetACP(); }
uint32_t OemCodePage() { return GetOEMCP(); }

bool NarrowToWide(const char* narrow, WideChar* wide, size_t capacity) {
  if (capacity == 0) return false;
  // Length -1 converts through the terminator, so a positive count means the whole string and its
  // terminator fit.
  int n = MultiByteToWideChar(CP_ACP, 0, narrow, -1, wide, int(capacity));
  if (n > 0) return true;
  // Too long (or unconvertible): convert what fits and cut.
  wide[0] = 0;
  // A size query with no output buffer; needed includes the terminator.
  int needed = MultiByteToWideChar(CP_ACP, 0, narrow, -1, nullptr, 0);
  if (needed <= 0) return false;
  WideChar* all = static_cast<WideChar*>(HeapAlloc(GetProcessHeap(), 0, size_t(needed) * sizeof(WideChar)));
  if (all == nullptr) return false;
  MultiByteToWideChar(CP_ACP, 0, narrow, -1, all, needed);
  // CopyWide cuts to capacity without leaving a high surrogate at the end; false is returned
  // because the text was cut.
  CopyWide(wide, capacity, all);
  HeapFree(GetProcessHeap(), 0, all);
  return false;
}

bool WideToNarrow(const WideChar* wide, char* narrow, size_t capacity) {
  if (capacity == 0) return false;
  // Mirrors NarrowToWide; the null default-character arguments leave unmappable characters to the
  // system's default.
  int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, int(capacity), nullptr, nullptr);
  if (n > 0) return true;
  narrow[0] = 0;
  int needed = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  char* all = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size_t(needed)));
  if (all == nullptr) return false;
  WideCharToMultiByte(CP_ACP, 0, wide, -1, all, needed, nullptr, nullptr);
  // CopyText cuts at a character boundary according to the lead-byte table.
  CopyText(narrow, capacity, all);
  HeapFree(GetProcessHeap(), 0, all);
  return false;
}

void OemToAnsi(const char* source, char* dest) { OemToCharA(source, dest); }
void AnsiToOem(const char* source, char* dest) { CharToOemA(source, dest); }

char UpperAnsiChar(char c) {
  // CharUpperA takes a single character in the low word of the pointer.
  return char(uintptr_t(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t(uint8_t(c))))) & 0xFF);
}

void UpperAnsi(char* text) { CharUpperA(text); }

void BuildLeadByteTable() {
  LeadByteTable& table = LeadBytes();
  // Fills the table that NextChar reads, one entry per byte value.
  for (int i = 0; i < 256; i++) table.lead[i] = IsDBCSLeadByte(BYTE(i)) != 0;
  CPINFO info;
  // multiByte stays false when GetCPInfo fails.
  table.multiByte = GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
}

int CompareNoCase(const char* a, const char* b) {
  // CompareStringA returns 1, 2 or 3 for less, equal and greater, so subtracting 2 gives -1, 0 or
  // 1; a failed call returns 0 and gives -2.
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, -1, b, -1) - 2;
}

int CompareNoCaseN(const char* a, const char* b, size_t n) {
  // Each length is capped at n and at the string's terminator, so CompareStringA never reads past
  // either.
  size_t la = 0, lb = 0;
  while (la < n && a[la] != 0) la++;
  while (lb < n && b[lb] != 0) lb++;
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, int(la), b,
                        int(lb)) - 2;
}

}  // namespace zol
