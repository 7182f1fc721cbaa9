/*
 * Chooses the form of an availability report from the file name, has it rendered and written, and
 * words the short summary of gaps and overlaps. WriteAvailability settles the format first and
 * passes the finished text on as a whole. The summary works from the same streams but writes no
 * file, and folds neighbouring components into one line when their figures read alike.
 */
#include "fieldtools/availability_forms.h"

#include "fieldtools/format_text.h"
#include "fieldtools/whole_file.h"

namespace sismova::fieldtools {

namespace {

// Seconds to the millisecond, for the summary lines: "3600.006".
std::string MillisecondsText(std::int64_t micros) {
  // Rounds to the nearest millisecond, halves up, for totals that are not negative: 1,499
  // microseconds give 0.001 and 1,500 give 0.002.
  const std::int64_t millis = (micros + 500) / 1000;
  return FormatText("%lld.%03lld", static_cast<long long>(millis / 1000),
                    static_cast<long long>(millis % 1000));
}

// Adds up the lengths as listed, so time shared by several overlaps counts once for each of them.
std::int64_t TotalMicros(const std::vector<Junction>& junctions) {
  std::int64_t total = 0;
  for (const Junction& j : junctions) total += j.endMicros - j.startMicros;
  return total;
}

}  // namespace

std::optional<AvailabilityFormat> AvailabilityFormatFor(std::string_view path) {
  if (HasExtension(path, ".json")) return AvailabilityFormat::kJson;
  if (HasExtension(path, ".csv")) return AvailabilityFormat::kCsv;
  if (HasExtension(path, ".svg")) return AvailabilityFormat::kSvg;
  return std::nullopt;
}

std::string FormatAvailability(const std::vector<StreamAvailability>& streams,
                               AvailabilityFormat format, AvailabilitySubject subject) {
  switch (format) {
    case AvailabilityFormat::kJson:
      return FormatAvailabilityJson(streams);
    case AvailabilityFormat::kCsv:
      return FormatAvailabilityCsv(streams);
    case AvailabilityFormat::kSvg:
      return RenderAvailabilitySvg(streams, subject);
  }
  // Reached only with a value outside the enumeration.
  return {};
}

std::string WriteAvailability(const std::string& path,
                              const std::vector<StreamAvailability>& streams,
                              AvailabilitySubject subject) {
  const std::optional<AvailabilityFormat> format = AvailabilityFormatFor(path);
  // Nothing is rendered or written for a name without a known extension; the naming rule is
  // returned as the message.
  if (!format) return kAvailabilityNameRule;
  return WriteWholeFile(path, FormatAvailability(streams, *format, subject));
}

std::vector<std::string> AvailabilitySummary(const std::vector<StreamAvailability>& streams,
                                             AvailabilitySubject subject) {
  const bool archive = subject == AvailabilitySubject::kArchive;
  // This text is both what is printed and what decides whether components agree, so totals that
  // round to the same millisecond count as equal.
  auto counts = [archive](const StreamAvailability& s) {
    auto plural = [](std::size_t n, const char* one, const char* many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text =
        archive ? plural(static_cast<std::size_t>(s.recordings), "stretch", "stretches")
                : plural(static_cast<std::size_t>(s.recordings), "recording", "recordings");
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
  // The stream's name without the last letter of its channel, so HHZ, HHN and HHE share one
  // family. Only neighbours are grouped, which needs the order that BuildAvailability gives.
  auto family = [](const StreamAvailability& s) {
    return s.network + "." + s.station + "." + s.location + "." +
           s.channel.substr(0, s.channel.empty() ? 0 : s.channel.size() - 1);
  };
  std::vector<std::string> lines;
  for (std::size_t first = 0; first < streams.size();) {
    std::size_t last = first + 1;
    while (last < streams.size() && family(streams[last]) == family(streams[first])) ++last;
    // A stream alone in its family keeps its full name.
    bool agree = last - first > 1;
    for (std::size_t i = first + 1; i < last && agree; ++i) {
      agree = counts(streams[i]) == counts(streams[first]);
    }
    for (std::size_t i = first; i < last; ++i) {
      const StreamAvailability& s = streams[i];
      // Streams without gaps or overlaps are passed over, so the result is empty when there is
      // nothing to report.
      if (s.gaps.empty() && s.overlaps.empty()) continue;
      // The "?" stands for the component letter: three agreeing channels HHZ, HHN and HHE give a
      // single line ending its name in "HH?", and the loop then stops.
      lines.push_back((agree ? family(s) + "?" : s.Name()) + ": " + counts(s));
      if (agree) break;
    }
    first = last;
  }
  return lines;
}

}  // namespace sismova::fieldtools
