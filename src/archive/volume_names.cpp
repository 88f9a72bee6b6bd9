#include "archive/volume_names.h"

#include <cstring>

#include "platform/text.h"

namespace zol {

namespace {

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

size_t NamePartStart(const char* name) {
  size_t start = 0;
  for (size_t i = 0; name[i] != 0; i++)
    if (name[i] == '\\' || name[i] == '/') start = i + 1;
  if (start == 0 && name[0] != 0 && name[1] == ':') start = 2;
  return start;
}

// Position of the extension's dot, or -1.
long ExtensionPos(const char* name) {
  long dot = -1;
  for (size_t i = NamePartStart(name); name[i] != 0; i++)
    if (name[i] == '.') dot = long(i);
  return dot;
}

bool EqualNoCaseAscii(const char* a, const char* b) {
  for (;; a++, b++) {
    char x = LowerAscii(*a), y = LowerAscii(*b);
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// Adds one to the decimal digits ending at `last`, carrying leftwards while
// the characters are digits and lie after `limit`. Returns the position where
// a carry is left over (the first non-digit or `limit`), or -2 when none is.
long IncrementDigits(char* s, long last, long limit) {
  long k = last;
  while (k > limit && IsDigitChar(s[k])) {
    if (s[k] != '9') {
      s[k]++;
      return -2;
    }
    s[k] = '0';
    k--;
  }
  return k;
}

}  // namespace

size_t FindVolumeNumber(const char* name) {
  size_t len = std::strlen(name);
  if (len == 0) return 0;
  size_t last = len - 1;
  while (last > 0 && !IsDigitChar(name[last])) last--;
  size_t i = last;
  while (i > 0 && IsDigitChar(name[i])) i--;
  // name[i] is the character before the run (or the name's start).
  const char* firstDot = std::strchr(name + NamePartStart(name), '.');
  long firstDotPos = firstDot ? long(firstDot - name) : -1;
  for (long k = long(i); k > 0 && name[k] != '.'; k--) {
    if (IsDigitChar(name[k]) && firstDotPos >= 0 && firstDotPos < k) return size_t(k);
  }
  return last;
}

bool StepVolumeName(char* name, size_t capacity, bool oldStyle) {
  size_t len = std::strlen(name);
  if (capacity == 0 || len >= capacity) return false;
  char work[1024 + 8];
  if (len + 6 > sizeof work) return false;
  std::memcpy(work, name, len + 1);

  long dot = ExtensionPos(work);
  if (dot < 0) {
    std::memcpy(work + len, ".zol", 5);
    dot = long(len);
    len += 4;
  } else if (work[dot + 1] == 0 || EqualNoCaseAscii(work + dot + 1, "exe") ||
             EqualNoCaseAscii(work + dot + 1, "sfx")) {
    std::memcpy(work + dot + 1, "zol", 4);
    len = size_t(dot) + 4;
  }

  if (!oldStyle) {
    long k = IncrementDigits(work, long(FindVolumeNumber(work)), -1);
    if (k != -2) {
      size_t at = size_t(k + 1);
      if (len + 2 > sizeof work) return false;
      std::memmove(work + at + 1, work + at, len - at + 1);
      work[at] = '1';
      len++;
    }
  } else {
    size_t first = size_t(dot) + 1;  // the extension's first character
    if (work[first] == 0 || !IsDigitChar(work[first + 1]) || !IsDigitChar(work[first + 2])) {
      if (work[first] == 0) {
        work[first] = 'z';  // cannot happen after the step above; kept safe
      }
      std::memcpy(work + first + 1, "00", 3);
      len = first + 3;
    } else {
      if (IncrementDigits(work, long(first) + 2, long(first)) != -2) work[first] = work[first] == '9' ? 'A' : char(work[first] + 1);
    }
  }
  if (len + 1 > capacity) return false;
  std::memcpy(name, work, len + 1);
  return true;
}

}  // namespace zol
