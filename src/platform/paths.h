// Paths and names in the Windows form: separators '\' and '/', an optional
// drive prefix "C:", an optional network prefix "\\server\share\", and a
// file-version suffix ";n". Pure functions over caller-owned buffers; none
// allocates. Narrow strings are walked by character (lead-byte aware when the
// ANSI code page is double-byte) unless marked byte-wise; wide strings by
// 16-bit unit.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace zol {

bool IsPathSeparator(int c);   // '\' or '/'
bool IsDriveSeparator(int c);  // ':'

// The text after the last separator; without a separator but with "X:" in
// front, the text after those two characters; otherwise the whole path.
const char* NamePart(const char* path);
char* NamePart(char* path);
const WideChar* NamePart(const WideChar* path);
WideChar* NamePart(WideChar* path);

// Start of the last character (lead-byte aware); the string itself when empty.
const char* LastChar(const char* text);
// The last '.' within NamePart(name), or null when the name part has none.
const char* ExtensionOf(const char* name);
char* ExtensionOf(char* name);
// ExtensionOf exists and the text after the dot equals `ext` (no dot) without
// regard to case.
bool HasExtension(const char* name, const char* ext);
// '*' or '?' in the wide name when it is given and not empty, else in the
// narrow name (byte-wise).
bool HasWildcards(const char* name, const WideChar* wideName);

// Copies the path up to NamePart (trailing separator included), terminated,
// cut to `capacity`.
void CopyDirectoryPart(const char* path, char* dest, size_t capacity);
// Cuts the path at NamePart and drops the separator before it unless it
// belongs to a root: "C:\dir\name" -> "C:\dir", "C:\name" -> "C:\",
// "\name" -> "\", "C:name" -> "C:", "dir\name" -> "dir", "name" -> "".
void CutNamePart(char* path);
void CutNamePart(WideChar* path);

// Turns an archive name into one that stays inside the destination folder:
// drops everything up to the last "\..\" ("/" accepted too), drive prefixes,
// "\\server\share\" prefixes, leading runs of separators and dots; ".."
// alone becomes empty. Returns a pointer into `name`; when `dest` is given the
// result is also copied there (cut to `capacity`, at most 1023 characters;
// `dest` may be the name's own buffer).
const char* SafeRelativeName(const char* name, char* dest = nullptr,
                             size_t capacity = kPathSize);
const WideChar* SafeRelativeName(const WideChar* name, WideChar* dest = nullptr,
                                 size_t capacity = kPathSize);

// False for an empty name, a ':' from the third character on, any character
// below 32, and any of ? * < > | " (byte-wise).
bool IsValidName(const char* name);
// Replaces ? and * by '_'; with `strict` also < > | " and characters below 32;
// and any ':' from the third character on. Trail bytes are left alone.
void RepairName(char* name, bool strict);
// Copies `source` into `dest` (or works in place when dest is null) and turns
// every '/' into '\'. A source that does not fit into destSize gives an empty
// destination. Returns the result.
char* SlashesToBackslashes(char* source, char* dest, size_t destSize);
// "X:" with X a letter.
bool IsDriveLetter(const char* path);
// Root of a path: "X:\" for a drive-letter path; "\\server\share\" for a
// network path (the whole path when there is no backslash after the share,
// empty when there is none after the server); empty otherwise.
void RootOf(const char* path, char* dest, size_t capacity);
// Version number after the last ';' of the narrow name (0 when absent); with
// `cut` the names are cut at the ';'. The wide name's digits count only when
// the narrow one gave 0.
uint32_t SplitVersionSuffix(char* name, WideChar* wideName, bool cut);

}  // namespace zol
