#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/file_system.h"

namespace sismova::cli {

std::optional<int> ParseCommandLine(int argc, const char* const* argv, ConvertOptions& options) {
  CLI::App app{
      "Converts every recorder file under SOURCE and its subfolders (extension r or R and two "
      "digits) into three MiniSEED files, one per component, under DESTINATION/<day of year>/.",
      "sismova-convert"};
  app.add_option("--station", options.strStationCode,
                 "station code written instead of the one each file records");
  app.add_option("--jobs", options.nJobs,
                 "files converted at once, each by a worker with its own 11 MB workspace "
                 "(default: the number of cores); 1 converts one file after the other")
      ->check(CLI::Range(1u, kMaxJobs))
      ->capture_default_str();
  app.add_option("--network", options.strNetworkCode, "network code, 1 or 2 characters")
      ->required();
  app.add_option("--channel", options.strChannelId,
                 "channel identifier, 1 or 2 characters; the component letter Z, N or E follows")
      ->required();
  app.add_option("SOURCE", options.strSource, "folder searched for recorder files")->required();
  app.add_option("DESTINATION", options.strDestination, "existing folder the output goes under")
      ->required();
  app.set_version_flag("--version", "sismova-convert " SISMOVA_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error, std::cout, std::cerr);
    return status == 0 ? kExitAllConverted : kExitUsage;
  }
  options.bUseStationCode = app.count("--station") > 0;
  options.strSource = MakeAbsolute(options.strSource);
  options.strDestination = MakeAbsolute(options.strDestination);
  return std::nullopt;
}

unsigned DefaultJobs() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxJobs);
}

std::string MakeAbsolute(const std::string& path) {
  const std::filesystem::path given(path);
  if (path.empty() || given.has_root_name() || given.has_root_directory()) return path;
  std::error_code error;
  const std::string current = std::filesystem::current_path(error).string();
  // Without a current folder the text stays as typed; Start's checks then judge it.
  if (error) return path;
  return current + platform::kPathSeparator + path;
}

}  // namespace sismova::cli
