// The batch: Start, Stop and the file-by-file conversion of every recorder file under the source
// folder, written against the few window operations it needs so that the window, the command line
// and the tests each host it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "batch/find_source_files.h"
#include "batch/recording_claims.h"
#include "conversion/convert_file.h"
#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova {

// What the batch needs of its window. Show() (from MessageSink) is a modal message box with an OK
// button: it returns when the user has closed it.
class BatchWindow : public MessageSink {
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

// The texts Start takes from the window (the two folder edits, the network code and the channel
// identifier), read once.
struct StartFields {
  std::string strSource;
  std::string strDestination;
  std::string strNetworkCode;
  std::string strChannelId;
};

StartFields ReadStartFields(BatchWindow& window);

// Start's checks, in this order, the first failure shown through `sink`:
//   "The source path is empty." / "The destination path is empty." (error icon)
//   "The source path is invalid." / "The destination path is invalid." when the text holds no
//     path separator (error icon)
//   "The source path is too long." / "The destination path is too long." beyond 259 characters
//     (error icon)
//   "The Network code cannot be emtpy!" / "The Channel Identifier cannot be emtpy!" (warning)
//   "The Network code cannot be longer than 2 characters!" /
//     "The Channel Identifier cannot be longer than 2 characters!" (warning)
//   "The Network code cannot contain < > : " / \ | ? * or control characters!" /
//     "The Channel Identifier cannot contain < > : " / \ | ? * or control characters!" (warning):
//     each code becomes part of a file name (IsTypedCodeFitForNames)
//   the station code's refusal (StationCodeRefusal, warning) when `stationCode` is given (Use
//     Station Code)
//   "The destination path is too long." (error icon) when the longest output path under it
//     (LongestOutputPathLength) would not fit 255 characters
// True when all pass.
bool CheckStartFields(const StartFields& fields, MessageSink& sink,
                      const std::string* stationCode = nullptr);

// Whether a code the user typed can stand in a file name on every system the outputs go to: none
// of < > : " / \ | ? * and no control character.
bool IsTypedCodeFitForNames(std::string_view code);

// Why a typed station code cannot be used, or null when it can: "The Station code cannot be
// empty!", "The Station code cannot be longer than 5 characters!" (the header's field is five
// characters wide; a longer code is refused, not cut), or "The Station code cannot contain < > : "
// / \ | ? * or control characters!".
const char* StationCodeRefusal(std::string_view strStationCode);

// The window's last check at Start, after CheckStartFields: "The destination path is not an
// existing folder." (error icon) unless `strDestination` names one. Refused here once rather than
// failing every file of the batch, since the batch creates only the day folders below it.
bool CheckDestinationFolder(const std::string& strDestination, MessageSink& sink);

// Start's search: every recorder file under `strSource` and its subfolders into `files` (none
// when it is no folder), then "%d file(s) found!" in the count label. `observer`, when given,
// follows the search (FindSourceFiles).
void FindBatchFiles(SourceFileList& files, const std::string& strSource, BatchWindow& window,
                    SearchObserver* observer = nullptr);

// The window at a batch's end: "%d of %d file(s) converted" in the count label, Start enabled,
// Stop disabled, and "Conversion completed!" in the file label unless the batch was stopped (the
// label then keeps the file it stopped before).
void ShowBatchEnd(BatchWindow& window, const BatchSummary& summary);

// Stores the settings Start takes from the window in `workspace`: the destination folder, the
// network code padded with spaces and the channel identifier. The texts must have passed Start's
// checks.
void StoreBatchSettings(ConversionWorkspace& workspace, const std::string& strDestination,
                        const std::string& strNetworkCode, const std::string& strChannelId);

// Converts the file at `path` as one step of a batch, with the failure handling every host of the
// batch shares: a path longer than szFilePath holds is reported "File cannot be opened!" (warning
// icon) and never cut; a platform::FileError escaping ConvertFile is shown in the system's words
// with the error icon. Every message names the file it concerns. True when the file was converted;
// the batch counts these. `inspector` and `abandon` are passed on to ConvertFile.
bool ConvertSourceFile(ConversionWorkspace& workspace, MessageSink& sink, const std::string& path,
                       const StationCodeChoice& station, OutputInspector* inspector = nullptr,
                       const std::atomic<bool>* abandon = nullptr);

// ConvertSourceFile for a file of a batch whose recordings `claims` keeps apart by their output
// names (RecordingClaims): `identity` is the file's, read before it converts. A file an earlier
// one keeps the names from is refused, told through `sink`. When the file converts and replaces
// the outputs of an earlier file with fewer samples, `superseded` names that file, which the batch
// no longer counts; otherwise it is empty.
bool ConvertClaimedFile(ConversionWorkspace& workspace, MessageSink& sink, const std::string& path,
                        const StationCodeChoice& station, const RecordingIdentity& identity,
                        RecordingClaims& claims, std::string& superseded,
                        OutputInspector* inspector = nullptr,
                        const std::atomic<bool>* abandon = nullptr);

class BatchDriver {
 public:
  // `workspace` must be allocated (AllocateWorkspace); the driver uses it for every file.
  BatchDriver(BatchWindow& window, ConversionWorkspace& workspace)
      : window_(window), workspace_(workspace) {}

  // Click on Start: reads the fields once and runs Start's checks (CheckStartFields, then
  // CheckDestinationFolder), a failure shown in a box and nothing else changed; then StartChecked.
  // Ignored while a batch runs and once the window is closing.
  StartResult OnStart();
  // Start after its checks, for a host that has run them on `fields` itself: stores the settings
  // in the workspace, searches the source folder (FindBatchFiles) and begins the batch when there
  // is a file. Ignored as OnStart is.
  StartResult StartChecked(const StartFields& fields);
  // WM_CONVERT_NEXT: converts the file under the cursor, or ends the batch after a Stop. A call
  // made while a step runs (from a nested message loop under a message box) does nothing.
  void OnConvertNext();
  // Tick of the step timer: stops it and posts WM_CONVERT_NEXT. Does nothing once closed.
  void OnTimer();
  // Click on Stop: the batch ends at its next step, before that step's file.
  void OnStop();
  // Any change of the source folder edit: empties the labels and the bar. Start and Stop show
  // Idle again only when no batch runs; a running batch keeps them so Stop still works.
  void OnSourceChanged();
  // The window is closing (Exit, Enter, Esc): stops the step timer and drops the pending step. The
  // driver stays idle; later steps and ticks do nothing, so no step runs on a destroyed window.
  void OnClose();

  // The "Use Station Code" switch: while set, each file takes the text of edit 1011 (read anew for
  // every file) as its station code. A text that StationCodeRefusal refuses is shown instead, with
  // the warning icon and the file as its subject, and the file is not converted nor counted.
  bool bUseStationCode = false;
  // Passed on to ConvertFile for every file, when set: a look at each file's complete outputs,
  // and a flag that abandons the file being converted at its next record.
  OutputInspector* inspector = nullptr;
  const std::atomic<bool>* abandon = nullptr;
  // Follows Start's search, when set.
  SearchObserver* searchObserver = nullptr;

  bool IsRunning() const { return bRunning_; }
  // Files converted so far in the running batch, or in the last one.
  std::int32_t ConvertedFiles() const { return nConvertedFiles_; }
  const SourceFileList& Files() const { return sourceFiles_; }
  // The file the next step converts; empty when no batch runs.
  std::string FileUnderCursor() const {
    return bRunning_ && batchCursor_ < sourceFiles_.size() ? sourceFiles_[batchCursor_]
                                                           : std::string();
  }
  const BatchSummary& LastBatch() const { return lastBatch_; }
  // Whether the file of the last step converted (it may have taken an earlier file's place in the
  // count).
  bool LastStepConverted() const { return bLastStepConverted_; }

 private:
  // Converts the file under the cursor and schedules the next step, or ends the batch.
  void Step();
  void EndBatch(bool bStopped);

  BatchWindow& window_;
  ConversionWorkspace& workspace_;

  char szSource_[kDestinationSize] = {};
  SourceFileList sourceFiles_;
  RecordingClaims claims_;
  std::size_t batchCursor_ = 0;    // index in sourceFiles_ of the file the next step converts
  std::int32_t nProgressPos_ = 0;  // files whose step has finished in this batch
  std::int32_t nConvertedFiles_ = 0;
  bool bStopRequested_ = false;
  // A WM_CONVERT_NEXT is posted, the step timer runs, or a file is being converted.
  bool bRunning_ = false;
  bool bInStep_ = false;  // OnConvertNext is converting a file
  bool bClosed_ = false;
  bool bLastStepConverted_ = false;
  BatchSummary lastBatch_;
};

}  // namespace sismova
