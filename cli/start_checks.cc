#include "cli/start_checks.h"

#include <filesystem>
#include <system_error>

#include "batch/find_source_files.h"
#include "cli/options.h"
#include "platform/directory_search.h"
#include "platform/file_system.h"

namespace sismova::cli {

namespace {

// The name of `path` after its last separator.
std::string NameOf(const std::string& path) {
  return path.substr(path.find_last_of("/\\") + 1);
}

// Whether `inner` is `outer` or lies below it, the links and dots of both resolved.
bool IsInside(const std::string& inner, const std::string& outer) {
  std::error_code error;
  const std::filesystem::path in = std::filesystem::weakly_canonical(inner, error);
  if (error) return false;
  const std::filesystem::path out = std::filesystem::weakly_canonical(outer, error);
  if (error) return false;
  auto part = in.begin();
  for (const std::filesystem::path& level : out) {
    if (level.empty()) continue;
    if (part == in.end() || *part != level) return false;
    ++part;
  }
  return true;
}

// Whether a name is one MiniSEED goes by: this converter's outputs (.mseed), the usual other
// extensions, and SDS day files (NET.STA.LOC.CHAN.D.YEAR.DAY) and their channel folders (CHAN.D).
bool IsMiniSeedName(const std::string& name, bool folder) {
  auto endsWith = [&](const char* end) {
    const std::string tail = end;
    return name.size() > tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (folder) return endsWith(".D");
  if (endsWith(".mseed") || endsWith(".miniseed") || endsWith(".msd")) return true;
  return name.find(".D.") != std::string::npos;
}

// Whether `folder` or a folder below it, up to `depth` levels, holds MiniSEED by its names.
bool HoldsMiniSeed(const std::string& folder, int depth) {
  platform::DirectorySearch search;
  platform::DirectoryEntry entry;
  if (!search.Open(folder)) return false;
  std::vector<std::string> below;
  while (search.Next(entry)) {
    if (entry.name == "." || entry.name == "..") continue;
    if (IsMiniSeedName(entry.name, entry.isFolder)) return true;
    if (entry.isFolder) below.push_back(folder + platform::kPathSeparator + entry.name);
  }
  if (depth == 0) return false;
  for (const std::string& sub : below) {
    if (HoldsMiniSeed(sub, depth - 1)) return true;
  }
  return false;
}

}  // namespace

RunConfig ConfigOf(const ConvertOptions& options) {
  RunConfig config;
  BatchConfig& batch = config.batch;
  batch.fields = {options.source, options.destination, options.networkCode, options.channelId};
  batch.useStationCode = options.useStationCode;
  batch.stationCode = options.stationCode;
  batch.jobs = options.jobs;
  batch.recordFormat = RunRecordFormat(options);
  // Recorder files given as the source are the batch's files, in the order given.
  if (!options.sourceFiles.empty()) {
    batch.files = options.sourceFiles;
  } else if (platform::QueryPathKind(options.source.c_str()) == platform::PathKind::File &&
             IsRecorderFileName(NameOf(options.source))) {
    batch.files = SourceFileList{options.source};
  }
  config.layout = options.layout;
  config.location = options.location;
  config.plotFolder = options.plotFolder;
  config.trimOverlaps = options.trimOverlaps;
  config.fillOnly = options.fillOnly;
  config.dryRun = options.dryRun;
  config.fieldTools = options.fieldTools;
  return config;
}

std::optional<ExitStatus> CheckBeforeBatch(const BatchConfig& batch, ConsoleOutput& output,
                                           ConversionWorkspace& workspace, MessageSink& sink) {
  const StartFields& fields = batch.fields;
  if (!CheckStartFields(fields, sink)) return kExitUsage;
  // The window's Start takes a missing source as an empty one; on the command line it is a typing
  // error to be told about. The window creates only the day folders below the destination.
  if (batch.files) {
    for (const std::string& file : *batch.files) {
      if (platform::QueryPathKind(file.c_str()) != platform::PathKind::File ||
          !IsRecorderFileName(NameOf(file))) {
        output.Message(file, "The source is not a recorder file.");
        return kExitUsage;
      }
    }
  } else if (platform::QueryPathKind(fields.source.c_str()) != platform::PathKind::Folder) {
    output.Message(fields.source, "The source is not an existing folder.");
    return kExitUsage;
  }
  if (platform::QueryPathKind(fields.destination.c_str()) != platform::PathKind::Folder) {
    output.Message(fields.destination, "The destination is not an existing folder.");
    return kExitUsage;
  }
  // Outputs are never taken as input (the search takes recorder files only), but the operands
  // may be a slip.
  if (!batch.files && IsInside(fields.destination, fields.source)) {
    output.Message(fields.destination, "The destination is inside the source.");
  }
  if (!AllocateWorkspace(workspace, sink)) return kExitNotAllConverted;
  return std::nullopt;
}

void HintSwappedOperands(const BatchConfig& batch, const BatchResult& result,
                         ConsoleOutput& output) {
  if (batch.files || !result.outcomes.empty()) return;
  if (HoldsMiniSeed(batch.fields.source, kSwappedSearchDepth)) {
    output.Message(batch.fields.source,
                   "The source holds no recorder file but MiniSEED: are SOURCE and DESTINATION "
                   "swapped?");
  }
}

}  // namespace sismova::cli
