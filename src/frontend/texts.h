// The program's texts: the English string table (a resource on Windows,
// compiled in elsewhere) and their translation through the message block that
// a translated module carries in front of its archive.
#pragma once
#include <cstddef>

namespace zol {

// String-table identifiers: string_table.inc (100..155; 122 and 134..149 do
// not exist). Named identifiers live with their users (messages.h,
// start_dialog.cpp).

constexpr size_t kTextBufferSize = 256;  // a string-table text: at most 255 characters
constexpr int kTextBufferCount = 8;

// The translated text of `id` in one of eight rotating 256-byte buffers (the
// ninth call reuses the oldest); "" for an identifier without a text.
const char* LoadText(int id);
// The English text of `id` from the string table, cut to capacity - 1
// characters; false (and "") when the identifier has no text.
bool LoadEnglishText(int id, char* text, size_t capacity);

// The process-wide localization state.
struct Localizer {
  char* text = nullptr;  // the decoded message block (MemAlloc), lines end in form feeds
  size_t length = 0;     // decoded bytes
  bool rightToLeft = false;
};
extern Localizer localizer;

// Kinds of translated texts.
constexpr char kKindString = 's';  // string-table texts, no context
constexpr char kKindDialog = '$';  // dialog texts, context: the template name

// Reads the message block from the module file `modulePath` (it must stand
// before the archive), then decides rightToLeft. Silent on every failure;
// true when a block was loaded.
bool LoadMessageBlock(const char* modulePath);
// Gives the block back (end of the run, tests).
void FreeMessageBlock();
// Decodes a raw block in place (escapes, CR/LF to form feeds) up to its first
// zero byte; returns the decoded length. Exposed for tests.
size_t DecodeMessageBlock(char* block);

// The translation of `english` with `context` (null: none) and `kind` into
// `out` (at most outCapacity - 1 characters; a longer translation is cut), or
// the English text when the block has none. `out` may be `english`.
void Translate(const char* english, char* out, size_t outCapacity, const char* context,
               char kind);
// The key of a text: "%08x" of the CRC-32 of kind, context and English text
// (`key` holds 9 bytes).
void TranslationKey(const char* english, const char* context, char kind, char* key);

// A dialog's scale entry (kind '$', the template name, empty English text):
// "X*Y" in percent; 100 and 100 when missing or without '*'.
struct DialogScale {
  int x = 100;
  int y = 100;
};
DialogScale DialogScaleFor(const char* templateName);

}  // namespace zol
