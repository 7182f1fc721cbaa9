/*
 * Reduces each converted recorder file to its component streams and builds from many of them a
 * picture of coverage, gaps and overlaps. StreamRecordingsOf reads a workspace and counts
 * full-scale samples by UTC day. AvailabilityFacts keeps those results by path under a mutex, and
 * what its Of returns has the form that BuildAvailability takes. BuildAvailability sorts the
 * recordings, walks each stream once in order of start, then shares the covered time out among
 * days. Times are integers throughout, so that the comparisons at midnight and at joins are exact.
 */
#include "fieldtools/availability.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "conversion/recorder_file.h"
#include "fieldtools/format_text.h"
#include "mseed/utc_time.h"

namespace sismova::fieldtools {

namespace {

// Rounds towards minus infinity, where C++ division rounds towards zero. FloorDiv(-1,
// kMicrosPerDay) is -1, not 0, so a time just before 1970 falls on the day before it. `b` must not
// be zero.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Time of sample `index` from `startMicros`, rounded down to the microsecond.
std::int64_t SampleMicros(std::int64_t startMicros, std::int64_t index, std::int32_t rate) {
  // Multiplying before dividing keeps the fraction: at rate 3, sample 1 lies 333,333 microseconds
  // after the start.
  return startMicros + index * kMicrosPerSecond / rate;
}

// The tuple holds references, so it is only good for comparing while the recording lives and stays
// in place.
auto StreamKey(const StreamRecording& r) {
  return std::tie(r.network, r.station, r.location, r.channel);
}

}  // namespace

std::int64_t DayOf(std::int64_t micros) {
  return FloorDiv(micros, kMicrosPerDay);
}

std::string StreamAvailability::Name() const {
  return network + "." + station + "." + location + "." + channel;
}

double Coverage(const DayRow& row) {
  // Millionths of the day: micros / 86,400,000,000 * 1,000,000.
  return std::round(static_cast<double>(row.coveredMicros) / 86'400.0) / 1e6;
}

std::int64_t EndMicros(std::int64_t startMicros, std::int64_t samples, std::int32_t sampleRate) {
  // Adding half the rate before dividing rounds to the nearest microsecond instead of down: two
  // samples at rate 3 last (2,000,000 + 1) / 3 = 666,667.
  return startMicros + (samples * kMicrosPerSecond + sampleRate / 2) / sampleRate;
}

std::vector<StreamAvailability> BuildAvailability(std::vector<StreamRecording> recordings) {
  // The four codes come first so that a stream's recordings lie side by side, which the grouping
  // below relies on. End and path settle equal starts, so the outcome does not hang on the order
  // in which files were handed in.
  std::sort(
      recordings.begin(), recordings.end(), [](const StreamRecording& a, const StreamRecording& b) {
        const auto endA = EndMicros(a.startMicros, a.samples, a.sampleRate);
        const auto endB = EndMicros(b.startMicros, b.samples, b.sampleRate);
        return std::tie(a.network, a.station, a.location, a.channel, a.startMicros, endA, a.path) <
               std::tie(b.network, b.station, b.location, b.channel, b.startMicros, endB, b.path);
      });
  std::vector<StreamAvailability> streams;
  for (std::size_t first = 0; first < recordings.size();) {
    std::size_t last = first;
    while (last < recordings.size() && StreamKey(recordings[last]) == StreamKey(recordings[first]))
      ++last;

    StreamAvailability s;
    const StreamRecording& head = recordings[first];
    s.network = head.network;
    s.station = head.station;
    s.location = head.location;
    s.channel = head.channel;
    s.startMicros = head.startMicros;
    std::map<std::int64_t, DayRow> days;
    // Makes a day's row on first use and finds it again afterwards. The map keeps the days sorted,
    // which gives `s.days` its order.
    auto row = [&days](std::int64_t day) -> DayRow& {
      DayRow& r = days[day];
      r.day = day;
      return r;
    };

    // `expected` is the latest end so far and `expectedPath` the file it came from, null until the
    // first recording has been taken. The pointer stays good because `recordings` is not changed
    // after the sort.
    std::int64_t expected = 0;
    const std::string* expectedPath = nullptr;
    std::int32_t previousRate = 0;
    for (std::size_t i = first; i < last; ++i) {
      const StreamRecording& r = recordings[i];
      const std::int64_t end = EndMicros(r.startMicros, r.samples, r.sampleRate);
      ++s.recordings;
      s.samples += r.samples;
      const std::int64_t lastSample = SampleMicros(r.startMicros, r.samples - 1, r.sampleRate);
      // The days run to the last sample, not to the end: 3,600 samples at rate 1 from 23:00:00 end
      // at midnight, but the last is at 23:59:59, so the next day gets no row from them.
      for (std::int64_t day = DayOf(r.startMicros); day <= DayOf(lastSample); ++day) row(day);
      for (const auto& [day, clipped] : r.clippedByDay) row(day).clippedSamples += clipped;

      if (expectedPath) {
        // Positive when the recording starts late, negative when it starts early. At rate 100 an
        // offset of 5,000 gives 2 * 5,000 * 100 = 1,000,000 and still joins; 5,001 does not.
        const std::int64_t offset = r.startMicros - expected;
        // Within half a sample period: |offset| <= 1 s / (2 rate), in whole numbers.
        const bool joins = 2 * std::llabs(offset) * r.sampleRate <= kMicrosPerSecond;
        const bool rateChanged = r.sampleRate != previousRate;
        if (rateChanged || !joins) {
          if (offset >= 0) {
            s.gaps.push_back({expected, r.startMicros, *expectedPath, r.path});
            // The whole gap is put down to the day it starts on, even when it runs past midnight:
            // one from 23:00 to 02:00 adds three hours to the first day's row.
            DayRow& d = row(DayOf(expected));
            ++d.gaps;
            d.gapMicros += offset;
          } else {
            // A recording that lies wholly inside an earlier one overlaps only as far as its own
            // end: with 10:00 expected, one from 09:00 to 09:30 gives half an hour.
            const std::int64_t overlapEnd = std::min(expected, end);
            s.overlaps.push_back({r.startMicros, overlapEnd, *expectedPath, r.path});
            DayRow& d = row(DayOf(r.startMicros));
            ++d.overlaps;
            d.overlapMicros += overlapEnd - r.startMicros;
          }
        }
      }
      // The expected start only moves forward, so a short recording inside a longer one does not
      // bring it back and cause a false gap after it.
      if (!expectedPath || end > expected) {
        expected = end;
        expectedPath = &r.path;
      }
      previousRate = r.sampleRate;

      // Recordings come in order of start: each extends the last stretch or begins one.
      if (!s.covered.empty() && r.startMicros <= s.covered.back().second) {
        s.covered.back().second = std::max(s.covered.back().second, end);
      } else {
        // A start that joins within half a sample period but lies after the last end still begins
        // a new stretch, so there can be more stretches than the listed gaps suggest.
        s.covered.emplace_back(r.startMicros, end);
      }
    }
    s.endMicros = expected;

    for (const auto& [from, to] : s.covered) {
      // `to` is exclusive, so a stretch that ends at midnight does not reach the next day. One
      // from 23:00 to 02:00 adds one hour to its first day and two to its second. As stretches
      // never overlap, time recorded twice counts once.
      for (std::int64_t day = DayOf(from); day * kMicrosPerDay < to; ++day) {
        const auto found = days.find(day);
        if (found == days.end()) continue;  // past midnight within the last sample's period
        const std::int64_t dayStart = day * kMicrosPerDay;
        found->second.coveredMicros +=
            std::min(to, dayStart + kMicrosPerDay) - std::max(from, dayStart);
      }
    }
    for (auto& [day, r] : days) s.days.push_back(r);
    streams.push_back(std::move(s));
    first = last;
  }
  return streams;
}

std::string FormatMicrosTime(std::int64_t micros) {
  // Flooring keeps the fraction within 0 to 999,999 before 1970 too: -1 microsecond becomes second
  // -1 and fraction 999,999.
  const std::int64_t seconds = FloorDiv(micros, kMicrosPerSecond);
  const CalendarTime t = ToCalendar(seconds * kTicksPerSecond);
  return FormatText("%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", t.year, t.month, t.day, t.hour,
                    t.minute, t.second,
                    static_cast<long long>(micros - seconds * kMicrosPerSecond));
}

std::string FormatDay(std::int64_t day) {
  const CalendarTime t = ToCalendar(day * kTicksPerDay);
  return FormatText("%04d-%02d-%02d", t.year, t.month, t.day);
}

// Adds to `clipped` the full-scale samples (IsFullScaleSample) of samples [first, first + count)
// of each component that `look` names, read from the recorder file's sample groups without
// decoding them all: a sample is at full scale only when its high byte is FF or 00 (offset binary),
// which most samples' is not, so that byte decides first.
void CountFullScaleInGroups(const ConversionWorkspace& workspace, std::int32_t first,
                            std::int32_t count, const bool (&look)[kComponentCount],
                            std::int64_t (&clipped)[kComponentCount]) {
  // The test on the high byte holds only for these values: +7FFFFF is stored as FFFFFF and -7FFFFF
  // as 000001.
  static_assert(kSampleOffset == 0x800000 && kFullScale == 0x7FFFFF);
  const std::uint8_t* group = workspace.pInputBuffer.get() + kRecorderHeaderSize +
                              static_cast<std::size_t>(first) * kSampleGroupSize;
  // The sum wraps at eight bits: FF gives 0 and 00 gives 1, while every other byte gives 2 or
  // more.
  auto nearLimit = [](std::uint8_t high) { return static_cast<std::uint8_t>(high + 1) <= 1; };
  for (std::int32_t i = 0; i < count; ++i, group += kSampleGroupSize) {
    // Bytes 2, 5 and 8 are the high bytes of the three components. A group that passes is only a
    // candidate; IsFullScaleSample decides on the decoded value.
    if (!nearLimit(group[2]) && !nearLimit(group[5]) && !nearLimit(group[8])) continue;
    for (std::size_t c = 0; c < kComponentCount; ++c) {
      if (look[c]) clipped[c] += IsFullScaleSample(DecodeSample(group + 3 * c));
    }
  }
}

StreamRecording StreamOf(const ConversionWorkspace& workspace, const std::string& location,
                         std::size_t component) {
  const Recording& recording = workspace.recording;
  StreamRecording s;
  s.network = recording.network;
  s.station = recording.station;
  s.location = location;
  s.channel = recording.ChannelOf(component);
  s.startMicros = recording.startTicks * (kMicrosPerSecond / kTicksPerSecond);
  s.sampleRate = recording.sampleRate;
  s.samples = recording.samples;
  s.path = workspace.szFilePath;
  return s;
}

// Takes the codes and times from StreamOf, then walks the samples once in stretches that do not
// cross midnight, so that each count belongs to a single day.
std::vector<StreamRecording> StreamRecordingsOf(const ConversionWorkspace& workspace,
                                                const std::string& location,
                                                const std::int32_t* const* samples) {
  const Recording& recording = workspace.recording;
  const std::int64_t startMicros = recording.startTicks * (kMicrosPerSecond / kTicksPerSecond);
  const std::int32_t rate = recording.sampleRate;
  const std::int32_t count = static_cast<std::int32_t>(recording.samples);
  // The index of the first sample of each UTC day after the first that the file reaches.
  std::vector<std::pair<std::int64_t, std::int32_t>> dayStarts;  // day, first sample index
  const std::int64_t lastDay = FloorDiv(recording.endTicks, kTicksPerDay);
  for (std::int64_t day = FloorDiv(recording.startTicks, kTicksPerDay) + 1; day <= lastDay; ++day) {
    dayStarts.emplace_back(day, static_cast<std::int32_t>(FirstSampleAtOrAfter(
                                    recording.startTicks, rate, day * kTicksPerDay)));
  }

  std::vector<StreamRecording> streams;
  for (std::size_t c = 0; c < kComponentCount; ++c) {
    streams.push_back(StreamOf(workspace, location, c));
  }

  // The conversion saw, as it decoded, which components have a sample at full scale: the others,
  // most of them, are not read again.
  bool look[kComponentCount];
  // When no component needs a look, the loop below is skipped and no sample is read.
  bool any = false;
  for (std::size_t c = 0; c < kComponentCount; ++c) {
    look[c] = !recording.fullScaleKnown || recording.fullScale[c];
    any |= look[c];
  }
  // Full-scale samples, counted a stretch at a time.
  constexpr std::int32_t kStretch = 4096;
  std::int64_t day = DayOf(startMicros);
  std::size_t nextDay = 0;
  std::int64_t clipped[kComponentCount] = {};
  // Files the counts under the current `day` and clears them. It must run before `day` changes,
  // and once more after the loop for the last day. A day without full-scale samples gets no entry.
  auto endDay = [&] {
    for (std::size_t c = 0; c < kComponentCount; ++c) {
      if (clipped[c] > 0) streams[c].clippedByDay[day] = clipped[c];
      clipped[c] = 0;
    }
  };
  for (std::int32_t at = 0; at < count && any;) {
    const std::int32_t boundary = nextDay < dayStarts.size() ? dayStarts[nextDay].second : count;
    // `at` is below `count` here, so a boundary it equals comes from `dayStarts` and the index is
    // valid. No sample is used up; the next pass takes the following boundary.
    if (at == boundary) {
      endDay();
      day = dayStarts[nextDay++].first;
      continue;
    }
    // With a boundary at 10,000 the stretches are 4,096, 4,096 and 1,808 samples.
    const std::int32_t n = std::min<std::int32_t>(boundary - at, kStretch);
    if (!samples) {
      CountFullScaleInGroups(workspace, at, n, look, clipped);
      at += n;
      continue;
    }
    for (std::size_t c = 0; c < kComponentCount; ++c) {
      if (!look[c]) continue;
      const std::int32_t* values = samples[c] + at;
      std::int32_t found = 0;  // at most a stretch's length: a narrow sum the compiler widens
      for (std::int32_t i = 0; i < n; ++i) found += IsFullScaleSample(values[i]);
      clipped[c] += found;
    }
    at += n;
  }
  endDay();
  return streams;
}

// The counting is done before Add takes the lock, so threads wait for each other only while
// storing.
void AvailabilityFacts::AddFile(const ConversionWorkspace& workspace, const std::string& location,
                                const std::int32_t* const* samples) {
  Add(workspace.szFilePath, StreamRecordingsOf(workspace, location, samples));
}

void AvailabilityFacts::Add(const std::string& path, std::vector<StreamRecording> streams) {
  std::lock_guard lock(mutex_);
  // Handing in a path again replaces its earlier streams, so a file converted twice is not counted
  // twice.
  byPath_[path] = std::move(streams);
}

// Returns copies, which a later Add cannot change. A path listed twice gives its streams twice.
std::vector<StreamRecording> AvailabilityFacts::Of(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  std::vector<StreamRecording> all;
  for (const std::string& path : paths) {
    const auto found = byPath_.find(path);
    if (found == byPath_.end()) continue;
    all.insert(all.end(), found->second.begin(), found->second.end());
  }
  return all;
}

}  // namespace sismova::fieldtools
