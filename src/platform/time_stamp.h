// TimeStamp: the broken-down local date and time in which every file time is
// kept (archive headers, found files, extracted files), and its conversions.
// "File time" is the Windows form: 100 ns units since 1601-01-01 UTC.
#pragma once
#include <cstdint>

namespace zol {

struct TimeStamp {
  int32_t year = 0;       // 0: not set
  int32_t month = 0;      // 1..12
  int32_t day = 0;        // 1..31
  int32_t hour = 0;       // 0..23
  int32_t minute = 0;     // 0..59
  int32_t second = 0;     // 0..59
  int32_t remainder = 0;  // below one second, in 100 ns units
  int32_t weekDay = 0;    // 0 Sunday
  int32_t yearDay = 0;    // counted from 0
};

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;

void TimeReset(TimeStamp& time);  // year := 0
bool IsLeapYear(int32_t year);
// Day of the year counted from 0 (month 1..12; out-of-range months give 0).
int32_t DayOfYear(int32_t year, int32_t month, int32_t day);

// UTC file time -> local TimeStamp (remainder = units below the second).
TimeStamp TimeFromFileTime(uint64_t fileTime);
// Local TimeStamp -> UTC file time; 0 when the fields do not form a valid date.
uint64_t TimeToFileTime(const TimeStamp& time);
// 0 when not set, else TimeToFileTime.
uint64_t TimeValue(const TimeStamp& time);
bool TimeEquals(const TimeStamp& a, const TimeStamp& b);
bool TimeIsLater(const TimeStamp& a, const TimeStamp& b);
bool TimeIsLaterOrEqual(const TimeStamp& a, const TimeStamp& b);

// DOS date and time: minute << 5 | second >> 1 | hour << 11 | day << 16 |
// month << 21 | (year - 1980) << 25.
uint32_t DosTimeOf(const TimeStamp& time);
// Fills year..second and remainder 0; day of week and of year are untouched.
void TimeFromDosTime(uint32_t dosTime, TimeStamp& time);

// Calendar arithmetic without any time zone (the system's SYSTEMTIME <->
// FILETIME conversions). FileTimeToFields fills every field incl. weekDay and
// yearDay; FieldsToFileTime ignores remainder, weekDay and yearDay and fails
// for out-of-range fields (month, day of that month, hour, minute, second,
// year 1601..30827).
TimeStamp FileTimeToFields(uint64_t fileTime);
bool FieldsToFileTime(const TimeStamp& fields, uint64_t& fileTime);

// UTC file time <-> local file time (the system's time zone).
uint64_t FileTimeToLocal(uint64_t fileTime);
uint64_t LocalToFileTime(uint64_t localFileTime);

// Unix seconds + nanoseconds <-> file time.
uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds);
void UnixFromFileTime(uint64_t fileTime, int64_t& seconds, uint32_t& nanoseconds);

}  // namespace zol
