#include "fieldtools/availability.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <tuple>

#include "conversion/recorder_file.h"
#include "conversion/utc_time.h"
#include "fieldtools/format_text.h"
#include "fieldtools/quick_look.h"
#include "fieldtools/whole_file.h"

namespace sismova::fieldtools {

namespace {

using Json = nlohmann::ordered_json;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t DayOf(std::int64_t micros) {
  return FloorDiv(micros, kMicrosPerDay);
}

// Time of sample `index` from `startMicros`, rounded down to the microsecond.
std::int64_t SampleMicros(std::int64_t startMicros, std::int64_t index, std::int32_t rate) {
  return startMicros + index * kMicrosPerSecond / rate;
}

auto StreamKey(const StreamRecording& r) {
  return std::tie(r.network, r.station, r.location, r.channel);
}

std::string_view Unpadded(const char* code) {
  return std::string_view(code, std::strcspn(code, " "));
}

// Exact seconds of `micros`: "3600.006", "0.01", "0".
std::string SecondsText(std::int64_t micros) {
  const char* sign = micros < 0 ? "-" : "";
  const std::int64_t magnitude = std::llabs(micros);
  std::string text =
      FormatText("%s%lld.%06lld", sign, static_cast<long long>(magnitude / 1'000'000),
                 static_cast<long long>(magnitude % 1'000'000));
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

double Seconds(std::int64_t micros) {
  return static_cast<double>(micros) / kMicrosPerSecond;
}

// Seconds to the millisecond, for the summary lines: "3600.006".
std::string MillisecondsText(std::int64_t micros) {
  const std::int64_t millis = (micros + 500) / 1000;
  return FormatText("%lld.%03lld", static_cast<long long>(millis / 1000),
                    static_cast<long long>(millis % 1000));
}

// A line of CSV fields, each quoted when it holds a separator, a quote or a line break (quotes
// doubled), ended by CR LF.
std::string CsvLine(std::initializer_list<std::string_view> fields) {
  std::string line;
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) line += ',';
    first = false;
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
      line += field;
      continue;
    }
    line += '"';
    for (char c : field) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line + "\r\n";
}

Json JunctionsAsJson(const std::vector<Junction>& junctions) {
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

std::int64_t TotalMicros(const std::vector<Junction>& junctions) {
  std::int64_t total = 0;
  for (const Junction& j : junctions) total += j.endMicros - j.startMicros;
  return total;
}

}  // namespace

std::string StreamAvailability::Name() const {
  return network + "." + station + "." + location + "." + channel;
}

double Coverage(const DayRow& row) {
  // Millionths of the day: micros / 86,400,000,000 * 1,000,000.
  return std::round(static_cast<double>(row.coveredMicros) / 86'400.0) / 1e6;
}

std::int64_t EndMicros(std::int64_t startMicros, std::int64_t samples, std::int32_t sampleRate) {
  return startMicros + (samples * kMicrosPerSecond + sampleRate / 2) / sampleRate;
}

std::vector<StreamAvailability> BuildAvailability(std::vector<StreamRecording> recordings) {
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
    auto row = [&days](std::int64_t day) -> DayRow& {
      DayRow& r = days[day];
      r.day = day;
      return r;
    };

    std::int64_t expected = 0;
    const std::string* expectedPath = nullptr;
    std::int32_t previousRate = 0;
    for (std::size_t i = first; i < last; ++i) {
      const StreamRecording& r = recordings[i];
      const std::int64_t end = EndMicros(r.startMicros, r.samples, r.sampleRate);
      ++s.recordings;
      s.samples += r.samples;
      const std::int64_t lastSample = SampleMicros(r.startMicros, r.samples - 1, r.sampleRate);
      for (std::int64_t day = DayOf(r.startMicros); day <= DayOf(lastSample); ++day) row(day);
      for (const auto& [day, clipped] : r.clippedByDay) row(day).clippedSamples += clipped;

      if (expectedPath) {
        const std::int64_t offset = r.startMicros - expected;
        // Within half a sample period: |offset| <= 1 s / (2 rate), in whole numbers.
        const bool joins = 2 * std::llabs(offset) * r.sampleRate <= kMicrosPerSecond;
        const bool rateChanged = r.sampleRate != previousRate;
        if (rateChanged || !joins) {
          if (offset >= 0) {
            s.gaps.push_back({expected, r.startMicros, *expectedPath, r.path});
            DayRow& d = row(DayOf(expected));
            ++d.gaps;
            d.gapMicros += offset;
          } else {
            const std::int64_t overlapEnd = std::min(expected, end);
            s.overlaps.push_back({r.startMicros, overlapEnd, *expectedPath, r.path});
            DayRow& d = row(DayOf(r.startMicros));
            ++d.overlaps;
            d.overlapMicros += overlapEnd - r.startMicros;
          }
        }
      }
      if (!expectedPath || end > expected) {
        expected = end;
        expectedPath = &r.path;
      }
      previousRate = r.sampleRate;

      // Recordings come in order of start: each extends the last stretch or begins one.
      if (!s.covered.empty() && r.startMicros <= s.covered.back().second) {
        s.covered.back().second = std::max(s.covered.back().second, end);
      } else {
        s.covered.emplace_back(r.startMicros, end);
      }
    }
    s.endMicros = expected;

    for (const auto& [from, to] : s.covered) {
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
  const std::int64_t seconds = FloorDiv(micros, kMicrosPerSecond);
  const CalendarTime t = ToCalendar(seconds * kTicksPerSecond);
  return FormatText("%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", t.year, t.month, t.day, t.hour,
                    t.minute, t.second,
                    static_cast<long long>(micros - seconds * kMicrosPerSecond));
}

std::string FormatDay(std::int64_t day) {
  const CalendarTime t = ToCalendar(day * 86'400 * kTicksPerSecond);
  return FormatText("%04d-%02d-%02d", t.year, t.month, t.day);
}

std::optional<AvailabilityFormat> AvailabilityFormatFor(std::string_view path) {
  if (HasExtension(path, ".json")) return AvailabilityFormat::kJson;
  if (HasExtension(path, ".csv")) return AvailabilityFormat::kCsv;
  if (HasExtension(path, ".svg")) return AvailabilityFormat::kSvg;
  return std::nullopt;
}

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
  return all.dump(2) + "\n";
}

std::string FormatAvailabilityCsv(const std::vector<StreamAvailability>& streams) {
  std::string text =
      CsvLine({"network", "station", "location", "channel", "day", "coverage", "gaps",
               "gap_seconds", "overlaps", "overlap_seconds", "clipped_samples"});
  for (const StreamAvailability& s : streams) {
    for (const DayRow& d : s.days) {
      text += CsvLine({s.network, s.station, s.location, s.channel, FormatDay(d.day),
                       FormatText("%.6f", Coverage(d)), std::to_string(d.gaps),
                       SecondsText(d.gapMicros), std::to_string(d.overlaps),
                       SecondsText(d.overlapMicros), std::to_string(d.clippedSamples)});
    }
  }
  return text;
}

namespace {

// The picture's frame, in pixels.
constexpr int kWidth = 1200;
constexpr int kLeft = 160;  // the labels' column
constexpr int kPlotWidth = kWidth - kLeft - 24;
constexpr int kTop = 58;
constexpr int kRowHeight = 12;
constexpr int kBarHeight = 8;
constexpr int kStationGap = 8;
constexpr double kMinMark = 2.0;  // the narrowest gap, overlap or clipping mark

struct Scale {
  std::int64_t t0, t1;
  double X(std::int64_t t) const {
    return kLeft + static_cast<double>(t - t0) * kPlotWidth / static_cast<double>(t1 - t0);
  }
};

// Marks of one kind along a row, each at least kMinMark wide; one that would touch the previous
// joins it, so that a row never holds more marks than it has room for.
void AppendMarks(std::string& svg, const char* cls, const std::vector<Junction>& junctions,
                 const Scale& scale, double y, double height) {
  double from = -1, to = -1;
  auto flush = [&] {
    if (from < 0) return;
    AppendText(svg, "<rect class=\"%s\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>",
               cls, from, y, to - from, height);
  };
  for (const Junction& j : junctions) {
    const double x = scale.X(j.startMicros);
    const double end = std::max(scale.X(j.endMicros), x + kMinMark);
    if (from >= 0 && x <= to) {
      to = std::max(to, end);
      continue;
    }
    flush();
    from = x;
    to = end;
  }
  flush();
  svg += '\n';
}

}  // namespace

std::string RenderAvailabilitySvg(const std::vector<StreamAvailability>& streams) {
  Scale scale{0, 1};
  std::int64_t recordings = 0, gaps = 0, overlaps = 0;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const StreamAvailability& s = streams[i];
    scale.t0 = i == 0 ? s.startMicros : std::min(scale.t0, s.startMicros);
    scale.t1 = i == 0 ? s.endMicros : std::max(scale.t1, s.endMicros);
    recordings += s.recordings;
    gaps += static_cast<std::int64_t>(s.gaps.size());
    overlaps += static_cast<std::int64_t>(s.overlaps.size());
  }
  if (scale.t1 <= scale.t0) scale.t1 = scale.t0 + 1;

  // Rows, a little apart between stations.
  std::vector<int> tops;
  int y = kTop;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    if (i > 0 && (streams[i].network != streams[i - 1].network ||
                  streams[i].station != streams[i - 1].station)) {
      y += kStationGap;
    }
    tops.push_back(y);
    y += kRowHeight;
  }
  const int rowsEnd = y;
  const int height = rowsEnd + 40;

  std::string svg;
  AppendText(svg,
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
             "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"10\" ",
             kWidth, height, kWidth, height);
  AppendText(svg, "data-start=\"%lld\" data-end=\"%lld\" data-left=\"%d\" data-width=\"%d\">\n",
             static_cast<long long>(scale.t0), static_cast<long long>(scale.t1), kLeft, kPlotWidth);
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg +=
      "<style>.bar{fill:#4c78a8}.gap{fill:#d62728}.overlap{fill:#f58518}.clipped{fill:#7b3294}"
      ".day{stroke:#ccc;stroke-width:1}.hour{stroke:#eee;stroke-width:1}"
      ".label{font-family:monospace}</style>\n";

  // Title: the span and the counts.
  const std::string start = FormatMicrosTime(scale.t0), end = FormatMicrosTime(scale.t1);
  AppendText(svg,
             "<text class=\"title\" x=\"%d\" y=\"20\" font-size=\"13\" font-weight=\"bold\">"
             "Availability %s %s to %s %s UTC</text>\n",
             kLeft, start.substr(0, 10).c_str(), start.substr(11, 8).c_str(),
             end.substr(0, 10).c_str(), end.substr(11, 8).c_str());
  AppendText(svg,
             "<text class=\"counts\" x=\"%d\" y=\"36\">%lld streams, %lld recordings, %lld gaps, "
             "%lld overlaps</text>\n",
             kLeft, static_cast<long long>(streams.size()), static_cast<long long>(recordings),
             static_cast<long long>(gaps), static_cast<long long>(overlaps));
  // Legend.
  const struct {
    const char* cls;
    const char* name;
  } legend[] = {
      {"bar", "recorded"}, {"gap", "gap"}, {"overlap", "overlap"}, {"clipped", "clipped day"}};
  int lx = kLeft + 420;
  for (const auto& item : legend) {
    AppendText(svg,
               "<rect class=\"%s\" x=\"%d\" y=\"28\" width=\"10\" height=\"8\"/><text x=\"%d\" "
               "y=\"36\">%s</text>\n",
               item.cls, lx, lx + 14, item.name);
    lx += 90;
  }

  // Day lines at UTC midnights, as dense as the width allows, labelled further apart; hours too
  // when the span is short.
  const double pixelsPerDay =
      static_cast<double>(kMicrosPerDay) * kPlotWidth / static_cast<double>(scale.t1 - scale.t0);
  auto stepFor = [pixelsPerDay](double spacing) {
    for (std::int64_t step : {1, 2, 7, 14, 28, 56, 91, 182, 364, 728}) {
      if (pixelsPerDay * static_cast<double>(step) >= spacing) return step;
    }
    return std::int64_t{1456};
  };
  const std::int64_t lineStep = stepFor(4), labelStep = stepFor(80);
  const std::int64_t firstDay = DayOf(scale.t0 - 1) + 1, lastDay = DayOf(scale.t1);
  for (std::int64_t day = firstDay; day <= lastDay; ++day) {
    const std::int64_t n = day - firstDay;
    if (n % lineStep != 0) continue;
    const double x = scale.X(day * kMicrosPerDay);
    AppendText(svg, "<line class=\"day\" x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\"/>", x,
               kTop - 4, x, rowsEnd + 4);
    if (n % labelStep == 0) {
      // A date at the plot's right end ends there, within the picture.
      const char* anchor = x > kLeft + kPlotWidth - 30 ? "end" : "middle";
      AppendText(svg, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"%s\">%s</text>", x, rowsEnd + 16,
                 anchor, FormatDay(day).c_str());
    }
    svg += '\n';
  }
  const double pixelsPerHour = pixelsPerDay / 24;
  if (pixelsPerHour >= 8) {
    std::int64_t hourStep = 1;
    for (std::int64_t step : {1, 2, 3, 6, 12}) {
      hourStep = step;
      if (pixelsPerHour * static_cast<double>(step) >= 50) break;
    }
    const std::int64_t hour = 3'600 * kMicrosPerSecond;
    for (std::int64_t h = FloorDiv(scale.t0 - 1, hour) + 1; h * hour <= scale.t1; ++h) {
      if (h % 24 == 0 || h % hourStep != 0) continue;
      const double x = scale.X(h * hour);
      AppendText(
          svg,
          "<line class=\"hour\" x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\"/>"
          "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\" fill=\"#666\">%02lld:00</text>\n",
          x, kTop - 4, x, rowsEnd + 4, x, rowsEnd + 28, static_cast<long long>(h % 24));
    }
  }

  for (std::size_t i = 0; i < streams.size(); ++i) {
    const StreamAvailability& s = streams[i];
    const int top = tops[i];
    const double barY = top + (kRowHeight - kBarHeight) / 2.0;
    AppendText(svg, "<g class=\"stream\" data-stream=\"%s\" data-top=\"%d\" data-height=\"%d\">",
               s.Name().c_str(), top, kRowHeight);
    AppendText(svg, "<text class=\"label\" x=\"%d\" y=\"%d\" text-anchor=\"end\">%s</text>\n",
               kLeft - 6, top + kRowHeight - 2, s.Name().c_str());
    // Covered stretches, joined where what lies between them is narrower than a pixel: the gap
    // marks still show it.
    double from = -1, to = -1;
    auto bar = [&] {
      if (from < 0) return;
      AppendText(svg, "<rect class=\"bar\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%d\"/>",
                 from, barY, std::max(to - from, 1.0), kBarHeight);
    };
    for (const auto& [a, b] : s.covered) {
      const double xa = scale.X(a), xb = scale.X(b);
      if (from >= 0 && xa - to < 1.0) {
        to = std::max(to, xb);
        continue;
      }
      bar();
      from = xa;
      to = xb;
    }
    bar();
    svg += '\n';
    AppendMarks(svg, "overlap", s.overlaps, scale, barY, kBarHeight);
    AppendMarks(svg, "gap", s.gaps, scale, top + 1, kRowHeight - 2);
    std::vector<Junction> clippedDays;
    for (const DayRow& d : s.days) {
      if (d.clippedSamples == 0) continue;
      const std::int64_t dayStart = std::max(d.day * kMicrosPerDay, scale.t0);
      const std::int64_t dayEnd = std::min((d.day + 1) * kMicrosPerDay, scale.t1);
      clippedDays.push_back({dayStart, dayEnd, {}, {}});
    }
    if (!clippedDays.empty()) {
      AppendMarks(svg, "clipped", clippedDays, scale, barY + kBarHeight, 2);
    }
    svg += "</g>\n";
  }
  svg += "</svg>\n";
  return svg;
}

std::string FormatAvailability(const std::vector<StreamAvailability>& streams,
                               AvailabilityFormat format) {
  switch (format) {
    case AvailabilityFormat::kJson:
      return FormatAvailabilityJson(streams);
    case AvailabilityFormat::kCsv:
      return FormatAvailabilityCsv(streams);
    case AvailabilityFormat::kSvg:
      return RenderAvailabilitySvg(streams);
  }
  return {};
}

std::string WriteAvailability(const std::string& path,
                              const std::vector<StreamAvailability>& streams) {
  const std::optional<AvailabilityFormat> format = AvailabilityFormatFor(path);
  if (!format) return kAvailabilityNameRule;
  return WriteWholeFile(path, FormatAvailability(streams, *format));
}

std::vector<std::string> AvailabilitySummary(const std::vector<StreamAvailability>& streams) {
  auto counts = [](const StreamAvailability& s) {
    auto plural = [](std::size_t n, const char* one, const char* many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text = plural(static_cast<std::size_t>(s.recordings), "recording", "recordings");
    if (!s.gaps.empty()) {
      text += ", " + plural(s.gaps.size(), "gap", "gaps") + " (" +
              MillisecondsText(TotalMicros(s.gaps)) + " s)";
    }
    if (!s.overlaps.empty()) {
      text += ", " + plural(s.overlaps.size(), "overlap", "overlaps") + " (" +
              MillisecondsText(TotalMicros(s.overlaps)) + " s)";
    }
    return text;
  };
  auto family = [](const StreamAvailability& s) {
    return s.network + "." + s.station + "." + s.location + "." +
           s.channel.substr(0, s.channel.empty() ? 0 : s.channel.size() - 1);
  };
  std::vector<std::string> lines;
  for (std::size_t first = 0; first < streams.size();) {
    std::size_t last = first + 1;
    while (last < streams.size() && family(streams[last]) == family(streams[first])) ++last;
    bool agree = last - first > 1;
    for (std::size_t i = first + 1; i < last && agree; ++i) {
      agree = counts(streams[i]) == counts(streams[first]);
    }
    for (std::size_t i = first; i < last; ++i) {
      const StreamAvailability& s = streams[i];
      if (s.gaps.empty() && s.overlaps.empty()) continue;
      lines.push_back((agree ? family(s) + "?" : s.Name()) + ": " + counts(s));
      if (agree) break;
    }
    first = last;
  }
  return lines;
}

// Adds to `clipped` the full-scale samples (IsFullScaleSample) of samples [first, first + count)
// of each component,
// read from the recorder file's bytes without decoding them. The recorder stores each sample as
// 24-bit little-endian offset binary (value + kSampleOffset), so a sample is at full scale only as
// FF FF FF (8,388,607), 00 00 00 or 01 00 00 (-8,388,608, -8,388,607): its high byte, which most
// samples' is not, decides first.
void CountFullScaleInGroups(const ConversionWorkspace& workspace, std::int32_t first,
                            std::int32_t count, std::int64_t (&clipped)[3]) {
  static_assert(kSampleOffset == 0x800000 && kFullScale == 0x7FFFFF);
  const std::uint8_t* group = workspace.pInputBuffer.get() + kRecorderHeaderSize +
                              static_cast<std::size_t>(first) * kSampleGroupSize;
  auto nearLimit = [](std::uint8_t high) { return static_cast<std::uint8_t>(high + 1) <= 1; };
  for (std::int32_t i = 0; i < count; ++i, group += kSampleGroupSize) {
    if (!nearLimit(group[2]) && !nearLimit(group[5]) && !nearLimit(group[8])) continue;
    for (int c = 0; c < 3; ++c) {
      const std::uint8_t* sample = group + 3 * c;
      clipped[c] += sample[2] == 0xFF ? sample[1] == 0xFF && sample[0] == 0xFF
                                      : sample[2] == 0x00 && sample[1] == 0x00 && sample[0] <= 0x01;
    }
  }
}

std::vector<StreamRecording> StreamRecordingsOf(const ConversionWorkspace& workspace,
                                                const std::string& location,
                                                const std::int32_t* const* samples) {
  constexpr char kComponentLetters[3] = {'Z', 'N', 'E'};
  const std::int64_t startMicros = ToTicks({workspace.wYear, workspace.wDayOfYear, workspace.bHour,
                                            workspace.bStartMinute, workspace.bStartSecond}) *
                                   (kMicrosPerSecond / kTicksPerSecond);
  const std::int32_t rate = workspace.nSampleRate;
  const std::int32_t count = workspace.nSampleCount;
  // The index of the first sample of each UTC day after the first that the file reaches.
  std::vector<std::pair<std::int64_t, std::int32_t>> dayStarts;  // day, first sample index
  const std::int64_t lastDay = DayOf(SampleMicros(startMicros, count - 1, rate));
  for (std::int64_t day = DayOf(startMicros) + 1; day <= lastDay; ++day) {
    // The first index k with start + k / rate >= midnight (to the microsecond, as SampleMicros).
    const std::int64_t wanted = day * kMicrosPerDay - startMicros;
    std::int64_t k = (wanted * rate) / kMicrosPerSecond;
    while (k * kMicrosPerSecond / rate < wanted) ++k;
    while (k > 0 && (k - 1) * kMicrosPerSecond / rate >= wanted) --k;
    dayStarts.emplace_back(day, static_cast<std::int32_t>(k));
  }

  std::vector<StreamRecording> streams(3);
  for (std::uint8_t c = 0; c < 3; ++c) {
    StreamRecording& s = streams[c];
    s.network = Unpadded(workspace.szNetworkCode);
    s.station = Unpadded(workspace.szStationCode);
    s.location = location;
    s.channel = std::string(workspace.szChannelId) + kComponentLetters[c];
    s.startMicros = startMicros;
    s.sampleRate = rate;
    s.samples = count;
    s.path = workspace.szFilePath;
  }

  // Full-scale samples, counted a stretch at a time.
  constexpr std::int32_t kStretch = 4096;
  std::int64_t day = DayOf(startMicros);
  std::size_t nextDay = 0;
  std::int64_t clipped[3] = {};
  auto endDay = [&] {
    for (int c = 0; c < 3; ++c) {
      if (clipped[c] > 0) streams[c].clippedByDay[day] = clipped[c];
      clipped[c] = 0;
    }
  };
  // The conversion saw, as it decoded, whether any sample of the file is at full scale: a file
  // with none, most of them, is not read again.
  const bool noneAtFullScale = workspace.bFullScaleKnown && !workspace.bFullScale[0] &&
                               !workspace.bFullScale[1] && !workspace.bFullScale[2];
  for (std::int32_t at = 0; at < count && !noneAtFullScale;) {
    const std::int32_t boundary = nextDay < dayStarts.size() ? dayStarts[nextDay].second : count;
    if (at == boundary) {
      endDay();
      day = dayStarts[nextDay++].first;
      continue;
    }
    const std::int32_t n = std::min<std::int32_t>(boundary - at, kStretch);
    if (!samples) {
      CountFullScaleInGroups(workspace, at, n, clipped);
      at += n;
      continue;
    }
    for (std::uint8_t c = 0; c < 3; ++c) {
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

void AvailabilityFacts::Add(const std::string& path, std::vector<StreamRecording> streams) {
  std::lock_guard lock(mutex_);
  byPath_[path] = std::move(streams);
}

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
