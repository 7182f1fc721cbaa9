// The account of a batch for the field log and the archive's ingest scripts: one entry per recorder
// file found, in batch order, written at the end as JSON or CSV.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "conversion/recording.h"

#include "batch/batch_events.h"
#include "conversion/message_sink.h"

namespace sismova::fieldtools {

// The status the report writes for a file with `outcome` (none: the batch did not reach it):
// "converted", "invalid_format", "cannot_open", "output_not_written" (an output could not be
// written, or was refused, or a day file holding its samples failed), "file_error" (an output
// write failed in the system's words), "not_reached" (also a file abandoned between two records)
// or "duplicate_recording" (another recording of the batch with the same output names keeps them,
// ReportedFile::outputsHeldBy; this one is not counted).
const char* StatusName(std::optional<FileOutcome> outcome);

// A stretch of a recording left out of a day file because archived data with other values hold
// its times (--overlaps trim).
struct ReportedTrim {
  std::int64_t fromTicks = 0;  // first and last sample left out, ticks since 1970
  std::int64_t toTicks = 0;
  std::int64_t samples = 0;
};

struct ReportedOutput {
  std::string path;
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
  std::vector<ReportedTrim> trimmed = {};
};

struct ReportedFile {
  std::string path;
  std::optional<FileOutcome> outcome;  // none: the batch did not reach it
  std::string message;                 // the message shown for the file, empty when none

  // The recorder header's account, present once the header was read.
  // The recording's facts as the conversion read them (station and network without padding, the
  // channel identifier, rate, first and last sample, samples per component, bytes left out).
  using Recording = sismova::Recording;
  std::optional<Recording> recording;
  // Z, N, E, as written; in the archive layout each component's day files in turn, with the
  // records and bytes the file added to each.
  std::vector<ReportedOutput> outputs;
  std::optional<bool> verified;  // with --verify: whether every output proved sound
  // "duplicate_recording": the file whose outputs have the names
  std::string outputsHeldBy = {};
};

// Gathers the report's entries while a batch runs: what became of each file from the batch's
// events, and from the inspector of outputs what each file held and wrote. Any thread may call it.
class BatchAccount : public BatchObserver {
 public:
  // The files found, in batch order; a file the batch does not reach stays "not_reached".
  void BatchBegun(const SourceFileList& paths) override;
  // The file's outcome and its messages. A message is about the file it names: a day file
  // written late, or a recording replaced, speaks of a file finished before.
  void FileFinished(const FinishedFile& file) override;
  void Shown(const Message& message) override;
  void FileAmended(std::size_t index, FileOutcome outcome) override;

  // The inspector's account of the file at `path`: what it holds, its outputs (kept when the file
  // converts), and whether they proved sound when verified.
  void Inspected(const std::string& path, const ReportedFile::Recording& recording,
                 std::vector<ReportedOutput> outputs, std::optional<bool> verified);

  std::vector<ReportedFile> Files();

 private:
  struct Entry {
    ReportedFile file;
  };
  // A message shown about the file at `index` (the file finishing when its subject names none).
  void Note(std::size_t index, const StoredMessage& message);
  std::size_t IndexOf(const std::string& path) const;

  std::mutex mutex_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> indices_;  // of each path in entries_
};

enum class ReportFormat { kJson, kCsv };

// The format a report path asks for: ".json" or ".csv" at its end, in any letter case.
std::optional<ReportFormat> ReportFormatFor(std::string_view path);

// The report's text. JSON: {"files": [entry, ...]}; CSV: a header line, then one line per file,
// outputs in the columns z_*, n_*, e_*, and the stretches trimmed in the last column, each as
// "<day file> <from> <to> <samples>", joined by ';'. Absent values are null in JSON and empty in
// CSV.
std::string FormatReport(const std::vector<ReportedFile>& files, ReportFormat format);

// Writes the report whole or not at all: into a temporary file beside `path`, then renamed over
// it. Returns an empty text, or why it could not be written (nothing is left behind then).
std::string WriteReport(const std::string& path, const std::vector<ReportedFile>& files);

}  // namespace sismova::fieldtools
