// The command line of sismova-convert:
//   sismova-convert [--station CODE] [--jobs N] [--layout doy|sds] [--location LL]
//                   [--encoding steim1|steim2] [--byte-order little|big] [--record-length N]
//                   [--plot] [--plot-folder DIR] [--verify] [--report FILE] [--availability FILE]
//                   [--metrics FILE] [--overlaps refuse|trim] [--fill-only] [--dry-run]
//                   --network NN --channel CC SOURCE DESTINATION
#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "batch/run_config.h"
#include "cli/exit_status.h"
#include "cli/field_tools_options.h"
#include "conversion/codes.h"
#include "mseed/record_format.h"

namespace sismova::cli {

// Files converted at once unless --jobs says otherwise: the number of cores, at least 1.
unsigned DefaultJobs();
// The most --jobs takes: each job may hold a workspace.
inline constexpr unsigned kMaxJobs = 256;

// The longest codes the command line takes: the widths of the record header's fields.
inline constexpr std::size_t kMaxStationCode = kStationCodeLength;
inline constexpr std::size_t kMaxNetworkCode = kNetworkCodeLength;
inline constexpr std::size_t kMaxChannelId = kChannelIdLength;
inline constexpr std::size_t kMaxLocation = kLocationCodeLength;

// The fields of the converter's window and the run's other choices, as the command line gives
// them; ConfigOf (cli/start_checks.h) makes them the run's RunConfig.
struct ConvertOptions {
  std::string source;       // edit 1000, made absolute
  std::string destination;  // edit 1007, made absolute
  std::string networkCode;  // edit 1012
  std::string channelId;    // edit 1013
  bool useStationCode = false;
  std::string stationCode;        // edit 1011
  unsigned jobs = DefaultJobs();  // files converted at once; 1 is the window's one-by-one batch
  // --plot, --verify, --report FILE, --availability FILE, --metrics FILE
  FieldToolsConfig fieldTools = {};
  Layout layout = Layout::kDayOfYear;
  std::string location = {};  // the SDS layout's location code: 0 to 2 capitals or digits
  // --encoding, --byte-order, --record-length: each unset when not given.
  std::optional<SteimEncoding> encoding = {};
  std::optional<ByteOrder> byteOrder = {};
  std::optional<std::size_t> recordLength = {};
  // --plot-folder DIR: where the SDS layout's pictures go, never inside the archive; made absolute.
  std::string plotFolder = {};
  // --overlaps trim (sds): archived data win over a recording's other values on the same times.
  bool trimOverlaps = false;
  // --fill-only (sds): samples go only to streams the archive holds.
  bool fillOnly = false;
  // --dry-run: everything read and planned, nothing written.
  bool dryRun = false;
  // Each SOURCE made absolute when several are given, which must then all be recorder files.
  std::vector<std::string> sourceFiles = {};
};

// The records the run writes: the options given, the layout's default for the others (the
// window's 4096-byte little-endian Steim-1 for doy, 4096-byte big-endian Steim-2 for sds).
RecordFormat RunRecordFormat(const ConvertOptions& options);

// Parses the arguments into `options`. Returns an exit status when the program ends here: 0 after
// --help or --version (printed to `out`), kExitUsage after a usage error (explained on `err`): an
// unknown option (named, with the known option closest to it), a missing or malformed value, a
// code that is not 1 to its field's width of ASCII letters and digits, which is never cut, or a
// code with a lower-case letter (SEED's codes are upper case), with the upper-case form offered.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, ConvertOptions& options,
                                    std::ostream& out = std::cout, std::ostream& err = std::cerr);

// A relative path as the absolute one it names from the current folder: the current folder, the
// separator and the text, joined as they are. Absolute and empty texts are returned unchanged.
std::string MakeAbsolute(const std::string& path);

}  // namespace sismova::cli
