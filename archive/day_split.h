// UTC times to the tick (0.0001 s, the resolution of a record's start time) and the division of a
// component's samples into UTC days.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sismova::archive {

// Ticks since 1970-01-01 00:00:00 UTC.
using Ticks = std::int64_t;
inline constexpr Ticks kTicksPerSecond = 10'000;
inline constexpr Ticks kTicksPerDay = 86'400 * kTicksPerSecond;

struct YearDay {
  int year = 0;
  int dayOfYear = 0;  // 1 = 1 January
  bool operator==(const YearDay&) const = default;
  auto operator<=>(const YearDay&) const = default;
};

// The time of `dayOfYear` of `year` plus the clock fields. Fields beyond their range carry over,
// as the record header's start time carries them: hour 25 is 01:00 the day after, day 366 of a
// common year is 1 January of the next.
Ticks TicksOf(int year, int dayOfYear, std::int64_t hour, std::int64_t minute, std::int64_t second,
              std::int64_t ticks = 0);
YearDay YearDayOf(Ticks time);

// "2005-08-29T09:26:15.0000": the time as a message shows it.
std::string FormatTime(Ticks time);

// One UTC day's share of a component's samples: samples firstSample .. firstSample + count - 1.
struct DaySpan {
  YearDay day;
  std::int64_t firstSample = 0;
  std::int64_t count = 0;
};

// Splits `count` samples, the first at `start` and one every 1/`rate` s after it, at the UTC
// midnights they cross: each day's span begins with its first sample at or after 00:00:00 and
// ends with its last sample before the next midnight. Exact for any start tick and integer rate
// (no rounding of sample times). Days in time order; none for count 0. Requires rate >= 1.
std::vector<DaySpan> SplitAtMidnights(Ticks start, std::int32_t rate, std::int64_t count);

// The index of the first sample at or after `time` of a series starting at `start`: 0 when
// `time` is not after `start`.
std::int64_t FirstSampleAtOrAfter(Ticks start, std::int32_t rate, Ticks time);

}  // namespace sismova::archive
