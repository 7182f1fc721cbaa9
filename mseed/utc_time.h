// UTC times as MiniSEED records carry them: whole ticks of 0.0001 s, no time zones and no leap
// seconds, and the calendar rules of the recorder's dates. Every time counted in ticks (record
// starts, day files, plot axes, the batch report) is counted since 1970-01-01T00:00:00Z.
#pragma once

#include <cstdint>
#include <string>

namespace sismova {

inline constexpr std::int64_t kTicksPerSecond = 10'000;
inline constexpr std::int64_t kTicksPerDay = 86'400 * kTicksPerSecond;

// A time as a record header's start time holds it: year, day of year (1 = 1 January), hour,
// minute, second, ticks (0 to 9,999).
struct DayOfYearTime {
  int year = 1970;
  int dayOfYear = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int ticks = 0;
};

// A time broken down by calendar date, for printing.
struct CalendarTime {
  int year, month, day;  // month 1 to 12, day 1 to 31
  int hour, minute, second, ticks;
};

// The Gregorian calendar's rule: every fourth year, but of the centuries only every fourth.
bool IsLeapYear(int year);
int DaysInYear(int year);
// Day of year of a month and day, 1 = 1 January. No range test: other values go through the same
// arithmetic.
std::int16_t DayOfYear(int month, int day, bool leapYear);

// Ticks since 1970 of `time`. Fields beyond their usual range carry over (day 366 of a common
// year is 1 January of the next), as plain arithmetic does.
std::int64_t ToTicks(const DayOfYearTime& time);

// `ticks` since 1970 broken down by calendar date.
CalendarTime ToCalendar(std::int64_t ticks);

// The day of year (1 = 1 January) of `ticks` since 1970.
int DayNumberInYear(std::int64_t ticks);

// ISO 8601 in UTC to 0.0001 s, e.g. "2005-08-29T09:26:15.0000Z".
std::string FormatIsoTime(std::int64_t ticks);

// Ticks from the start of a trace to its sample `index` at `samplesPerSecond`, rounded down to
// whole ticks as record start times store them.
std::int64_t SampleOffsetTicks(std::int64_t index, std::int32_t samplesPerSecond);

// The index of the first sample at or after `time` of a series starting at `start`, one sample
// every 1/`samplesPerSecond` s, exactly (no rounding of sample times): 0 when `time` is not after
// `start`. Where a day's share of a recording begins when `time` is a midnight.
std::int64_t FirstSampleAtOrAfter(std::int64_t start, std::int32_t samplesPerSecond,
                                  std::int64_t time);

}  // namespace sismova
