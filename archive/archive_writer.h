// The archive layout of sismova-convert: each component of a recorder file goes into the SDS day
// files of the UTC days its samples fall on (archive/sds_path.h), split exactly at midnight, kept
// in time order, and never doubled when a batch runs again (archive/day_merge.h).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/day_file.h"
#include "archive/sds_path.h"
#include "conversion/convert_file.h"
#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova::archive {

enum class ArchiveResult {
  kArchived,      // samples were added to day files
  kNothingNew,    // every sample was in the day files already, with the same values
  kOverlap,       // refused whole: samples fall on data of a day file with other values
  kDayFileError,  // refused whole: a day file could not be locked, read or decoded
};

class ArchiveWriter {
 public:
  // `archive`: the archive's top folder, which must exist. `location`: the location code written
  // into every record and day-file name (0 to 2 characters, may be empty).
  ArchiveWriter(std::string archive, std::string location);
  // Lets go of every day file without writing it: call CommitAll first.
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Adds the recorder file that `workspace` holds loaded (header fields, nSampleCount, the sample
  // groups in the input buffer, network and channel) to its day files, under the workspace's codes
  // and this archive's location. The file's records are kept in memory until its day files are
  // written: day files of days before this file's start are written first (a batch in start order
  // touches them no more), the others at CommitAll. A file that overlaps a day file's data with
  // other values, or whose day file cannot be locked, read or decoded, is refused whole: reported
  // through `sink` with the recorder file as subject, and no day file changes.
  ArchiveResult AddLoadedFile(ConversionWorkspace& workspace, MessageSink& sink);

  // Writes every day file that has additions (whole, under a temporary name renamed over it) and
  // lets go of all. A day file that cannot be written is reported once for each recorder file
  // whose samples it was to take, that file as subject. False when any day file of this writer,
  // here or earlier, was not written.
  bool CommitAll(MessageSink& sink);

 private:
  struct OpenDayFile {
    YearDay day;
    std::unique_ptr<DayFile> file;
    std::vector<std::string> contributors;  // recorder files whose records it holds in memory
  };

  // Opens the day files of `paths`, waiting for a busy one only while holding no other.
  bool OpenAll(const std::vector<std::pair<std::string, YearDay>>& paths, MessageSink& sink,
               const char* recorderFile);
  // Commits the day files before `day` (all with `day` omitted).
  void CommitBefore(const YearDay* day, MessageSink& sink);

  std::string archive_;
  std::string location_;
  std::map<std::string, OpenDayFile> open_;
  std::vector<std::vector<std::uint8_t>> encoded_;  // each share's records, reused file to file
  std::vector<std::int32_t> samples_[3];            // each component decoded, reused file to file
  bool allWritten_ = true;
};

// One step of a batch in the archive layout: reads and decodes the recorder file at `path` as
// ConvertFile does (reporting a path that does not fit, a file that cannot be opened and one of an
// invalid format as it does), then adds it to `writer`'s day files. True when its samples are in
// the archive: added, or there already.
bool ArchiveSourceFile(ConversionWorkspace& workspace, MessageSink& sink, const std::string& path,
                       const StationCodeChoice& station, ArchiveWriter& writer);

}  // namespace sismova::archive
