// Narrow names beyond the ANSI code page. A narrow name or path is either in
// the ANSI code page or, when it holds characters that page lacks (a name
// from a Unicode script, a folder the user typed), in UTF-8. The file layer
// tells the two apart at the system call: a name that is valid UTF-8 and not
// plain ASCII reaches Windows through the wide calls and other systems as its
// own bytes; any other name is ANSI, as before.
#pragma once
#include <cstddef>

#include "platform/text.h"

namespace zol {

// Valid UTF-8 with at least one byte above 0x7F.
bool IsUtf8Name(const char* name);
// UTF-16 of a narrow name: its UTF-8 decoding for a UTF-8 name, the ANSI
// conversion otherwise. Always terminated; false when cut.
bool NameTextToWide(const char* name, WideChar* wide, size_t capacity);
// The narrow form of a wide name: ANSI when every character has an ANSI form
// (and comes back unchanged), UTF-8 otherwise. Always terminated; false when
// cut.
bool WideToNameText(const WideChar* wide, char* name, size_t capacity);
// UTF-8 from the system (outside Windows) to a narrow name by the same rule.
bool Utf8ToNameText(const char* utf8, char* name, size_t capacity);
// A narrow text joined to a narrow name in one encoding: when `utf8Part` is
// a UTF-8 name and `text` is ANSI beyond ASCII, `text` is rewritten as UTF-8
// in place (capacity bytes).
void MatchNameEncoding(char* text, size_t capacity, const char* utf8Part);

}  // namespace zol
