// Script text as HTML for the browser view, and HTML as plain text for an
// ordinary text control. Narrow texts in the ANSI code page.
#pragma once
#include <cstddef>

namespace zol {

// True when a '<' immediately followed by '/' has a '>' within the 18
// characters after the '/': a closing tag marks HTML.
bool IsHtmlText(const char* text);

// Room a converted text needs: six bytes per source byte (a space may become
// "&nbsp;") plus 256 for the added literals.
inline size_t HtmlBufferSize(size_t textLength) { return textLength * 6 + 256; }

// Plain text to an HTML fragment, in place: the style block in front, then
// the text as written: '<', '>' and '&' escaped, every line end (LF or CR LF)
// a "<br>" (so lines and blank lines stay), a blank at the start of a line or
// after a blank as "&nbsp;"; "<br>" itself stays a break. The buffer must
// hold HtmlBufferSize(strlen(buffer)) bytes.
void PlainTextToHtml(char* buffer);

// The document for the browser: a zero-filled block of
// HtmlBufferSize(strlen(text)) bytes; with `declareUtf8` it starts with the
// UTF-8 byte-order mark and declares the character set (or, when the
// conversion fails, stays ANSI and spoils the declaration). A text that is
// valid UTF-8 is taken as UTF-8, any other as ANSI. On Windows the
// block is a movable global memory handle (HGLOBAL, for
// CreateStreamOnHGlobal); elsewhere a MemAlloc block. Null when the memory is
// not there.
void* BuildHtmlDocument(const char* text, bool declareUtf8);
// The bytes of a document (locked on Windows until UnlockHtmlDocument), and
// its release when no stream took it over.
char* LockHtmlDocument(void* document);
void UnlockHtmlDocument(void* document);
void FreeHtmlDocument(void* document);

// A plain rendering of `text` (tags removed, paragraph and line breaks as CR
// LF, and for HTML entities dropped and line ends as blanks); a new MemAlloc
// string, null when the memory is not there.
char* HtmlToPlainText(const char* text);

}  // namespace zol
