#include "archive/day_split.h"

#include <gtest/gtest.h>

namespace sismova::archive {
namespace {

TEST(DaySplitTest, TimesAndDaysRoundTrip) {
  struct Case {
    int year, dayOfYear, hour, minute, second;
    const char* text;
  };
  const Case cases[] = {
      {1970, 1, 0, 0, 0, "1970-01-01T00:00:00.0000"},
      {2005, 241, 9, 26, 15, "2005-08-29T09:26:15.0000"},
      {2004, 60, 12, 0, 0, "2004-02-29T12:00:00.0000"},     // leap day
      {2000, 366, 23, 59, 59, "2000-12-31T23:59:59.0000"},  // 2000 is a leap year
      {2005, 365, 23, 59, 59, "2005-12-31T23:59:59.0000"},
      {2005, 366, 0, 0, 0, "2006-01-01T00:00:00.0000"},    // day 366 of a common year carries
      {2005, 365, 24, 0, 10, "2006-01-01T00:00:10.0000"},  // as does hour 24
      {1999, 1, 0, 0, 0, "1999-01-01T00:00:00.0000"},
      {2100, 60, 0, 0, 0, "2100-03-01T00:00:00.0000"},  // 2100 is not
  };
  for (const Case& c : cases) {
    const Ticks t = TicksOf(c.year, c.dayOfYear, c.hour, c.minute, c.second);
    EXPECT_EQ(FormatTime(t), c.text) << c.text;
    const YearDay day = YearDayOf(t);
    EXPECT_EQ(TicksOf(day.year, day.dayOfYear, c.hour % 24, c.minute, c.second), t) << c.text;
  }
  EXPECT_EQ(TicksOf(2005, 241, 0, 0, 0) - TicksOf(2005, 240, 0, 0, 0), kTicksPerDay);
  EXPECT_EQ(FormatTime(TicksOf(2005, 241, 10, 21, 0, 2340)), "2005-08-29T10:21:00.2340");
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
