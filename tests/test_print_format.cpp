// The module's own formatter against the C library's vsnprintf (on Windows
// the standard-conforming one the module used before).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/print_format.h"

namespace {

int Reference(char* dest, size_t capacity, const char* format, va_list args) {
#ifdef _WIN32
  return __mingw_vsnprintf(dest, capacity, format, args);
#else
  return vsnprintf(dest, capacity, format, args);
#endif
}

// Both formatters over the same arguments into `capacity` bytes: same text,
// same returned length, and nothing written past the capacity. (Not checked
// as a format: some rows hold flags the compiler warns are ignored.)
void ExpectSame(int line, size_t capacity, const char* format, ...) {
  char want[160], got[160];
  memset(want, '#', sizeof want);
  memset(got, '#', sizeof got);
  va_list a, b;
  va_start(a, format);
  va_copy(b, a);
  int wantLength = Reference(want, capacity, format, a);
  int gotLength = zol::PrintFormat(got, capacity, format, b);
  va_end(b);
  va_end(a);
  SCOPED_TRACE(testing::Message() << "line " << line << ", format \"" << format << "\", capacity " << capacity);
  EXPECT_EQ(wantLength, gotLength);
  if (capacity > 0) {
    EXPECT_STREQ(want, got);
  }
  EXPECT_EQ(std::string(got + capacity, sizeof got - capacity), std::string(sizeof got - capacity, '#'));
}

#define SAME(...) ExpectSame(__LINE__, 160, __VA_ARGS__)
#define SAME_CUT(capacity, ...) ExpectSame(__LINE__, capacity, __VA_ARGS__)

TEST(PrintFormat, IntegersAsTheCLibrary) {
  SAME("%d|%i|%u", 0, -1, 4000000000u);
  SAME("%d %d", INT_MIN, INT_MAX);
  SAME("%5d|%-5d|%05d|%+d|% d|%+ d", 42, 42, -42, 7, 7, -7);
  SAME("%.3d|%.0d|%.0d|%8.3d|%-8.3d|%08.3d", 5, 0, 1, -5, 5, 5);
  SAME("%x %X %o %#x %#X %#o %#o", 0xBEEFu, 0xbeefu, 8u, 255u, 255u, 8u, 0u);
  SAME("%#x|%#08x|%-#8x|%08x", 0u, 26u, 26u, 0xC0FFEEu);
  SAME("%hhd %hhu %hd %hu", 300, 300, 70000, 70000);
  SAME("%ld %lu %lx", -123456L, 123456UL, 0xFFFFFFFFUL);
  SAME("%lld %llu %llx %lld", -1234567890123LL, 18446744073709551615ULL, 0x123456789ULL, LLONG_MIN);
  SAME("%zu %zx %td %jd %ju", size_t(123), size_t(0xAB), ptrdiff_t(-9), intmax_t(-5), uintmax_t(5));
  SAME("%*d|%-*d|%*d|%.*d|%.*d", 6, 1, 6, 2, -6, 3, 4, 4, -1, 5);
}

TEST(PrintFormat, TextAsTheCLibrary) {
  SAME("plain text, no directives");
  SAME("100%% and %%d");
  SAME("%c%c%3c|%-3c|", 'a', '\xE9', 'b', 'c');
  SAME("<%s> <%8s> <%-8s> <%.2s> <%8.2s> <%.0s>", "text", "text", "text", "text", "text", "text");
  SAME("%.*s|%*s|%-*s", 3, "abcdef", -5, "ab", 5, "ab");
  SAME("\"%s\"\n%s", "C:\\Program Files\\Zol", "is not accessible");
  SAME("%srtmp%d %s.%d.tmp %08x", "C:\\dest\\", 12, "setup.exe", 3, 0x1234abcdu);
  SAME("%s", "");
}

TEST(PrintFormat, CutAtTheCapacity) {
  SAME_CUT(0, "%s", "never written");
  SAME_CUT(1, "%s", "abc");
  SAME_CUT(4, "%s-%d", "abc", 12345);
  SAME_CUT(9, "%08x", 0xDEADBEEFu);
  SAME_CUT(6, "%10d|", -3);
  SAME_CUT(5, "%-10s|", "ab");
}

int Format(char* text, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = zol::PrintFormat(text, capacity, format, args);
  va_end(args);
  return n;
}

TEST(PrintFormat, UnsupportedDirectiveEndsFormatting) {
  // The rest is copied as text: no argument of unknown type is read.
  char text[64];
  EXPECT_EQ(Format(text, sizeof text, "a%db %f %s", 1, "x"), 9);
  EXPECT_STREQ(text, "a1b %f %s");
  EXPECT_EQ(Format(text, 4, "%d%n", 12345), 7);
  EXPECT_STREQ(text, "123");
}

TEST(PrintFormat, AlternateOctalZeroKeepsItsDigit) {
  // '#' with 'o' makes the first digit a 0, even at precision 0 (the Windows
  // C library's formatter prints nothing here).
  char text[8];
  EXPECT_EQ(Format(text, sizeof text, "%#.0o|%.0o", 0u, 0u), 2);
  EXPECT_STREQ(text, "0|");
}

}  // namespace
