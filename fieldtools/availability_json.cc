/*
 * Turns the availability of streams into one JSON text. FormatAvailabilityJson walks the streams
 * once, builds each one's day list first and then adds an object that holds it together with the
 * gaps and overlaps from JunctionsAsJson. The ordered JSON type keeps keys in the order they are
 * listed here, so moving an entry changes the output.
 */
#include "fieldtools/availability_forms.h"

#include <nlohmann/json.hpp>

namespace sismova::fieldtools {

namespace {

using Json = nlohmann::ordered_json;

// Casting before dividing keeps the fraction: 6,000 microseconds give 0.006, not 0.
double Seconds(std::int64_t micros) {
  return static_cast<double>(micros) / kMicrosPerSecond;
}

Json JunctionsAsJson(const std::vector<Junction>& junctions) {
  // Starts as an array so that a stream without junctions gives [] and not null.
  Json list = Json::array();
  for (const Junction& j : junctions) {
    list.push_back({{"start", FormatMicrosTime(j.startMicros)},
                    {"end", FormatMicrosTime(j.endMicros)},
                    {"seconds", Seconds(j.endMicros - j.startMicros)},
                    {"after", j.after},
                    {"before", j.before}});
  }
  return list;
}

}  // namespace

std::string FormatAvailabilityJson(const std::vector<StreamAvailability>& streams) {
  Json all = {{"streams", Json::array()}};
  for (const StreamAvailability& s : streams) {
    Json days = Json::array();
    for (const DayRow& d : s.days) {
      days.push_back({{"day", FormatDay(d.day)},
                      {"coverage", Coverage(d)},
                      {"gaps", d.gaps},
                      {"gap_seconds", Seconds(d.gapMicros)},
                      {"overlaps", d.overlaps},
                      {"overlap_seconds", Seconds(d.overlapMicros)},
                      {"clipped_samples", d.clippedSamples}});
    }
    all["streams"].push_back({{"network", s.network},
                              {"station", s.station},
                              {"location", s.location},
                              {"channel", s.channel},
                              {"start", FormatMicrosTime(s.startMicros)},
                              {"end", FormatMicrosTime(s.endMicros)},
                              {"recordings", s.recordings},
                              {"samples", s.samples},
                              {"gaps", JunctionsAsJson(s.gaps)},
                              {"overlaps", JunctionsAsJson(s.overlaps)},
                              {"days", std::move(days)}});
  }
  // Indents by two spaces. The texts must be valid UTF-8, or dump throws.
  return all.dump(2) + "\n";
}

}  // namespace sismova::fieldtools
