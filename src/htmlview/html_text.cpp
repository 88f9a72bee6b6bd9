// Script text to HTML and back to plain text.
#include "htmlview/html_text.h"

#include "platform/memory.h"
#include "platform/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zol {

namespace {

const char kStyleBlock[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
const char kLineBreak[] = "<br>";
const char kNonBreakingSpace[] = "&nbsp;";
const char kDocumentStart[] = "<html>";
const char kDocumentEnd[] = "</html>";
const char kHeadToCharset[] =
    "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
const char kCharsetAndHeadEnd[] = "utf-8\"></head>";

// Appends within `capacity` (the terminator included); the text is cut
// rather than overflowing.
class Builder {
 public:
  Builder(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {
    if (capacity_ > 0) buffer_[0] = 0;
  }
  void Put(char c) {
    if (used_ + 1 < capacity_) {
      buffer_[used_++] = c;
      buffer_[used_] = 0;
    }
  }
  void Put(const char* text) {
    while (*text != 0) Put(*text++);
  }
  size_t used() const { return used_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t used_ = 0;
};

// Plain text as an HTML fragment (without the style block): every
// character kept, '<', '>' and '&' escaped, each line end (LF or CR LF) a
// "<br>", blanks after a blank or at the start of a line as "&nbsp;" so that
// indentation and aligned columns stay. "<br>" itself (what the script puts
// between Text pieces) stays a break. At most six bytes per source byte.
void PutPlainAsHtml(Builder& out, const char* text) {
  bool lineStart = true;
  for (const char* p = text; *p != 0;) {
    char c = *p;
    if (CompareNoCaseN(p, kLineBreak, 4) == 0) {
      out.Put(kLineBreak);
      p += 4;
      lineStart = true;
      continue;
    }
    if (c == '\r' && p[1] == '\n') {
      out.Put(kLineBreak);
      p += 2;
      lineStart = true;
      continue;
    }
    if (c == '\n') {
      out.Put(kLineBreak);
      p++;
      lineStart = true;
      continue;
    }
    if (c == ' ' && (lineStart || p[-1] == ' ')) {
      out.Put(kNonBreakingSpace);
    } else if (c == '<') {
      out.Put("&lt;");
    } else if (c == '>') {
      out.Put("&gt;");
    } else if (c == '&') {
      out.Put("&amp;");
    } else {
      out.Put(c);
    }
    lineStart = false;
    p++;
  }
}

// PlainTextToHtml over a buffer of `capacity` bytes.
void PlainTextToHtmlIn(char* buffer, size_t capacity) {
  char* converted = static_cast<char*>(MemAlloc(capacity));
  if (converted == nullptr) return;
  Builder out(converted, capacity);
  out.Put(kStyleBlock);
  PutPlainAsHtml(out, buffer);
  CopyBytes(buffer, converted, out.used() + 1);
  MemFree(converted);
}

// ANSI to UTF-8 behind the byte-order mark: the document's text is
// converted into a separate buffer and copied over it only when both steps
// succeeded and the result fits, so a failure leaves the ANSI text whole.
bool ConvertToUtf8(char* block, size_t size) {
  size_t length = StrLength(block);
  if (IsValidUtf8(block, length) && length + 4 <= size) {
    // Already UTF-8 (a Unicode script): only the mark goes in front.
    for (size_t i = length + 1; i-- > 0;) block[i + 3] = block[i];
    block[0] = char(0xEF);
    block[1] = char(0xBB);
    block[2] = char(0xBF);
    return true;
  }
  WideChar* wide = static_cast<WideChar*>(MemAlloc((length + 1) * sizeof(WideChar)));
  char* utf8 = static_cast<char*>(MemAlloc(size - 3));
  bool ok = wide != nullptr && utf8 != nullptr;
#ifdef _WIN32
  ok = ok && MultiByteToWideChar(CP_ACP, 0, block, -1, wide, int(length + 1)) != 0;
  ok = ok && WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, int(size - 3), nullptr, nullptr) != 0;
#else
  ok = ok && NarrowToWide(block, wide, length + 1);
  ok = ok && WideToUtf8(wide, utf8, size - 3);
#endif
  if (ok) {
    CopyBytes(block + 3, utf8, StrLength(utf8) + 1);
    block[0] = char(0xEF);
    block[1] = char(0xBB);
    block[2] = char(0xBF);
  }
  MemFree(wide);
  MemFree(utf8);
  return ok;
}

void* AllocateDocument(size_t size) {
#ifdef _WIN32
  return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
#else
  void* block = MemAlloc(size);
  if (block != nullptr) FillBytes(block, 0, size);
  return block;
#endif
}

}  // namespace

bool IsHtmlText(const char* text) {
  for (const char* p = text; *p != 0; p++) {
    if (p[0] != '<' || p[1] != '/') continue;
    for (size_t i = 1; i <= 18 && p[1 + i] != 0; i++)
      if (p[1 + i] == '>') return true;
  }
  return false;
}

void PlainTextToHtml(char* buffer) {
  PlainTextToHtmlIn(buffer, HtmlBufferSize(StrLength(buffer)));
}

void* BuildHtmlDocument(const char* text, bool declareUtf8) {
  size_t size = HtmlBufferSize(StrLength(text));
  void* document = AllocateDocument(size);
  if (document == nullptr) return nullptr;
  char* block = LockHtmlDocument(document);
  if (block == nullptr) {
    FreeHtmlDocument(document);
    return nullptr;
  }
  Builder out(block, size);
  // A plain text keeps every character: it is escaped, not taken as markup.
  bool html = IsHtmlText(text);
  if (!html) out.Put(kStyleBlock);
  out.Put(kDocumentStart);
  size_t charsetName = 0;
  if (declareUtf8) {
    out.Put(kHeadToCharset);
    charsetName = out.used();
    out.Put(kCharsetAndHeadEnd);
  }
  const char* body = text;
  while (*body == ' ') body++;
  if (!html) {
    PutPlainAsHtml(out, text);
    out.Put(kDocumentEnd);
  } else if (CompareNoCaseN(body, kDocumentStart, 6) == 0) {
    out.Put(body + 6);
  } else {
    out.Put(text);
    out.Put(kDocumentEnd);
  }
  if (declareUtf8 && !ConvertToUtf8(block, size)) block[charsetName] = '_';
  UnlockHtmlDocument(document);
  return document;
}

char* LockHtmlDocument(void* document) {
  if (document == nullptr) return nullptr;
#ifdef _WIN32
  return static_cast<char*>(GlobalLock(static_cast<HGLOBAL>(document)));
#else
  return static_cast<char*>(document);
#endif
}

void UnlockHtmlDocument(void* document) {
#ifdef _WIN32
  if (document != nullptr) GlobalUnlock(static_cast<HGLOBAL>(document));
#else
  (void)document;
#endif
}

void FreeHtmlDocument(void* document) {
  if (document == nullptr) return;
#ifdef _WIN32
  GlobalFree(static_cast<HGLOBAL>(document));
#else
  MemFree(document);
#endif
}

char* HtmlToPlainText(const char* text) {
  bool html = IsHtmlText(text);
  size_t length = StrLength(text);
  char* result = static_cast<char*>(MemAlloc(length + 1));
  if (result == nullptr) return nullptr;
  size_t used = 0;
  auto put = [&](char c) { result[used++] = c; };
  const char* p = text;
  while (*p != 0) {
    while (*p != 0 && *p != '<') {
      char c = *p;
      if (html && (c == '\r' || c == '\n')) c = ' ';
      if (html && c == '&') {
        const char* semicolon = nullptr;
        for (size_t i = 1; i < 20 && p[i] != 0; i++) {
          if (p[i] == ';') {
            semicolon = p + i;
            break;
          }
        }
        if (semicolon != nullptr) {
          p = semicolon + 1;  // the entity is dropped
          continue;
        }
      }
      p++;
      if (c == ' ' && used > 0 && result[used - 1] == ' ') continue;
      put(c);
    }
    if (*p == 0) break;
    if (CompareNoCaseN(p, "</p>", 4) == 0) {
      put('\r');
      put('\n');
      put('\r');
      put('\n');
    } else if (CompareNoCaseN(p, "<br>", 4) == 0) {
      put('\r');
      put('\n');
    }
    if (CompareNoCaseN(p, "<style>", 7) == 0) {
      const char* end = p + 7;
      while (*end != 0 && CompareNoCaseN(end, "</style>", 8) != 0) end++;
      p = *end != 0 ? end + 8 : end;
    } else {
      while (*p != 0 && *p != '>') p++;
      if (*p == '>') p++;
    }
  }
  result[used] = 0;
  return result;
}

}  // namespace zol
