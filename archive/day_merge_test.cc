#include "archive/day_merge.h"

#include <gtest/gtest.h>

#include <numeric>

namespace sismova::archive {
namespace {

using Outcome = MergePlan::Outcome;

// A stored record holding samples `first` .. `first + count - 1` of `base`, a series starting at
// `baseStart`; its start is cut to the tick as a header cuts it, and its end is that start plus
// its length cut to the tick, as a day file reads it (a tick before the exact time at some rates).
struct StoredRecord {
  RecordSpan span;
  std::vector<std::int32_t> samples;
};

StoredRecord Slice(const std::vector<std::int32_t>& base, Ticks baseStart, std::int32_t rate,
                   std::int64_t first, std::int64_t count) {
  StoredRecord record;
  const Ticks start = baseStart + first * kTicksPerSecond / rate;
  record.span = {start, start + (count - 1) * kTicksPerSecond / rate, rate, count};
  record.samples.assign(base.begin() + first, base.begin() + first + count);
  return record;
}

MergePlan Plan(const std::vector<StoredRecord>& stored, const SampleRun& incoming) {
  std::vector<RecordSpan> spans;
  for (const StoredRecord& record : stored) spans.push_back(record.span);
  return PlanMerge(
      spans, [&](std::size_t i) { return std::span(stored[i].samples); }, incoming);
}

class DayMergeTest : public ::testing::Test {
 protected:
  DayMergeTest() : samples(1000) { std::iota(samples.begin(), samples.end(), -500); }

  // Samples `first` .. `first + count - 1` of the series as an incoming run.
  SampleRun Incoming(std::int64_t first, std::int64_t count) const {
    return {start + first * kTicksPerSecond / rate, rate,
            std::span(samples).subspan(static_cast<std::size_t>(first),
                                       static_cast<std::size_t>(count))};
  }
  StoredRecord Stored(std::int64_t first, std::int64_t count) const {
    return Slice(samples, start, rate, first, count);
  }

  std::int32_t rate = 3;  // sample times fall between ticks
  Ticks start = TicksOf(2005, 241, 9, 26, 15);
  std::vector<std::int32_t> samples;
};

TEST_F(DayMergeTest, NewAndAlreadyStoredSamples) {
  struct Case {
    const char* name;
    std::vector<StoredRecord> stored;
    std::int64_t first, count;
    Outcome outcome;
    std::vector<IndexRange> newSamples;
  };
  const Case cases[] = {
      {"empty day file", {}, 0, 600, Outcome::kNewSamples, {{0, 600}}},
      {"the same samples in two records",
       {Stored(0, 250), Stored(250, 350)},
       0,
       600,
       Outcome::kNothingNew,
       {}},
      {"a part of what is stored", {Stored(0, 600)}, 100, 200, Outcome::kNothingNew, {}},
      {"stored in the middle",
       {Stored(200, 100)},
       0,
       600,
       Outcome::kNewSamples,
       {{0, 200}, {300, 600}}},
      {"stored records in any order",
       {Stored(400, 200), Stored(0, 100)},
       0,
       600,
       Outcome::kNewSamples,
       {{100, 400}}},
      {"stored just before and just after",
       {Stored(0, 100), Stored(700, 100)},
       100,
       600,
       Outcome::kNewSamples,
       {{0, 600}}},
      {"gap filled",
       {Stored(0, 100), Stored(200, 100)},
       0,
       300,
       Outcome::kNewSamples,
       {{100, 200}}},
  };
  for (const Case& c : cases) {
    const MergePlan plan = Plan(c.stored, Incoming(c.first, c.count));
    EXPECT_EQ(plan.outcome, c.outcome) << c.name;
    EXPECT_EQ(plan.newSamples, c.newSamples) << c.name;
  }
}

TEST_F(DayMergeTest, OtherValuesOnStoredTimesAreAnOverlap) {
  std::vector<std::int32_t> other = samples;
  other[450] += 1;
  other[470] -= 7;
  const StoredRecord differing = Slice(other, start, rate, 400, 200);
  MergePlan plan = Plan({Stored(0, 400), differing}, Incoming(0, 600));
  EXPECT_EQ(plan.outcome, Outcome::kOverlap);
  EXPECT_TRUE(plan.newSamples.empty());
  // From the first differing sample to the end of what the two share.
  EXPECT_EQ(FormatIsoTime(plan.overlapStart), FormatIsoTime(start + 450 * kTicksPerSecond / rate));
  EXPECT_EQ(FormatIsoTime(plan.overlapEnd), FormatIsoTime(start + 599 * kTicksPerSecond / rate));

  // Another rate over the same times: nothing can be compared, so it conflicts.
  StoredRecord fast = Stored(100, 100);
  fast.span.rate = 100;
  fast.span.end = fast.span.start + 99 * 100;
  plan = Plan({fast}, Incoming(0, 600));
  EXPECT_EQ(plan.outcome, Outcome::kOverlap);
  EXPECT_EQ(plan.overlapStart, fast.span.start);
  EXPECT_EQ(plan.overlapEnd, fast.span.end);

  // The same values a second later are other values at those times.
  plan = Plan({Slice(samples, start + kTicksPerSecond, rate, 0, 100)}, Incoming(0, 600));
  EXPECT_EQ(plan.outcome, Outcome::kOverlap);
  EXPECT_EQ(plan.overlapStart, start + kTicksPerSecond);
}

// A run planned against a day file and against a neighbour's records: new is what both lack,
// trimmed what either trims, one stretch where they touch.
TEST(CombinePlansTest, NewWhereBothLackTrimmedWhereEitherTrims) {
  struct Case {
    const char* name;
    std::vector<IndexRange> newA, trimmedA, newB, trimmedB;
    std::vector<IndexRange> newSamples, trimmed;
    Outcome outcome;
  };
  const Case cases[] = {
      {"all new in both", {{0, 100}}, {}, {{0, 100}}, {}, {{0, 100}}, {}, Outcome::kNewSamples},
      {"the neighbour holds the start",
       {{0, 100}},
       {},
       {{5, 100}},
       {},
       {{5, 100}},
       {},
       Outcome::kNewSamples},
      {"the neighbour holds the end",
       {{0, 100}},
       {},
       {{0, 90}},
       {},
       {{0, 90}},
       {},
       Outcome::kNewSamples},
      {"stretches of each",
       {{0, 10}, {20, 40}, {60, 100}},
       {},
       {{5, 30}, {35, 70}},
       {},
       {{5, 10}, {20, 30}, {35, 40}, {60, 70}},
       {},
       Outcome::kNewSamples},
      {"nothing new in one", {}, {}, {{0, 100}}, {}, {}, {}, Outcome::kNothingNew},
      {"apart", {{0, 10}}, {}, {{10, 20}}, {}, {}, {}, Outcome::kNothingNew},
      {"trimmed in each, touching",
       {{10, 100}},
       {{0, 10}},
       {{0, 10}, {20, 100}},
       {{10, 20}},
       {{20, 100}},
       {{0, 20}},
       Outcome::kNewSamples},
      {"trimmed in each, apart",
       {{10, 90}},
       {{0, 10}},
       {{0, 90}},
       {{90, 100}},
       {{10, 90}},
       {{0, 10}, {90, 100}},
       Outcome::kNewSamples},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MergePlan a{c.newA.empty() ? Outcome::kNothingNew : Outcome::kNewSamples, c.newA};
    a.trimmed = c.trimmedA;
    MergePlan b{c.newB.empty() ? Outcome::kNothingNew : Outcome::kNewSamples, c.newB};
    b.trimmed = c.trimmedB;
    for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
      const MergePlan plan = CombinePlans(x, y);
      EXPECT_EQ(plan.outcome, c.outcome);
      EXPECT_EQ(plan.newSamples, c.newSamples);
      EXPECT_EQ(plan.trimmed, c.trimmed);
    }
  }
}

}  // namespace
}  // namespace sismova::archive
