// Narrow names in ANSI or UTF-8 and their wide forms.
#include "platform/name_text.h"

#include "platform/sys.h"
#include "platform/system.h"

namespace zol {

bool IsUtf8Name(const char* name) { return name != nullptr && !IsPlainAscii(name) && IsValidUtf8(name); }

bool NameTextToWide(const char* name, WideChar* wide, size_t capacity) {
  // With zero capacity there is no room even for the terminator, so it fails before writing.
  if (capacity == 0) return false;
  // A null name becomes the empty wide string and counts as success.
  if (name == nullptr) {
    wide[0] = 0;
    return true;
  }
  return DisplayTextToWide(name, wide, capacity);
}

bool WideToNameText(const WideChar* wide, char* name, size_t capacity) {
  if (capacity == 0) return false;
  // Plain ASCII is the same in ANSI and UTF-8, so the direct conversion decides.
  if (IsPlainAscii(wide)) return WideToNarrow(wide, name, capacity);
  // An ANSI form that also reads as a UTF-8 name would be taken for UTF-8 by the file layer, so
  // such a form is refused and the name goes out as UTF-8.
  char ansi[kPathSize];
  WideChar back[kPathSize];
  // The ANSI form only when it is whole and converts back to the same name
  // (no '?', no best-fit letter).
  if (WideToNarrow(wide, ansi, sizeof(ansi)) && NarrowToWide(ansi, back, kPathSize) &&
      WideEqual(back, wide) == 0 && !IsUtf8Name(ansi)) {
    // True only when the pointer CopyText returns lies StrLength(ansi) past name, so a cut copy
    // gives false.
    return CopyText(name, capacity, ansi) - name == static_cast<ptrdiff_t>(StrLength(ansi));
  }
  return WideToUtf8(wide, name, capacity);
}

bool Utf8ToNameText(const char* utf8, char* name, size_t capacity) {
  if (capacity == 0) return false;
  // Bytes that are not valid UTF-8 are copied unchanged; true only when they fit whole.
  if (!IsValidUtf8(utf8)) return CopyText(name, capacity, utf8) - name == static_cast<ptrdiff_t>(StrLength(utf8));
  WideChar wide[kPathSize];
  // Through UTF-16, so that WideToNameText's rule picks between ANSI and UTF-8.
  Utf8ToWide(utf8, wide, kPathSize);
  return WideToNameText(wide, name, capacity);
}

void MatchNameEncoding(char* text, size_t capacity, const char* utf8Part) {
  // Nothing to do unless utf8Part is a UTF-8 name and text has bytes beyond ASCII that do not
  // already form valid UTF-8.
  if (!IsUtf8Name(utf8Part) || IsPlainAscii(text) || IsValidUtf8(text)) return;
  char converted[kPathSize];
  AnsiToUtf8(text, converted, sizeof(converted));
  CopyText(text, capacity, converted);
}

namespace sys {

CallName::CallName(const char* narrow, const WideChar* wide) {
  // Order of choice: the wide name when UseWideName accepts it; else, when WinNtVersion is
  // nonzero, a UTF-8 narrow name decoded into converted_; else the narrow name as ANSI, with null
  // becoming "".
  if (UseWideName(wide)) {
    name_ = Name{nullptr, wide};
  } else if (WinNtVersion() != 0 && IsUtf8Name(narrow)) {
    // name_ then points into this object's own converted_ buffer, so it is valid only while the
    // CallName lives.
    Utf8ToWide(narrow, converted_, kPathSize);
    name_ = Name{nullptr, converted_};
  } else {
    converted_[0] = 0;
    name_ = Name{narrow != nullptr ? narrow : "", nullptr};
  }
}

}  // namespace sys

}  // namespace zol
