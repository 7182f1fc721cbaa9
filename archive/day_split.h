// The division of a component's samples into UTC days. Times are ticks of 0.0001 s since 1970, as
// mseed/utc_time.h counts them.
#pragma once

#include <cstdint>
#include <vector>

#include "mseed/utc_time.h"

namespace sismova::archive {

using Ticks = std::int64_t;

struct YearDay {
  int year = 0;
  int dayOfYear = 0;  // 1 = 1 January
  bool operator==(const YearDay&) const = default;
  auto operator<=>(const YearDay&) const = default;
};

// The time of `dayOfYear` of `year` plus the clock fields; fields beyond their range carry over.
Ticks TicksOf(int year, int dayOfYear, int hour, int minute, int second, int ticks = 0);
YearDay YearDayOf(Ticks time);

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

// FirstSampleAtOrAfter (mseed/utc_time.h) gives where each day's span begins.
using sismova::FirstSampleAtOrAfter;

}  // namespace sismova::archive
