// The SDS archive as a job of the batch: each recorder file is loaded and encoded on any worker,
// then added to its day files in time order; the day files still held are written when the batch
// ends.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "archive/archive_writer.h"
#include "batch/file_job.h"
#include "batch/run_config.h"
#include "fieldtools/availability.h"
#include "fieldtools/batch_report.h"

namespace sismova::archive {

class ArchiveJob : public FileJob {
 public:
  // From `config`: the archive's top folder (the destination, which must exist), the location
  // code written into every record and day-file name, and the field tools' choice: each day file
  // read back before it replaces the one in the archive, a quick look of each recorder file beside
  // its day files. `account`, when given, learns of every file the archive took (the report);
  // `facts`, when given, of the streams of every file loaded (the availability). Once `abandon`,
  // when given, is set, no day file is written any more, and the files whose samples they were to
  // take are let go.
  ArchiveJob(const RunConfig& config, fieldtools::BatchAccount* account,
             fieldtools::AvailabilityFacts* facts, const std::atomic<bool>* abandon = nullptr);

  // Files complete in time order: the day files take them so.
  Order order() const override { return Order::kListOrder; }
  // Orders the files by their header start time (ties by path).
  void Begin(SourceFileList& files, ConversionWorkspace& workspace) override;
  // Loads and encodes the file, and with a quick look draws it.
  std::string Prepare(const JobFile& file, ConversionWorkspace& workspace) override;
  // kConverted once the file's samples are in its day files, or there already.
  FileResult Complete(const JobFile& file, ConversionWorkspace& workspace,
                      MessageSink& sink) override;
  void Reported(std::size_t index, FileAmendments& amendments) override;
  // Day files still held are written now: after the last file, and after Stop. Once abandoned,
  // none is: the files whose samples they were to take were being converted, and are not.
  void Ending(FileAmendments& amendments) override;

  bool Abandoned() const { return abandon_ && abandon_->load(); }

 private:
  // A recorder file made ready for the archive on a worker: what loading it showed, its shares
  // encoded, and with a quick look its picture drawn.
  struct PreparedFile {
    EncodedFile encoded;
    // Empty once LoadSourceFile took it; otherwise what became of it, and `messages` say why.
    std::optional<FileOutcome> refused = FileOutcome::kCannotOpen;
    std::vector<StoredMessage> messages;
    std::string quickLook;
  };

  FileOutcome Add(PreparedFile& file, const std::string& path, ConversionWorkspace& workspace,
                  MessageSink& sink);
  // Writes the file's quick look into the picture folder, making its folders; false when it could
  // not be written (said through `sink`).
  bool WritePicture(PreparedFile& file, ConversionWorkspace& workspace, MessageSink& sink);
  PreparedFile& PreparedIn(const ConversionWorkspace& workspace);
  void AmendFailedFiles(FileAmendments& amendments);

  std::string location_;
  FieldToolsChoice choice_;
  // Where the quick looks go, in folders of station and year: never the archive, which holds day
  // files only.
  std::string plotFolder_;
  ArchiveWriter writer_;
  fieldtools::BatchAccount* account_;
  fieldtools::AvailabilityFacts* facts_;
  const std::atomic<bool>* abandon_;
  bool dryRun_ = false;  // nothing written: each day file's additions said instead
  std::map<std::string, std::size_t> indices_;
  std::mutex preparedMutex_;  // guards the map, not the files: each is its worker's
  std::map<const ConversionWorkspace*, PreparedFile> prepared_;
  // Each recorder file that added records to a day file, kept until the day file is written: one
  // let go unwritten takes the file back from the converted.
  std::set<std::string> added_;
};

}  // namespace sismova::archive
