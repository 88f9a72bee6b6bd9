// TimeStamp conversions and the calendar arithmetic behind them.
#include "platform/time_stamp.h"

namespace zol {

namespace {

// File times count 100 ns units, ten million per second.
constexpr uint64_t kUnitsPerSecond = 10000000;
constexpr uint64_t kUnitsPerDay = kUnitsPerSecond * 86400;
const int32_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int32_t DaysInMonth(int32_t year, int32_t month) {
  // month must be 1..12 because it indexes the table; February gains a day in leap years.
  return kDaysInMonth[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Days from 1601-01-01 to the given date (proleptic Gregorian).
int64_t DaysFrom1601(int32_t year, int32_t month, int32_t day) {
  int64_t y = year - 1601;
  // Because 1600 is divisible by 400, y / 4 - y / 100 + y / 400 counts the leap days in
  // 1601..year-1; for 1970, y = 369 gives 134685 + 92 - 3 + 0 = 134774 days.
  int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  return days + DayOfYear(year, month, day);
}

}  // namespace

// Only the year is cleared; TimeValue reads year 0 as not set.
void TimeReset(TimeStamp& time) { time.year = 0; }

bool IsLeapYear(int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DayOfYear(int32_t year, int32_t month, int32_t day) {
  // Months outside 1..12 give 0; day is not checked.
  if (month < 1 || month > 12) return 0;
  int32_t days = 0;
  for (int32_t m = 1; m < month; m++) days += DaysInMonth(year, m);
  return days + day - 1;
}

TimeStamp FileTimeToFields(uint64_t fileTime) {
  TimeStamp t;
  uint64_t days = fileTime / kUnitsPerDay;
  uint64_t rest = fileTime % kUnitsPerDay;
  // Day 0 was a Monday, and the +1 maps it to 1 in a week that counts Sunday as 0.
  t.weekDay = int32_t((days + 1) % 7);  // 1601-01-01 was a Monday
  // 400-year cycles of 146097 days, then centuries, 4-year groups, years.
  int32_t year = 1601 + int32_t(days / 146097) * 400;
  days %= 146097;
  uint64_t centuries = days / 36524;
  // The last day of a 400-year cycle would count as a fifth century; the clamp keeps it in the
  // fourth, which has 36525 days because its last year is divisible by 400.
  if (centuries == 4) centuries = 3;
  days -= centuries * 36524;
  uint64_t quads = days / 1461;
  days -= quads * 1461;
  uint64_t years = days / 365;
  // In the same way, the last day of a four-year group, whose fourth year is the leap year, stays
  // in year 3.
  if (years == 4) years = 3;
  days -= years * 365;
  // For kUnixEpochFileTime, days = 134774 splits into 3 centuries, 17 groups and 1 year with 0
  // days left, so the date is 1601 + 300 + 68 + 1 = 1970, January 1, weekDay 4.
  year += int32_t(centuries * 100 + quads * 4 + years);
  t.year = year;
  t.yearDay = int32_t(days);
  int32_t month = 1;
  // Whole months are subtracted while days still reaches past the current month; month 12 takes
  // whatever is left.
  while (month < 12 && int32_t(days) >= DaysInMonth(year, month)) {
    days -= uint64_t(DaysInMonth(year, month));
    month++;
  }
  t.month = month;
  t.day = int32_t(days) + 1;
  uint64_t seconds = rest / kUnitsPerSecond;
  t.remainder = int32_t(rest % kUnitsPerSecond);
  t.hour = int32_t(seconds / 3600);
  t.minute = int32_t(seconds / 60 % 60);
  t.second = int32_t(seconds % 60);
  return t;
}

bool FieldsToFileTime(const TimeStamp& f, uint64_t& fileTime) {
  // Every field is range-checked, the day against its own month, before any arithmetic.
  if (f.year < 1601 || f.year > 30827 || f.month < 1 || f.month > 12 || f.day < 1 ||
      f.day > DaysInMonth(f.year, f.month) || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
      f.minute > 59 || f.second < 0 || f.second > 59) {
    return false;
  }
  uint64_t days = uint64_t(DaysFrom1601(f.year, f.month, f.day));
  fileTime = days * kUnitsPerDay +
             uint64_t(f.hour * 3600 + f.minute * 60 + f.second) * kUnitsPerSecond;
  return true;
}

TimeStamp TimeFromFileTime(uint64_t fileTime) {
  uint64_t local = FileTimeToLocal(fileTime);
  TimeStamp t = FileTimeToFields(local);
  // The remainder is what the broken-down fields (without milliseconds) miss.
  uint64_t whole = 0;
  FieldsToFileTime(t, whole);
  // Subtracting the whole seconds leaves the sub-second units; the difference is below ten
  // million, so the low 32 bits of both values give it exactly even across a carry.
  t.remainder = int32_t(uint32_t(local) - uint32_t(whole));
  return t;
}

uint64_t TimeToFileTime(const TimeStamp& time) {
  uint64_t local;
  // Fields that do not form a valid date give 0 rather than a time.
  if (!FieldsToFileTime(time, local)) return 0;
  // Added after validation, so it never affects the date check.
  local += uint64_t(int64_t(time.remainder));
  return LocalToFileTime(local);
}

// An unset stamp compares as 0 in TimeIsLater.
uint64_t TimeValue(const TimeStamp& time) { return time.year == 0 ? 0 : TimeToFileTime(time); }

bool TimeEquals(const TimeStamp& a, const TimeStamp& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.remainder == b.remainder;
}

bool TimeIsLater(const TimeStamp& a, const TimeStamp& b) { return TimeValue(a) > TimeValue(b); }

bool TimeIsLaterOrEqual(const TimeStamp& a, const TimeStamp& b) {
  // Equality is checked field by field, so it also holds for two unset stamps.
  return TimeIsLater(a, b) || TimeEquals(a, b);
}

uint32_t DosTimeOf(const TimeStamp& t) {
  // The seconds are halved, so DOS times keep two-second steps; 31 seconds is stored as 15.
  return uint32_t(t.minute) << 5 | uint32_t(t.second) >> 1 | uint32_t(t.hour) << 11 |
         uint32_t(t.day) << 16 | uint32_t(t.month) << 21 | uint32_t(t.year - 1980) << 25;
}

void TimeFromDosTime(uint32_t dosTime, TimeStamp& t) {
  // The halved seconds are doubled back, so 31 seconds returns as 30.
  t.second = int32_t(dosTime & 0x1F) * 2;
  t.minute = int32_t((dosTime >> 5) & 0x3F);
  t.hour = int32_t((dosTime >> 11) & 0x1F);
  t.day = int32_t((dosTime >> 16) & 0x1F);
  t.month = int32_t((dosTime >> 21) & 0xF);
  t.year = int32_t(dosTime >> 25) + 1980;
  t.remainder = 0;
}

uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
  // The division drops nanoseconds below 100.
  return uint64_t(seconds * int64_t(kUnitsPerSecond) + int64_t(kUnixEpochFileTime)) +
         nanoseconds / 100;
}

void UnixFromFileTime(uint64_t fileTime, int64_t& seconds, uint32_t& nanoseconds) {
  int64_t units = int64_t(fileTime - kUnixEpochFileTime);
  seconds = units / int64_t(kUnitsPerSecond);
  int64_t rest = units % int64_t(kUnitsPerSecond);
  // Division truncates toward zero, so a time before 1970 leaves a negative rest; moving down one
  // second keeps nanoseconds in 0..999999999, so units -1 gives seconds -1 and 999999900 ns.
  if (rest < 0) {
    rest += int64_t(kUnitsPerSecond);
    seconds--;
  }
  nanoseconds = uint32_t(rest * 100);
}

}  // namespace zol
