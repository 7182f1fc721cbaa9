#include "archive/day_split.h"

#include <cstdio>

#include "conversion/recorder_file.h"

namespace sismova::archive {

namespace {

int DaysInYear(int year) {
  return IsLeapYear(year) ? 366 : 365;
}

// Days from 1970-01-01 to 1 January of `year`, counted with the Gregorian leap rule.
std::int64_t DaysBeforeYear(int year) {
  const auto leapDaysBefore = [](std::int64_t y) { return y / 4 - y / 100 + y / 400; };
  const std::int64_t y = year - 1;
  return 365 * (static_cast<std::int64_t>(year) - 1970) + leapDaysBefore(y) - leapDaysBefore(1969);
}

std::int64_t FloorDivide(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t CeilDivide(std::int64_t a, std::int64_t b) {
  return -FloorDivide(-a, b);
}

}  // namespace

Ticks TicksOf(int year, int dayOfYear, std::int64_t hour, std::int64_t minute, std::int64_t second,
              std::int64_t ticks) {
  const std::int64_t days = DaysBeforeYear(year) + dayOfYear - 1;
  return days * kTicksPerDay + ((hour * 60 + minute) * 60 + second) * kTicksPerSecond + ticks;
}

YearDay YearDayOf(Ticks time) {
  const std::int64_t days = FloorDivide(time, kTicksPerDay);
  // An estimate from the mean year, then at most a step or two to the right year.
  int year = static_cast<int>(1970 + FloorDivide(days * 400, 146097));
  while (DaysBeforeYear(year) > days) --year;
  while (DaysBeforeYear(year) + DaysInYear(year) <= days) ++year;
  return {year, static_cast<int>(days - DaysBeforeYear(year)) + 1};
}

std::string FormatTime(Ticks time) {
  const YearDay day = YearDayOf(time);
  const std::int64_t inDay = time - TicksOf(day.year, day.dayOfYear, 0, 0, 0);
  // Month and day of month from the day of year.
  static constexpr int kDaysBefore[2][13] = {
      {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
      {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};
  const int* before = kDaysBefore[IsLeapYear(day.year) ? 1 : 0];
  int month = 1;
  while (day.dayOfYear > before[month]) ++month;
  const std::int64_t seconds = inDay / kTicksPerSecond;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%04d", day.year, month,
                day.dayOfYear - before[month - 1], static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                static_cast<int>(inDay % kTicksPerSecond));
  return text;
}

std::int64_t FirstSampleAtOrAfter(Ticks start, std::int32_t rate, Ticks time) {
  if (time <= start) return 0;
  // Sample i stands at start + i * 10000 / rate ticks, exactly: i >= (time - start) * rate / 10000.
  return CeilDivide((time - start) * rate, kTicksPerSecond);
}

std::vector<DaySpan> SplitAtMidnights(Ticks start, std::int32_t rate, std::int64_t count) {
  std::vector<DaySpan> spans;
  std::int64_t first = 0;
  YearDay day = YearDayOf(start);
  while (first < count) {
    const Ticks nextMidnight = TicksOf(day.year, day.dayOfYear + 1, 0, 0, 0);
    std::int64_t end = FirstSampleAtOrAfter(start, rate, nextMidnight);
    if (end > count) end = count;
    spans.push_back({day, first, end - first});
    first = end;
    day = YearDayOf(nextMidnight);
  }
  return spans;
}

}  // namespace sismova::archive
