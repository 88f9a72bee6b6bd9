// A script text shown without a browser, in the dialog's own control: a
// rich-edit control gets the blocks of rich_text.h with their styles (bold,
// italic, underline, larger bold headings, bullets and numbers, fixed-pitch
// pre, links underlined with their address); any other control gets their
// plain form. Text goes in through the wide-character interfaces. Windows
// only.
#pragma once
#ifdef _WIN32
#include <windows.h>

namespace zol {

// Replaces the control's text with `text` (HTML or plain; UTF-8 when it is
// valid UTF-8, ANSI otherwise) and scrolls to its start.
void ShowRichText(HWND control, const char* text);

// True when the control is a rich-edit control of version 2 or later (the
// one that takes Unicode text and character formats).
bool IsUnicodeRichEdit(HWND control);

}  // namespace zol
#endif  // _WIN32
