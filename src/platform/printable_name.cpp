#include "platform/printable_name.h"

namespace zol {

namespace {

// Appends to a bounded buffer; an item that does not fit whole ends the
// output (the buffer stays terminated).
class Output {
 public:
  Output(char* out, size_t capacity) : out_(out), capacity_(capacity) {
    if (capacity_ > 0) out_[0] = 0;
  }
  bool Put(const char* bytes, size_t n) {
    // The `n + 1` keeps room for the terminator. `full_` stays set once an item is refused, so a
    // smaller item after it is never appended out of order.
    if (full_ || capacity_ == 0 || length_ + n + 1 > capacity_) {
      full_ = true;
      return false;
    }
    for (size_t i = 0; i < n; i++) out_[length_++] = bytes[i];
    out_[length_] = 0;
    return true;
  }
  bool Put(char c) { return Put(&c, 1); }
  // \t, \r, \n or \xNN for a C0 control character or DEL.
  bool PutByteEscape(unsigned c) {
    char e[4] = {'\\', 0, 0, 0};
    if (c == '\t' || c == '\r' || c == '\n') {
      e[1] = c == '\t' ? 't' : c == '\r' ? 'r' : 'n';
      return Put(e, 2);
    }
    e[1] = 'x';
    e[2] = kHex[(c >> 4) & 15];
    e[3] = kHex[c & 15];
    return Put(e, 4);
  }
  bool PutCodeEscape(uint32_t cp) {
    char e[12] = {'\\', 'u', '{'};
    size_t n = 3;
    int shift = 20;
    while (shift > 0 && ((cp >> shift) & 15) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) e[n++] = kHex[(cp >> shift) & 15];
    e[n++] = '}';
    return Put(e, n);
  }
  bool PutUtf8(uint32_t cp) {
    char b[4];
    return Put(b, EncodeUtf8(cp, b));
  }
  size_t length() const { return length_; }

 private:
  static constexpr const char* kHex = "0123456789abcdef";
  char* out_;
  size_t capacity_;
  size_t length_ = 0;
  bool full_ = false;
};

bool IsAsciiControl(uint32_t c) { return (c >= 1 && c < 0x20) || c == 0x7F; }

// Characters a terminal acts on instead of showing them, beyond ASCII's.
bool IsOtherControl(uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || (c >= 0xD800 && c <= 0xDFFF);
}

// The next code point of a UTF-16 text (an unpaired surrogate as itself).
uint32_t NextCodePoint(const WideChar*& p) {
  // A high surrogate followed by a low one combines into a single code point. For example, D83D
  // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any other unit is returned as it is,
  // including a lone surrogate, which IsOtherControl then sends to an escape.
  uint32_t c = uint16_t(*p++);
  if (c >= 0xD800 && c <= 0xDBFF && uint16_t(*p) >= 0xDC00 && uint16_t(*p) <= 0xDFFF)
    c = 0x10000 + ((c - 0xD800) << 10) + (uint16_t(*p++) - 0xDC00);
  return c;
}

size_t WideToTerminal(const WideChar* text, Output& o) {
  for (const WideChar* p = text; *p != 0;) {
    uint32_t c = NextCodePoint(p);
    bool ok = IsAsciiControl(c) ? o.PutByteEscape(c) : IsOtherControl(c) ? o.PutCodeEscape(c) : o.PutUtf8(c);
    if (!ok) break;
  }
  return o.length();
}

}  // namespace

size_t EscapeForTerminal(const char* text, char* out, size_t capacity) {
  Output o(out, capacity);
  for (const char* p = text; *p != 0; p++) {
    unsigned c = uint8_t(*p);
    if (!(IsAsciiControl(c) ? o.PutByteEscape(c) : o.Put(char(c)))) break;
  }
  return o.length();
}

namespace {

// Folders are separated the way the system shows them.
#ifdef _WIN32
constexpr char kShownSeparator = '\\';
#else
constexpr char kShownSeparator = '/';
#endif

}  // namespace

size_t WideNameForLine(const WideChar* name, char* out, size_t capacity) {
  Output o(out, capacity);
  for (const WideChar* p = name; *p != 0;) {
    uint32_t c = NextCodePoint(p);
    bool ok;
    if (c == '\\') {
      ok = o.Put(kShownSeparator);
    } else if (IsAsciiControl(c)) {
      ok = o.PutByteEscape(c);
    } else if (IsOtherControl(c)) {
      ok = o.PutCodeEscape(c);
    } else {
      ok = o.PutUtf8(c);
    }
    if (!ok) break;
  }
  return o.length();
}

size_t NarrowNameForLine(const char* name, char* out, size_t capacity) {
  Output o(out, capacity);
  for (const char* p = name; *p != 0;) {
    const char* next = NextChar(p);
    // A backslash is replaced only when NextChar steps a single byte, so a backslash byte inside a
    // multibyte character stays unchanged.
    bool ok = (*p == '\\' && next == p + 1) ? o.Put(kShownSeparator) : o.Put(p, size_t(next - p));
    if (!ok) break;
    p = next;
  }
  return o.length();
}

size_t EscapeWideForTerminal(const WideChar* text, char* out, size_t capacity) {
  Output o(out, capacity);
  return WideToTerminal(text, o);
}

// Valid UTF-8 is decoded as UTF-8; any other line goes through NarrowToWide. Either way the wide
// text is limited to kLineSize units before it is escaped.
size_t LineToTerminalUtf8(const char* line, char* out, size_t capacity) {
  WideChar wide[kLineSize];
  if (IsValidUtf8(line))
    Utf8ToWide(line, wide, kLineSize);
  else
    NarrowToWide(line, wide, kLineSize);
  Output o(out, capacity);
  return WideToTerminal(wide, o);
}

}  // namespace zol
