#include "fieldtools/quality_metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <tuple>

#include "conversion/convert_file.h"
#include "conversion/message_sink.h"
#include "fieldtools/day_tally.h"
#include "mseed/utc_time.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova::fieldtools {
namespace {

// 2026-03-15 00:00:00 UTC, in days and microseconds since 1970.
constexpr std::int64_t kDay = 20'527;
constexpr std::int64_t kMidnight = kDay * kMicrosPerDay;
constexpr std::int64_t kSecond = kMicrosPerSecond;

// Samples the tests hand in by recording, one function of component and index each.
class FakeSamples : public RecordedSamples {
 public:
  using Values = std::function<std::int32_t(int component, std::int64_t index)>;
  void Put(const std::string& path, Values values) { files_[path] = std::move(values); }

  std::string Open(const StreamRecording& recording) override {
    ++opens;
    const auto found = files_.find(recording.path);
    if (found == files_.end()) return "File cannot be opened!";
    open_ = &found->second;
    return {};
  }
  void Read(int component, std::int64_t first, std::int32_t count, std::int32_t* samples) override {
    for (std::int32_t i = 0; i < count; ++i) samples[i] = (*open_)(component, first + i);
  }
  int opens = 0;

 private:
  std::map<std::string, Values> files_;
  const Values* open_ = nullptr;
};

// One recorder file: its three streams (XY.ABC..HHZ, HHN, HHE) over the same samples, or over
// `z` alone for Z with N and E constant.
struct Recording {
  std::string path;
  std::int64_t startMicros;
  std::int32_t rate;
  std::vector<std::int32_t> z;
};

// The three streams of a recorder file.
std::vector<StreamRecording> StreamsOf(const Recording& f) {
  std::vector<StreamRecording> streams;
  for (const char* channel : {"HHZ", "HHN", "HHE"}) {
    StreamRecording r;
    r.network = "XY";
    r.station = "ABC";
    r.channel = channel;
    r.startMicros = f.startMicros;
    r.sampleRate = f.rate;
    r.samples = static_cast<std::int64_t>(f.z.size());
    r.path = f.path;
    streams.push_back(r);
  }
  return streams;
}

// Hands a file's samples to `tally` as a conversion does: each component in stretches of three
// samples (some across a midnight), then the file complete, unless `completes` is false (a
// conversion that ended before its last sample).
void CountInto(DayTally& tally, const Recording& f, bool completes = true) {
  ConversionWorkspace workspace;
  ASSERT_TRUE(SetFilePath(workspace, f.path));
  sismova::Recording& r = workspace.recording;
  r.network = "XY";
  r.station = "ABC";
  r.channel = "HH";
  r.sampleRate = f.rate;
  r.startTicks = f.startMicros / (kMicrosPerSecond / sismova::kTicksPerSecond);
  r.samples = static_cast<std::int64_t>(f.z.size());
  const std::unique_ptr<SampleObserver::FileSamples> file = tally.FileBegins(workspace);
  if (!file) return;
  const std::vector<std::int32_t> other(f.z.size(), 42);
  const std::int32_t* const samples[] = {f.z.data(), other.data(), other.data()};
  constexpr std::int64_t kStretch = 3;
  for (std::uint8_t c = 0; c < kComponentCount; ++c) {
    for (std::int64_t first = 0; first < r.samples; first += kStretch) {
      const std::int64_t count = std::min(kStretch, r.samples - first);
      file->Decoded(c, first, samples[c] + first, count, ExtremesOf(samples[c] + first, count));
    }
  }
  if (completes) file->Complete();
}

// How the metrics get their samples: read again from the files at the end, or counted as the
// files are converted, in the order given, the others read again.
enum class Counting { kReadAgain, kWhileConverting };

// The metrics of `files`. While converting, the tally also counts `countedButNotKept` (files
// refused or replaced after they were counted), and does not hear the end of the files named in
// `incomplete`.
std::vector<StreamDayMetrics> MetricsOf(const std::vector<Recording>& files, FakeSamples& source,
                                        Counting counting = Counting::kReadAgain,
                                        const std::vector<Recording>& countedButNotKept = {},
                                        std::size_t openDaysAtMost = DayTally::kOpenDaysAtMost,
                                        const std::vector<std::string>& incomplete = {}) {
  std::vector<StreamRecording> recordings;
  DayTally tally({}, openDaysAtMost);
  for (const Recording& f : files) {
    const std::vector<StreamRecording> streams = StreamsOf(f);
    recordings.insert(recordings.end(), streams.begin(), streams.end());
    const std::vector<std::int32_t> z = f.z;
    source.Put(f.path, [z](int component, std::int64_t i) {
      return component == 0 ? z[static_cast<std::size_t>(i)] : 42;
    });
    const bool completes =
        std::find(incomplete.begin(), incomplete.end(), f.path) == incomplete.end();
    if (counting == Counting::kWhileConverting) CountInto(tally, f, completes);
  }
  for (const Recording& f : countedButNotKept) CountInto(tally, f);
  tally.Close();
  std::vector<StreamDayMetrics> metrics;
  EXPECT_EQ(BuildQualityMetrics(BuildAvailability(recordings), recordings, source, metrics,
                                counting == Counting::kWhileConverting ? &tally : nullptr),
            "");
  return metrics;
}

// A row's metrics as the forms print them, in their order.
std::string RowText(const StreamDayMetrics& m) {
  std::string csv = FormatMetricsCsv({m});
  csv = csv.substr(csv.find("\r\n") + 2);
  return csv.substr(0, csv.size() - 2);
}

struct DayCase {
  const char* name;
  std::vector<Recording> files;
  // The Z rows, CSV: network, station, location, channel, day, percent_availability, num_gaps,
  // max_gap, num_overlaps, max_overlap, sample_min, sample_max, sample_mean, sample_median,
  // sample_rms, sample_unique, clipped_samples.
  std::vector<std::string> rows;
};

TEST(QualityMetricsTest, SmallDaysWorkedOutByHand) {
  const std::vector<DayCase> cases = {
      {"constant channel: 10 s of one value",
       {{"a.r01", kMidnight, 1, std::vector<std::int32_t>(10, 5)}},
       // 10 s of 86,400: 0.0115740...%; no spread at all.
       {"XY,ABC,,HHZ,2026-03-15,0.011574,0,0.000000,0,0.000000,5,5,5.000000,5.000000,0.000000,1,"
        "0"}},
      {"ramp, even count: the median between the two middle ones",
       {{"a.r01", kMidnight, 1, {1, 2, 3, 4}}},
       // Deviations +-1.5, +-0.5: variance 5/4, RMS 1.1180339...
       {"XY,ABC,,HHZ,2026-03-15,0.004630,0,0.000000,0,0.000000,1,4,2.500000,2.500000,1.118034,4,"
        "0"}},
      {"negative values, odd count",
       {{"a.r01", kMidnight + 3600 * kSecond, 1, {-7, 3, -2, 10, -2}}},
       // Sorted -7 -2 -2 3 10; mean 2/5; variance 165.2/5 = 33.04, RMS 5.7480431...
       {"XY,ABC,,HHZ,2026-03-15,0.005787,0,0.000000,0,0.000000,-7,10,0.400000,-2.000000,5.748043,"
        "4,0"}},
      {"negative values, even count: a half in the median",
       {{"a.r01", kMidnight, 1, {-3, -4}}},
       {"XY,ABC,,HHZ,2026-03-15,0.002315,0,0.000000,0,0.000000,-4,-3,-3.500000,-3.500000,0.500000,"
        "2,0"}},
      {"an overlap and a gap: overlapping samples count once per recording",
       {{"a.r01", kMidnight, 1, {1, 2, 3, 4}},
        {"b.r01", kMidnight + 2 * kSecond, 1, {10, 20}},
        {"c.r01", kMidnight + 10 * kSecond, 1, {7}}},
       // Covered 0-4 s and 10-11 s: 5 s. Overlap 2-4 s, gap 4-10 s. Samples 1 2 3 4 10 20 7:
       // sum 47, mean 6.714285..., sorted median 4; variance (1+4+9+16+100+400+49)/7 - (47/7)^2
       // = 579/7 - 2209/49 = 1844/49, RMS 6.134546...
       {"XY,ABC,,HHZ,2026-03-15,0.005787,1,6.000000,1,2.000000,1,20,6.714286,4.000000,6.134546,7,"
        "0"}},
      {"a day split at midnight: each sample on the day its time falls on",
       {{"a.r01", kMidnight - kSecond, 2, {1, 2, 3, 4}}},
       // 23:59:59.0 and .5 on the 14th, 00:00:00.0 and .5 on the 15th: a second each.
       {"XY,ABC,,HHZ,2026-03-14,0.001157,0,0.000000,0,0.000000,1,2,1.500000,1.500000,0.500000,2,0",
        "XY,ABC,,HHZ,2026-03-15,0.001157,0,0.000000,0,0.000000,3,4,3.500000,3.500000,0.500000,2,"
        "0"}},
      {"a clipped channel, full-scale values in the sums",
       {{"a.r01", kMidnight, 1, {8'388'607, 8'388'607, -8'388'608, 0, -8'388'607}}},
       // Sum -1, mean -0.2; sum of squares 3 * 8388607^2 + 8388608^2 = 281474926379011:
       // variance 281474926379011/5 - 0.04 = 56294985275802.16, RMS 7502998.419019...; four
       // samples at the limits.
       {"XY,ABC,,HHZ,2026-03-15,0.005787,0,0.000000,0,0.000000,-8388608,8388607,-0.200000,0.000000,"
        "7502998.419019,4,4"}},
  };
  for (const DayCase& c : cases) {
    for (const Counting counting : {Counting::kReadAgain, Counting::kWhileConverting}) {
      SCOPED_TRACE(std::string(c.name) +
                   (counting == Counting::kReadAgain ? ", read again" : ", counted converting"));
      FakeSamples source;
      std::vector<std::string> rows;
      for (const StreamDayMetrics& m : MetricsOf(c.files, source, counting)) {
        if (m.channel == "HHZ") rows.push_back(RowText(m));
        // The other two channels hold 42 throughout: dead, on the same days.
        if (m.channel != "HHZ") {
          EXPECT_EQ(m.samples.unique, 1u);
        }
      }
      EXPECT_EQ(rows, c.rows);
      // Files met in time order are counted as they come: none is read again.
      if (counting == Counting::kWhileConverting) {
        EXPECT_EQ(source.opens, 0);
      }
    }
  }
}

TEST(QualityMetricsTest, DaysNotCountedWholeWhileConvertingAreReadAgain) {
  // Two station-days may stay open. a (the 15th), b (16th), c (17th) close the 15th; d comes for
  // the 15th after it closed, which is counted again from a and d. e was counted for the 16th but
  // not kept (refused or replaced later): the 16th is counted again from b alone. The 17th is
  // taken as counted. f, on the 18th and 19th, was counted in part only: both days are read again.
  const auto at = [](std::int64_t days, std::vector<std::int32_t> z, const char* path) {
    return Recording{path, kMidnight + days * kMicrosPerDay + 3600 * kSecond, 1, std::move(z)};
  };
  const std::vector<Recording> kept = {
      at(0, {1, 2, 3}, "a.r01"),
      at(1, {-5, 5}, "b.r01"),
      at(2, {7, 7, 9}, "c.r01"),
      {"d.r01", kMidnight + 5 * 3600 * kSecond, 1, {4, 4}},
      {"f.r01", kMidnight + 4 * kMicrosPerDay - 2 * kSecond, 1, {6, 6, 8, 8}}};
  const std::vector<Recording> notKept = {at(1, {100, 200, 300}, "e.r01")};
  FakeSamples readAgain, counted;
  const std::vector<StreamDayMetrics> expected = MetricsOf(kept, readAgain);
  const std::vector<StreamDayMetrics> metrics =
      MetricsOf(kept, counted, Counting::kWhileConverting, notKept, 2, {"f.r01"});
  ASSERT_EQ(metrics.size(), expected.size());
  for (std::size_t i = 0; i < metrics.size(); ++i) {
    EXPECT_EQ(RowText(metrics[i]), RowText(expected[i]));
  }
  // Z on the 15th holds a's and d's samples (1 2 3 4 4), on the 16th b's alone (-5 5).
  const auto z = [&metrics](std::int64_t day) {
    return *std::find_if(metrics.begin(), metrics.end(), [day](const StreamDayMetrics& m) {
      return m.channel == "HHZ" && m.day == day;
    });
  };
  EXPECT_EQ(z(kDay).samples.count, 5u);
  EXPECT_EQ(MedianText(z(kDay).samples), "3.000000");
  EXPECT_EQ(z(kDay + 1).samples.count, 2u);
  EXPECT_EQ(z(kDay + 1).samples.sum, 0);
  EXPECT_EQ(z(kDay + 2).samples.unique, 2u);
  EXPECT_EQ(z(kDay + 3).samples.sum, 12);
  EXPECT_EQ(z(kDay + 4).samples.sum, 16);
  EXPECT_EQ(readAgain.opens, 5);  // f once for its two days, which come one after the other
  EXPECT_EQ(counted.opens, 4);    // a and d, then b, then f
}

TEST(QualityMetricsTest, FilesFarOutOfTimeOrderStopTheCountingWhileConverting) {
  // One day open at a time. The 15th, 16th and 17th are each met again after they closed: the
  // third time no more days are opened, so the 19th is read again at the end with them; the 18th,
  // open when the counting stopped, is taken as counted.
  std::vector<Recording> files;
  int hour = 0;
  for (const int day : {0, 1, 0, 2, 1, 3, 2, 4, 4}) {
    std::string path = std::to_string(files.size());
    path += ".r01";
    files.push_back({path,
                     kMidnight + day * kMicrosPerDay + ++hour * 3600 * kSecond,
                     1,
                     {day, 2 * day + hour, -hour}});
  }
  FakeSamples readAgain, counted;
  const std::vector<StreamDayMetrics> expected = MetricsOf(files, readAgain);
  const std::vector<StreamDayMetrics> metrics =
      MetricsOf(files, counted, Counting::kWhileConverting, {}, 1);
  ASSERT_EQ(metrics.size(), expected.size());
  for (std::size_t i = 0; i < metrics.size(); ++i) {
    EXPECT_EQ(RowText(metrics[i]), RowText(expected[i]));
  }
  EXPECT_EQ(readAgain.opens, 9);
  EXPECT_EQ(counted.opens, 8);  // all but the 18th's file
}

TEST(QualityMetricsTest, FilesCountedOnSeveralThreadsAddUp) {
  // Each file of the day counted on a thread of its own, as workers do: each thread's counts are
  // its own, added together when the day closes; nothing is read again.
  std::vector<Recording> files;
  for (int hour = 0; hour < 6; ++hour) {
    std::string path = std::to_string(hour);
    path += ".r01";
    files.push_back({path, kMidnight + hour * 3600 * kSecond, 1, {hour, -hour, 7, hour * 1000}});
  }
  FakeSamples readAgain, counted;
  const std::vector<StreamDayMetrics> expected = MetricsOf(files, readAgain);
  std::vector<StreamRecording> recordings;
  DayTally tally;
  for (const Recording& f : files) {
    const std::vector<StreamRecording> streams = StreamsOf(f);
    recordings.insert(recordings.end(), streams.begin(), streams.end());
    std::thread([&tally, &f] { CountInto(tally, f); }).join();
  }
  tally.Close();
  std::vector<StreamDayMetrics> metrics;
  ASSERT_EQ(
      BuildQualityMetrics(BuildAvailability(recordings), recordings, counted, metrics, &tally), "");
  ASSERT_EQ(metrics.size(), expected.size());
  for (std::size_t i = 0; i < metrics.size(); ++i) {
    EXPECT_EQ(RowText(metrics[i]), RowText(expected[i]));
  }
  EXPECT_EQ(counted.opens, 0);
}

TEST(QualityMetricsTest, EachFileIsReadOnceForEachDayItHolds) {
  FakeSamples source;
  // Two files on the 15th, one crossing into the 16th: four openings, not one per channel.
  MetricsOf({{"a.r01", kMidnight, 1, {1, 2}},
             {"b.r01", kMidnight + kMicrosPerDay - kSecond, 1, {3, 4}},
             {"c.r01", kMidnight + 3600 * kSecond, 1, {5}}},
            source);
  EXPECT_EQ(source.opens, 4);
}

TEST(QualityMetricsTest, CountsGrowToTheValuesMetAndKeepWhatTheyHeld) {
  // Each stretch lies beyond the counts so far, above or below: what was counted moves with them.
  DaySampleCounter counter;
  for (const std::vector<std::int32_t>& stretch : std::vector<std::vector<std::int32_t>>{
           {3, 3}, {100'000}, {-100'000, 3}, {8'388'607}, {-8'388'608, 5'000'000}}) {
    ASSERT_TRUE(counter.Add(stretch.data(), stretch.size()));
  }
  EXPECT_GT(counter.Bytes(), std::size_t{16'777'215} * 4 / 2);
  const SampleStatistics s = counter.Take();
  EXPECT_EQ(s.count, 8u);
  EXPECT_EQ(s.unique, 6u);
  EXPECT_EQ(s.min, -8'388'608);
  EXPECT_EQ(s.max, 8'388'607);
  EXPECT_EQ(s.sum, 9 + 100'000 - 100'000 + 8'388'607 - 8'388'608 + 5'000'000);
  EXPECT_EQ(MedianText(s), "3.000000");  // -8388608 -100000 3 3 | 3 ...
  EXPECT_EQ(s.clipped, 2u);
  // A day of noise near zero takes room around its values, not the whole 24-bit range's 48 MB.
  DaySampleCounter small;
  std::vector<std::int32_t> noise(100'000);
  for (std::size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<std::int32_t>(i % 2001) - 1000;
  ASSERT_TRUE(small.Add(noise.data(), noise.size()));
  EXPECT_LT(small.Bytes(), std::size_t{1} << 20);
  EXPECT_EQ(small.Take().unique, 2001u);
}

TEST(QualityMetricsTest, BusyValuesKeepTheirCountsAsTheCountsGrowAndMerge) {
  // 7 is met 600 times (its count passes 255 twice) before the counts grow down and then up; a
  // second day's counts with 7 met 300 times more and 9 once are merged in. The extremes handed
  // in may be wider than the samples: the statistics keep to the values met.
  DaySampleCounter counter, other;
  const std::vector<std::int32_t> sevens(600, 7);
  ASSERT_TRUE(counter.Add(sevens.data(), sevens.size(), {-20, 20}));
  const std::int32_t far[] = {-3'000'000, 4'000'000};
  ASSERT_TRUE(counter.Add(&far[0], 1));
  ASSERT_TRUE(counter.Add(&far[1], 1, {-5'000'000, 5'000'000}));
  std::vector<std::int32_t> more(300, 7);
  more.push_back(9);
  ASSERT_TRUE(other.Add(more.data(), more.size()));
  ASSERT_TRUE(counter.Merge(other));
  const SampleStatistics s = counter.Take();
  EXPECT_EQ(s.count, 903u);
  EXPECT_EQ(s.unique, 4u);
  EXPECT_EQ(s.min, -3'000'000);
  EXPECT_EQ(s.max, 4'000'000);
  EXPECT_EQ(s.sum, 900 * 7 + 9 - 3'000'000 + 4'000'000);
  EXPECT_EQ(MedianText(s), "7.000000");
  // Both are cleared: the next day starts from nothing.
  EXPECT_EQ(other.Take().count, 0u);
  const std::int32_t one = 11;
  ASSERT_TRUE(counter.Add(&one, 1));
  const SampleStatistics next = counter.Take();
  EXPECT_EQ(next.count, 1u);
  EXPECT_EQ(next.unique, 1u);
  EXPECT_EQ(next.min, 11);
  EXPECT_EQ(next.max, 11);
}

TEST(QualityMetricsTest, GroupsCountedWhereTheyLieAsTheirDecodedSamples) {
  // Z holds one value 70,000 times (its count carries into its high part, and that past 255), N
  // swings widely (the counts
  // grow both ways as it goes), E sits at full scale. Counted in two stretches from a recorder
  // file's bytes, and from the decoded samples, each component gives the same statistics.
  constexpr std::size_t kSamples = 150'000, kFirst = 1'000, kCount = 140'000;
  std::vector<std::int32_t> z = synth::TypicalNoise(kSamples, 1);
  std::fill(z.begin() + 20'000, z.begin() + 90'000, -5);
  const std::vector<std::int32_t> n = synth::MixedDifferences(kSamples, 2);
  const std::vector<std::int32_t> e = synth::FullScaleExtremes(kSamples, 3);
  const std::vector<std::uint8_t> bytes = synth::BuildRecorderFile({}, z, n, e);
  ConversionWorkspace workspace;
  BufferingSink sink;
  ASSERT_TRUE(AllocateWorkspace(workspace, sink));
  std::memcpy(workspace.pInputBuffer.get(), bytes.data(), bytes.size());

  DaySampleCounter fromBytes[3], fromSamples[3];
  constexpr std::size_t kHalf = kCount / 2;
  ASSERT_TRUE(DaySampleCounter::AddGroups(fromBytes, SampleGroupReader(workspace, kFirst), kHalf));
  ASSERT_TRUE(DaySampleCounter::AddGroups(fromBytes, SampleGroupReader(workspace, kFirst + kHalf),
                                          kCount - kHalf));
  const std::vector<std::int32_t>* components[] = {&z, &n, &e};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    ASSERT_TRUE(fromSamples[c].Add(components[c]->data() + kFirst, kCount));
    const SampleStatistics a = fromBytes[c].Take(), b = fromSamples[c].Take();
    EXPECT_EQ(a.count, kCount);
    EXPECT_EQ(std::tie(a.count, a.min, a.max, a.sum, a.twiceMedian, a.unique, a.clipped),
              std::tie(b.count, b.min, b.max, b.sum, b.twiceMedian, b.unique, b.clipped));
    EXPECT_EQ(a.sumOfSquares, b.sumOfSquares);
  }
}

TEST(QualityMetricsTest, CountsOfSeveralWorkersAddUp) {
  // Two workers' counts of one day over different values, 40,000 of one value in each: added
  // together their low parts carry into the high parts, and give what one count of every sample
  // gives.
  std::vector<std::int32_t> first(40'000, 7), second(40'000, 7);
  first.push_back(-3'000'000);
  second.push_back(8'388'607);
  second.push_back(-2);
  DaySampleCounter a, b, all;
  ASSERT_TRUE(a.Add(first.data(), first.size()));
  ASSERT_TRUE(b.Add(second.data(), second.size()));
  ASSERT_TRUE(all.Add(first.data(), first.size()));
  ASSERT_TRUE(all.Add(second.data(), second.size()));
  ASSERT_TRUE(a.Merge(b));
  const SampleStatistics merged = a.Take(), expected = all.Take();
  EXPECT_EQ(std::tie(merged.count, merged.min, merged.max, merged.sum, merged.twiceMedian,
                     merged.unique, merged.clipped),
            std::tie(expected.count, expected.min, expected.max, expected.sum, expected.twiceMedian,
                     expected.unique, expected.clipped));
  EXPECT_EQ(merged.sumOfSquares, expected.sumOfSquares);
  EXPECT_EQ(merged.count, 80'003u);
  EXPECT_EQ(merged.unique, 4u);
  EXPECT_EQ(b.Take().count, 0u);  // cleared by the merge

  // A dead channel's day at 250 samples per second, counted by two workers: 10.8 million of one
  // value each, whose high parts added together pass 65,535.
  const std::vector<std::int32_t> dead(10'800'000, -1);
  ASSERT_TRUE(a.Add(dead.data(), dead.size()));
  ASSERT_TRUE(b.Add(dead.data(), dead.size()));
  ASSERT_TRUE(a.Merge(b));
  const SampleStatistics day = a.Take();
  EXPECT_EQ(day.count, 21'600'000u);
  EXPECT_EQ(day.unique, 1u);
  EXPECT_EQ(day.sum, -21'600'000);
  EXPECT_EQ(day.sumOfSquares, (Uint128{0, 21'600'000}));
  EXPECT_EQ(MedianText(day), "-1.000000");
  EXPECT_EQ(std::tie(day.min, day.max), std::tie(dead[0], dead[0]));
}

TEST(QualityMetricsTest, ALongDayAtFullScaleStaysExact) {
  // A day at 4,000 samples per second, half at each 24-bit limit: the sum of squares passes 2^64
  // (345.6 million times 7e13), the mean is -0.5 exactly and so is the median, and every sample
  // lies 8388607.5 from the mean.
  DaySampleCounter counter;
  std::vector<std::int32_t> block(1'000'000);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = i % 2 ? -8'388'608 : 8'388'607;
  const std::uint64_t n = 345'600'000;
  for (std::uint64_t added = 0; added < n; added += block.size()) {
    ASSERT_TRUE(counter.Add(block.data(), std::min<std::uint64_t>(block.size(), n - added)));
  }
  const SampleStatistics s = counter.Take();
  EXPECT_EQ(s.count, n);
  EXPECT_EQ(s.sum, -172'800'000);
  EXPECT_EQ(s.min, -8'388'608);
  EXPECT_EQ(s.max, 8'388'607);
  EXPECT_EQ(s.unique, 2u);
  EXPECT_EQ(s.clipped, n);
  EXPECT_EQ(MeanText(s), "-0.500000");
  EXPECT_EQ(MedianText(s), "-0.500000");
  EXPECT_EQ(RmsText(s), "8388607.500000");
  // 172.8 million times (8388607^2 + 8388608^2) = 172800000 * 140737471578113.
  Uint128 expected = Uint128::Product(172'800'000, 140'737'471'578'113);
  EXPECT_EQ(s.sumOfSquares, expected);
  EXPECT_GT(s.sumOfSquares.high, 0u);

  // The counts are cleared for the next day: a value of the day before counts once.
  const std::int32_t one = 8'388'607;
  ASSERT_TRUE(counter.Add(&one, 1));
  const SampleStatistics next = counter.Take();
  EXPECT_EQ(next.count, 1u);
  EXPECT_EQ(next.unique, 1u);
  EXPECT_EQ(next.sum, 8'388'607);
  EXPECT_EQ(next.clipped, 1u);
  EXPECT_EQ(MedianText(next), "8388607.000000");
}

TEST(QualityMetricsTest, RefusesSamplesBeyondTwentyFourBits) {
  DaySampleCounter counter;
  const std::int32_t samples[] = {0, 8'388'608};
  EXPECT_FALSE(counter.Add(samples, 2));
  EXPECT_EQ(counter.Take().count, 0u);
  const std::int32_t low[] = {-8'388'609};
  EXPECT_FALSE(counter.Add(low, 1));
}

TEST(QualityMetricsTest, WideArithmetic) {
  const std::uint64_t max = ~std::uint64_t{0};
  const Uint128 square = Uint128::Product(max, max);  // 2^128 - 2^65 + 1
  EXPECT_EQ(square.high, max - 1);
  EXPECT_EQ(square.low, 1u);
  std::uint64_t remainder = 0;
  const Uint128 back = square.DividedBy(max, remainder);
  EXPECT_EQ(back, (Uint128{0, max}));
  EXPECT_EQ(remainder, 0u);
  const Uint128 odd = Uint128{1, 5}.DividedBy(3, remainder);  // 2^64 + 5 = 3 * 6148914691236517207
  EXPECT_EQ(odd, (Uint128{0, 6'148'914'691'236'517'207}));
  EXPECT_EQ(remainder, 0u);
  EXPECT_EQ((Uint128{1, 0} - Uint128{0, 1}), (Uint128{0, max}));
  Uint128 sum{0, max};
  sum += Uint128{0, 1};
  EXPECT_EQ(sum, (Uint128{1, 0}));
  EXPECT_EQ((Uint128{1, 2}.Times(3)), (Uint128{3, 6}));
}

TEST(QualityMetricsTest, TextsOfTheNumbers) {
  EXPECT_EQ(PercentText(kMicrosPerDay), "100.000000");
  EXPECT_EQ(PercentText(0), "0.000000");
  EXPECT_EQ(SecondsText6(3'600'006'000), "3600.006000");
  // Means rounded half away from zero at the sixth decimal: 1/2,000,000 and its negative.
  SampleStatistics s;
  s.count = 2'000'000;
  s.sum = 1;
  EXPECT_EQ(MeanText(s), "0.000001");
  s.sum = -1;
  EXPECT_EQ(MeanText(s), "-0.000001");
  s.sum = -3'000'000;
  EXPECT_EQ(MeanText(s), "-1.500000");
  s.twiceMedian = -1;
  EXPECT_EQ(MedianText(s), "-0.500000");
}

StreamDayMetrics SampleRow() {
  FakeSamples source;
  return MetricsOf({{"a.r01", kMidnight, 1, {1, 2, 3, 4}}}, source).back();  // HHZ
}

TEST(QualityMetricsTest, JsonShape) {
  StreamDayMetrics row = SampleRow();
  row.location = "00";
  const std::string text = FormatMetricsJson({row, row});
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
  ASSERT_EQ(json.size(), 1u);
  ASSERT_EQ(json.at("metrics").size(), 2u);
  const nlohmann::ordered_json& first = json.at("metrics")[0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : first.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{
                "network", "station", "location", "channel", "day", "percent_availability",
                "num_gaps", "max_gap", "num_overlaps", "max_overlap", "sample_min", "sample_max",
                "sample_mean", "sample_median", "sample_rms", "sample_unique", "clipped_samples"}));
  EXPECT_EQ(first.at("location"), "00");
  EXPECT_EQ(first.at("day"), "2026-03-15");
  EXPECT_TRUE(first.at("num_gaps").is_number_integer());
  EXPECT_TRUE(first.at("sample_min").is_number_integer());
  EXPECT_EQ(first.at("sample_mean"), 2.5);
  // Six decimals as written, numbers rather than texts.
  EXPECT_NE(text.find("\"sample_mean\": 2.500000,"), std::string::npos);
  EXPECT_NE(text.find("\"sample_rms\": 1.118034,"), std::string::npos);
  EXPECT_EQ(FormatMetricsJson({}), "{\n  \"metrics\": []\n}\n");
  EXPECT_EQ(nlohmann::json::parse(FormatMetricsJson({})).at("metrics").size(), 0u);
}

TEST(QualityMetricsTest, CsvShape) {
  StreamDayMetrics row = SampleRow();
  row.station = "A,\"B";  // no station code holds these; the quoting is RFC 4180's all the same
  EXPECT_EQ(FormatMetricsCsv({row}),
            "network,station,location,channel,day,percent_availability,num_gaps,max_gap,"
            "num_overlaps,max_overlap,sample_min,sample_max,sample_mean,sample_median,sample_rms,"
            "sample_unique,clipped_samples\r\n"
            "XY,\"A,\"\"B\",,HHZ,2026-03-15,0.004630,0,0.000000,0,0.000000,1,4,2.500000,2.500000,"
            "1.118034,4,0\r\n");
}

TEST(QualityMetricsTest, LinesForDeadAndClippedDays) {
  FakeSamples source;
  const std::vector<StreamDayMetrics> metrics =
      MetricsOf({{"a.r01", kMidnight, 1, std::vector<std::int32_t>(3, 8'388'607)},
                 {"b.r01", kMidnight + kMicrosPerDay, 1, {-8'388'608, 5, 6, -8'388'608}}},
                source);
  EXPECT_EQ(MetricsWarnings(metrics),
            (std::vector<std::string>{
                // N and E hold 42 throughout: dead, and said so on each day.
                "XY.ABC..HHE 2026-03-15: dead channel (one value, 42)",
                "XY.ABC..HHE 2026-03-16: dead channel (one value, 42)",
                "XY.ABC..HHN 2026-03-15: dead channel (one value, 42)",
                "XY.ABC..HHN 2026-03-16: dead channel (one value, 42)",
                "XY.ABC..HHZ 2026-03-15: dead channel (one value, 8,388,607), clipped (3 samples "
                "at full scale)",
                "XY.ABC..HHZ 2026-03-16: clipped (2 samples at full scale)",
            }));
  FakeSamples quiet;
  std::vector<StreamDayMetrics> fine = MetricsOf({{"a.r01", kMidnight, 1, {1, 2}}}, quiet);
  fine.erase(std::remove_if(fine.begin(), fine.end(),
                            [](const StreamDayMetrics& m) { return m.channel != "HHZ"; }),
             fine.end());
  EXPECT_EQ(MetricsWarnings(fine), std::vector<std::string>{});
}

TEST(QualityMetricsTest, Refusals) {
  EXPECT_EQ(MetricsFormatFor("day.JSON"), MetricsFormat::kJson);
  EXPECT_EQ(MetricsFormatFor("day.csv"), MetricsFormat::kCsv);
  EXPECT_EQ(MetricsFormatFor("day.svg"), std::nullopt);
  EXPECT_EQ(MetricsFormatFor(".csv"), std::nullopt);

  testing::TempDir temp;
  EXPECT_EQ(WriteMetrics(temp / "day.txt", {}), kMetricsNameRule);
  EXPECT_NE(WriteMetrics(temp / "missing/day.json", {}), "");
  EXPECT_FALSE(std::filesystem::exists(temp / "missing"));
  EXPECT_EQ(WriteMetrics(temp / "day.csv", {}), "");
  std::ifstream written(temp / "day.csv");
  std::stringstream text;
  text << written.rdbuf();
  EXPECT_EQ(text.str(), FormatMetricsCsv({}));
  EXPECT_FALSE(std::filesystem::exists(temp / "day.csv.part"));

  // A recording that cannot be read again: no metrics, and which file says why.
  FakeSamples source;
  StreamRecording r;
  r.network = "XY";
  r.station = "ABC";
  r.channel = "HHZ";
  r.startMicros = kMidnight;
  r.sampleRate = 1;
  r.samples = 3;
  r.path = "gone.r01";
  std::vector<StreamDayMetrics> metrics;
  EXPECT_EQ(BuildQualityMetrics(BuildAvailability({r}), {r}, source, metrics),
            "gone.r01: File cannot be opened!");
}

}  // namespace
}  // namespace sismova::fieldtools
