/*
 * Turns the command line into a filled QualityOptions, or into an exit status when the run should
 * end at once. The option checks run while CLI11 parses, so a malformed day, station code or
 * output name is refused before anything is stored from the local strings. Rules that span several
 * options, such as the order of the two days, are tested after the parse but inside the same try
 * block, so both kinds of error are printed and turned into a status in one place.
 */
#include "quality/quality_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <thread>

#include "archive/day_split.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "fieldtools/availability_forms.h"
#include "fieldtools/quality_metrics.h"
#include "mseed/utc_time.h"

namespace sismova::quality {

namespace {

// The whole of --help, in plain words and within 80 columns.
constexpr const char* kHelp =
    R"(Usage: sismova-quality [OPTIONS] ARCHIVE

Reads the day files of the SDS archive in the folder ARCHIVE
(YEAR/NET/STA/CHAN.D/NET.STA.LOC.CHAN.D.YEAR.DAY), whatever wrote them, and
writes the quality metrics and the availability of every stream and UTC day
they hold. Records of 256 to 8192 bytes in either byte order, with Steim-1,
Steim-2, 16-bit or 32-bit integer samples, are read.

  --metrics FILE   quality metrics of each stream and UTC day, by the names data
                   centres use (MUSTANG's): availability, gaps, overlaps, the
                   samples' min, max, mean, median, RMS variance, distinct
                   values and clipped samples, and the records' state of health
                   (clock_locked, suspect_time_tag, timing_correction,
                   timing_quality): JSON for a FILE ending in .json, CSV for
                   .csv; dead channels and clipping are also named on stderr
  --availability FILE
                   each stream's stretches, gaps, overlaps and coverage of each
                   UTC day: JSON for a FILE ending in .json, CSV for .csv, a
                   picture for .svg; streams with gaps or overlaps are also
                   summed up on stderr
  --from DAY       the first UTC day reported: YYYY-MM-DD or YYYY.DDD (the day
                   of the year, as in the day files' names)
  --to DAY         the last UTC day reported, in the same forms
  --station NET.STA
                   only this station (more than once for more stations)
  --jobs N         streams read at once, 1 to 256; by default, the number of
                   processors
  --help           this help
  --version        the program's version

A sample counts for the UTC day its time falls on, wherever its record is
filed; a record's flags count for the day of its first sample. The day files
beside the days reported are read too, for the records that run past midnight
and for where a day's last gap ends. A day file with a record that cannot be
read is left out of every figure, with a line on stderr naming the file, the
record and its byte; the others go on.

Example:
  sismova-quality --metrics week.csv --from 2026-03-09 --to 2026-03-15 archive

Exit status:
  0    every day file asked for was read and every output written
  1    a day file was left out, a folder could not be listed, an output could
       not be written, or the run was stopped
  2    bad usage: an unknown option, a missing or bad value, an ARCHIVE that is
       not an existing folder, or an output place that cannot be written
  130  a second Ctrl-C stopped the run at once
)";

// An empty code, a lower-case letter or a code longer than the limit is refused. The characters
// are compared by range, so the locale has no say.
bool IsCode(const std::string& code, std::size_t longest) {
  return !code.empty() && code.size() <= longest &&
         std::all_of(code.begin(), code.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Guards the std::stoi calls in ParseDay, which would otherwise accept a sign or leading blanks
// and throw on text without a number.
bool Digits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Returns a day number in which consecutive days differ by one, so days can be compared as
// integers, or nullopt for text that is not a day. Both forms give the same number: 2026-03-09 is
// day 31 + 28 + 9 = 68, the same as 2026.068.
std::optional<std::int64_t> ParseDay(const std::string& text) {
  int year = 0, dayOfYear = 0;
  // Length and separators pick the form, so leading zeros are required: 2026-3-9 has eight
  // characters but no dot at index 4, and is refused.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    const std::string y = text.substr(0, 4), m = text.substr(5, 2), d = text.substr(8, 2);
    if (!Digits(y) || !Digits(m) || !Digits(d)) return std::nullopt;
    year = std::stoi(y);
    const int month = std::stoi(m), day = std::stoi(d);
    // February has 29 here, and the leap-year test below takes that day away from common years.
    // The month's range must be tested before it is used as an index.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return std::nullopt;
    if (month == 2 && day == 29 && !IsLeapYear(year)) return std::nullopt;
    dayOfYear = DayOfYear(month, day, IsLeapYear(year));
  } else if (text.size() == 8 && text[4] == '.') {
    const std::string y = text.substr(0, 4), d = text.substr(5, 3);
    if (!Digits(y) || !Digits(d)) return std::nullopt;
    year = std::stoi(y);
    dayOfYear = std::stoi(d);
    // Day 366 passes in 2024 but not in 2026.
    if (dayOfYear < 1 || dayOfYear > DaysInYear(year)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (year < 1900 || year > 2100) return std::nullopt;
  return archive::TicksOf(year, dayOfYear, 0, 0, 0) / (86'400 * kTicksPerSecond);
}

// nullopt means the options are complete and the run may go on; a value is the status to exit
// with, its message already written to out or err. The options may be partly filled in that case.
std::optional<int> ParseQualityCommandLine(int argc, const char* const* argv,
                                           QualityOptions& options, std::ostream& out,
                                           std::ostream& err) {
  CLI::App app{"", "sismova-quality"};
  // Replaces the help CLI11 would generate, so an option added or changed below must also be
  // edited into kHelp by hand.
  app.formatter_fn([](const CLI::App*, std::string, CLI::AppFormatMode) { return kHelp; });
  // Set before the parse, because CLI11 writes the variable only when --jobs is given.
  options.jobs = cli::DefaultJobs();
  app.add_option("--metrics", options.outputs.metricsPath)
      ->check([](const std::string& path) -> std::string {
        // A CLI11 check returns an empty string to accept the value and the error text to refuse
        // it.
        return fieldtools::MetricsFormatFor(path) ? "" : fieldtools::kMetricsNameRule;
      });
  app.add_option("--availability", options.outputs.availabilityPath)
      ->check([](const std::string& path) -> std::string {
        return fieldtools::AvailabilityFormatFor(path) ? "" : fieldtools::kAvailabilityNameRule;
      });
  auto dayCheck = CLI::Validator(
      [](const std::string& text) {
        return ParseDay(text) ? std::string() : "a day YYYY-MM-DD or YYYY.DDD expected";
      },
      "DAY");
  std::string from, to;
  app.add_option("--from", from)->check(dayCheck);
  app.add_option("--to", to)->check(dayCheck);
  std::vector<std::string> stations;
  // Each --station takes exactly one value. Without allow_extra_args(false), a vector option would
  // go on to swallow the ARCHIVE that follows it.
  app.add_option("--station", stations)
      ->take_last()
      ->allow_extra_args(false)
      ->check(CLI::Validator(
          [](const std::string& text) {
            // Splits at the first dot: AB.CDE1 gives AB and CDE1. A second dot lands in the
            // station part, where IsCode refuses it.
            const std::size_t dot = text.find('.');
            return dot != std::string::npos && IsCode(text.substr(0, dot), 2) &&
                           IsCode(text.substr(dot + 1), 5)
                       ? std::string()
                       : "NET.STA expected: 1 or 2 and 1 to 5 capital letters or digits";
          },
          "NET.STA"));
  app.add_option("--jobs", options.jobs)->check(CLI::Range(1u, kMaxJobs));
  app.add_option("ARCHIVE", options.archive)->required();
  app.set_version_flag("--version", "sismova-quality " SISMOVA_VERSION);
  try {
    app.parse(argc, argv);
    // The check has already accepted the text, so ParseDay yields a value here; an option not
    // given leaves its limit unset.
    if (!from.empty()) options.from = ParseDay(from);
    if (!to.empty()) options.to = ParseDay(to);
    // Equal days are allowed and ask for that single day.
    if (options.from && options.to && *options.to < *options.from) {
      throw CLI::ValidationError("--to", "comes before --from");
    }
    // Nothing asked for would read the archive for nothing.
    if (options.outputs.metricsPath.empty() && options.outputs.availabilityPath.empty()) {
      throw CLI::ValidationError("ARCHIVE",
                                 "--metrics FILE or --availability FILE (or both) "
                                 "needed");
    }
  } catch (const CLI::ParseError& error) {
    // --help and --version also arrive here, as CLI11 throws them as ParseErrors with exit code 0.
    // CLI11's various non-zero codes are all folded into kExitUsage.
    const int status = app.exit(error, out, err);
    return status == 0 ? cli::kExitAllConverted : cli::kExitUsage;
  }
  // The set drops a station named twice.
  options.stations = std::set<std::string>(stations.begin(), stations.end());
  options.archive = cli::MakeAbsolute(options.archive);
  return std::nullopt;
}

}  // namespace sismova::quality
