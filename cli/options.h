// The command line of sismova-convert:
//   sismova-convert [--station CODE] --network NN --channel CC SOURCE DESTINATION
#pragma once

#include <optional>
#include <string>

namespace sismova::cli {

// Exit statuses of sismova-convert.
inline constexpr int kExitAllConverted = 0;  // every file found converted, or none found
inline constexpr int kExitNotAllConverted = 1;
inline constexpr int kExitUsage = 2;  // bad options, a failed Start check, a missing folder

// The fields of the converter's window, as the command line fills them.
struct ConvertOptions {
  std::string strSource;       // edit 1000, made absolute
  std::string strDestination;  // edit 1007, made absolute
  std::string strNetworkCode;  // edit 1012
  std::string strChannelId;    // edit 1013
  bool bUseStationCode = false;
  std::string strStationCode;  // edit 1011
};

// Parses the arguments into `options`. Returns an exit status when the program ends here: 0 after
// --help or --version (printed to stdout), kExitUsage after a usage error (explained on stderr).
std::optional<int> ParseCommandLine(int argc, const char* const* argv, ConvertOptions& options);

// A relative path as the absolute one it names from the current folder: the current folder, the
// separator and the text, joined as they are. Absolute and empty texts are returned unchanged.
std::string MakeAbsolute(const std::string& path);

}  // namespace sismova::cli
