// Path and name functions over narrow (lead-byte aware) and wide strings.
#include "platform/paths.h"

namespace zol {

namespace {

// One character on: lead-byte aware only in a double-byte code page.
inline const char* Step(const char* p) { return LeadBytes().multiByte ? NextChar(p) : p + 1; }

// Both separator kinds count, in narrow and wide text alike.
template <typename Char>
bool IsSep(Char c) {
  return c == '\\' || c == '/';
}

// True when the first byte is a DBCS lead byte; a ':' after it is then a trail byte, not a drive.
// Wide text has no lead bytes.
template <typename Char>
bool IsLeadFirst(const Char* path);
template <>
bool IsLeadFirst<char>(const char* path) {
  return LeadBytes().multiByte && LeadBytes().lead[uint8_t(path[0])];
}
template <>
bool IsLeadFirst<WideChar>(const WideChar*) {
  return false;
}

// Moves one character on: lead-byte aware for narrow text, one unit for wide.
template <typename Char>
const Char* StepT(const Char* p);
template <>
const char* StepT<char>(const char* p) {
  return Step(p);
}
template <>
const WideChar* StepT<WideChar>(const WideChar* p) {
  return p + 1;
}

// One pass remembers the position after the last separator. "C:\dir\a.txt" gives "a.txt",
// "C:a.txt" gives "a.txt", and "a.txt" gives the whole path.
template <typename Char>
const Char* NamePartT(const Char* path) {
  const Char* afterSep = nullptr;
  for (const Char* p = path; *p != 0; p = StepT(p)) {
    if (IsSep(*p)) afterSep = p + 1;
  }
  if (afterSep != nullptr) return afterSep;
  // The drive test looks only at the second character; any non-zero first character passes.
  if (path[0] != 0 && path[1] == ':' && !IsLeadFirst(path)) return path + 2;
  return path;
}

template <typename Char>
void CutNamePartT(Char* path) {
  Char* name = const_cast<Char*>(NamePartT<Char>(path));
  // No separator and no drive means the whole path is the name, so the result is empty.
  if (name == path) {
    path[0] = 0;
    return;
  }
  Char* before = name - 1;
  if (*before == ':') {  // "C:name" -> "C:"
    *name = 0;
    return;
  }
  // The separator stays when it belongs to a root: "\name", "C:\name".
  bool root = before == path || (before == path + 2 && path[1] == ':');
  // "\name": before == path is a root, so the cut lands after it and "\" remains. "C:\dir\name":
  // before is at index 6, not a root, so the separator itself becomes the terminator, giving
  // "C:\dir".
  if (root) {
    *name = 0;
  } else {
    *before = 0;
  }
}

template <typename Char>
size_t LengthT(const Char* s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

template <typename Char>
const Char* SafeRelativeNameT(const Char* name, Char* dest, size_t capacity) {
  const Char* s = name;
  // Everything up to the last "\..\" goes (byte-wise, both separators).
  for (const Char* p = name; *p != 0; p++) {
    if (IsSep(p[0]) && p[1] == '.' && p[2] == '.' && IsSep(p[3])) s = p + 4;
  }
  // Repeats until a pass removes nothing. "C:\\srv\sh\.\f": pass one drops "C:", then "\\srv\sh\",
  // then ".\", leaving "f"; pass two changes nothing.
  for (;;) {
    const Char* start = s;
    if (s[0] != 0 && s[1] == ':') s += 2;
    // Taken only with backslashes and only when both server and share end in one; any other
    // leading separators fall to the run strip below.
    if (s[0] == '\\' && s[1] == '\\') {
      const Char* first = s + 2;
      while (*first != 0 && *first != '\\') first++;
      if (*first == '\\') {
        const Char* second = first + 1;
        while (*second != 0 && *second != '\\') second++;
        if (*second == '\\') s = second + 1;
      }
    }
    const Char* afterRun = nullptr;
    // Cuts a leading run of separators and dots only up to the run's last separator. "..\x" gives
    // "x", but "...name" has no separator in its run and stays whole.
    for (const Char* p = s; IsSep(*p) || *p == '.'; p++) {
      if (IsSep(*p)) afterRun = p + 1;
    }
    if (afterRun != nullptr) s = afterRun;
    if (s == start) break;
  }
  // ".." alone becomes the empty string.
  if (s[0] == '.' && s[1] == '.' && s[2] == 0) s += 2;
  if (dest != nullptr && capacity > 0) {
    // The result goes through temp because dest may be name's own buffer, which s points into.
    Char temp[kPathSize];
    // The copy is capped at kPathSize - 1 units plus the terminator, whatever capacity says.
    size_t limit = capacity < kPathSize ? capacity : kPathSize;
    size_t n = LengthT(s);
    if (n > limit - 1) n = limit - 1;
    for (size_t i = 0; i < n; i++) temp[i] = s[i];
    temp[n] = 0;
    for (size_t i = 0; i <= n; i++) dest[i] = temp[i];
  }
  // Points into name, not dest.
  return s;
}

}  // namespace

bool IsPathSeparator(int c) { return c == '\\' || c == '/'; }
bool IsDriveSeparator(int c) { return c == ':'; }

const char* NamePart(const char* path) { return NamePartT<char>(path); }
char* NamePart(char* path) { return const_cast<char*>(NamePartT<char>(path)); }
const WideChar* NamePart(const WideChar* path) { return NamePartT<WideChar>(path); }
WideChar* NamePart(WideChar* path) { return const_cast<WideChar*>(NamePartT<WideChar>(path)); }

const char* LastChar(const char* text) {
  const char* last = text;
  // last keeps the start of the most recent character; an empty text returns text itself.
  for (const char* p = text; *p != 0; p = Step(p)) last = p;
  return last;
}

const char* ExtensionOf(const char* name) {
  const char* dot = nullptr;
  // The search starts at NamePart, so a dot in a folder, as in "dir.v2\file", gives null.
  for (const char* p = NamePart(name); *p != 0; p = Step(p)) {
    if (*p == '.') dot = p;
  }
  return dot;
}

char* ExtensionOf(char* name) { return const_cast<char*>(ExtensionOf(static_cast<const char*>(name))); }

bool HasExtension(const char* name, const char* ext) {
  const char* dot = ExtensionOf(name);
  // Compares the text after the dot without case: "a.TXT" with "txt" is true.
  return dot != nullptr && CompareNoCase(dot + 1, ext) == 0;
}

bool HasWildcards(const char* name, const WideChar* wideName) {
  // A non-empty wide name decides alone; the narrow name is checked only otherwise.
  if (wideName != nullptr && wideName[0] != 0) return WideFindAny(wideName, ZOL_W("*?")) != nullptr;
  return name != nullptr && StrFindAny(name, "*?") != nullptr;
}

void CopyDirectoryPart(const char* path, char* dest, size_t capacity) {
  if (capacity == 0) return;
  // Keeps the separator: "C:\dir\a" copies "C:\dir\".
  size_t n = size_t(NamePart(path) - path);
  if (n > capacity - 1) n = capacity - 1;
  for (size_t i = 0; i < n; i++) dest[i] = path[i];
  dest[n] = 0;
}

void CutNamePart(char* path) { CutNamePartT<char>(path); }
void CutNamePart(WideChar* path) { CutNamePartT<WideChar>(path); }

const char* SafeRelativeName(const char* name, char* dest, size_t capacity) {
  return SafeRelativeNameT<char>(name, dest, capacity);
}

const WideChar* SafeRelativeName(const WideChar* name, WideChar* dest, size_t capacity) {
  return SafeRelativeNameT<WideChar>(name, dest, capacity);
}

bool IsValidName(const char* name) {
  if (name[0] == 0) return false;
  for (size_t i = 0; name[i] != 0; i++) {
    uint8_t c = uint8_t(name[i]);
    if (c < 32 || StrFind("?*<>|\"", char(c)) != nullptr) return false;
    // A ':' at index 0 or 1 passes, so "C:" is valid; "ab:c" is not.
    if (c == ':' && i >= 2) return false;
  }
  return true;
}

void RepairName(char* name, bool strict) {
  for (char* p = name; *p != 0; p = const_cast<char*>(Step(p))) {
    uint8_t c = uint8_t(*p);
    // A lead byte with a byte after it is skipped, and Step then jumps past both, so the trail
    // byte is never tested or replaced.
    if (LeadBytes().multiByte && LeadBytes().lead[c] && p[1] != 0) continue;
    bool bad = c == '?' || c == '*' || (c == ':' && p - name >= 2);
    if (strict && (c < 32 || c == '<' || c == '>' || c == '|' || c == '"')) bad = true;
    if (bad) *p = '_';
  }
}

char* SlashesToBackslashes(char* source, char* dest, size_t destSize) {
  char* result = source;
  // Works in place when dest is null or is source itself.
  if (dest != nullptr && dest != source) {
    if (destSize == 0) return dest;
    if (StrLength(source) >= destSize) {
      dest[0] = 0;
      return dest;
    }
    StrCopy(dest, source);
    result = dest;
  }
  // Walked by character so that trail bytes are never rewritten.
  for (char* p = result; *p != 0; p = const_cast<char*>(Step(p))) {
    if (*p == '/') *p = '\\';
  }
  return result;
}

bool IsDriveLetter(const char* path) {
  if (path[0] == 0) return false;
  // Case is folded, so "c:" is accepted as well.
  char c = UpperOemChar(path[0]);
  return c >= 'A' && c <= 'Z' && path[1] == ':';
}

void RootOf(const char* path, char* dest, size_t capacity) {
  if (capacity == 0) return;
  dest[0] = 0;
  if (IsDriveLetter(path)) {
    // "X:\" needs four units with its terminator; with less capacity dest stays empty.
    if (capacity >= 4) {
      dest[0] = path[0];
      dest[1] = ':';
      dest[2] = '\\';
      dest[3] = 0;
    }
    return;
  }
  // Apart from drive letters, only a path starting with two separators of either kind has a root.
  if (!(IsPathSeparator(path[0]) && IsPathSeparator(path[1]))) return;
  const char* server = path + 2;
  const char* sep = server;
  while (*sep != 0 && !IsPathSeparator(*sep)) sep = Step(sep);
  if (*sep == 0) return;  // "\\server" alone: no root
  const char* share = sep + 1;
  const char* end = share;
  while (*end != 0 && !IsPathSeparator(*end)) end = Step(end);
  // "\\srv\sh\dir\f": end stops at the '\' after "sh", and n = 9 keeps it, giving "\\srv\sh\".
  // Without that separator the whole path is copied.
  size_t n = *end == 0 ? size_t(end - path) : size_t(end - path) + 1;
  if (n > capacity - 1) n = capacity - 1;
  for (size_t i = 0; i < n; i++) dest[i] = path[i];
  dest[n] = 0;
}

uint32_t SplitVersionSuffix(char* name, WideChar* wideName, bool cut) {
  uint32_t version = 0;
  // Finds the last ';' lead-byte aware in a double-byte code page, byte-wise otherwise.
  char* semi = const_cast<char*>(LeadBytes().multiByte ? FindLastCharDbcs(name, ';') : StrFindLast(name, ';'));
  if (semi != nullptr) {
    // For "a.txt;3" the text "3" after the ';' is read, and with cut the name becomes "a.txt".
    version = DecimalValue(semi + 1);
    if (cut) *semi = 0;
  }
  if (wideName != nullptr) {
    WideChar* wideSemi = const_cast<WideChar*>(WideFindLast(wideName, ';'));
    if (wideSemi != nullptr) {
      uint32_t wideVersion = DecimalValue(wideSemi + 1);
      if (cut) *wideSemi = 0;
      // The narrow version wins; the wide digits count only when the narrow ones gave 0. Both
      // names are cut whenever cut is set.
      if (version == 0) version = wideVersion;
    }
  }
  return version;
}

}  // namespace zol
