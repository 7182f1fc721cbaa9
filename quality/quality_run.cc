/*
 * Turns the options into the two output files and an exit status: the archive is listed, its
 * streams are scanned by worker threads, and the calling thread then assembles and writes the
 * results. Workers draw stream indices from a shared counter, and each writes only the figures at
 * the index it drew, so the figures need no lock. Progress calls reach `output` from several
 * threads at once; messages about faults wait until the workers have joined and so come out in
 * stream order.
 */
#include "quality/quality_run.h"

#include <atomic>
#include <thread>
#include <vector>

#include "cli/exit_status.h"
#include "cli/field_tools_options.h"
#include "fieldtools/availability_forms.h"
#include "fieldtools/quality_metrics.h"
#include "platform/file_system.h"
#include "quality/archive_scan.h"

namespace sismova::quality {

namespace {

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int RunQuality(const QualityOptions& options, cli::ConsoleOutput& output,
               const std::function<bool()>& stopRequested) {
  if (platform::QueryPathKind(options.archive.c_str()) != platform::PathKind::Folder) {
    output.Message(options.archive, "The archive is not an existing folder.");
    return cli::kExitUsage;
  }
  // A place that fails its check ends the run here, before the time of a scan is spent.
  if (const auto status = cli::CheckFieldToolsPlaces(options.outputs, {}, output)) return *status;

  std::vector<std::string> problems;
  std::vector<StreamFiles> streams =
      ListArchive(options.archive, problems, [&](const archive::ChannelCodes& codes) {
        // With no stations named, every stream passes; otherwise the key is built as "NET.STA",
        // for example "XY.ABC".
        return options.stations.empty() ||
               options.stations.count(codes.network + "." + codes.station);
      });
  for (const std::string& problem : problems) output.Message({}, problem);
  DaySet days;
  if (options.from || options.to) {
    // A bound not given reaches as far as any day file can.
    constexpr std::int64_t kFarthest = std::int64_t{1} << 40;
    days.Add(options.from.value_or(-kFarthest), options.to.value_or(kFarthest));
  } else {
    days = DaySet::All();
  }
  std::size_t total = 0;
  for (const StreamFiles& s : streams) total += FilesToRead(s, days);

  // The streams in turn, --jobs at once, each read by one worker: what a worker holds is a few
  // days' counts of its stream.
  std::vector<StreamFigures> figures(streams.size());
  std::atomic<std::size_t> next{0};
  std::atomic<std::int32_t> done{0};
  std::atomic<bool> stop{false};
  output.BatchBegun(static_cast<std::int32_t>(total));
  auto work = [&] {
    for (std::size_t i = next++; i < streams.size(); i = next++) {
      ScanStream(
          streams[i], days, figures[i],
          [&](const std::string& path) {
            output.FileStarted(path);
            // Each file gets its own count, but two workers may report out of order, 6 before 5.
            output.FilesDone(++done);
          },
          [&] {
            // An empty std::function throws when called, hence the first test. Once set, `stop`
            // stays set, so a request seen by one worker reaches the others when they next ask.
            if (stopRequested && stopRequested()) stop = true;
            return stop.load();
          });
    }
  };
  // No more workers than streams: 8 jobs over 3 streams give 3. An empty archive gives 1, whose
  // loop ends at once.
  const unsigned workers = static_cast<unsigned>(
      std::min<std::size_t>(options.jobs, std::max<std::size_t>(1, streams.size())));
  std::vector<std::thread> threads;
  // Counts from 1 because the calling thread is a worker too.
  for (unsigned w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();

  std::size_t read = 0, leftOut = 0;
  for (const StreamFigures& f : figures) {
    read += f.filesRead;
    leftOut += f.faults.size();
    for (const std::string& fault : f.faults) output.Message({}, fault);
  }
  const std::vector<DaySet> daySets(streams.size(), days);
  const ArchiveQuality quality = AssembleQuality(streams, figures, daySets);

  // A failed availability file does not keep the metrics from being tried; either failure changes
  // the exit status.
  bool written = true;
  const FieldToolsConfig& paths = options.outputs;
  if (!paths.availabilityPath.empty()) {
    for (const std::string& line : fieldtools::AvailabilitySummary(
             quality.availability, fieldtools::AvailabilitySubject::kArchive)) {
      output.Message({}, line);
    }
    const std::string reason = fieldtools::WriteAvailability(
        paths.availabilityPath, quality.availability, fieldtools::AvailabilitySubject::kArchive);
    if (!reason.empty()) {
      output.Message(paths.availabilityPath, "Availability cannot be written: " + reason);
      written = false;
    }
  }
  if (!paths.metricsPath.empty()) {
    for (const std::string& line : fieldtools::MetricsWarnings(quality.metrics)) {
      output.Message({}, line);
    }
    const std::string reason = fieldtools::WriteMetrics(
        paths.metricsPath, quality.metrics, fieldtools::MetricsFields::kSamplesAndHealth);
    if (!reason.empty()) {
      output.Message(paths.metricsPath, "Metrics cannot be written: " + reason);
      written = false;
    }
  }
  output.Line(std::to_string(read) + " of " + Plural(total, "day file", "day files") + " read, " +
              Plural(quality.availability.size(), "stream", "streams") + ", " +
              Plural(quality.metrics.size(), "stream-day", "stream-days") + ".");
  if (stop) output.Line("Stopped.");
  // A folder that could not be listed makes the run incomplete even when every listed file was
  // read.
  const bool complete = !stop && leftOut == 0 && problems.empty() && read == total;
  return complete && written ? cli::kExitAllConverted : cli::kExitNotAllConverted;
}

}  // namespace sismova::quality
