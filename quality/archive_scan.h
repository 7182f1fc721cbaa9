// The quality of what an SDS archive holds: its day files read back, whatever wrote them, into
// the availability and the metrics of each stream and UTC day, by the same rules as the
// converter's own (fieldtools/availability.h, fieldtools/quality_metrics.h).
//
// A stream's day files are read one after another in time order, each whole, its records decoded
// with the archive's record reader. A sample counts for the UTC day its time falls on, wherever
// its record is filed, and each record's state of health for the day its first sample falls on.
// A day's counts close once the day files read have moved two days past it (a record filed in the
// next day's file is still counted), so a stream takes the counts of a few days at a time, however
// long it is. A day file that cannot be read whole and sound is left out of every figure, with a
// line that names its record and byte; the others go on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archive/sds_path.h"
#include "fieldtools/availability.h"
#include "fieldtools/quality_metrics.h"

namespace sismova::quality {

// One stream's day files in an archive.
struct StreamFiles {
  archive::ChannelCodes codes;
  std::map<std::int64_t, std::string> files;  // the day-file path by UTC day (days since 1970)

  std::string Name() const;  // "NET.STA.LOC.CHA"
};

// The stream and day (days since 1970) a day-file name gives, NET.STA.LOC.CHAN.D.YEAR.DAY; false
// for any other name.
bool ParseDayFileName(const std::string& name, archive::ChannelCodes& codes, std::int64_t& day);

// The day files of `archive` (ARCHIVE/YEAR/NET/STA/CHAN.D/NET.STA.LOC.CHAN.D.YEAR.DAY), by stream
// name. Entries of other names are passed over: an archive may hold other things. A folder that
// cannot be listed adds a line to `problems`.
// `wanted`, when given, chooses what is listed by the folders' codes: asked of each station folder
// with the channel empty, then of each of its channel folders (the location is never given).
std::vector<StreamFiles> ListArchive(
    const std::string& archive, std::vector<std::string>& problems,
    const std::function<bool(const archive::ChannelCodes& codes)>& wanted = {});

// Days since 1970, inclusive ranges in order, none touching another.
class DaySet {
 public:
  static DaySet All();
  void Add(std::int64_t first, std::int64_t last);
  bool Holds(std::int64_t day) const;
  bool Empty() const { return ranges_.empty(); }
  // Whether the day file of `day`, among the stream's `files`, must be read for the days held: a
  // day's own file, the day before's (records running past midnight) and the next file after it
  // (a record filed late, and where the day's last gap ends).
  bool NeedsFile(const std::map<std::int64_t, std::string>& files, std::int64_t day) const;

 private:
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges_;
};

// What one stream's day files hold on the days asked for.
struct StreamFigures {
  // Stretches of consecutive records, as recordings (path: the day file of the first record).
  std::vector<fieldtools::StreamRecording> stretches;
  std::map<std::int64_t, fieldtools::SampleStatistics> statistics;  // by day
  std::map<std::int64_t, fieldtools::DayHealth> health;             // by day
  std::vector<std::string> faults;                                  // a line per day file left out
  std::size_t filesRead = 0;  // day files read whole and sound
};

// Reads `stream`'s day files that `days` needs (DaySet::NeedsFile) into `figures`. `fileDone` is
// told of each day file as it is finished, read or left out. Stops between two day files once
// `stop` says so.
void ScanStream(const StreamFiles& stream, const DaySet& days, StreamFigures& figures,
                const std::function<void(const std::string& path)>& fileDone = {},
                const std::function<bool()>& stop = {});

// How many of `stream`'s day files ScanStream reads for `days`.
std::size_t FilesToRead(const StreamFiles& stream, const DaySet& days);

// The availability and metrics of the streams' days that `days` holds, from their figures:
// streams[i] read into figures[i].
struct ArchiveQuality {
  std::vector<fieldtools::StreamAvailability> availability;
  std::vector<fieldtools::StreamDayMetrics> metrics;
};
ArchiveQuality AssembleQuality(const std::vector<StreamFiles>& streams,
                               const std::vector<StreamFigures>& figures,
                               const std::vector<DaySet>& days);

}  // namespace sismova::quality
