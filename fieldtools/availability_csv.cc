/*
 * Writes the availability model as CSV, a header and then one line for each stream and day, with
 * durations as exact decimal seconds.
 */
#include "fieldtools/availability_forms.h"

#include <cstdlib>

#include "fieldtools/csv.h"
#include "fieldtools/format_text.h"

namespace sismova::fieldtools {

namespace {

// Exact seconds of `micros`: "3600.006", "0.01", "0".
std::string SecondsText(std::int64_t micros) {
  // The sign is kept apart because the whole seconds of -500,000 microseconds are 0, which would
  // lose the minus.
  const char* sign = micros < 0 ? "-" : "";
  const std::int64_t magnitude = std::llabs(micros);
  std::string text =
      FormatText("%s%lld.%06lld", sign, static_cast<long long>(magnitude / 1'000'000),
                 static_cast<long long>(magnitude % 1'000'000));
  while (text.back() == '0') text.pop_back();
  // The point stops the stripping of zeros, so those of the whole part survive: "10.000000"
  // becomes "10." and then "10".
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

std::string FormatAvailabilityCsv(const std::vector<StreamAvailability>& streams) {
  std::string text =
      CsvLineOf({"network", "station", "location", "channel", "day", "coverage", "gaps",
                 "gap_seconds", "overlaps", "overlap_seconds", "clipped_samples"});
  for (const StreamAvailability& s : streams) {
    for (const DayRow& d : s.days) {
      text += CsvLineOf({s.network, s.station, s.location, s.channel, FormatDay(d.day),
                         FormatText("%.6f", Coverage(d)), std::to_string(d.gaps),
                         SecondsText(d.gapMicros), std::to_string(d.overlaps),
                         SecondsText(d.overlapMicros), std::to_string(d.clippedSamples)});
    }
  }
  return text;
}

}  // namespace sismova::fieldtools
