// String table, message block and translation.
#include "frontend/texts.h"

#include <cstdint>

#include "crypt/crc32.h"
#include "platform/disk_file.h"
#include "platform/memory.h"
#include "platform/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zol {

Localizer localizer;

namespace {

constexpr size_t kChunkSize = 8192;
constexpr int kMaxChunks = 64;
constexpr size_t kChunkOverlap = 16;
constexpr size_t kBlockLimit = 65536;  // bytes read from the block's start
constexpr char kFormFeed = 12;
constexpr size_t kLastLineLimit = 255;

// The block begins with three asterisks, "messages" and two asterisks. The
// module searches its own file for it, so its image must never hold those 13
// bytes together: the two leading asterisks are tested one by one and only
// this text, of which the first 11 characters are compared, is kept as data.
const char kBlockTail[] = "*messages***";
constexpr size_t kBlockTailCompared = 11;

bool IsBlockStart(const char* p) {
  if (p[0] != '*' || p[1] != '*') return false;
  for (size_t i = 0; i < kBlockTailCompared; i++)
    if (p[2 + i] != kBlockTail[i]) return false;
  return true;
}

// The first six bytes of the archive marker end the search (translations
// stand before the archive). As with the block, the first two bytes are
// tested one by one and only the next four are kept as data.
const uint8_t kMarkerMiddle[4] = {0x6C, 0x21, 0x1A, 0x07};

bool IsMarkerStart(const char* p) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
  if (b[0] != 0x5A || b[1] != 0x6F) return false;
  for (size_t i = 0; i < sizeof(kMarkerMiddle); i++)
    if (b[2 + i] != kMarkerMiddle[i]) return false;
  return true;
}

// Position of the block in the module file, or -1.
int64_t FindBlock(DiskFile& file) {
  char* chunk = static_cast<char*>(MemAlloc(kChunkSize));
  if (chunk == nullptr) return -1;
  int64_t found = -1;
  int64_t position = 0;
  for (int i = 0; i < kMaxChunks; i++) {
    if (!file.Seek(kSeekStart, position)) break;
    int32_t n = file.Read(chunk, kChunkSize);
    if (n < int32_t(kChunkOverlap)) break;
    bool stop = false;
    for (int32_t k = 0; k <= n - int32_t(kChunkOverlap); k++) {
      if (IsBlockStart(chunk + k)) {
        found = position + k;
        break;
      }
      if (IsMarkerStart(chunk + k)) {
        stop = true;
        break;
      }
    }
    if (found >= 0 || stop) break;
    position += n - int32_t(kChunkOverlap);
  }
  MemFree(chunk);
  return found;
}

void LoadBlock(const char* modulePath) {
  if (modulePath == nullptr || modulePath[0] == 0) return;
  DiskFile file;
  if (!file.Open(modulePath)) return;
  file.errorsFatal = false;
  int64_t start = FindBlock(file);
  if (start < 0 || !file.Seek(kSeekStart, start)) return;
  char* block = static_cast<char*>(MemAlloc(kBlockLimit + 1024));
  if (block == nullptr) return;
  int32_t n = file.Read(block, kBlockLimit);
  if (n <= 0) {
    MemFree(block);
    return;
  }
  block[n] = 0;
  localizer.length = DecodeMessageBlock(block);
  localizer.text = block;
}

bool DecideRightToLeft() {
#ifdef _WIN32
  if (FindResourceA(GetModuleHandleA(nullptr), "RTL", MAKEINTRESOURCEA(5)) != nullptr)
    return true;  // a dialog resource of that name
#endif
  char direction[kTextBufferSize];
  Translate("LTR", direction, sizeof(direction), "LTR", kKindDialog);
  return StrEqual(direction, "RTL") == 0;
}

bool IsKeyLine(const char* p, const char* key) {
  for (int i = 0; i < 8; i++)
    if (p[i] != key[i]) return false;
  return p[8] == '=' && p[9] == '"';
}

// Copies `length` bytes of `source` into `out`, cut to capacity - 1 without
// splitting a double-byte character.
void CopyPart(char* out, size_t capacity, const char* source, size_t length) {
  if (capacity == 0) return;
  size_t used = 0;
  while (used < length) {
    size_t step = size_t(NextChar(source + used) - (source + used));
    if (step == 0) step = 1;
    if (used + step > length || used + step > capacity - 1) break;
    used += step;
  }
  MoveBytes(out, source, used);
  out[used] = 0;
}

#ifndef _WIN32
struct TableEntry {
  int id;
  const char* text;
};
#define ZOL_TEXT(id, text) {id, text},
const TableEntry kStringTable[] = {
#include "frontend/string_table.inc"
};
#undef ZOL_TEXT
#endif

}  // namespace

bool LoadEnglishText(int id, char* text, size_t capacity) {
  if (capacity == 0) return false;
  text[0] = 0;
#ifdef _WIN32
  int capacityChars = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : int(capacity);
  return LoadStringA(GetModuleHandleA(nullptr), UINT(id), text, capacityChars) > 0;
#else
  for (const TableEntry& entry : kStringTable) {
    if (entry.id == id) {
      CopyText(text, capacity, entry.text);
      return true;
    }
  }
  return false;
#endif
}

namespace {

// The next printf directive of `p` ("%%" is text, not a directive): its start
// and length, or null at the end.
const char* NextDirective(const char* p, size_t* length) {
  for (; *p != 0; p++) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      p++;
      continue;
    }
    const char* q = p + 1;
    while (*q != 0 && StrFind("-+ #0123456789.*lhjzqLtI", *q) != nullptr) q++;
    if (*q != 0) q++;  // the conversion character
    *length = size_t(q - p);
    return p;
  }
  return nullptr;
}

// Whether the translation's directives are the English ones, in order, with
// any number left off at the end (reading fewer arguments is harmless).
bool DirectivesFit(const char* english, const char* translated) {
  for (;;) {
    size_t a = 0, b = 0;
    translated = NextDirective(translated, &b);
    if (translated == nullptr) return true;
    english = NextDirective(english, &a);
    if (english == nullptr || a != b || StrEqualN(english, translated, a) != 0) return false;
    english += a;
    translated += b;
  }
}

bool IsFormatText(int id) { return (id >= 101 && id <= 104) || (id >= 108 && id <= 117) || id == 121; }

}  // namespace

const char* LoadText(int id) {
  static char buffers[kTextBufferCount][kTextBufferSize];
  static char english[kTextBufferSize];
  static int next = 0;
  next = (next + 1) % kTextBufferCount;
  char* text = buffers[next];
  bool known = LoadEnglishText(id, english, sizeof(english));
  Translate(english, text, kTextBufferSize, nullptr, kKindString);
  // The texts used as formats: a translation with other directives than the
  // English ones ("%s" for "%d", an added "%s" or "%n") would read arguments
  // that are not there, and is not used. The identifiers without a built-in
  // text are formats of the extraction code too. Other texts are shown as
  // they are ("100%" stays).
  if (localizer.text != nullptr && (IsFormatText(id) || !known) && !DirectivesFit(english, text))
    CopyText(text, kTextBufferSize, english);
  return text;
}

size_t DecodeMessageBlock(char* block) {
  char* out = block;
  const char* p = block;
  while (*p != 0) {
    char c = *p++;
    if (c == '\\') {
      switch (*p) {
        case 'r': c = '\r'; p++; break;
        case 'n': c = '\n'; p++; break;
        case 't': c = '\t'; p++; break;
        case '"': c = '"'; p++; break;
        case '\\': c = '\\'; p++; break;
        default: break;  // any other backslash stays
      }
    } else if (c == '\r' || c == '\n') {
      c = kFormFeed;
    }
    *out++ = c;
  }
  *out = 0;
  return size_t(out - block);
}

bool LoadMessageBlock(const char* modulePath) {
  FreeMessageBlock();
  LoadBlock(modulePath);
  localizer.rightToLeft = DecideRightToLeft();
  return localizer.text != nullptr;
}

void FreeMessageBlock() {
  MemFree(localizer.text);
  localizer = Localizer();
}

void TranslationKey(const char* english, const char* context, char kind, char* key) {
  uint32_t crc = Crc32(0xFFFFFFFFu, &kind, 1);
  if (context != nullptr) crc = Crc32(crc, context, StrLength(context));
  crc = Crc32(crc, english, StrLength(english));
  FormatText(key, 9, "%08x", unsigned(~crc));
}

void Translate(const char* english, char* out, size_t outCapacity, const char* context,
               char kind) {
  if (outCapacity == 0) return;
  if (localizer.text != nullptr) {
    char key[9];
    TranslationKey(english, context, kind, key);
    const char* p = localizer.text;
    while (*p != 0) {
      if (IsKeyLine(p, key)) {
        const char* start = p + 10;
        const char* feed = StrFind(start, kFormFeed);
        size_t length;
        if (feed != nullptr) {
          length = size_t(feed - start) + 1;  // the form feed is part of it
        } else {
          length = StrLength(start);
          if (length > kLastLineLimit) length = kLastLineLimit;
        }
        for (size_t i = length; i > 0; i--) {
          if (start[i - 1] == '"') {
            length = i - 1;  // cut at the last double quote
            break;
          }
        }
        CopyPart(out, outCapacity, start, length);
        return;
      }
      while (*p != 0 && *p != kFormFeed) p++;
      while (*p == kFormFeed) p++;
    }
  }
  if (out != english) CopyText(out, outCapacity, english);
}

DialogScale DialogScaleFor(const char* templateName) {
  DialogScale scale;
  char entry[kTextBufferSize];
  Translate("", entry, sizeof(entry), templateName, kKindDialog);
  const char* star = StrFind(entry, '*');
  if (star == nullptr) return scale;
  int x = int(DecimalValue(entry));
  int y = int(DecimalValue(star + 1));
  // A percentage without digits would collapse the dialog: it stays 100.
  if (x > 0) scale.x = x;
  if (y > 0) scale.y = y;
  return scale;
}

}  // namespace zol
