// The availability of streams as a model: junctions between recordings, day rows across midnight
// and a leap day, and the facts a converted file gives.
#include "fieldtools/availability.h"

#include <gtest/gtest.h>

#include "fieldtools/availability_test_cases.h"
#include "mseed/utc_time.h"
#include "tests/support/converted_file.h"

namespace sismova::fieldtools {
namespace {

using namespace availability_cases;

// A junction as the cases write it: the times are microseconds since 1970, and the two names are
// the paths of the recordings it lies between, the earlier one in `after`.
struct Expected {
  std::int64_t start, end;
  const char* after;
  const char* before;
};

// Junctions are compared by position, so their order counts too. The sizes are asserted first
// because `want` is indexed with the positions of `got`; a failed assertion returns from this
// helper alone, and the calling test goes on to its next check.
void ExpectJunctions(const std::vector<Junction>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].startMicros, want[i].start) << i;
    EXPECT_EQ(got[i].endMicros, want[i].end) << i;
    EXPECT_EQ(got[i].after, want[i].after) << i;
    EXPECT_EQ(got[i].before, want[i].before) << i;
  }
}

TEST(AvailabilityTest, JunctionsBetweenRecordings) {
  const std::int64_t t0 = At(2024, 61, 0);
  const std::int64_t end = t0 + kHour;  // of the first recording, "a"
  // The sample period at 100 Hz, the default rate of Recording(): 1,000,000 / 100 = 10,000
  // microseconds.
  const std::int64_t sample = kSecond / 100;
  // Half a sample, 5,000 microseconds, counts as touching, while a rate change at a touching
  // junction is listed as a gap of no length. Where "b" lies inside "a", from 600 s to 1200 s, "c"
  // begins at the end of "a" and no gap is expected: a gap is measured from the furthest end so
  // far, not from the end of the recording before. In the last case "b" ends at end + 601 s and
  // "c" starts at end + 602 s, which leaves a gap of one second.
  const struct Case {
    const char* name;
    std::vector<StreamRecording> recordings;
    std::vector<Expected> gaps, overlaps;
  } cases[] = {
      {"touching", {Recording("a", t0, 3600), Recording("b", end, 600)}, {}, {}},
      {"one sample later",
       {Recording("a", t0, 3600), Recording("b", end + sample, 600)},
       {{end, end + sample, "a", "b"}},
       {}},
      {"one sample earlier",
       {Recording("a", t0, 3600), Recording("b", end - sample, 600)},
       {},
       {{end - sample, end, "a", "b"}}},
      {"half a sample later joins on",
       {Recording("a", t0, 3600), Recording("b", end + sample / 2, 600)},
       {},
       {}},
      {"wholly inside an earlier one",
       {Recording("a", t0, 3600), Recording("b", t0 + 600 * kSecond, 600), Recording("c", end, 60)},
       {},
       {{t0 + 600 * kSecond, t0 + 1200 * kSecond, "a", "b"}}},
      {"one second later",
       {Recording("a", t0, 3600), Recording("b", end + kSecond, 600)},
       {{end, end + kSecond, "a", "b"}},
       {}},
      {"one hour later",
       {Recording("a", t0, 3600), Recording("b", end + kHour, 600)},
       {{end, end + kHour, "a", "b"}},
       {}},
      {"a rate change, touching",
       {Recording("a", t0, 3600), Recording("b", end, 600, 200)},
       {{end, end, "a", "b"}},
       {}},
      {"a rate change, overlapping",
       {Recording("a", t0, 3600), Recording("b", end - kSecond, 600, 50)},
       {},
       {{end - kSecond, end, "a", "b"}}},
      {"found out of time order",
       {Recording("c", end + 2 * kSecond + 600 * kSecond, 60), Recording("b", end + kSecond, 600),
        Recording("a", t0, 3600)},
       {{end, end + kSecond, "a", "b"}, {end + 601 * kSecond, end + 602 * kSecond, "b", "c"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<StreamAvailability> streams = BuildAvailability(c.recordings);
    // The recordings of a case share network, station, location and channel, so they make one
    // stream even where the rate changes from 100 Hz to 200 or 50 Hz.
    ASSERT_EQ(streams.size(), 1u);
    const StreamAvailability& s = streams[0];
    EXPECT_EQ(s.recordings, static_cast<std::int64_t>(c.recordings.size()));
    // The earliest start, not that of the recording listed first: the last case lists "a" at the
    // end.
    EXPECT_EQ(s.startMicros, t0);
    ExpectJunctions(s.gaps, c.gaps);
    ExpectJunctions(s.overlaps, c.overlaps);
  }
}

TEST(AvailabilityTest, DayRowsAcrossMidnightAndALeapDay) {
  const struct {
    const char* name;
    std::vector<StreamRecording> recordings;
    // Durations are in seconds here and are multiplied by kSecond when compared. On 29 February
    // "a" covers 00:00 to 12:00 and "b" 13:00 to 24:00, which makes 23 hours and a gap of 3600 s;
    // "c", from 20:00 to 20:30, lies inside "b" and adds 1800 s of overlap but no coverage.
    struct Row {
      const char* day;
      std::int64_t coveredSeconds, gaps, gapSeconds, overlaps, overlapSeconds, clipped;
    };
    std::vector<Row> rows;
  } cases[] = {
      {"midnight",
       {Recording("a", At(2023, 365, 23, 30), 3600)},
       {{"2023-12-31", 1800, 0, 0, 0, 0, 0}, {"2024-01-01", 1800, 0, 0, 0, 0, 0}}},
      // Ends on midnight: its last sample is on the 31st, so 1 January has no row.
      {"ending on midnight",
       {Recording("a", At(2023, 365, 23), 3600)},
       {{"2023-12-31", 3600, 0, 0, 0, 0, 0}}},
      // A gap from 23:00 to 01:00 counts whole on the day it starts, where the next recording
      // was expected, not on the day that recording starts.
      {"gap across midnight",
       {Recording("a", At(2023, 365, 22), 3600), Recording("b", At(2024, 1, 1), 3600)},
       {{"2023-12-31", 3600, 1, 7200, 0, 0, 0}, {"2024-01-01", 3600, 0, 0, 0, 0, 0}}},
      {"leap day",
       LeapDay(),
       {{"2024-02-28", 3600, 0, 0, 0, 0, 0},
        {"2024-02-29", 23 * 3600, 1, 3600, 1, 1800, 5},
        {"2024-03-01", 3600, 0, 0, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<StreamAvailability> streams = BuildAvailability(c.recordings);
    ASSERT_EQ(streams.size(), 1u);
    const std::vector<DayRow>& days = streams[0].days;
    // A row too many, such as one for a day that a recording merely ends on, stops the test here,
    // before the rows are indexed.
    ASSERT_EQ(days.size(), c.rows.size());
    for (std::size_t i = 0; i < days.size(); ++i) {
      EXPECT_EQ(FormatDay(days[i].day), c.rows[i].day);
      EXPECT_EQ(days[i].coveredMicros, c.rows[i].coveredSeconds * kSecond) << c.rows[i].day;
      EXPECT_EQ(days[i].gaps, c.rows[i].gaps) << c.rows[i].day;
      EXPECT_EQ(days[i].gapMicros, c.rows[i].gapSeconds * kSecond) << c.rows[i].day;
      EXPECT_EQ(days[i].overlaps, c.rows[i].overlaps) << c.rows[i].day;
      EXPECT_EQ(days[i].overlapMicros, c.rows[i].overlapSeconds * kSecond) << c.rows[i].day;
      EXPECT_EQ(days[i].clippedSamples, c.rows[i].clipped) << c.rows[i].day;
    }
  }
}

TEST(AvailabilityTest, StreamsOfAConvertedFile) {
  // From 31 December 2023, 23:59:50, 20 s at 100 Hz: 10 s on either side of midnight.
  std::vector<std::int32_t> z(2000, 0), n(2000, 0), e(2000, 0);
  // Both ends of the range count as clipped, and so does -8'388'607. At 100 Hz samples 0 to 999
  // fall on 31 December and 1000 to 1999 on 1 January, so 999 and 1000 are the neighbours of
  // midnight and each day gets two.
  z[5] = 8'388'607;
  z[999] = -8'388'607;
  z[1000] = -8'388'608;
  z[1999] = 8'388'607;
  e[0] = 8'388'606;  // not full scale, nor these, whose high byte is that of full scale
  n[3] = -8'388'606;
  // In three bytes this is 7F FE FF, which differs from the positive full scale 7F FF FF in the
  // middle byte alone; -8'388'353 is 80 00 FF, with the first two bytes of the negative one.
  n[4] = 8'388'351;
  n[1500] = -8'388'353;
  e[7] = -8'388'607;  // E: the last three bytes of its group
  const auto converted = testing::ConvertRecorder({"ABC", "311223", "235950", 100}, z, n, e);
  ASSERT_EQ(converted->result, FileOutcome::kConverted);
  const std::int32_t* decoded[3] = {z.data(), n.data(), e.data()};
  // Without the samples a null pointer is passed, and the counts have to come from the workspace;
  // both ways must give the same facts.
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given ? "samples given" : "samples decoded");
    const std::vector<StreamRecording> streams =
        StreamRecordingsOf(converted->workspace, "00", given ? decoded : nullptr);
    ASSERT_EQ(streams.size(), 3u);
    // The keys of clippedByDay are days since 1970: `day` is 1 January 2024 and day - 1 is 31
    // December 2023.
    const std::int64_t day = At(2024, 1, 0) / kMicrosPerDay;
    EXPECT_EQ(streams[0].channel, "HHZ");
    EXPECT_EQ(streams[2].channel, "HHE");
    EXPECT_EQ(streams[0].network, "XY");
    EXPECT_EQ(streams[0].station, "ABC");
    EXPECT_EQ(streams[0].location, "00");
    EXPECT_EQ(streams[0].startMicros, At(2023, 365, 23, 59, 50));
    EXPECT_EQ(streams[0].samples, 2000);
    EXPECT_EQ(streams[0].sampleRate, 100);
    EXPECT_EQ(streams[0].path, converted->workspace.szFilePath);
    EXPECT_EQ(streams[0].clippedByDay,
              (std::map<std::int64_t, std::int64_t>{{day - 1, 2}, {day, 2}}));
    EXPECT_TRUE(streams[1].clippedByDay.empty());
    // Just e[7] counts; e[0] is one short of full scale.
    EXPECT_EQ(streams[2].clippedByDay, (std::map<std::int64_t, std::int64_t>{{day - 1, 1}}));
  }
}

// Each component clipping alone is counted under its own stream, and the conversion's flag for it
// is set alone: a count or a flag taken from another component shows.
TEST(AvailabilityTest, ClippedSamplesOfEachComponentAlone) {
  const struct {
    std::size_t component;
    std::vector<std::size_t> clipped;  // indices of the full-scale samples
  } cases[] = {{0, {3}}, {1, {0, 7, 8}}, {2, {1, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(kComponentLetters[c.component]);
    std::vector<std::int32_t> components[3];
    // 1000 is far from full scale, so the samples set below are the ones that count.
    for (auto& samples : components) samples.assign(100, 1000);
    // The sign alternates, starting with the positive end: for {0, 7, 8} samples 0 and 8 are
    // 8'388'607 and sample 7 is -8'388'608.
    for (std::size_t i = 0; i < c.clipped.size(); ++i) {
      components[c.component][c.clipped[i]] = i % 2 ? -8'388'608 : 8'388'607;
    }
    const auto converted = ::sismova::testing::ConvertRecorder(
        {"ABC", "010124", "120000", 100}, components[0], components[1], components[2]);
    ASSERT_EQ(converted->result, FileOutcome::kConverted);
    const ::sismova::Recording& recording = converted->workspace.recording;
    // Without this the flags compared below could be unset for want of knowledge, not for want of
    // clipping.
    ASSERT_TRUE(recording.fullScaleKnown);
    const std::int32_t* decoded[3] = {components[0].data(), components[1].data(),
                                      components[2].data()};
    for (const bool given : {false, true}) {
      SCOPED_TRACE(given ? "samples given" : "samples decoded");
      const std::vector<StreamRecording> streams =
          StreamRecordingsOf(converted->workspace, "", given ? decoded : nullptr);
      ASSERT_EQ(streams.size(), 3u);
      // 100 samples at 100 Hz from noon last one second, so one day holds the whole count.
      const std::int64_t day = At(2024, 1, 0) / kMicrosPerDay;
      for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(streams[k].channel);
        // The flag of the conversion and the count of the stream are checked under the same k, so
        // the streams must come in the order of the components.
        EXPECT_EQ(recording.fullScale[k], k == c.component);
        if (k == c.component) {
          EXPECT_EQ(streams[k].clippedByDay,
                    (std::map<std::int64_t, std::int64_t>{
                        {day, static_cast<std::int64_t>(c.clipped.size())}}));
        } else {
          EXPECT_TRUE(streams[k].clippedByDay.empty());
        }
      }
    }
  }
}

}  // namespace
}  // namespace sismova::fieldtools
