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
  kArchived,      // samples were added to day files (by PrepareLoadedFile: are to be added)
  kNothingNew,    // every sample was in the day files already, with the same values
  kOverlap,       // refused whole: samples fall on data of a day file with other values
  kDayFileError,  // refused whole: a day file could not be locked, read or decoded
};

// A recorder file's share of one day file, one per component and day, Z's days first.
struct ArchivedShare {
  std::string dayFile;
  std::size_t records = 0;  // records it added to the day file
};

class ArchiveWriter {
 public:
  // `archive`: the archive's top folder, which must exist. `location`: the location code written
  // into every record and day-file name (0 to 2 characters, may be empty). With `verify`, each day
  // file is read back before it replaces the one in the archive (DayFile::VerifyWrites).
  ArchiveWriter(std::string archive, std::string location, bool verify = false);
  // Lets go of every day file without writing it: call CommitAll first.
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Adds the recorder file that `workspace` holds loaded (header fields, nSampleCount, the sample
  // groups in the input buffer, network and channel) to its day files, under the workspace's codes
  // and this archive's location: PrepareLoadedFile, then AddPrepared when it has samples to add.
  ArchiveResult AddLoadedFile(ConversionWorkspace& workspace, MessageSink& sink);

  // Encodes each component's share of each day and plans its merge with the day file, adding
  // nothing yet. Day files of days before this file's start are written first (a batch in start
  // order touches them no more). A file that overlaps a day file's data with other values, or
  // whose day file cannot be locked, read or decoded, is refused whole: reported through `sink`
  // with the recorder file as subject, and no day file changes.
  ArchiveResult PrepareLoadedFile(ConversionWorkspace& workspace, MessageSink& sink);
  // Adds the new samples of the file PrepareLoadedFile last took (after it answered kArchived) to
  // its day files, which hold the records in memory until they are written: when the batch has
  // passed their day, past 48 open ones, or at CommitAll.
  void AddPrepared(ConversionWorkspace& workspace);
  // The shares of the file PrepareLoadedFile last took, with the records AddPrepared added.
  const std::vector<ArchivedShare>& Shares() const { return shares_; }
  // Where the quick look of the file PrepareLoadedFile last took goes: its station's folder of the
  // year of its first sample, named after the recorder file (`recorderFile`'s last part + ".svg").
  std::string QuickLookPath(const std::string& recorderFile) const;

  // Writes every day file that has additions (whole, under a temporary name renamed over it) and
  // lets go of all. A day file that cannot be written, or that does not prove sound when verified
  // ("Verification failed!", the day file and what differs as the detail), is reported once for
  // each recorder file whose samples it was to take, that file as subject. False when any day
  // file of this writer, here or earlier, was not written.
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
  // Encodes samples first .. first + count - 1 of share `p`'s component, appending the records to
  // encoded_[p] and what each must hold to expected_[p].
  void EncodeShare(ConversionWorkspace& workspace, std::size_t p, std::int64_t first,
                   std::int64_t count);
  // The samples of `component` of the file PrepareLoadedFile took, decoded when not at hand.
  const std::int32_t* ComponentSamples(const ConversionWorkspace& workspace, std::size_t component);

  std::string archive_;
  std::string location_;
  bool verify_ = false;
  std::map<std::string, OpenDayFile> open_;
  // The file PrepareLoadedFile last took: its start, days, day files and plans.
  Ticks start_ = 0;
  std::vector<DaySpan> days_;
  std::vector<std::pair<std::string, YearDay>> paths_;
  std::vector<MergePlan> plans_;
  std::vector<ArchivedShare> shares_;
  ChannelCodes codes_;
  std::vector<std::vector<std::uint8_t>> encoded_;     // each share's records, reused file to file
  std::vector<std::vector<ExpectedRecord>> expected_;  // with verify_: what those records hold
  // One component of the file decoded at a time, for the encoder and the comparison with the day
  // files: shares come component by component. Reused file to file.
  std::vector<std::int32_t> samples_;
  int decodedComponent_ = -1;
  bool allWritten_ = true;
};

// Reads the recorder file at `path` into `workspace` and checks its header as ConvertFile does
// (reporting a path that does not fit, a file that cannot be opened and one of an invalid format as
// it does), for ArchiveWriter::AddLoadedFile. False when it cannot be archived.
bool LoadSourceFile(ConversionWorkspace& workspace, MessageSink& sink, const std::string& path,
                    const StationCodeChoice& station);

}  // namespace sismova::archive
