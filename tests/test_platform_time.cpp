// TimeStamp conversions.
#include <gtest/gtest.h>

#include "platform/time_stamp.h"
#include "platform_test_support.h"

namespace {

using zol_test::Stamp;


// TimeFromDosTime must leave weekDay and yearDay alone, so they are preset to values the decode
// would not produce.
TEST(PlatformTime, DosTime) {
  zol::TimeStamp t;
  t.weekDay = 4;
  t.yearDay = 77;
  zol::TimeFromDosTime(0, t);
  EXPECT_EQ(t.year, 1980);
  EXPECT_EQ(t.month, 0);
  EXPECT_EQ(t.day, 0);
  EXPECT_EQ(t.hour + t.minute + t.second + t.remainder, 0);
  EXPECT_EQ(t.weekDay, 4);  // untouched
  EXPECT_EQ(t.yearDay, 77);

  // DOS packing: years since 1980 (2001 → 21) at bit 25, month at 21, day at 16, hour at 11,
  // minute at 5, and seconds halved in the low bits (58 / 2 = 29).
  uint32_t expected = (21u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  EXPECT_EQ(zol::DosTimeOf(Stamp(2001, 12, 31, 23, 59, 58)), expected);
  // 59 / 2 also truncates to 29, so both stamps pack to the same value.
  EXPECT_EQ(zol::DosTimeOf(Stamp(2001, 12, 31, 23, 59, 59)), expected);  // odd second lost
  zol::TimeStamp back;
  zol::TimeFromDosTime(expected, back);
  // Decoding doubles the stored 29, giving 58 seconds.
  EXPECT_TRUE(zol::TimeEquals(back, Stamp(2001, 12, 31, 23, 59, 58)));
}

TEST(PlatformTime, CalendarFields) {
  // DayOfYear counts from zero: 31 January days plus 28 February days gives 59 for 1 March 2001,
  // and 60 in leap year 2000.
  EXPECT_EQ(zol::DayOfYear(2001, 3, 1), 59);
  EXPECT_EQ(zol::DayOfYear(2000, 3, 1), 60);
  // 1900 is divisible by 100 but not by 400, so it is not a leap year.
  EXPECT_FALSE(zol::IsLeapYear(1900));
  EXPECT_TRUE(zol::IsLeapYear(2000));
  EXPECT_TRUE(zol::IsLeapYear(2024));
  EXPECT_FALSE(zol::IsLeapYear(2023));

  // File time 0 is 1601-01-01, a Monday; the Unix epoch was a Thursday.
  zol::TimeStamp f = zol::FileTimeToFields(0);
  EXPECT_TRUE(zol::TimeEquals(f, Stamp(1601, 1, 1, 0, 0, 0)));
  EXPECT_EQ(f.weekDay, 1);
  // File time units are 100 ns, with 10000000 per second, so 1234567 units stay in remainder and
  // the date remains the Unix epoch.
  f = zol::FileTimeToFields(zol::kUnixEpochFileTime + 1234567);
  EXPECT_TRUE(zol::TimeEquals(f, Stamp(1970, 1, 1, 0, 0, 0, 1234567)));
  EXPECT_EQ(f.weekDay, 4);
  // 2000-02-29 12:34:56 is a leap day (Tuesday, day 59 of the year).
  uint64_t ft = 0;
  ASSERT_TRUE(zol::FieldsToFileTime(Stamp(2000, 2, 29, 12, 34, 56), ft));
  f = zol::FileTimeToFields(ft);
  EXPECT_TRUE(zol::TimeEquals(f, Stamp(2000, 2, 29, 12, 34, 56)));
  EXPECT_EQ(f.weekDay, 2);
  EXPECT_EQ(f.yearDay, 59);
  // The 306 days of March through December take 29 February to 31 December, which is zero-based
  // day 365 of a leap year.
  f = zol::FileTimeToFields(ft + 86400ull * 10000000 * 306);  // 2000-12-31 (leap year)
  EXPECT_EQ(f.month, 12);
  EXPECT_EQ(f.day, 31);
  EXPECT_EQ(f.yearDay, 365);

  // Each stamp holds an out-of-range field: 29 February in a non-leap year, month 0, and hour 24.
  EXPECT_FALSE(zol::FieldsToFileTime(Stamp(2001, 2, 29, 0, 0, 0), ft));
  EXPECT_FALSE(zol::FieldsToFileTime(Stamp(1980, 0, 0, 0, 0, 0), ft));
  EXPECT_FALSE(zol::FieldsToFileTime(Stamp(2000, 1, 1, 24, 0, 0), ft));
}

TEST(PlatformTime, FileTimeRoundTripsThroughLocalTime) {
  // 2021-06-15 10:20:30 UTC plus 1234567 units below the second.
  uint64_t ft = zol::FileTimeFromUnix(1623752430, 123456700);
  EXPECT_EQ(ft % 10000000, 1234567u);
  zol::TimeStamp local = zol::TimeFromFileTime(ft);
  EXPECT_EQ(local.remainder, 1234567);
  EXPECT_EQ(local.year, 2021);
  EXPECT_EQ(local.yearDay, zol::DayOfYear(local.year, local.month, local.day));
  EXPECT_EQ(zol::TimeToFileTime(local), ft);
  EXPECT_EQ(zol::TimeValue(local), ft);

  int64_t seconds;
  uint32_t nanoseconds;
  zol::UnixFromFileTime(ft, seconds, nanoseconds);
  EXPECT_EQ(seconds, 1623752430);
  EXPECT_EQ(nanoseconds, 123456700u);
  // Seconds are floored before the epoch: one unit earlier is second -1 plus 9999999 units, which
  // is 999999900 ns.
  zol::UnixFromFileTime(zol::kUnixEpochFileTime - 1, seconds, nanoseconds);  // before 1970
  EXPECT_EQ(seconds, -1);
  EXPECT_EQ(nanoseconds, 999999900u);
}

TEST(PlatformTime, Ordering) {
  zol::TimeStamp unset;
  zol::TimeStamp set = Stamp(2010, 5, 6, 7, 8, 9);
  EXPECT_TRUE(zol::TimeIsLater(set, unset));
  EXPECT_FALSE(zol::TimeIsLater(unset, unset));
  EXPECT_FALSE(zol::TimeIsLater(unset, set));
  zol::TimeStamp later = set;
  // Only the remainder differs, and it alone makes the stamp later.
  later.remainder = 1;
  EXPECT_TRUE(zol::TimeIsLater(later, set));
  EXPECT_TRUE(zol::TimeIsLaterOrEqual(set, set));
  EXPECT_FALSE(zol::TimeIsLaterOrEqual(set, later));
  zol::TimeReset(set);
  EXPECT_EQ(zol::TimeValue(set), 0u);
}

}  // namespace
