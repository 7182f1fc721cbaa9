/*
 * Checks the tick conversions against fixed dates, then against the separate month arithmetic of
 * DayOfYear. The fixed cases go from fields to ticks and back out as text, so an error in either
 * direction shows. Sample offsets are tested on their own, with rates that do and do not divide a
 * second into whole ticks.
 */
#include "mseed/utc_time.h"

#include <gtest/gtest.h>

namespace sismova {
namespace {

TEST(UtcTimeTest, DayOfYearTimesInIsoForm) {
  const struct {
    DayOfYearTime time;
    const char* iso;
    // Expected after any carry, so it can differ from the day put in: day 366 of 2005 comes back
    // as 1.
    int dayOfYear;
  } cases[] = {
      {{1970, 1, 0, 0, 0, 0}, "1970-01-01T00:00:00.0000Z", 1},
      {{1969, 365, 23, 59, 59, 9999}, "1969-12-31T23:59:59.9999Z", 365},
      {{2000, 60, 12, 0, 0, 0}, "2000-02-29T12:00:00.0000Z", 60},
      {{2001, 60, 0, 0, 0, 0}, "2001-03-01T00:00:00.0000Z", 60},
      {{2004, 366, 1, 2, 3, 4}, "2004-12-31T01:02:03.0004Z", 366},
      {{2005, 241, 9, 26, 15, 0}, "2005-08-29T09:26:15.0000Z", 241},
      {{2005, 366, 0, 0, 10, 0}, "2006-01-01T00:00:10.0000Z", 1},  // carried into the next year
      {{2100, 60, 0, 0, 0, 0}, "2100-03-01T00:00:00.0000Z", 60},   // 2100 is not a leap year
      {{2070, 1, 0, 0, 0, 0}, "2070-01-01T00:00:00.0000Z", 1},
  };
  for (const auto& c : cases) {
    const std::int64_t ticks = ToTicks(c.time);
    EXPECT_EQ(FormatIsoTime(ticks), c.iso);
    EXPECT_EQ(DayNumberInYear(ticks), c.dayOfYear) << c.iso;
  }
  // Pins the size of a day directly; the cases above would not show an error that ToTicks and
  // ToCalendar share.
  EXPECT_EQ(ToTicks({1970, 2, 0, 0, 0, 0}), 86'400 * kTicksPerSecond);
}

TEST(UtcTimeTest, DaysBeforeEachMonth) {
  // Days before each month, hence the + 1 for the month's first day below.
  const int common[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int leap[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(DayOfYear(month, 1, false), common[month - 1] + 1) << month;
    EXPECT_EQ(DayOfYear(month, 1, true), leap[month - 1] + 1) << month;
  }
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2004));
  EXPECT_FALSE(IsLeapYear(2001));
}

// The recorder's dates (month and day) and the records' times (ticks) reach the day of year by
// two roads; they agree on every day, across a leap day and into the next year.
TEST(UtcTimeTest, DayOfYearOfEveryDateAgreesWithTicks) {
  // Common and leap years, with both kinds of century: 2000 has a 29 February, 2100 does not.
  for (const int year : {1999, 2000, 2004, 2070, 2100}) {
    int dayOfYear = 0;
    for (std::int64_t ticks = ToTicks({.year = year}); ToCalendar(ticks).year == year;
         ticks += 86'400 * kTicksPerSecond) {
      const CalendarTime date = ToCalendar(ticks);
      ++dayOfYear;
      // Stops at the first day that disagrees, since one slip in the count would fail every later
      // day as well.
      ASSERT_EQ(DayOfYear(date.month, date.day, IsLeapYear(year)), dayOfYear)
          << year << '-' << date.month << '-' << date.day;
      ASSERT_EQ(DayNumberInYear(ticks), dayOfYear);
    }
    // The loop ends when ToCalendar changes year, so this count shows that it changes on the right
    // day.
    EXPECT_EQ(dayOfYear, DaysInYear(year)) << year;
  }
  EXPECT_EQ(DaysInYear(2000), 366);
  EXPECT_EQ(DaysInYear(2100), 365);
  EXPECT_EQ(DaysInYear(1999), 365);
}

TEST(UtcTimeTest, SampleOffsetsRoundDownToWholeTicks) {
  EXPECT_EQ(SampleOffsetTicks(0, 100), 0);
  EXPECT_EQ(SampleOffsetTicks(360'049, 100), 36'004'900);
  EXPECT_EQ(SampleOffsetTicks(1, 3), 3'333);
  EXPECT_EQ(SampleOffsetTicks(3, 3), 10'000);
  // The result is beyond 32 bits, so this also checks that the arithmetic is done in 64.
  EXPECT_EQ(SampleOffsetTicks(1'199'999, 1), 11'999'990'000);
}

}  // namespace
}  // namespace sismova
