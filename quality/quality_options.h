// The command line of sismova-quality:
//   sismova-quality [--metrics FILE] [--availability FILE] [--from DAY] [--to DAY]
//                   [--station NET.STA]... [--jobs N] ARCHIVE
#pragma once

#include <cstdint>
#include <iostream>
#include <optional>
#include <set>
#include <string>

#include "batch/run_config.h"

namespace sismova::quality {

struct QualityOptions {
  std::string archive;                   // made absolute
  FieldToolsConfig outputs = {};         // --metrics FILE and --availability FILE
  std::optional<std::int64_t> from, to;  // days since 1970, both included
  std::set<std::string> stations;        // "NET.STA"; none: every station
  unsigned jobs = 1;                     // streams read at once
};

// The most --jobs takes.
inline constexpr unsigned kMaxJobs = 256;

// A day as the command line gives it, YYYY-MM-DD or YYYY.DDD (the day of the year, as in day-file
// names), in days since 1970; nullopt for any other text or a day the year does not have.
std::optional<std::int64_t> ParseDay(const std::string& text);

// Parses the arguments into `options`. Returns an exit status when the program ends here: 0 after
// --help or --version (printed to `out`), 2 after a usage error (explained on `err`).
std::optional<int> ParseQualityCommandLine(int argc, const char* const* argv,
                                           QualityOptions& options, std::ostream& out = std::cout,
                                           std::ostream& err = std::cerr);

}  // namespace sismova::quality
