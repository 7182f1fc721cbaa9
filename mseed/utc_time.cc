/*
 * Converts between day-of-year times, calendar dates and a count of ticks since 1970, in integer
 * arithmetic throughout. Both directions pass through a whole number of days: ToTicks gets it from
 * DaysFromCivil, and ToCalendar splits it off and undoes that calculation. DayNumberInYear and
 * FormatIsoTime build on ToCalendar. The last two functions relate sample indexes to ticks.
 */
#include "mseed/utc_time.h"

#include <cstdio>

namespace sismova {

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar. Years are counted
// from 1 March so that the leap day ends its year; a 400-year era holds 146,097 days.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // March counts as month 0. The five months from March hold 153 days, so April gives (153 + 2) /
  // 5 = 31 days before it.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146'097 + dayOfEra - 719'468;
}

std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  // Division truncates toward zero, so a negative remainder takes one more off: tick -1 falls on
  // day -1, not day 0. Holds for positive divisors.
  return quotient - (value % divisor < 0);
}

}  // namespace

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInYear(int year) {
  return IsLeapYear(year) ? 366 : 365;
}

std::int16_t DayOfYear(int month, int day, bool leapYear) {
  int n = 31 * (month - 1);
  // Takes back what 31 days a month counted too many: September gives 248 - 3 - 1 - 1 = 243 days
  // before it in a common year.
  if (month > 2) n -= leapYear ? 2 : 3;
  if (month > 4) --n;
  if (month > 6) --n;
  if (month > 9) --n;
  if (month > 11) --n;
  return static_cast<std::int16_t>(n + day);
}

std::int64_t ToTicks(const DayOfYearTime& time) {
  const std::int64_t days = DaysFromCivil(time.year, 1, 1) + time.dayOfYear - 1;
  const std::int64_t seconds = ((days * 24 + time.hour) * 60 + time.minute) * 60 + time.second;
  return seconds * kTicksPerSecond + time.ticks;
}

CalendarTime ToCalendar(std::int64_t ticks) {
  const std::int64_t days = FloorDiv(ticks, kTicksPerDay);
  std::int64_t rest = ticks - days * kTicksPerDay;
  CalendarTime time{};
  time.ticks = static_cast<int>(rest % kTicksPerSecond);
  rest /= kTicksPerSecond;
  time.second = static_cast<int>(rest % 60);
  time.minute = static_cast<int>(rest / 60 % 60);
  time.hour = static_cast<int>(rest / 3600);

  // The inverse of DaysFromCivil.
  const std::int64_t shifted = days + 719'468;
  const std::int64_t era = FloorDiv(shifted, 146'097);
  const std::int64_t dayOfEra = shifted - era * 146'097;
  // Leap days are taken out before dividing by 365. Day 1460 is the 29 February that ends year 3:
  // (1460 - 1) / 365 = 3, where 1460 / 365 would give 4.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;  // 0 = March
  time.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  time.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  time.year = static_cast<int>(yearOfEra + era * 400 + (time.month <= 2));
  return time;
}

int DayNumberInYear(std::int64_t ticks) {
  const std::int64_t yearStart = ToTicks({.year = ToCalendar(ticks).year});
  return static_cast<int>(FloorDiv(ticks - yearStart, kTicksPerDay)) + 1;
}

std::string FormatIsoTime(std::int64_t ticks) {
  const CalendarTime t = ToCalendar(ticks);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%04dZ", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.ticks);
  return text;
}

std::int64_t SampleOffsetTicks(std::int64_t index, std::int32_t samplesPerSecond) {
  // Multiplying first keeps the error from growing with the index: sample 3 at 3 per second is
  // 10,000 ticks, not 3 * 3,333 = 9,999.
  return index * kTicksPerSecond / samplesPerSecond;
}

std::int64_t FirstSampleAtOrAfter(std::int64_t start, std::int32_t samplesPerSecond,
                                  std::int64_t time) {
  if (time <= start) return 0;
  // Sample i stands at start + i * 10000 / rate ticks, exactly: i >= (time - start) * rate / 10000,
  // rounded up.
  const std::int64_t scaled = (time - start) * samplesPerSecond;
  // At 3 samples per second from 0, time 3,334 gives (10,002 + 9,999) / 10,000 = 2, as sample 1
  // stands at 3,333.3.
  return (scaled + kTicksPerSecond - 1) / kTicksPerSecond;
}

}  // namespace sismova
