/*
 * Decides whether an archive entry name is selected by the run's mask lists. NameList keeps names
 * as consecutive NUL-terminated strings, with a wide list kept in step, and reads them back in
 * order through Next. SelectEntry rejects a name matching any exclusion, demands a match in a
 * non-empty required list, then returns the 1-based position of the first matching mask. MatchName
 * tests a mask against a whole path by prefix, by directory part and by wildcards, leaving the
 * final name part to WildcardMatch.
 */
#include "extract/name_masks.h"

#include <cstring>

#include "platform/paths.h"
#include "platform/text.h"

namespace zol {

namespace {

constexpr size_t kMaxName = 1024;

bool HasWildcardChar(const char* s) { return std::strpbrk(s, "*?") != nullptr; }

}  // namespace

// Each call adds exactly one terminated entry to both stores, an empty wide one when `wide` is
// null, so the two read positions in Next stay in step.
void NameList::Add(const char* name, const WideChar* wide) {
  narrow_.insert(narrow_.end(), name, name + std::strlen(name) + 1);
  if (wide != nullptr) wide_.insert(wide_.end(), wide, wide + WideLength(wide));
  wide_.push_back(0);
  count_++;
}

// Returns null once the narrow store is used up; otherwise moves both positions past their
// terminators.
const char* NameList::Next(const WideChar** wide) {
  if (readPos_ >= narrow_.size()) return nullptr;
  const char* s = narrow_.data() + readPos_;
  readPos_ += std::strlen(s) + 1;
  const WideChar* w = wide_.data() + wideReadPos_;
  wideReadPos_ += WideLength(w) + 1;
  if (wide != nullptr) *wide = w;
  return s;
}

int SelectEntry(MaskLists& lists, const char* name, const WideChar* wideName, bool* exact) {
  if (exact != nullptr) *exact = false;
  // Names of 1024 characters or more match no list.
  if (std::strlen(name) > kMaxName - 1) return 0;
  if (wideName != nullptr && WideLength(wideName) >= kMaxName) return 0;
  lists.exclusions.Rewind();
  while (const char* mask = lists.exclusions.Next()) {
    if (MatchName(mask, name)) return 0;
  }
  if (!lists.required.Empty()) {
    bool any = false;
    lists.required.Rewind();
    while (const char* mask = lists.required.Next()) {
      if (MatchName(mask, name)) { any = true; break; }
    }
    if (!any) return 0;
  }
  lists.masks.Rewind();
  // Masks are counted from 1 so that 0 can mean not selected; with only the mask "*", a selected
  // entry gets 1.
  int number = 0;
  while (const char* mask = lists.masks.Next()) {
    number++;
    if (MatchName(mask, name)) {
      if (exact != nullptr) *exact = CompareNoCase(mask, name) == 0;
      return number;
    }
  }
  return 0;
}

// Names of the extraction's own temporary files, which no entry may take.
static bool IsTemporaryName(const char* namePart) {
  // Stops at the first mismatch, including the name's terminator, so a name shorter than the
  // prefix returns false without reading past its end.
  static const char kPrefix[] = "__zol_";
  for (size_t i = 0; i + 1 < sizeof kPrefix; i++) {
    if (LowerAscii(namePart[i]) != kPrefix[i]) return false;
  }
  return true;
}

bool MatchName(const char* mask, const char* name) {
  // The mask of every run without one: a name matches unless it is one of
  // ours (and no locale comparison is needed for that).
  if (mask[0] == '*' && mask[1] == 0) return !IsTemporaryName(NamePart(name));
  size_t n = std::strlen(mask);
  // A mask that is a leading part of the name ending at a separator selects the whole subtree:
  // "docs" matches "docs" and "docs\a.txt" but not "docsx".
  if (std::strlen(name) >= n && CompareNoCaseN(mask, name, n) == 0 &&
      (name[n] == 0 || name[n] == '/' || name[n] == '\\'))
    return true;

  char maskPath[kMaxName];
  char namePath[kMaxName];
  CopyDirectoryPart(mask, maskPath, sizeof maskPath);
  CopyDirectoryPart(name, namePath, sizeof namePath);
  if (CompareNoCase(mask, namePath) == 0) return true;

  // Wildcards in the directory part: the whole mask is matched against the whole name.
  if (HasWildcardChar(maskPath)) return WildcardMatch(mask, name);
  if (HasWildcardChar(mask)) {
    size_t m = std::strlen(maskPath);
    // Wildcards only in the name part: a non-empty mask directory need only lead the name's
    // directory, so folders below it match too.
    if (m != 0 && (std::strlen(namePath) < m || CompareNoCaseN(namePath, maskPath, m) != 0)) return false;
  } else if (CompareNoCase(maskPath, namePath) != 0) {
    return false;
  }
  const char* namePart = NamePart(name);
  if (IsTemporaryName(namePart)) return false;
  return WildcardMatch(NamePart(mask), namePart);
}

bool WildcardMatch(const char* pattern, const char* text) {
  for (;;) {
    char p = *pattern;
    if (p == 0) return *text == 0;
    if (p == '?') {
      if (*text == 0) return false;
      pattern++;
      text = NextChar(text);
      continue;
    }
    if (p == '*') break;
    // A '.' may match the end of the text: "readme." matches "readme" through the recursion on an
    // empty pattern and text.
    if (p == '.' && *text == 0) return WildcardMatch(pattern + 1, text);
    if (UpperAnsiChar(p) != UpperAnsiChar(*text)) return false;
    pattern++;
    text++;
  }

  const char* rest = pattern + 1;
  // The pattern held '*': a trailing '*' matches whatever text is left.
  if (*rest == 0) return true;
  if (*rest == '.') {
    if (rest[1] == '*' && rest[2] == 0) return true;
    const char* dot = std::strchr(text, '.');
    // "*." matches only text with no dot or ending in a dot.
    if (rest[1] == 0) return dot == nullptr || dot[1] == 0;
    if (dot != nullptr) {
      // With one dot in the text and no wildcard after "*.", the extensions are compared directly:
      // "*.txt" matches "a.TXT".
      if (HasWildcardChar(rest) || std::strchr(dot + 1, '.') != nullptr)
        text = dot;
      else
        return CompareNoCase(rest + 1, dot + 1) == 0;
    }
  }
  // Otherwise the rest is tried at every position of the text, stepping with NextChar.
  for (; *text != 0; text = NextChar(text)) {
    if (WildcardMatch(rest, text)) return true;
  }
  return false;
}

}  // namespace zol
