/*
 * Hands out the inspector for the conversions, then turns what they gathered into the report, the
 * availability and the metrics. Finish belongs after the batch, since the account, the facts and
 * the tally it reads fill up while files are converted. With an archive, FinishArchive uses them
 * to learn which streams and days the run reached, and takes the figures from the day files. A
 * failed write is remembered in the result while the other outputs are still attempted.
 */
#include "cli/field_tools.h"

#include <map>

#include "fieldtools/availability_forms.h"
#include "fieldtools/quality_metrics.h"
#include "platform/file_system.h"
#include "quality/archive_scan.h"

namespace sismova::cli {

OutputInspector* FieldToolsRun::Inspector() {
  const bool any = options_.choice.plot || options_.choice.verify || !options_.reportPath.empty() ||
                   TakesStreams(options_);
  return any ? &inspector_ : nullptr;
}

bool FieldToolsRun::Finish(ConsoleOutput& output) {
  bool written = true;
  if (!options_.reportPath.empty()) {
    const std::string reason = fieldtools::WriteReport(options_.reportPath, account_.Files());
    if (!reason.empty()) {
      output.Message(options_.reportPath, "Report cannot be written: " + reason);
      written = false;
    }
  }
  if (TakesStreams(options_) && !archive_.empty()) {
    // The &= keeps an earlier failure: a report that could not be written leaves the result false
    // even when the archive's outputs succeed.
    written &= FinishArchive(output);
  } else if (TakesStreams(options_)) {
    // Only what the batch holds converted at its end: not a file refused, replaced by a longer
    // recording of the same names, or whose day files were abandoned.
    std::vector<std::string> converted;
    for (const fieldtools::ReportedFile& file : account_.Files()) {
      if (file.outcome && CountsAsConverted(*file.outcome)) converted.push_back(file.path);
    }
    const std::vector<fieldtools::StreamRecording> recordings = facts_.Of(converted);
    const std::vector<fieldtools::StreamAvailability> streams =
        fieldtools::BuildAvailability(recordings);
    if (!options_.availabilityPath.empty()) {
      for (const std::string& line : fieldtools::AvailabilitySummary(streams)) {
        output.Message({}, line);
      }
      const std::string reason = fieldtools::WriteAvailability(options_.availabilityPath, streams);
      if (!reason.empty()) {
        output.Message(options_.availabilityPath, "Availability cannot be written: " + reason);
        written = false;
      }
    }
    if (!options_.metricsPath.empty()) {
      tally_.Close();
      fieldtools::RecorderFileSamples source;
      std::vector<fieldtools::StreamDayMetrics> metrics;
      // Holds the failure of either step: when building fails, no metrics file is written and the
      // build's reason is the one told.
      std::string reason =
          fieldtools::BuildQualityMetrics(streams, recordings, source, metrics, &tally_);
      if (reason.empty()) {
        for (const std::string& line : fieldtools::MetricsWarnings(metrics)) {
          output.Message({}, line);
        }
        reason = fieldtools::WriteMetrics(options_.metricsPath, metrics);
      }
      if (!reason.empty()) {
        output.Message(options_.metricsPath, "Metrics cannot be written: " + reason);
        written = false;
      }
    }
  }
  return written;
}

bool FieldToolsRun::FinishArchive(ConsoleOutput& output) {
  // The streams and days the run reached, and what it changed on each.
  std::map<std::string, archive::ChannelCodes> codes;
  std::map<std::string, quality::DaySet> days;
  std::map<std::pair<std::string, std::int64_t>, fieldtools::RunChanges> changes;
  std::vector<std::string> refused;
  for (const fieldtools::ReportedFile& file : account_.Files()) {
    if (!file.outcome) continue;
    if (!CountsAsConverted(*file.outcome)) {
      refused.push_back(file.path);
      continue;
    }
    for (const fieldtools::ReportedOutput& out : file.outputs) {
      archive::ChannelCodes stream;
      std::int64_t day = 0;
      // Without a separator rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken
      // as the name.
      const std::string name = out.path.substr(out.path.rfind(platform::kPathSeparator) + 1);
      if (!quality::ParseDayFileName(name, stream, day)) continue;
      // Must be spelled as the Name() of StreamFiles and StreamDayMetrics, which the filter and
      // the join below look up in these maps.
      const std::string key =
          stream.network + "." + stream.station + "." + stream.location + "." + stream.channel;
      codes[key] = stream;
      days[key].Add(day, day);
      fieldtools::RunChanges& change = changes[{key, day}];
      // The comparison adds 0 or 1, so an output counts once however many records it holds: 500
      // records add 1, none adds 0. Trimmed samples are summed: trims of 30 and 20 add 50.
      change.addedStretches += out.records > 0;
      for (const fieldtools::ReportedTrim& trim : out.trimmed)
        change.trimmedSamples += trim.samples;
    }
  }
  // A file refused reaches the days its samples fall on, though it adds nothing to them.
  for (const fieldtools::StreamRecording& r : facts_.Of(refused)) {
    const std::string key = r.network + "." + r.station + "." + r.location + "." + r.channel;
    codes[key] = {r.network, r.station, r.location, r.channel};
    const std::int64_t first = fieldtools::DayOf(r.startMicros);
    // The last sample is samples - 1 intervals after the first: 100 samples at 100 per second from
    // 23:59:59 end at 23:59:59.99, still the same day. An empty recording passes 0 rather than -1.
    const std::int64_t last = fieldtools::DayOf(
        fieldtools::EndMicros(r.startMicros, r.samples > 0 ? r.samples - 1 : 0, r.sampleRate));
    days[key].Add(first, last);
    // A refused file counts once on each day it spans, both ends included: days 100 to 102 get one
    // each.
    for (std::int64_t day = first; day <= last; ++day) ++changes[{key, day}].refusedFiles;
  }

  std::vector<std::string> problems;
  std::vector<quality::StreamFiles> streams =
      quality::ListArchive(archive_, problems, [&](const archive::ChannelCodes& folder) {
        // A folder given without a channel is accepted on network and station alone, so that the
        // channels below it can be reached. Location is not compared here, so streams the run
        // never touched may still be listed.
        for (const auto& [key, c] : codes) {
          if (c.network == folder.network && c.station == folder.station &&
              (folder.channel.empty() || c.channel == folder.channel)) {
            return true;
          }
        }
        return false;
      });
  // Drops the streams let through with another location. This has to precede the sizing of
  // figures, which is matched to streams by index, and it guarantees that days.at below finds an
  // entry.
  std::erase_if(streams, [&](const quality::StreamFiles& s) { return !days.count(s.Name()); });
  std::vector<quality::StreamFigures> figures(streams.size());
  std::vector<quality::DaySet> daySets;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    daySets.push_back(days.at(streams[i].Name()));
    quality::ScanStream(streams[i], daySets.back(), figures[i]);
  }
  // Problems and faults are told but leave the result alone; only a failed write makes it false.
  for (const std::string& problem : problems) output.Message({}, problem);
  for (const quality::StreamFigures& f : figures) {
    for (const std::string& fault : f.faults) output.Message({}, fault);
  }
  quality::ArchiveQuality archived = quality::AssembleQuality(streams, figures, daySets);
  // Joined before the warnings and the file are made from these metrics. A day without an entry in
  // changes keeps the run figures it came with.
  for (fieldtools::StreamDayMetrics& m : archived.metrics) {
    const auto found = changes.find({m.Name(), m.day});
    if (found != changes.end()) m.run = found->second;
  }

  bool written = true;
  if (!options_.availabilityPath.empty()) {
    for (const std::string& line : fieldtools::AvailabilitySummary(
             archived.availability, fieldtools::AvailabilitySubject::kArchive)) {
      output.Message({}, line);
    }
    const std::string reason =
        fieldtools::WriteAvailability(options_.availabilityPath, archived.availability,
                                      fieldtools::AvailabilitySubject::kArchive);
    if (!reason.empty()) {
      output.Message(options_.availabilityPath, "Availability cannot be written: " + reason);
      written = false;
    }
  }
  if (!options_.metricsPath.empty()) {
    for (const std::string& line : fieldtools::MetricsWarnings(archived.metrics)) {
      output.Message({}, line);
    }
    const std::string reason = fieldtools::WriteMetrics(options_.metricsPath, archived.metrics,
                                                        fieldtools::MetricsFields::kArchiveRun);
    if (!reason.empty()) {
      output.Message(options_.metricsPath, "Metrics cannot be written: " + reason);
      written = false;
    }
  }
  return written;
}

}  // namespace sismova::cli
