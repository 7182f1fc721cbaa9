// The availability of every stream a batch converted, as a model: where each stream has samples,
// its gaps and overlaps between recordings, and for each UTC day its coverage, gaps, overlaps and
// clipped samples. Built from what the batch knows of each recording (stream, start, rate, sample
// count, clipped samples), without reading any output again. Its forms (JSON, CSV, an SVG picture,
// the end-of-batch lines) are in availability_forms.h.
//
// A stream's recordings are taken in order of start time. For each after the first, the expected
// start is the latest end among those before it (a recording ends at its start plus its samples
// over its rate). A start within half a sample period of it joins on; a later one leaves a gap from
// the expected start to it; an earlier one overlaps from its start to the earlier of the expected
// start and its own end. Between recordings of different rates a gap or overlap is always listed,
// of 0 s when they touch, so that the change is seen. Every time is a whole number of
// microseconds since 1970, reckoned from each recording's own start and sample count.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "conversion/workspace.h"

namespace sismova::fieldtools {

inline constexpr std::int64_t kMicrosPerSecond = 1'000'000;
inline constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

// One recording of one stream, as converted.
struct StreamRecording {
  std::string network, station, location;
  std::string channel;           // as written, with its component letter, e.g. "HHZ"
  std::int64_t startMicros = 0;  // first sample, microseconds since 1970
  std::int32_t sampleRate = 0;   // samples per second, at least 1
  std::int64_t samples = 0;
  std::string path;  // the recorder file
  // Samples at full scale on each UTC day (days since 1970) that has any.
  std::map<std::int64_t, std::int64_t> clippedByDay;
};

// A stretch between two recordings: nothing recorded (a gap) or recorded twice (an overlap).
struct Junction {
  std::int64_t startMicros = 0;
  std::int64_t endMicros = 0;
  std::string after;   // the recording whose end was expected
  std::string before;  // the recording that starts here
};

struct DayRow {
  std::int64_t day = 0;            // days since 1970
  std::int64_t coveredMicros = 0;  // of the day's 86,400 s covered by samples, overlaps once
  std::int64_t gaps = 0, gapMicros = 0;
  std::int64_t overlaps = 0, overlapMicros = 0;
  std::int64_t clippedSamples = 0;
};

struct StreamAvailability {
  std::string network, station, location, channel;
  std::int64_t startMicros = 0;  // first sample
  std::int64_t endMicros = 0;    // just after the last sample
  std::int64_t recordings = 0;
  std::int64_t samples = 0;
  std::vector<Junction> gaps, overlaps;
  std::vector<DayRow> days;  // in order
  // The stretches covered by samples, in order, none touching another.
  std::vector<std::pair<std::int64_t, std::int64_t>> covered;

  std::string Name() const;  // "NET.STA.LOC.CHA"
};

// The UTC day, in days since 1970, of a time in microseconds since 1970.
std::int64_t DayOf(std::int64_t micros);

// A day's covered share, 0 to 1, to six decimals.
double Coverage(const DayRow& row);

// Time just after the last of `samples` at `sampleRate` from `startMicros`, to the microsecond.
std::int64_t EndMicros(std::int64_t startMicros, std::int64_t samples, std::int32_t sampleRate);

// The streams of `recordings`, ordered by network, station, location and channel.
std::vector<StreamAvailability> BuildAvailability(std::vector<StreamRecording> recordings);

// "2005-08-29T09:26:15.000000Z".
std::string FormatMicrosTime(std::int64_t micros);
// "2005-08-29".
std::string FormatDay(std::int64_t day);

// Stream `component` (0 = Z, 1 = N, 2 = E) of the recorder file the workspace holds, as written
// with `location`: codes, start, rate and sample count, no full-scale samples.
StreamRecording StreamOf(const ConversionWorkspace& workspace, const std::string& location,
                         std::size_t component);

// The three streams of the recorder file the workspace holds, as written into its outputs with
// `location`: codes, start, rate, sample count, and full-scale samples per day. `samples`, when
// given, are the file's decoded components (Z, N, E); otherwise they are decoded here.
std::vector<StreamRecording> StreamRecordingsOf(const ConversionWorkspace& workspace,
                                                const std::string& location,
                                                const std::int32_t* const* samples = nullptr);

// The recordings of a batch, by recorder file, as the conversions hand them in from any thread.
class AvailabilityFacts {
 public:
  // Learns the streams of the file the workspace holds, as StreamRecordingsOf gives them.
  void AddFile(const ConversionWorkspace& workspace, const std::string& location,
               const std::int32_t* const* samples = nullptr);
  void Add(const std::string& path, std::vector<StreamRecording> streams);
  // The recordings of the files in `paths`, those not handed in left out.
  std::vector<StreamRecording> Of(const std::vector<std::string>& paths);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::vector<StreamRecording>> byPath_;
};

}  // namespace sismova::fieldtools
