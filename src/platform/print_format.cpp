// The module's printf-style formatter (integers, characters, strings).
#include "platform/print_format.h"

#include <cstdint>

namespace zol {

namespace {

// Output bounded by the capacity; `length` counts every character offered.
struct Output {
  // Characters past the capacity are counted but not stored, and one place is always kept for the
  // terminator, so `length` ends as the full length of the text.
  char* dest;
  size_t capacity;
  size_t length = 0;

  void Put(char c) {
    if (length + 1 < capacity) dest[length] = c;
    length++;
  }
  void Put(const char* text, size_t count) {
    for (size_t i = 0; i < count; i++) Put(text[i]);
  }
  // A count of zero or less puts nothing.
  void Repeat(char c, int count) {
    for (int i = 0; i < count; i++) Put(c);
  }
};

enum class Size { Int, Char, Short, Long, LongLong, SizeT, PtrDiff, Max };

// One parsed directive: flags, width, precision (-1 when none was given) and length modifier.
struct Directive {
  bool left = false, plus = false, space = false, alternate = false, zero = false;
  int width = 0;
  int precision = -1;  // none
  Size size = Size::Int;
};

// Reads decimal digits and advances `p` past all of them. Once the value reaches 100000000 it
// stops growing, so a long run of digits cannot overflow `int`; the extra digits are skipped.
int ReadNumber(const char*& p) {
  int value = 0;
  while (*p >= '0' && *p <= '9') {
    if (value < 100000000) value = value * 10 + (*p - '0');
    p++;
  }
  return value;
}

// Pads a field of `used` characters to the width, before or after `body`.
void PutField(Output& out, const Directive& d, const char* prefix, size_t prefixLength,
              int zeros, const char* body, size_t bodyLength) {
  // `zeros` counts leading zeros placed between the prefix and the digits. Space padding goes
  // before the prefix, or after the body when the field is left-aligned.
  int used = int(prefixLength + bodyLength) + zeros;
  int pad = d.width > used ? d.width - used : 0;
  if (!d.left) out.Repeat(' ', pad);
  out.Put(prefix, prefixLength);
  out.Repeat('0', zeros);
  out.Put(body, bodyLength);
  if (d.left) out.Repeat(' ', pad);
}

// The digits are produced least significant first and reversed into `body`. For example, %#06x of
// 255 gives prefix "0x", body "ff" and, through the '0' flag, two extra zeros: "0x00ff".
void PutInteger(Output& out, Directive d, char conversion, uint64_t magnitude, bool negative) {
  char digits[24];
  size_t count = 0;
  unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
  const char* symbols = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  for (uint64_t v = magnitude; v != 0; v /= base) digits[count++] = symbols[v % base];
  // Without a precision at least one digit; precision 0 prints none for 0.
  int minimum = d.precision >= 0 ? d.precision : 1;
  char prefix[2];
  size_t prefixLength = 0;
  if (negative)
    prefix[prefixLength++] = '-';
  else if ((conversion == 'd' || conversion == 'i') && d.plus)
    prefix[prefixLength++] = '+';
  else if ((conversion == 'd' || conversion == 'i') && d.space)
    prefix[prefixLength++] = ' ';
  // As in vsnprintf, the "0x" prefix is left out for zero.
  if (d.alternate && base == 16 && magnitude != 0) {
    prefix[prefixLength++] = '0';
    prefix[prefixLength++] = conversion;
  }
  // '#' with octal makes the first digit a 0 only if precision has not already supplied one. For
  // 8, "10" becomes "010". For 0 with precision 0, `minimum` rises from 0 to 1 and prints "0".
  if (d.alternate && base == 8 && minimum <= int(count)) minimum = int(count) + 1;
  int zeros = minimum > int(count) ? minimum - int(count) : 0;
  // The '0' flag fills the width with zeros only when there is no precision and no '-' flag;
  // otherwise spaces pad the field.
  if (d.zero && !d.left && d.precision < 0) {
    int used = int(prefixLength + count) + zeros;
    if (d.width > used) zeros += d.width - used;
  }
  char body[24];
  for (size_t i = 0; i < count; i++) body[i] = digits[count - 1 - i];
  PutField(out, d, prefix, prefixLength, zeros, body, count);
}

// Arguments narrower than `int` arrive promoted to `int`, so they are read as `int` and cut back
// to their size.
int64_t SignedArgument(Size size, va_list& args) {
  switch (size) {
    case Size::Char: return static_cast<signed char>(va_arg(args, int));
    case Size::Short: return static_cast<short>(va_arg(args, int));
    case Size::Long: return va_arg(args, long);
    case Size::LongLong: return va_arg(args, long long);
    case Size::SizeT: return static_cast<int64_t>(va_arg(args, ptrdiff_t));
    case Size::PtrDiff: return va_arg(args, ptrdiff_t);
    case Size::Max: return va_arg(args, intmax_t);
    default: return va_arg(args, int);
  }
}

uint64_t UnsignedArgument(Size size, va_list& args) {
  switch (size) {
    case Size::Char: return static_cast<unsigned char>(va_arg(args, unsigned));
    case Size::Short: return static_cast<unsigned short>(va_arg(args, unsigned));
    case Size::Long: return va_arg(args, unsigned long);
    case Size::LongLong: return va_arg(args, unsigned long long);
    case Size::SizeT: return va_arg(args, size_t);
    case Size::PtrDiff: return static_cast<uint64_t>(static_cast<size_t>(va_arg(args, ptrdiff_t)));
    case Size::Max: return va_arg(args, uintmax_t);
    default: return va_arg(args, unsigned);
  }
}

}  // namespace

// The function works on a copy of the list, so the helpers can advance it by reference while the
// caller's list stays as it was.
int PrintFormat(char* dest, size_t capacity, const char* format, va_list argList) {
  va_list args;
  va_copy(args, argList);
  Output out{dest, capacity};
  const char* p = format;
  while (*p != 0) {
    if (*p != '%') {
      out.Put(*p++);
      continue;
    }
    const char* start = p++;
    Directive d;
    for (;; p++) {
      if (*p == '-') d.left = true;
      else if (*p == '+') d.plus = true;
      else if (*p == ' ') d.space = true;
      else if (*p == '#') d.alternate = true;
      else if (*p == '0') d.zero = true;
      else break;
    }
    // A negative '*' width means left alignment with its magnitude. INT32_MIN is taken as 0
    // because negating it would overflow.
    if (*p == '*') {
      p++;
      d.width = va_arg(args, int);
      if (d.width < 0) {
        d.left = true;
        d.width = d.width == INT32_MIN ? 0 : -d.width;
      }
    } else {
      d.width = ReadNumber(p);
    }
    if (*p == '.') {
      p++;
      if (*p == '*') {
        p++;
        d.precision = va_arg(args, int);
        // A negative '*' precision counts as none.
        if (d.precision < 0) d.precision = -1;
      } else {
        d.precision = ReadNumber(p);
      }
    }
    switch (*p) {
      case 'h':
        p++;
        d.size = Size::Short;
        if (*p == 'h') {
          p++;
          d.size = Size::Char;
        }
        break;
      case 'l':
        p++;
        d.size = Size::Long;
        if (*p == 'l') {
          p++;
          d.size = Size::LongLong;
        }
        break;
      case 'q': p++; d.size = Size::LongLong; break;
      case 'j': p++; d.size = Size::Max; break;
      case 'z': p++; d.size = Size::SizeT; break;
      case 't': p++; d.size = Size::PtrDiff; break;
      case 'I':
        p++;
        if (p[0] == '6' && p[1] == '4') {
          p += 2;
          d.size = Size::LongLong;
        } else if (p[0] == '3' && p[1] == '2') {
          p += 2;
          d.size = Size::Int;
        } else {
          d.size = Size::SizeT;
        }
        break;
      default: break;
    }
    char conversion = *p;
    // When the format ends inside a directive, `p` stays on the terminator and the default case
    // copies the partial directive.
    if (conversion != 0) p++;
    switch (conversion) {
      case '%':
        out.Put('%');
        break;
      case 'd':
      case 'i': {
        int64_t value = SignedArgument(d.size, args);
        // The negation is done in unsigned arithmetic, so INT64_MIN gives 9223372036854775808
        // without overflow.
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        PutInteger(out, d, conversion, magnitude, value < 0);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        PutInteger(out, d, conversion, UnsignedArgument(d.size, args), false);
        break;
      case 'c': {
        char c = static_cast<char>(va_arg(args, int));
        PutField(out, d, "", 0, 0, &c, 1);
        break;
      }
      case 's': {
        const char* text = va_arg(args, const char*);
        if (text == nullptr) text = "(null)";
        size_t length = 0;
        while (text[length] != 0 && (d.precision < 0 || length < size_t(d.precision))) length++;
        PutField(out, d, "", 0, 0, text, length);
        break;
      }
      default:
        // Unknown: the rest is text (its argument cannot be skipped safely).
        for (const char* q = start; *q != 0; q++) out.Put(*q);
        // Pointing `p` at an empty string ends the loop.
        p = "";
        break;
    }
  }
  va_end(args);
  // The terminator goes after the stored text, at capacity - 1 when the output was cut short.
  if (capacity > 0) dest[out.length < capacity ? out.length : capacity - 1] = 0;
  return out.length > 0x7FFFFFFF ? 0x7FFFFFFF : int(out.length);
}

}  // namespace zol
