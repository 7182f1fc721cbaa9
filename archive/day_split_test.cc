#include "archive/day_split.h"

#include <gtest/gtest.h>

namespace sismova::archive {
namespace {

TEST(DaySplitTest, DaysOfYearCarryOverYearEnds) {
  struct Case {
    int year, dayOfYear, hour;
    YearDay day;
  };
  const Case cases[] = {
      {2004, 60, 12, {2004, 60}},    // 29 February
      {2004, 366, 23, {2004, 366}},  // 2004 is a leap year
      {2005, 366, 0, {2006, 1}},     // day 366 of a common year is the next year's first
      {2005, 365, 24, {2006, 1}},    // as is hour 24 of its last
      {2100, 366, 0, {2101, 1}},     // 2100 is not a leap year
      {2000, 366, 0, {2000, 366}},   // 2000 is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(YearDayOf(TicksOf(c.year, c.dayOfYear, c.hour, 0, 0)), c.day)
        << c.year << "." << c.dayOfYear << " " << c.hour;
  }
}

TEST(DaySplitTest, SplitsExactlyAtMidnight) {
  struct Case {
    const char* name;
    Ticks start;
    std::int32_t rate;
    std::int64_t count;
    std::vector<DaySpan> spans;
  };
  const Ticks lastTenSeconds = TicksOf(2005, 241, 23, 59, 50);
  const Case cases[] = {
      // 1,000 samples before midnight, 00:00:00.00 is sample 1,000.
      {"crossing", lastTenSeconds, 100, 3000, {{{2005, 241}, 0, 1000}, {{2005, 242}, 1000, 2000}}},
      {"ends just before midnight", lastTenSeconds, 100, 1000, {{{2005, 241}, 0, 1000}}},
      {"one sample on midnight",
       lastTenSeconds,
       100,
       1001,
       {{{2005, 241}, 0, 1000}, {{2005, 242}, 1000, 1}}},
      // At 3 per second samples fall on thirds of a second: 30 before midnight, the 31st on it.
      {"rate not dividing a second into ticks",
       lastTenSeconds,
       3,
       40,
       {{{2005, 241}, 0, 30}, {{2005, 242}, 30, 10}}},
      // A start between ticks' worth of samples: 0.5 s before midnight at 3 per second, samples at
      // -0.5, -0.1667 and +0.1667 s: two before.
      {"start off the sample grid",
       TicksOf(2005, 241, 23, 59, 59, 5000),
       3,
       4,
       {{{2005, 241}, 0, 2}, {{2005, 242}, 2, 2}}},
      {"leap day into 1 March",
       TicksOf(2004, 60, 23, 59, 59),
       1,
       3,
       {{{2004, 60}, 0, 1}, {{2004, 61}, 1, 2}}},
      {"day 366 into the next year",
       TicksOf(2004, 366, 23, 59, 59),
       100,
       200,
       {{{2004, 366}, 0, 100}, {{2005, 1}, 100, 100}}},
      {"day 365 into 2006.001",
       TicksOf(2005, 365, 23, 59, 59),
       100,
       200,
       {{{2005, 365}, 0, 100}, {{2006, 1}, 100, 100}}},
      {"two midnights",
       TicksOf(2005, 241, 23, 0, 0),
       1,
       26 * 3600,
       {{{2005, 241}, 0, 3600}, {{2005, 242}, 3600, 86400}, {{2005, 243}, 90000, 3600}}},
      {"no samples", lastTenSeconds, 100, 0, {}},
  };
  for (const Case& c : cases) {
    const std::vector<DaySpan> spans = SplitAtMidnights(c.start, c.rate, c.count);
    ASSERT_EQ(spans.size(), c.spans.size()) << c.name;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i].day, c.spans[i].day) << c.name << " " << i;
      EXPECT_EQ(spans[i].firstSample, c.spans[i].firstSample) << c.name << " " << i;
      EXPECT_EQ(spans[i].count, c.spans[i].count) << c.name << " " << i;
    }
  }
}

}  // namespace
}  // namespace sismova::archive
