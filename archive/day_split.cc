/*
 * Converts between calendar fields and ticks, and cuts a run of samples into one span per UTC day
 * by stepping from midnight to midnight.
 */
#include "archive/day_split.h"

#include <algorithm>

namespace sismova::archive {

Ticks TicksOf(int year, int dayOfYear, int hour, int minute, int second, int ticks) {
  return ToTicks({year, dayOfYear, hour, minute, second, ticks});
}

YearDay YearDayOf(Ticks time) {
  return {ToCalendar(time).year, DayNumberInYear(time)};
}

std::vector<DaySpan> SplitAtMidnights(Ticks start, std::int32_t rate, std::int64_t count) {
  std::vector<DaySpan> spans;
  std::int64_t first = 0;
  YearDay day = YearDayOf(start);
  while (first < count) {
    // Day 366 of 2005 carries over, so YearDayOf below makes it 2006.001.
    const Ticks nextMidnight = TicksOf(day.year, day.dayOfYear + 1, 0, 0, 0);
    // An index from `start`, not from `first`; `count` caps the last day.
    const std::int64_t end = std::min(FirstSampleAtOrAfter(start, rate, nextMidnight), count);
    spans.push_back({day, first, end - first});
    first = end;
    day = YearDayOf(nextMidnight);
  }
  return spans;
}

}  // namespace sismova::archive
