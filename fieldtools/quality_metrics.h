// Quality metrics of every stream and UTC day a batch converted, by the names and definitions
// MUSTANG gives them, so that a field team's figures can be set beside a data centre's later:
// availability, gaps and overlaps from the availability's rules, and the statistics of the day's
// samples (minimum, maximum, mean, median, RMS variance, distinct values, clipped samples).
//
// The statistics are exact. A day's samples go into a count per 24-bit value (DaySampleCounter),
// whatever the order of the recordings that hold them; the median, the distinct values and the
// integer sums come from those counts, and only the mean and the RMS variance are divided out, at
// the end. Most days are counted while the batch converts (DayTally, fieldtools/day_tally.h); only
// the days it could not count from exactly the files the batch kept are read again at the batch's
// end, one stream-day after the other, from those recorder files: what a batch keeps between its
// files is a few numbers per recording and the open days' counts, however long it runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/recorder_file.h"
#include "conversion/sample_extremes.h"
#include "fieldtools/availability.h"
#include "platform/memory.h"

namespace sismova::fieldtools {

// An unsigned 128-bit integer with what the sums need, on every compiler and target (32-bit
// Windows has no built-in one). A day at 4,000 samples per second sums 345.6 million squares of up
// to 2^46.
struct Uint128 {
  std::uint64_t high = 0, low = 0;

  static Uint128 Product(std::uint64_t a, std::uint64_t b);
  Uint128& operator+=(const Uint128& other);
  // The difference; `other` must not be larger.
  Uint128 operator-(const Uint128& other) const;
  // The product with `factor`, which must fit 128 bits.
  Uint128 Times(std::uint64_t factor) const;
  // The quotient by `divisor` (not 0), `remainder` receiving the rest.
  Uint128 DividedBy(std::uint64_t divisor, std::uint64_t& remainder) const;
  double ToDouble() const;
  bool operator==(const Uint128&) const = default;
};

// The statistics of one stream-day's samples, exact.
struct SampleStatistics {
  std::uint64_t count = 0;
  std::int32_t min = 0, max = 0;  // 0 for no samples
  std::int64_t sum = 0;
  Uint128 sumOfSquares;
  std::int64_t twiceMedian = 0;  // the median times two: a whole number for any count
  std::uint64_t unique = 0;      // distinct values
  std::uint64_t clipped = 0;     // samples at the 24-bit limits (IsFullScaleSample)
};

// Counts a day's samples by value, in any order and from any number of recordings, and gives
// their statistics. The counts cover the values met, from the smallest to the largest, with room
// to grow that is only address space until a count touches it: a few hundred kilobytes for a day
// of seismic noise, 48 MB at most (every 24-bit value). They are kept, cleared, for the next day.
class DaySampleCounter {
 public:
  // Counts `count` samples, each within the 24-bit range. False when one is not (nothing of these
  // is counted then) or when the memory for the counts cannot be obtained.
  bool Add(const std::int32_t* samples, std::size_t count);
  // The same for samples none of which lies outside `within`, which the caller vouches for (the
  // extremes of the stretch they came from): the counts are grown to `within` only, and a sample
  // beyond it would be counted outside them.
  bool Add(const std::int32_t* samples, std::size_t count, SampleExtremes within);
  // Counts `count` sample groups of a recorder file's bytes, Z into counters[0], N into
  // counters[1] and E into counters[2], in one pass. False when their counts cannot be obtained
  // (nothing of these is counted then).
  static bool AddGroups(DaySampleCounter* counters, const SampleGroupReader& groups,
                        std::size_t count);
  // Adds `other`'s counts to these and clears `other`. False when the memory for the counts
  // cannot be obtained (nothing changes then).
  bool Merge(DaySampleCounter& other);
  // The statistics of every sample added since the last Take, which are forgotten.
  SampleStatistics Take();
  // Forgets every count, keeping the memory.
  void Clear();
  // The memory the counts take, room included.
  std::size_t Bytes() const { return lows_.size() + highs_.size(); }

 private:
  // A count in two parts. The low byte is what every sample increments: one byte a value keeps a
  // day's busiest values in the first cache level, and the tables of three components beside the
  // conversion's own buffers in the second. Each time it passes 255 it starts again from 0 and
  // carries one into the high part, two bytes a value touched once in 256 counts, which carries
  // into carries_ past 65,535.
  using Low = std::uint8_t;
  using High = std::uint16_t;
  static constexpr unsigned kLowBits = 8 * sizeof(Low);
  static constexpr unsigned kCarryBits = kLowBits + 8 * sizeof(High);

  // Positions from `first` to `end` - 1; none when `end` is not past `first`.
  struct Positions {
    std::uint32_t first = 0, end = 0;
    bool Empty() const { return end <= first; }
    bool Holds(std::uint32_t at) const { return first <= at && at < end; }
    void Include(std::uint32_t from, std::uint32_t to);
  };

  // The index of `value` in the counts: at least values_ when they do not cover it. One
  // comparison then finds a value below the counts as well as above them.
  std::uint32_t IndexOf(std::int32_t value) const {
    return static_cast<std::uint32_t>(value) - static_cast<std::uint32_t>(base_);
  }
  Low* Lows() const { return lows_.data(); }
  High* Highs() const { return reinterpret_cast<High*>(highs_.data()); }
  // The count at `at` without what carries_ holds of it.
  std::uint64_t CountAt(std::uint32_t at) const {
    return Lows()[at] + (highsMet_.Holds(at) ? std::uint64_t{Highs()[at]} << kLowBits : 0);
  }
  // Out of the loops: the index need never be kept in memory there.
  void Carry(std::uint32_t at);
  // How many times `value` was counted.
  std::uint64_t CountOf(std::int32_t value) const;
  // The positions from `first` to `end` - 1 hold every value met (none outside them), the
  // smallest at `first` and the largest at `end` - 1.
  void MetRange(std::uint32_t& first, std::uint32_t& end) const;
  // Takes back one count of `value`, which must have been counted.
  void Uncount(std::int32_t value);
  // Clear, where every count outside positions `first` to `end` - 1 is 0 already.
  void ClearRange(std::uint32_t first, std::uint32_t end);
  // Makes the counts cover `value` too; false when there is no memory for them or it lies beyond
  // 24 bits.
  bool Cover(std::int32_t value);

  // The counts take room for far more values than a day meets, but only what they touch is ever
  // mapped: every loop over them keeps to the positions met_ and highsMet_ name.
  platform::LargeBlock lows_;   // a Low per value, from base_ on
  platform::LargeBlock highs_;  // a High per value
  std::int32_t base_ = 0;
  std::uint32_t values_ = 0;  // how many values the counts cover
  std::uint64_t total_ = 0;
  Positions met_;       // every count lies here
  Positions highsMet_;  // every high part that is not 0 lies here: the few busiest values
  // By value: how many times its high part passed 65,535, each 2^kCarryBits counts: one value
  // met more than 16.7 million times in a day (a dead channel at 200 samples per second or more).
  std::map<std::int32_t, std::uint64_t> carries_;
};

// The state of health a stream-day's records state of themselves, counted as MUSTANG counts it:
// each record on the day its first sample falls on. Records this converter writes state none.
struct DayHealth {
  std::int64_t clockLocked = 0;       // records whose I/O and clock flags have bit 5 set
  std::int64_t suspectTimeTag = 0;    // records whose data quality flags have bit 7 set
  std::int64_t timingCorrection = 0;  // records whose time correction is not 0
  // Blockette 1001's timing quality, summed over the records that carry it.
  std::int64_t timingQualitySum = 0, timingQualityRecords = 0;

  void Add(const DayHealth& other);
  bool operator==(const DayHealth&) const = default;
};

// What a run of the converter changed on an archive's stream-day.
struct RunChanges {
  std::int64_t addedStretches = 0;  // recorder files whose samples it added to the day file
  std::int64_t trimmedSamples = 0;  // samples left out for the archive's (--overlaps trim)
  std::int64_t refusedFiles = 0;    // recorder files refused whose samples fall on the day
  bool operator==(const RunChanges&) const = default;
};

// The metrics of one stream on one UTC day.
struct StreamDayMetrics {
  std::string network, station, location, channel;
  std::int64_t day = 0;  // days since 1970
  std::int64_t coveredMicros = 0;
  std::int64_t gaps = 0, maxGapMicros = 0;
  std::int64_t overlaps = 0, maxOverlapMicros = 0;
  SampleStatistics samples;
  DayHealth health;
  RunChanges run;

  std::string Name() const;  // "NET.STA.LOC.CHA"
};

// The statistics of stream-days, by stream name ("NET.STA.LOC.CHA") and day.
using DayStatistics = std::map<std::pair<std::string, std::int64_t>, SampleStatistics>;

// A row per stream and day of `streams`, in their order: coverage, gaps and overlaps from the
// availability (each junction on the day it starts), the samples' statistics from `statistics`
// (none where it holds none).
std::vector<StreamDayMetrics> MetricsRowsOf(const std::vector<StreamAvailability>& streams,
                                            const DayStatistics& statistics);

// The recorder files' samples, read again. Production reads the files (RecorderFileSamples); the
// tests hand in their own.
class RecordedSamples {
 public:
  virtual ~RecordedSamples() = default;
  // Makes `recording`'s file the one Read reads. Returns an empty text, or why its samples cannot
  // be read again as they were converted.
  virtual std::string Open(const StreamRecording& recording) = 0;
  // Samples `first` to `first` + `count` - 1 of `component` (0 = Z, 1 = N, 2 = E).
  virtual void Read(int component, std::int64_t first, std::int32_t count,
                    std::int32_t* samples) = 0;
  // Counts samples `first` to `first` + `count` - 1 of the three components into counters[0]
  // (Z), counters[1] (N) and counters[2] (E): by default read a stretch at a time. False when
  // they cannot be counted (DaySampleCounter::Add).
  virtual bool CountGroups(DaySampleCounter* counters, std::int64_t first, std::int64_t count);
  // The same for one component.
  bool CountComponent(DaySampleCounter& counter, int component, std::int64_t first,
                      std::int64_t count);
};

class DayTally;

// The metrics of every stream and day of `streams` (BuildAvailability of `recordings`), in their
// order. A day `tally` counted whole from exactly its files, as the batch converted them, is
// taken from it; the others are read again from `source`, the days of one station's channel
// family in turn, each recorder file read once
// for the day (its three components at once) and each day's samples counted apart; a sample
// belongs to the day its time falls on, and samples that overlap count once per recording that
// holds them. Returns an empty text, or why the metrics cannot be had (a file that cannot be read
// again, no memory for the counts): `metrics` is then incomplete.
std::string BuildQualityMetrics(const std::vector<StreamAvailability>& streams,
                                const std::vector<StreamRecording>& recordings,
                                RecordedSamples& source, std::vector<StreamDayMetrics>& metrics,
                                const DayTally* tally = nullptr);

// The exact texts of the metrics that are not whole numbers, six decimals each.
std::string PercentText(std::int64_t coveredMicros);  // of the 86,400 s of a day
std::string SecondsText6(std::int64_t micros);
std::string MeanText(const SampleStatistics& s);
std::string MedianText(const SampleStatistics& s);
std::string RmsText(const SampleStatistics& s);
// The mean timing quality, six decimals; empty when no record carries one.
std::string TimingQualityText(const DayHealth& h);

enum class MetricsFormat { kJson, kCsv };
// ".json" or ".csv" at the path's end, in any letter case.
std::optional<MetricsFormat> MetricsFormatFor(std::string_view path);
inline constexpr const char* kMetricsNameRule = "the metrics' name must end in .json or .csv";

// Which metrics a row gives: the samples' always; the records' state of health (clock_locked,
// suspect_time_tag, timing_correction, timing_quality) after them where the records read are
// another tool's as well as ours (an archive's day files), not where they are recorder files.
// And after those, in the converter's archive layout, what the run changed (run_added_stretches,
// run_trimmed_samples, run_refused_files).
enum class MetricsFields { kSamples, kSamplesAndHealth, kArchiveRun };

// {"metrics": [{"network", "station", "location", "channel", "day", <metric>: value, ...}, ...]}
// A timing quality that no record gives is null.
std::string FormatMetricsJson(const std::vector<StreamDayMetrics>& metrics,
                              MetricsFields fields = MetricsFields::kSamples);
// RFC 4180: a header line of the same names, then a line per stream and day; CR LF ends each. A
// timing quality that no record gives is an empty field.
std::string FormatMetricsCsv(const std::vector<StreamDayMetrics>& metrics,
                             MetricsFields fields = MetricsFields::kSamples);

// Writes the metrics whole or not at all, in the form the path's name asks for. Returns an empty
// text, or why they could not be written (nothing is left behind then).
std::string WriteMetrics(const std::string& path, const std::vector<StreamDayMetrics>& metrics,
                         MetricsFields fields = MetricsFields::kSamples);

// The lines for the end of a batch: one per stream-day that a field team should look at, a dead
// channel (one value all day) or clipping, e.g.
// "XY.ABC..HHE 2026-03-15: dead channel (one value, 8,388,607)".
std::vector<std::string> MetricsWarnings(const std::vector<StreamDayMetrics>& metrics);

// The recorder files read again, whole, into a workspace of its own (allocated at the first Open),
// and checked to hold what was converted: the same start, rate and number of samples.
class RecorderFileSamples : public RecordedSamples {
 public:
  RecorderFileSamples();
  ~RecorderFileSamples() override;
  std::string Open(const StreamRecording& recording) override;
  void Read(int component, std::int64_t first, std::int32_t count, std::int32_t* samples) override;
  // Counted where they lie in the file's bytes, with no decoded copy.
  bool CountGroups(DaySampleCounter* counters, std::int64_t first, std::int64_t count) override;

 private:
  std::unique_ptr<ConversionWorkspace> workspace_;
};

}  // namespace sismova::fieldtools
