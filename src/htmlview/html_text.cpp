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

bool IsBlankLinePattern(const char* p) {
  return p[0] == '\r' && p[1] == '\n' && p[2] == '\r' && p[3] == '\n';
}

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

// PlainTextToHtml over a buffer of `capacity` bytes. Returns the number of
// bytes put in front of the old text's first character (the style block), or
// 0 when nothing changed (no memory).
size_t PlainTextToHtmlIn(char* buffer, size_t capacity) {
  size_t length = StrLength(buffer);
  char* converted = static_cast<char*>(MemAlloc(capacity));
  if (converted == nullptr) return 0;
  Builder out(converted, capacity);
  out.Put(kStyleBlock);
  for (size_t i = 0; i < length;) {
    if (IsBlankLinePattern(buffer + i)) {
      size_t pairs = 0;
      while (buffer[i] == '\r' && buffer[i + 1] == '\n') {
        pairs++;
        i += 2;
      }
      for (size_t k = 1; k < pairs; k++) out.Put(kLineBreak);
      continue;
    }
    if (buffer[i] == ' ' && i > 0 && buffer[i - 1] == ' ') {
      out.Put(kNonBreakingSpace);
    } else {
      out.Put(buffer[i]);
    }
    i++;
  }
  CopyBytes(buffer, converted, out.used() + 1);
  MemFree(converted);
  return sizeof(kStyleBlock) - 1;
}

// ANSI to UTF-8 behind the byte-order mark: the document's text is
// converted into a separate buffer and copied over it only when both steps
// succeeded and the result fits, so a failure leaves the ANSI text whole.
bool ConvertToUtf8(char* block, size_t size) {
  size_t length = StrLength(block);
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
  out.Put(kDocumentStart);
  size_t charsetName = 0;
  if (declareUtf8) {
    out.Put(kHeadToCharset);
    charsetName = out.used();
    out.Put(kCharsetAndHeadEnd);
  }
  const char* body = text;
  while (*body == ' ') body++;
  if (CompareNoCaseN(body, kDocumentStart, 6) == 0) {
    out.Put(body + 6);
  } else {
    out.Put(text);
    out.Put(kDocumentEnd);
  }
  if (!IsHtmlText(text)) charsetName += PlainTextToHtmlIn(block, size);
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
