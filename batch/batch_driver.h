// The batch: Start, Stop and the file-by-file conversion of every recorder file under the source
// folder, written against the few window operations it needs so that the window, the command line
// and the tests each host it.
#pragma once

#include <cstdint>
#include <string>

#include "batch/find_source_files.h"
#include "conversion/convert_file.h"
#include "conversion/workspace.h"
#include "platform/file_system.h"
#include "platform/message_sink.h"

namespace sismova {

// What the batch needs of its window. Show() (from MessageSink) is a modal message box with an OK
// button: it returns when the user has closed it.
class BatchWindow : public platform::MessageSink {
 public:
  // The whole text of control `nControlId` (an edit).
  virtual std::string GetControlText(int nControlId) = 0;
  virtual void SetLabelText(int nControlId, const std::string& text) = 0;
  virtual void EnableButton(int nControlId, bool bEnable) = 0;
  virtual void SetProgressRange(std::int32_t nLower, std::int32_t nUpper) = 0;
  virtual void SetProgressPosition(std::int32_t nPosition) = 0;
  // Posts WM_CONVERT_NEXT to the window; the host then calls BatchDriver::OnConvertNext.
  virtual void PostConvertNext() = 0;
  // Starts and stops the step timer (kStepTimerId, kStepTimerPeriodMs); on its tick the host calls
  // BatchDriver::OnTimer.
  virtual void StartStepTimer() = 0;
  virtual void StopStepTimer() = 0;
  virtual platform::PathKind QueryPathKind(const std::string& path) = 0;
};

enum class StartResult {
  kRefused,     // a check failed; its message was shown and nothing changed
  kNoFiles,     // "0 file(s) found!": the source is no folder or holds no recorder file
  kBatchBegun,  // the first WM_CONVERT_NEXT is posted
};

// How the last batch ended, for hosts that report a result (the command line's exit status).
struct BatchSummary {
  std::int32_t nFiles = 0;           // files found
  std::int32_t nConvertedFiles = 0;  // of those, converted
  bool bStopped = false;             // ended by Stop before its last file
};

// The count label's texts: "%d file(s) found!" and "%d of %d file(s) converted".
std::string FilesFoundText(std::int32_t nFiles);
std::string FilesConvertedText(std::int32_t nConverted, std::int32_t nFiles);

// Stores the settings Start takes from the window in `workspace`: the destination folder, the
// network code padded with spaces and the channel identifier. The texts must have passed Start's
// checks.
void StoreBatchSettings(ConversionWorkspace& workspace, const std::string& strDestination,
                        const std::string& strNetworkCode, const std::string& strChannelId);

// Converts the file at `path` as one step of a batch, with the failure handling every host of the
// batch shares: a path longer than szFilePath holds is reported "File cannot be opened!" (warning
// icon) and never cut; a platform::FileError escaping ConvertFile is shown in the system's words
// with the error icon. Every message names the file it concerns. True when the file was converted
// (and counted in nConvertedFiles).
bool ConvertSourceFile(ConversionWorkspace& workspace, platform::MessageSink& sink,
                       const std::string& path, const StationCodeChoice& station);

class BatchDriver {
 public:
  // `workspace` must be allocated (AllocateWorkspace); the driver uses it for every file.
  BatchDriver(BatchWindow& window, ConversionWorkspace& workspace)
      : window_(window), workspace_(workspace) {}

  // Click on Start. Checks, in this order, each failure shown in a box and nothing else changed:
  //   "The source path is empty." / "The destination path is empty." (error icon)
  //   "The source path is invalid." / "The destination path is invalid." when the text holds no
  //     path separator (error icon)
  //   "The source path is too long." / "The destination path is too long." beyond 259 characters
  //     (error icon)
  //   "The Network code cannot be emtpy!" / "The Channel Identifier cannot be emtpy!" (warning)
  //   "The Network code cannot be longer than 2 characters!" /
  //     "The Channel Identifier cannot be longer than 2 characters!" (warning)
  // Then stores the codes in the workspace, searches the source folder with its subfolders, shows
  // "%d file(s) found!" and begins the batch when there is a file. Ignored while a batch runs.
  StartResult OnStart();
  // Start's checks alone, with their messages; stores nothing. True when all pass.
  bool CheckStartFields();
  // WM_CONVERT_NEXT: converts the file under the cursor, or ends the batch after a Stop.
  void OnConvertNext();
  // Tick of the step timer: stops it and posts WM_CONVERT_NEXT.
  void OnTimer();
  // Click on Stop: the batch ends at its next step, before that step's file.
  void OnStop();
  // Any change of the source folder edit: empties the labels and the bar. Start and Stop show
  // Idle again only when no batch runs; a running batch keeps them so Stop still works.
  void OnSourceChanged();

  // The "Use Station Code" switch: while set, each file takes the text of edit 1011 (read anew for
  // every file) as its station code.
  bool bUseStationCode = false;

  bool IsRunning() const { return bRunning_; }
  const SourceFileList& Files() const { return sourceFiles_; }
  const BatchSummary& LastBatch() const { return lastBatch_; }

 private:
  void BeginBatch();
  void EndBatch(bool bStopped);
  // Whether the folder text fits the 260-character buffers, terminator included.
  static bool FitsFolderBuffer(const std::string& text);

  BatchWindow& window_;
  ConversionWorkspace& workspace_;

  char szSource[kDestinationSize] = {};
  SourceFileList sourceFiles_;
  std::size_t BatchCursor = 0;    // index in sourceFiles_ of the file the next step converts
  std::int32_t nProgressPos = 0;  // files whose step has finished in this batch
  std::int32_t bStopRequested = 0;
  // A WM_CONVERT_NEXT is posted, the step timer runs, or a file is being converted.
  bool bRunning_ = false;
  BatchSummary lastBatch_;
};

}  // namespace sismova
