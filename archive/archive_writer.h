// The archive layout of sismova-convert: each component of a recorder file goes into the SDS day
// files of the UTC days its samples fall on (archive/sds_path.h), split exactly at midnight, kept
// in time order, and never doubled when a batch runs again (archive/day_merge.h).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/day_file.h"
#include "archive/sds_path.h"
#include "batch/file_job.h"
#include "conversion/convert_file.h"
#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova::archive {

// What a recorder file's plan against its day files found: the writer's own answer, which
// ArchiveJob turns into the file's FileOutcome (new samples and nothing new both convert; an
// overlap and a day file error both leave it unwritten).
enum class PlanResult {
  kNewSamples,    // samples are to be added to day files (by AddLoadedFile: were added)
  kNothingNew,    // every sample was in the day files already, with the same values
  kOverlap,       // refused whole: samples fall on data of a day file with other values
  kOtherRate,     // refused whole: its rate is not the rate its streams have in the archive
  kNewStream,     // refused whole with --fill-only: it would start a stream the archive lacks
  kDayFileError,  // refused whole: a day file could not be locked, read or decoded
};

// A recorder file's share of one day file: one component's samples of one UTC day.
struct ArchivedShare {
  std::string dayFile;
  YearDay day;
  std::size_t records = 0;               // records it added to the day file
  std::vector<std::uint8_t> encoded;     // its records
  std::vector<RecordSpan> spans;         // and what each holds, one per record
  RecordFormat format;                   // theirs
  std::vector<ExpectedRecord> expected;  // with verification: what they hold
  MergePlan plan;
};

// A recorder file made ready for the archive from the file alone, before any day file is looked
// at: each component's share of each UTC day encoded as the archive's records. Made by
// EncodeForArchive (on any thread, each with its own workspace and EncodedFile), then planned and
// added by the batch's one ArchiveWriter, with the workspace still holding the file.
struct EncodedFile {
  Ticks start = 0;  // the file's first sample
  std::vector<DaySpan> days;
  ChannelCodes codes;                 // the channel without its component letter
  std::vector<ArchivedShare> shares;  // one per component and day, Z's days first
  bool verify = false;
  // The run's format (the workspace's at EncodeForArchive): of new day files, and of records
  // added to day files whose own format is not one this converter writes.
  RecordFormat format;
  // One component decoded at a time, for the encoder and the comparison with the day files:
  // shares come component by component. Buffers are reused file to file.
  std::vector<std::int32_t> samples;
  int decodedComponent = -1;
};

// Encodes the recorder file that `workspace` holds loaded (its recording, the sample groups in the
// input buffer) for the archive in the folder `archive`, under
// the workspace's codes and `location`, in the workspace's record format; with `verify`,
// notes what each record holds.
void EncodeForArchive(ConversionWorkspace& workspace, const std::string& archive,
                      const std::string& location, bool verify, EncodedFile& file);

// Where the quick look of `file`, which `workspace` holds, goes: its station's folder of the year
// of its first sample, named after the recorder file and its start stamp (the last part of
// szFilePath, "_", szDateTimeStamp, ".svg"), so that recorder files of one name from other cards
// or days each have their own.
std::string QuickLookPath(const std::string& archive, const EncodedFile& file,
                          const ConversionWorkspace& workspace);

class ArchiveWriter {
 public:
  // `archive`: the archive's top folder, which must exist. `location`: the location code written
  // into every record and day-file name (0 to 2 characters, may be empty). With `verify`, each day
  // file is read back before it replaces the one in the archive (DayFile::VerifyWrites). Once
  // `abandon`, when given, is set, no day file is written any more: a commit lets them all go
  // instead (AbandonAll).
  ArchiveWriter(std::string archive, std::string location, bool verify = false,
                const std::atomic<bool>* abandon = nullptr);
  // Lets go of every day file without writing it: call CommitAll first.
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  const std::string& archive() const { return archive_; }
  // --overlaps trim: samples that fall on archived data with other values are left out, each
  // stretch said through the sink as a note, instead of refusing the recording.
  void TrimOverlaps(bool trim) { trim_ = trim; }
  // --fill-only: samples are added only to streams the archive holds; a recording that would
  // start another is refused whole (kNewStream).
  void FillOnly(bool fillOnly) { fillOnly_ = fillOnly; }
  // --dry-run: everything is read and planned as in a run, and nothing written: no folder, lock,
  // temporary or day file.
  void DryRun(bool dryRun) { dryRun_ = dryRun; }

  // EncodeForArchive, PlanEncodedFile, then AddPlanned when there are samples to add.
  PlanResult AddLoadedFile(ConversionWorkspace& workspace, MessageSink& sink);

  // Plans the merge of each share of `file` (which `workspace` holds) with its day file and the
  // records of the day before's and after's day files that run into its day, adding nothing yet.
  // A file whose rate differs from a rate its streams have there is refused (kOtherRate). A file
  // that would start streams the archive lacks while it holds the station under other location or
  // channel codes is said once (a note naming the streams held and the codes meant), and with
  // FillOnly refused (kNewStream). Day files
  // of days before the file's start are written first (a batch in start order touches them no
  // more). A file that overlaps a day file's data with other values, or whose day file cannot be
  // locked, read or decoded, is refused whole: reported through `sink` with the recorder file as
  // subject, and no day file changes. kNewSamples when there are samples to add.
  PlanResult PlanEncodedFile(ConversionWorkspace& workspace, EncodedFile& file, MessageSink& sink);
  // Adds the new samples PlanEncodedFile found to the day files, which hold the records until they
  // are written: when the batch has passed their day, past 48 open ones, or at CommitAll. Notes in
  // file.shares the records each day file took.
  void AddPlanned(ConversionWorkspace& workspace, EncodedFile& file);

  // Writes every day file that has additions (whole, under a temporary name renamed over it) and
  // lets go of all. A day file that cannot be written, or that does not prove sound when verified
  // ("Verification failed!", the day file and what differs as the detail), is reported once for
  // each recorder file whose samples it was to take, that file as subject. False when any day
  // file of this writer, here or earlier, was not written.
  bool CommitAll(MessageSink& sink);
  // Lets go of every day file without writing it: each keeps its old content, and neither its lock
  // nor its temporary file stays. The recorder files whose records they held join AbandonedFiles.
  void AbandonAll();
  // The recorder files (szFilePath) of which a day file let go by AbandonAll held records: their
  // samples are not all in the archive, whatever AddPlanned took.
  const std::set<std::string>& AbandonedFiles() const { return abandonedFiles_; }

  // A recorder file some of whose samples a day file failed to take when it was written.
  struct FailedFile {
    std::string path;
    bool verificationFailed = false;  // the day file was written but did not prove sound
  };
  // The files whose day files failed since the last call, each time one did, in order.
  std::vector<FailedFile> TakeFailedFiles() { return std::move(failed_); }

 private:
  struct OpenDayFile {
    YearDay day;
    std::unique_ptr<DayFile> file;
    std::vector<std::string> contributors;  // recorder files whose records it holds in memory
    // The day files of the day before and after, as they were when this one was opened.
    std::vector<NeighbourRecords> neighbours = {};
    bool neighboursRead = false;
  };

  // Opens the day files of `file`'s shares, waiting for a busy one only while holding no other,
  // and reads their neighbours.
  bool OpenAll(const EncodedFile& file, MessageSink& sink, const char* recorderFile);
  // Refuses `file` when a record of a day file its shares touch, or of their neighbours, has a
  // rate other than `rate`: said through `sink`. True when none has.
  bool OneRatePerStream(const EncodedFile& file, std::int32_t rate, MessageSink& sink,
                        const char* recorderFile) const;
  // Whether the archive holds `file`'s streams: each day file of theirs counts, in the years of
  // the file's days and the one before and after. Says a new stream, and with fillOnly_ refuses
  // it, through `sink`. False when refused.
  bool KnownStreams(const EncodedFile& file, MessageSink& sink, const char* recorderFile);
  // The streams (NET.STA.LOC.CHAN) of which the archive holds day files of `year` for the
  // station of `codes`, listed once a run; those this run starts are added as they are planned.
  std::set<std::string>& StationStreams(const ChannelCodes& codes, int year);
  // Commits the day files before `day` (all with `day` omitted).
  void CommitBefore(const YearDay* day, MessageSink& sink);

  std::string archive_;
  std::string location_;
  bool verify_ = false;
  bool trim_ = false;
  bool fillOnly_ = false;
  bool dryRun_ = false;
  std::map<std::string, std::set<std::string>> stationStreams_;  // by ARCHIVE/YEAR/NET/STA
  std::set<std::string> saidStreams_;                            // new streams said this run
  const std::atomic<bool>* abandon_ = nullptr;
  std::map<std::string, OpenDayFile> open_;
  EncodedFile own_;  // AddLoadedFile's
  bool allWritten_ = true;
  std::set<std::string> abandonedFiles_;
  std::vector<FailedFile> failed_;
};

// Reads the recorder file at `path` into `workspace` and checks its header as ConvertFile does
// (reporting a path that does not fit, a file that cannot be opened and one of an invalid format as
// it does), for ArchiveWriter::AddLoadedFile. Empty when it can be archived; otherwise why not:
// kCannotOpen or kInvalidFormat. Loading is not converting: a file counts once it is archived.
std::optional<FileOutcome> LoadSourceFile(ConversionWorkspace& workspace, MessageSink& sink,
                                          const std::string& path,
                                          const StationCodeChoice& station);

}  // namespace sismova::archive
