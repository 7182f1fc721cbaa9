/*
 * Keeps an entry for each file of a batch and turns the entries into a JSON or CSV report.
 * BatchBegun lays the entries out and must come first, as later calls drop what has no entry; the
 * other events and Inspected then fill in outcomes, messages and outputs under one mutex.
 * FileAmended overwrites what FileFinished and Inspected stored, so it has to follow them. Files
 * hands out copies for WriteReport, which picks the format from the path's ending, has
 * FormatReport build the whole text in memory and passes it to WriteWholeFile.
 */
#include "fieldtools/batch_report.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "fieldtools/csv.h"
#include "fieldtools/whole_file.h"
#include "mseed/utc_time.h"

namespace sismova::fieldtools {

namespace {

using Json = nlohmann::ordered_json;

// The order of ReportedFile::outputs. CsvHeader names its columns from this array and EntryAsCsv
// cuts the outputs into as many equal runs, so a change here must match the order in which outputs
// are stored.
constexpr const char* kComponentPrefixes[3] = {"z", "n", "e"};

// Null when the file was not verified. The callers test for it, because a null pointer can become
// neither a JSON string nor a std::string.
const char* VerificationName(const std::optional<bool>& verified) {
  if (!verified) return nullptr;
  return *verified ? "passed" : "failed";
}

// Sets the same 15 keys whatever became of the file, with null (`Json()`) for an absent value, so
// a reader can look up a key without asking whether it exists. The ordered type keeps the keys in
// the order of these lines.
Json EntryAsJson(const ReportedFile& file) {
  Json entry;
  entry["path"] = file.path;
  entry["status"] = StatusName(file.outcome);
  entry["message"] = file.message.empty() ? Json() : Json(file.message);
  const auto& r = file.recording;
  entry["station"] = r ? Json(r->station) : Json();
  entry["network"] = r ? Json(r->network) : Json();
  entry["channel"] = r ? Json(r->channel) : Json();
  entry["sample_rate"] = r ? Json(r->sampleRate) : Json();
  entry["start"] = r ? Json(FormatIsoTime(r->startTicks)) : Json();
  entry["end"] = r ? Json(FormatIsoTime(r->endTicks)) : Json();
  entry["samples"] = r ? Json(r->samples) : Json();
  entry["left_out_bytes"] = r ? Json(r->leftOutBytes) : Json();
  // Set before the loop, so that a file without outputs gives [] and not null.
  entry["outputs"] = Json::array();
  for (const ReportedOutput& output : file.outputs) {
    entry["outputs"].push_back(
        {{"path", output.path}, {"records", output.records}, {"bytes", output.bytes}});
  }
  const char* verification = VerificationName(file.verified);
  entry["verification"] = verification ? Json(verification) : Json();
  // Each stretch --overlaps trim left out, with the day file it was left out of.
  entry["trimmed"] = Json::array();
  for (const ReportedOutput& output : file.outputs) {
    for (const ReportedTrim& trim : output.trimmed) {
      entry["trimmed"].push_back({{"day_file", output.path},
                                  {"from", FormatIsoTime(trim.fromTicks)},
                                  {"to", FormatIsoTime(trim.toTicks)},
                                  {"samples", trim.samples}});
    }
  }
  entry["outputs_held_by"] = file.outputsHeldBy.empty() ? Json() : Json(file.outputsHeldBy);
  return entry;
}

// Position alone ties a field to its name, so the columns here and the fields in EntryAsCsv must
// be changed together: ten for the file and its recording, nine for the outputs and four at the
// end, 23 in all.
std::string CsvHeader() {
  CsvLine line;
  for (const char* name : {"path", "status", "message", "station", "network", "channel",
                           "sample_rate", "start", "end", "samples"}) {
    line.Add(name);
  }
  for (const char* prefix : kComponentPrefixes) {
    for (const char* name : {"_path", "_records", "_bytes"}) {
      line.Add(std::string(prefix) + name);
    }
  }
  line.Add("verification");
  line.Add("left_out_bytes");
  line.Add("outputs_held_by");
  line.Add("trimmed");
  return std::move(line).End();
}

std::string EntryAsCsv(const ReportedFile& file) {
  CsvLine line;
  line.Add(file.path);
  line.Add(StatusName(file.outcome));
  line.Add(file.message);
  const auto& r = file.recording;
  // Without a recording the seven fields are still added, empty, which keeps the later columns in
  // their places.
  const std::string fields[] = {
      r ? r->station : "",
      r ? r->network : "",
      r ? r->channel : "",
      r ? std::to_string(r->sampleRate) : "",
      r ? FormatIsoTime(r->startTicks) : "",
      r ? FormatIsoTime(r->endTicks) : "",
      r ? std::to_string(r->samples) : "",
  };
  for (const std::string& field : fields) line.Add(field);
  // Each component's outputs in turn, as many of each: one, or in the archive layout one per day;
  // several are given as their paths joined by ';' with their records and bytes summed.
  const std::size_t perComponent = file.outputs.size() / std::size(kComponentPrefixes);
  // With six outputs, two days for each component, perComponent is 2: outputs 0 and 1 go to z, 2
  // and 3 to n, 4 and 5 to e. The number of outputs must be a multiple of three, or the runs would
  // mix components.
  for (std::size_t c = 0; c < std::size(kComponentPrefixes); ++c) {
    std::string paths;
    std::uint64_t records = 0, bytes = 0;
    for (std::size_t k = c * perComponent; k < (c + 1) * perComponent; ++k) {
      if (!paths.empty()) paths += ';';
      paths += file.outputs[k].path;
      records += file.outputs[k].records;
      bytes += file.outputs[k].bytes;
    }
    // Without outputs the counts stay empty, since "0" would read as an output that holds no
    // records.
    const bool present = perComponent > 0;
    line.Add(paths);
    line.Add(present ? std::to_string(records) : "");
    line.Add(present ? std::to_string(bytes) : "");
  }
  const char* verification = VerificationName(file.verified);
  line.Add(verification ? verification : "");
  line.Add(r ? std::to_string(r->leftOutBytes) : "");
  line.Add(file.outputsHeldBy);
  // Each stretch --overlaps trim left out, as the JSON's fields in their order: day file, first
  // and last sample's times, samples, separated by spaces (none in the times and counts, so a
  // path with spaces still parses from the right); several joined by ';', as the outputs are.
  std::string trimmed;
  for (const ReportedOutput& output : file.outputs) {
    for (const ReportedTrim& trim : output.trimmed) {
      if (!trimmed.empty()) trimmed += ';';
      trimmed += output.path + ' ' + FormatIsoTime(trim.fromTicks) + ' ' +
                 FormatIsoTime(trim.toTicks) + ' ' + std::to_string(trim.samples);
    }
  }
  line.Add(trimmed);
  return std::move(line).End();
}

}  // namespace

const char* StatusName(std::optional<FileOutcome> outcome) {
  if (!outcome) return "not_reached";
  // There is no default label, so a compiler that warns of unhandled enumerators points here when
  // an outcome is added.
  switch (*outcome) {
    case FileOutcome::kConverted:
      return "converted";
    case FileOutcome::kCannotOpen:
      return "cannot_open";
    case FileOutcome::kInvalidFormat:
      return "invalid_format";
    case FileOutcome::kFileError:
      return "file_error";
    case FileOutcome::kAbandoned:
      // Left between two records: nothing of it was shown or written.
      return "not_reached";
    case FileOutcome::kDuplicate:
    case FileOutcome::kReplaced:
      return "duplicate_recording";
    case FileOutcome::kOutputNotWritten:
    case FileOutcome::kOutputsRefused:
    case FileOutcome::kStationRefused:
    case FileOutcome::kVerificationFailed:
    case FileOutcome::kWithdrawn:
    case FileOutcome::kLetGo:
      break;
  }
  return "output_not_written";
}

// Drops whatever an earlier batch left. An entry's position is the index the events use; of a path
// listed twice, emplace keeps the first position, and lookups by path lead there.
void BatchAccount::BatchBegun(const SourceFileList& paths) {
  std::lock_guard lock(mutex_);
  entries_.assign(paths.size(), {});
  indices_.clear();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    entries_[i].file.path = paths[i];
    indices_.emplace(paths[i], i);
  }
}

// Gives entries_.size() for a path that is not in the batch, which the callers' range checks then
// reject. The caller holds mutex_.
std::size_t BatchAccount::IndexOf(const std::string& path) const {
  const auto found = indices_.find(path);
  return found == indices_.end() ? entries_.size() : found->second;
}

// Takes no lock, because the callers hold mutex_ and a std::mutex cannot be locked twice by one
// thread. A subject that is a path of the batch wins over `index`; with neither, the message is
// dropped. Several messages are put on lines of their own, each with its detail after a space.
void BatchAccount::Note(std::size_t index, const StoredMessage& message) {
  const std::size_t named = IndexOf(message.subject);
  if (named < entries_.size()) index = named;
  if (index >= entries_.size()) return;
  std::string& text = entries_[index].file.message;
  if (!text.empty()) text += '\n';
  text += message.text;
  if (!message.detail.empty()) {
    text += ' ';
    text += message.detail;
  }
}

void BatchAccount::FileFinished(const FinishedFile& file) {
  std::lock_guard lock(mutex_);
  if (file.index >= entries_.size()) return;
  for (const StoredMessage& message : file.messages) Note(file.index, message);
  Entry& entry = entries_[file.index];
  entry.file.outcome = file.outcome;
  if (file.outcome == FileOutcome::kDuplicate) entry.file.outputsHeldBy = file.heldBy;
  // The replaced file finished earlier with an outcome of its own. That is overwritten here, and
  // its entry names this file as the holder of the outputs.
  if (file.replaced && *file.replaced < entries_.size()) {
    Entry& replaced = entries_[*file.replaced];
    replaced.file.outcome = FileOutcome::kReplaced;
    replaced.file.outputsHeldBy = file.path;
  }
}

void BatchAccount::Shown(const Message& message) {
  std::lock_guard lock(mutex_);
  // entries_.size() is no valid index, so the subject alone can place the message.
  Note(entries_.size(), StoredMessage::From(message));
}

void BatchAccount::FileAmended(std::size_t index, FileOutcome outcome) {
  std::lock_guard lock(mutex_);
  if (index >= entries_.size()) return;
  Entry& entry = entries_[index];
  entry.file.outcome = outcome;
  // The verdict follows the outcome: a failure overrides a pass noted by Inspected, and a file let
  // go has no verdict at all. Other outcomes leave it as it was.
  if (outcome == FileOutcome::kVerificationFailed) entry.file.verified = false;
  if (outcome == FileOutcome::kLetGo) entry.file.verified.reset();
}

// Stores the outputs whatever the outcome, which may not be known yet; Files sorts them out later.
void BatchAccount::Inspected(const std::string& path, const ReportedFile::Recording& recording,
                             std::vector<ReportedOutput> outputs, std::optional<bool> verified) {
  std::lock_guard lock(mutex_);
  const std::size_t index = IndexOf(path);
  if (index >= entries_.size()) return;
  Entry& entry = entries_[index];
  entry.file.recording = recording;
  entry.file.verified = verified;
  entry.file.outputs = std::move(outputs);
}

std::vector<ReportedFile> BatchAccount::Files() {
  std::lock_guard lock(mutex_);
  std::vector<ReportedFile> files;
  for (Entry& entry : entries_) {
    const std::optional<FileOutcome>& outcome = entry.file.outcome;
    // This clears the outputs in the account itself, not just in the copy, so Files is to be
    // called once the outcomes are settled: a file still without one loses its outputs for good.
    if (!outcome || !CountsAsConverted(*outcome)) entry.file.outputs.clear();
    files.push_back(entry.file);
  }
  return files;
}

std::optional<ReportFormat> ReportFormatFor(std::string_view path) {
  if (HasExtension(path, ".json")) return ReportFormat::kJson;
  if (HasExtension(path, ".csv")) return ReportFormat::kCsv;
  return std::nullopt;
}

std::string FormatReport(const std::vector<ReportedFile>& files, ReportFormat format) {
  if (format == ReportFormat::kJson) {
    Json report = {{"files", Json::array()}};
    for (const ReportedFile& file : files) report["files"].push_back(EntryAsJson(file));
    return report.dump(2) + "\n";
  }
  // RFC 4180: CR LF ends every line.
  std::string text = CsvHeader();
  for (const ReportedFile& file : files) text += EntryAsCsv(file);
  return text;
}

std::string WriteReport(const std::string& path, const std::vector<ReportedFile>& files) {
  const std::optional<ReportFormat> format = ReportFormatFor(path);
  // Refused before any text is built or any file is touched.
  if (!format) return "the report's name must end in .json or .csv";
  return WriteWholeFile(path, FormatReport(files, *format));
}

}  // namespace sismova::fieldtools
