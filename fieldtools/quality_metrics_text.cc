/*
 * Turns the day metrics of data streams into text: a JSON document, a CSV table, or warning lines.
 * FieldsOf builds one ordered list of named values that both the JSON and the CSV writer walk, so
 * the two forms carry the same fields and digits. Decimal values are worked out in whole
 * millionths and printed by MillionthsText, except the RMS, which needs a floating-point root.
 * WriteMetrics chooses the writer from the path's extension, while MetricsWarnings reads the same
 * metrics on its own.
 */
#include "fieldtools/quality_metrics.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fieldtools/csv.h"
#include "fieldtools/format_text.h"
#include "fieldtools/whole_file.h"

// The metrics' texts: the numbers to six decimals, the JSON and CSV forms, the lines on stderr.
namespace sismova::fieldtools {

namespace {

// Whole millionths as "<units>.<six digits>", with the sign of `millionths`.
std::string MillionthsText(bool negative, std::uint64_t millionths) {
  // The sign is passed apart from the digits because a value between -1 and 0 has zero units:
  // negative with 250,000 gives "-0.250000". A zero drops its sign, so "-0.000000" is not printed.
  return FormatText("%s%llu.%06llu", negative && millionths != 0 ? "-" : "",
                    static_cast<unsigned long long>(millionths / 1'000'000),
                    static_cast<unsigned long long>(millionths % 1'000'000));
}

// The metrics of a row as (name, value) pairs in their order, the codes first; `quoted` says
// whether a value is a text.
struct Field {
  const char* name;
  std::string value;
  bool quoted;
  bool null = false;  // no value: null in JSON, an empty field in CSV
};

// The order here is the column order of the CSV and the key order of the JSON. Names and their
// number depend only on `which`, not on the values, and the CSV header relies on that.
std::vector<Field> FieldsOf(const StreamDayMetrics& m, MetricsFields which) {
  const SampleStatistics& s = m.samples;
  std::vector<Field> fields = {{"network", m.network, true},
                               {"station", m.station, true},
                               {"location", m.location, true},
                               {"channel", m.channel, true},
                               {"day", FormatDay(m.day), true},
                               {"percent_availability", PercentText(m.coveredMicros), false},
                               {"num_gaps", std::to_string(m.gaps), false},
                               {"max_gap", SecondsText6(m.maxGapMicros), false},
                               {"num_overlaps", std::to_string(m.overlaps), false},
                               {"max_overlap", SecondsText6(m.maxOverlapMicros), false},
                               {"sample_min", std::to_string(s.min), false},
                               {"sample_max", std::to_string(s.max), false},
                               {"sample_mean", MeanText(s), false},
                               {"sample_median", MedianText(s), false},
                               {"sample_rms", RmsText(s), false},
                               {"sample_unique", std::to_string(s.unique), false},
                               {"clipped_samples", std::to_string(s.clipped), false}};
  // The optional groups are appended after the common fields, so a wider selection leaves the
  // positions of the earlier columns unchanged.
  if (which != MetricsFields::kSamples) {
    const DayHealth& h = m.health;
    const std::string quality = TimingQualityText(h);
    fields.push_back({"clock_locked", std::to_string(h.clockLocked), false});
    fields.push_back({"suspect_time_tag", std::to_string(h.suspectTimeTag), false});
    fields.push_back({"timing_correction", std::to_string(h.timingCorrection), false});
    // An empty quality text means that no record carried one. The flag makes the JSON say null,
    // while the CSV simply writes the empty value.
    fields.push_back({"timing_quality", quality, false, quality.empty()});
  }
  if (which == MetricsFields::kArchiveRun) {
    fields.push_back({"run_added_stretches", std::to_string(m.run.addedStretches), false});
    fields.push_back({"run_trimmed_samples", std::to_string(m.run.trimmedSamples), false});
    fields.push_back({"run_refused_files", std::to_string(m.run.refusedFiles), false});
  }
  return fields;
}

}  // namespace

// The constants reduce to a division by 864, with 432 as half of it for rounding. A full day of
// 86,400,000,000 micros gives 100,000,000 millionths, "100.000000"; one second gives 1,157,
// "0.001157". The coverage must not be negative, since the result is cast to unsigned.
std::string PercentText(std::int64_t coveredMicros) {
  // Millionths of a percent: micros * 100 * 1,000,000 / 86,400,000,000, rounded half up.
  return MillionthsText(false, static_cast<std::uint64_t>((coveredMicros + 432) / 864));
}

// Microseconds are already millionths of a second, so nothing is rounded: -1,500,000 becomes
// "-1.500000".
std::string SecondsText6(std::int64_t micros) {
  return MillionthsText(micros < 0, static_cast<std::uint64_t>(std::llabs(micros)));
}

std::string MeanText(const SampleStatistics& s) {
  if (s.count == 0) return "0.000000";
  // sum * 10^6 / count, rounded half away from zero, in 128 bits: the sum of a long day at full
  // scale times a million passes 2^64.
  const bool negative = s.sum < 0;
  // Negating after the cast to unsigned is defined for every value, even the smallest 64-bit
  // integer, whose magnitude has no signed form.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(s.sum) : static_cast<std::uint64_t>(s.sum);
  std::uint64_t remainder = 0;
  Uint128 quotient = Uint128::Product(magnitude, 1'000'000).DividedBy(s.count, remainder);
  // This asks whether twice the remainder reaches the count, without a doubling that could
  // overflow. With sum 2 and count 3 the quotient is 666,666 with remainder 2, and 2 >= 1 rounds
  // it up to 666,667.
  if (remainder >= s.count - remainder) quotient += Uint128{0, 1};
  // Taking the low half loses nothing while the mean stays below about 1.8e13 counts, where its
  // millionths still fit 64 bits.
  return MillionthsText(negative, quotient.low);
}

std::string MedianText(const SampleStatistics& s) {
  const bool negative = s.twiceMedian < 0;
  const std::uint64_t twice = static_cast<std::uint64_t>(std::llabs(s.twiceMedian));
  // The median is held doubled so that the midpoint of two neighbouring samples stays whole. For
  // -7 the half is 3 and the odd unit adds 500,000 millionths, giving "-3.500000".
  return MillionthsText(negative, twice / 2 * 1'000'000 + twice % 2 * 500'000);
}

// The RMS is taken about the mean, so a constant offset does not count. Samples 1 and 3 give 2 *
// 10 - 4 * 4 = 4, whose root 2 divided by the count 2 is "1.000000".
std::string RmsText(const SampleStatistics& s) {
  if (s.count == 0) return "0.000000";
  // n^2 times the variance, exactly: n * sum of squares - sum^2. Only its root is inexact, to
  // about 1e-9 of a count, far below the six decimals printed.
  const std::uint64_t magnitude = static_cast<std::uint64_t>(std::llabs(s.sum));
  // The difference cannot fall below zero when both sums come from the same samples, and it is
  // exactly zero when they are all equal.
  const Uint128 scaled = s.sumOfSquares.Times(s.count) - Uint128::Product(magnitude, magnitude);
  const double rms = std::sqrt(scaled.ToDouble()) / static_cast<double>(s.count);
  return FormatText("%.6f", rms);
}

std::string TimingQualityText(const DayHealth& h) {
  if (h.timingQualityRecords == 0) return {};
  // sum * 10^6 / records, rounded half up: both are whole and not negative.
  const auto sum = static_cast<std::uint64_t>(h.timingQualitySum);
  const auto records = static_cast<std::uint64_t>(h.timingQualityRecords);
  // Adding half the divisor first does the rounding: a sum of 200 over 3 records gives 200,000,001
  // / 3 = 66,666,667, "66.666667".
  return MillionthsText(false, (sum * 1'000'000 + records / 2) / records);
}

std::optional<MetricsFormat> MetricsFormatFor(std::string_view path) {
  if (HasExtension(path, ".json")) return MetricsFormat::kJson;
  if (HasExtension(path, ".csv")) return MetricsFormat::kCsv;
  return std::nullopt;
}

std::string FormatMetricsJson(const std::vector<StreamDayMetrics>& metrics, MetricsFields which) {
  // Written by hand rather than through a JSON value: the numbers keep their six decimals.
  if (metrics.empty()) return "{\n  \"metrics\": []\n}\n";
  std::string text = "{\n  \"metrics\": [\n";
  for (std::size_t i = 0; i < metrics.size(); ++i) {
    text += "    {\n";
    const std::vector<Field> fields = FieldsOf(metrics[i], which);
    for (std::size_t f = 0; f < fields.size(); ++f) {
      text += "      \"";
      text += fields[f].name;
      text += "\": ";
      // Null is tested first because such a field has an empty value, which would leave a hole in
      // the JSON. Texts go through the JSON library for their quotes and escapes; numbers are
      // copied digit for digit.
      text += fields[f].null     ? "null"
              : fields[f].quoted ? nlohmann::json(fields[f].value).dump()
                                 : fields[f].value;
      text += f + 1 < fields.size() ? ",\n" : "\n";
    }
    text += i + 1 < metrics.size() ? "    },\n" : "    }\n";
  }
  return text + "  ]\n}\n";
}

std::string FormatMetricsCsv(const std::vector<StreamDayMetrics>& metrics, MetricsFields which) {
  CsvLine header;
  // Default metrics serve for the header because only the names are read. An empty list of metrics
  // therefore still yields a header line.
  for (const Field& field : FieldsOf(StreamDayMetrics{}, which)) header.Add(field.name);
  std::string text = std::move(header).End();
  for (const StreamDayMetrics& m : metrics) {
    CsvLine line;
    for (const Field& field : FieldsOf(m, which)) line.Add(field.value);
    text += std::move(line).End();
  }
  return text;
}

std::string WriteMetrics(const std::string& path, const std::vector<StreamDayMetrics>& metrics,
                         MetricsFields which) {
  const std::optional<MetricsFormat> format = MetricsFormatFor(path);
  // An unknown extension returns the naming rule as the message before any text is formatted or
  // written.
  if (!format) return kMetricsNameRule;
  return WriteWholeFile(path, *format == MetricsFormat::kJson ? FormatMetricsJson(metrics, which)
                                                              : FormatMetricsCsv(metrics, which));
}

// A stream day gets at most one line, and none without a finding. A channel stuck at full scale
// has both findings, joined by a comma.
std::vector<std::string> MetricsWarnings(const std::vector<StreamDayMetrics>& metrics) {
  std::vector<std::string> lines;
  for (const StreamDayMetrics& m : metrics) {
    std::vector<std::string> findings;
    if (m.samples.unique == 1) {
      findings.push_back("dead channel (one value, " + GroupedText(m.samples.min) + ")");
    }
    if (m.samples.clipped > 0) {
      const std::uint64_t n = m.samples.clipped;
      findings.push_back("clipped (" + GroupedText(static_cast<std::int64_t>(n)) +
                         (n == 1 ? " sample" : " samples") + " at full scale)");
    }
    if (findings.empty()) continue;
    std::string line = m.Name() + " " + FormatDay(m.day) + ": " + findings[0];
    for (std::size_t i = 1; i < findings.size(); ++i) line += ", " + findings[i];
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace sismova::fieldtools
