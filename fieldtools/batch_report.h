// The account of a batch for the field log and the archive's ingest scripts: one entry per recorder
// file found, in batch order, written at the end as JSON or CSV.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sismova::fieldtools {

// What became of a recorder file. The report writes the names StatusName gives.
enum class FileStatus {
  kConverted,         // "converted"
  kInvalidFormat,     // "invalid_format"
  kCannotOpen,        // "cannot_open"
  kOutputNotWritten,  // "output_not_written": an output could not be written or was refused
  kFileError,         // "file_error": an output write failed; the batch went on or stopped
  kNotReached,        // "not_reached": the batch was stopped before this file
};
const char* StatusName(FileStatus status);

struct ReportedOutput {
  std::string path;
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
};

struct ReportedFile {
  std::string path;
  FileStatus status = FileStatus::kNotReached;
  std::string message;  // the message shown for the file, empty when none

  // The recorder header's account, present once the header was read.
  struct Recording {
    std::string station;
    std::string network;
    std::string channel;  // without the component letter, e.g. "HH"
    std::int32_t sampleRate = 0;
    std::int64_t startTicks = 0;  // first sample, ticks of 0.0001 s since 1970
    std::int64_t endTicks = 0;    // last sample
    std::int64_t samples = 0;     // per component
  };
  std::optional<Recording> recording;
  std::vector<ReportedOutput> outputs;  // Z, N, E, as written
  std::optional<bool> verified;         // with --verify: whether every output proved sound
};

enum class ReportFormat { kJson, kCsv };

// The format a report path asks for: ".json" or ".csv" at its end, in any letter case.
std::optional<ReportFormat> ReportFormatFor(std::string_view path);

// The report's text. JSON: {"files": [entry, ...]}; CSV: a header line, then one line per file,
// outputs in the columns z_*, n_*, e_*. Absent values are null in JSON and empty in CSV.
std::string FormatReport(const std::vector<ReportedFile>& files, ReportFormat format);

// Writes the report whole or not at all: into a temporary file beside `path`, then renamed over
// it. Returns an empty text, or why it could not be written (nothing is left behind then).
std::string WriteReport(const std::string& path, const std::vector<ReportedFile>& files);

}  // namespace sismova::fieldtools
