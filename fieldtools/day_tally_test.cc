/*
 * Checks how recordings are split into UTC days, and when a tally gives back or withholds a day's
 * statistics. The split is tested directly on recordings made by hand. The tally is driven through
 * Convert, which plays the conversion's part on the test's own thread: FileBegins, Decoded for
 * each component, then Complete or not. Close must come before statistics can be had, as it turns
 * the counts into figures.
 */
#include "fieldtools/day_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "conversion/convert_file.h"
#include "conversion/sample_extremes.h"
#include "mseed/utc_time.h"

namespace sismova::fieldtools {
namespace {

// 2026-03-15 00:00:00 UTC, in days and microseconds since 1970.
constexpr std::int64_t kDay = 20'527;
constexpr std::int64_t kMidnight = kDay * kMicrosPerDay;
constexpr std::int64_t kSecond = kMicrosPerSecond;

StreamRecording Stream(std::int64_t startMicros, std::int32_t rate, std::int64_t samples,
                       std::string location = {}) {
  // Filled by position, so the values must follow the order of StreamRecording's members. The
  // channel carries a component letter, which FamilyOf cuts off.
  return {"XY", "ABC", std::move(location), "HHZ", startMicros, rate, samples, "a.r01", {}};
}

// Day, first sample and count of each share, for comparing.
std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> Triples(
    const std::vector<DayShare>& shares) {
  // DayShare has no equality operator; tuples compare element by element.
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> triples;
  for (const DayShare& s : shares) triples.emplace_back(s.day, s.first, s.count);
  return triples;
}

TEST(DayTallyTest, EachSampleBelongsToTheDayItsTimeFallsOn) {
  // At 100 Hz samples lie 10 ms apart: from a start 5 ms before midnight, sample 0 falls on the
  // old day and sample 1, 5 ms past midnight, on the new one. Over three days, sample 86,401 comes
  // that many seconds after a start 1 s before midnight, so exactly at the next midnight.
  const struct {
    const char* what;
    StreamRecording recording;
    std::vector<DayShare> shares;
  } cases[] = {
      {"within a day", Stream(kMidnight + 3600 * kSecond, 1, 10), {{kDay, 0, 10}}},
      {"last sample just before midnight",
       Stream(kMidnight - 10 * kSecond, 1, 10),
       {{kDay - 1, 0, 10}}},
      {"a sample at midnight starts the new day",
       Stream(kMidnight - 5 * kSecond, 1, 10),
       {{kDay - 1, 0, 5}, {kDay, 5, 5}}},
      {"a single sample before midnight at 100 Hz",
       Stream(kMidnight - kSecond / 200, 100, 100),
       {{kDay - 1, 0, 1}, {kDay, 1, 99}}},
      {"three days",
       Stream(kMidnight - kSecond, 1, 86'400 + 2),
       {{kDay - 1, 0, 1}, {kDay, 1, 86'400}, {kDay + 1, 86'401, 1}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Triples(DaySharesOf(c.recording)), Triples(c.shares)) << c.what;
  }
}

TEST(DayTallyTest, FamilyIsTheStreamWithoutItsComponent) {
  // An empty location keeps both its dots.
  EXPECT_EQ(FamilyOf(Stream(0, 1, 1)), "XY.ABC..HH");
  EXPECT_EQ(FamilyOf(Stream(0, 1, 1, "00")), "XY.ABC.00.HH");
}

// Hands the three components of a recorder file starting at `startMicros`, one sample a second,
// to `tally` as a conversion does: Z holds `z`, N and E a constant.
void Convert(DayTally& tally, const std::string& path, std::int64_t startMicros,
             const std::vector<std::int32_t>& z, bool completes = true) {
  ConversionWorkspace workspace;
  ASSERT_TRUE(SetFilePath(workspace, path));
  Recording& r = workspace.recording;
  r.network = "XY";
  r.station = "ABC";
  r.channel = "HH";
  r.sampleRate = 1;
  r.startTicks = startMicros / (kMicrosPerSecond / kTicksPerSecond);
  r.samples = static_cast<std::int64_t>(z.size());
  // The days are worked out here from the start, rate and length, so the recording must be filled
  // in first.
  const std::unique_ptr<SampleObserver::FileSamples> file = tally.FileBegins(workspace);
  ASSERT_TRUE(file);
  const std::vector<std::int32_t> other(z.size(), 7);
  const std::int32_t* const samples[] = {z.data(), other.data(), other.data()};
  for (std::uint8_t c = 0; c < kComponentCount; ++c) {
    file->Decoded(c, 0, samples[c], r.samples, ExtremesOf(samples[c], r.samples));
  }
  // Otherwise the file's destructor ends it as incomplete, which marks its days failed.
  if (completes) file->Complete();
}

TEST(DayTallyTest, ADayCountsOnlyForExactlyTheFilesThatMadeIt) {
  DayTally tally;
  Convert(tally, "a.r01", kMidnight + 60 * kSecond, {5, -3, 5});
  Convert(tally, "b.r01", kMidnight + 3600 * kSecond, {100});
  // Sorted, as Close sorts the day's paths and Counted compares the lists in order.
  const std::vector<std::string> both = {"a.r01", "b.r01"};
  // Open days give nothing until the tally closes.
  EXPECT_EQ(tally.Counted("XY.ABC..HH", kDay, 0, both), nullptr);
  tally.Close();

  const SampleStatistics* z = tally.Counted("XY.ABC..HH", kDay, 0, both);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->count, 4u);
  EXPECT_EQ(z->min, -3);
  EXPECT_EQ(z->max, 100);
  // 5 - 3 + 5 + 100; the repeated 5 leaves three unique values among four samples.
  EXPECT_EQ(z->sum, 107);
  EXPECT_EQ(z->unique, 3u);
  const SampleStatistics* n = tally.Counted("XY.ABC..HH", kDay, 1, both);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->count, 4u);
  EXPECT_EQ(n->unique, 1u);

  // Other files, another day or another stream: not what was counted.
  EXPECT_EQ(tally.Counted("XY.ABC..HH", kDay, 0, {"a.r01"}), nullptr);
  EXPECT_EQ(tally.Counted("XY.ABC..HH", kDay, 0, {"a.r01", "b.r01", "c.r01"}), nullptr);
  EXPECT_EQ(tally.Counted("XY.ABC..HH", kDay + 1, 0, both), nullptr);
  EXPECT_EQ(tally.Counted("XY.DEF..HH", kDay, 0, both), nullptr);
}

TEST(DayTallyTest, AFileThatDoesNotCompleteLeavesItsDayToBeReadAgain) {
  DayTally tally;
  Convert(tally, "a.r01", kMidnight, {1, 2, 3});
  Convert(tally, "b.r01", kMidnight + 3600 * kSecond, {4}, false);
  tally.Close();
  EXPECT_EQ(tally.Counted("XY.ABC..HH", kDay, 0, {"a.r01", "b.r01"}), nullptr);
  // The samples of b.r01 went into the same counts and cannot be taken out, so a.r01 alone gets
  // nothing either.
  EXPECT_EQ(tally.Counted("XY.ABC..HH", kDay, 0, {"a.r01"}), nullptr);
}

}  // namespace
}  // namespace sismova::fieldtools
