// A small printf-style formatter for the Windows module, where the C
// library's standard-conforming vsnprintf would bring a full formatter with
// floating-point conversion into every installer.
//
// It writes what vsnprintf writes for the integer, character and string
// conversions: d i u o x X c s and "%%", with the flags - + space # 0, a
// width and a precision (digits or '*'), and the length modifiers hh h l ll
// j z t and I64/I32/I. Floating-point conversions and %n, %p and wide
// strings are not supported: such a directive is copied as text and, as
// its argument's type is unknown, formatting stops there.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace zol {

// As vsnprintf: writes at most capacity - 1 characters and a terminator
// (nothing when capacity is 0) and returns the length the whole text has.
int PrintFormat(char* dest, size_t capacity, const char* format, va_list args);

}  // namespace zol
