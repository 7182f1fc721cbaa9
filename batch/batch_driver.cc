#include "batch/batch_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "batch/control_ids.h"
#include "conversion/mseed_record.h"
#include "conversion/recorder_file.h"
#include "platform/file_system.h"

namespace sismova {

namespace {

bool HasSeparator(const std::string& text) {
  return text.find(platform::kPathSeparator) != std::string::npos;
}

// Whether the folder text fits the 260-character buffers, terminator included.
bool FitsFolderBuffer(const std::string& text) {
  return text.size() < kDestinationSize;
}

void CopyFolderText(char (&szTarget)[kDestinationSize], const std::string& text) {
  std::snprintf(szTarget, sizeof szTarget, "%s", text.c_str());
}

// The characters Windows refuses in a file name, beside the control characters.
constexpr std::string_view kCharactersNotInNames = "<>:\"/\\|?*";

}  // namespace

bool IsTypedCodeFitForNames(std::string_view code) {
  return std::none_of(code.begin(), code.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || kCharactersNotInNames.find(c) != std::string_view::npos;
  });
}

const char* StationCodeRefusal(std::string_view strStationCode) {
  if (strStationCode.empty()) return "The Station code cannot be empty!";
  if (strStationCode.size() > sizeof ConversionWorkspace::szStationCode - 1) {
    return "The Station code cannot be longer than 5 characters!";
  }
  if (!IsTypedCodeFitForNames(strStationCode)) {
    return "The Station code cannot contain < > : \" / \\ | ? * or control characters!";
  }
  return nullptr;
}

bool CheckDestinationFolder(const std::string& strDestination, MessageSink& sink) {
  if (platform::QueryPathKind(strDestination.c_str()) == platform::PathKind::Folder) return true;
  sink.Show({"The destination path is not an existing folder.", MessageIcon::Error, {}});
  return false;
}

std::string FilesFoundText(std::int32_t nFiles) {
  char szText[64];
  std::snprintf(szText, sizeof szText, "%d file(s) found!", static_cast<int>(nFiles));
  return szText;
}

std::string FilesConvertedText(std::int32_t nConverted, std::int32_t nFiles) {
  char szText[64];
  std::snprintf(szText, sizeof szText, "%d of %d file(s) converted", static_cast<int>(nConverted),
                static_cast<int>(nFiles));
  return szText;
}

StartFields ReadStartFields(BatchWindow& window) {
  return {window.GetControlText(control::kSourceFolder),
          window.GetControlText(control::kDestinationFolder),
          window.GetControlText(control::kNetworkCode), window.GetControlText(control::kChannelId)};
}

bool CheckStartFields(const StartFields& fields, MessageSink& sink,
                      const std::string* stationCode) {
  auto refuse = [&sink](const char* text, MessageIcon icon) {
    sink.Show({text, icon, {}});
    return false;
  };
  if (fields.strSource.empty()) return refuse("The source path is empty.", MessageIcon::Error);
  if (fields.strDestination.empty()) {
    return refuse("The destination path is empty.", MessageIcon::Error);
  }
  if (!HasSeparator(fields.strSource)) {
    return refuse("The source path is invalid.", MessageIcon::Error);
  }
  if (!HasSeparator(fields.strDestination)) {
    return refuse("The destination path is invalid.", MessageIcon::Error);
  }
  // A longer text would be cut into another folder's name.
  if (!FitsFolderBuffer(fields.strSource)) {
    return refuse("The source path is too long.", MessageIcon::Error);
  }
  if (!FitsFolderBuffer(fields.strDestination)) {
    return refuse("The destination path is too long.", MessageIcon::Error);
  }
  if (fields.strNetworkCode.empty()) {
    return refuse("The Network code cannot be emtpy!", MessageIcon::Warning);
  }
  if (fields.strChannelId.empty()) {
    return refuse("The Channel Identifier cannot be emtpy!", MessageIcon::Warning);
  }
  // Both fields are two characters wide in every record; a longer code is refused, not cut.
  if (fields.strNetworkCode.size() > kNetworkCodeLength) {
    return refuse("The Network code cannot be longer than 2 characters!", MessageIcon::Warning);
  }
  if (fields.strChannelId.size() > sizeof ConversionWorkspace::szChannelId - 1) {
    return refuse("The Channel Identifier cannot be longer than 2 characters!",
                  MessageIcon::Warning);
  }
  // Each code becomes part of every output's path: a separator or a drive colon would put the
  // outputs elsewhere, or into a stream no listing shows, and Windows creates no file whose name
  // holds a wildcard, a quote, an angle bracket or a bar (every file of the batch would fail).
  if (!IsTypedCodeFitForNames(fields.strNetworkCode)) {
    return refuse("The Network code cannot contain < > : \" / \\ | ? * or control characters!",
                  MessageIcon::Warning);
  }
  if (!IsTypedCodeFitForNames(fields.strChannelId)) {
    return refuse(
        "The Channel Identifier cannot contain < > : \" / \\ | ? * or control characters!",
        MessageIcon::Warning);
  }
  if (stationCode) {
    if (const char* szRefusal = StationCodeRefusal(*stationCode)) {
      return refuse(szRefusal, MessageIcon::Warning);
    }
  }
  // Refused here rather than failing every file of the batch.
  if (LongestOutputPathLength(fields.strDestination.size(), fields.strNetworkCode.size(),
                              fields.strChannelId.size()) >= kOutputPathSize) {
    return refuse("The destination path is too long.", MessageIcon::Error);
  }
  return true;
}

void FindBatchFiles(SourceFileList& files, const std::string& strSource, BatchWindow& window,
                    SearchObserver* observer) {
  files.clear();
  if (platform::QueryPathKind(strSource.c_str()) == platform::PathKind::Folder) {
    FindSourceFiles(files, strSource, true, observer);
  }
  window.SetLabelText(control::kCountLabel,
                      FilesFoundText(static_cast<std::int32_t>(files.size())));
}

void ShowBatchEnd(BatchWindow& window, const BatchSummary& summary) {
  window.SetLabelText(control::kCountLabel,
                      FilesConvertedText(summary.nConvertedFiles, summary.nFiles));
  window.EnableButton(control::kStart, true);
  window.EnableButton(control::kStop, false);
  if (!summary.bStopped) window.SetLabelText(control::kFileLabel, "Conversion completed!");
}

void StoreBatchSettings(ConversionWorkspace& workspace, const std::string& strDestination,
                        const std::string& strNetworkCode, const std::string& strChannelId) {
  CopyFolderText(workspace.szDestination, strDestination);
  std::snprintf(workspace.szNetworkCode, sizeof workspace.szNetworkCode, "%-2s",
                strNetworkCode.c_str());
  std::snprintf(workspace.szChannelId, sizeof workspace.szChannelId, "%s", strChannelId.c_str());
}

bool ConvertSourceFile(ConversionWorkspace& workspace, MessageSink& sink, const std::string& path,
                       const StationCodeChoice& station, OutputInspector* inspector,
                       const std::atomic<bool>* abandon) {
  // Never cut into another file's path.
  if (!SetFilePath(workspace, path)) {
    sink.Show({"File cannot be opened!", MessageIcon::Warning, path});
    return false;
  }
  try {
    return ConvertFile(workspace, sink, station, inspector, abandon) == kConverted;
  } catch (const platform::FileError& error) {
    // The outputs could not be replaced or written: said in the system's words, and the batch goes
    // on as after any other file that did not convert.
    sink.Show({error.what(), MessageIcon::Error, path});
    return false;
  }
}

bool ConvertClaimedFile(ConversionWorkspace& workspace, MessageSink& sink, const std::string& path,
                        const StationCodeChoice& station, const RecordingIdentity& identity,
                        RecordingClaims& claims, std::string& superseded,
                        OutputInspector* inspector, const std::atomic<bool>* abandon) {
  if (!claims.MayConvert(identity, path, sink, superseded)) return false;
  if (!ConvertSourceFile(workspace, sink, path, station, inspector, abandon)) {
    // The earlier file's outputs stand as they were.
    superseded.clear();
    return false;
  }
  claims.Converted(identity, path, superseded, sink);
  return true;
}

StartResult BatchDriver::OnStart() {
  // Start is disabled while a batch runs; a new list must never replace the one a pending step
  // reads.
  if (bRunning_ || bClosed_) return StartResult::kRefused;
  const StartFields fields = ReadStartFields(window_);
  const std::string strStationCode =
      bUseStationCode ? window_.GetControlText(control::kStationCode) : std::string();
  if (!CheckStartFields(fields, window_, bUseStationCode ? &strStationCode : nullptr) ||
      !CheckDestinationFolder(fields.strDestination, window_)) {
    return StartResult::kRefused;
  }
  return StartChecked(fields);
}

StartResult BatchDriver::StartChecked(const StartFields& fields) {
  if (bRunning_ || bClosed_) return StartResult::kRefused;
  CopyFolderText(szSource_, fields.strSource);
  StoreBatchSettings(workspace_, fields.strDestination, fields.strNetworkCode, fields.strChannelId);
  claims_.Clear();
  FindBatchFiles(sourceFiles_, szSource_, window_, searchObserver);
  if (sourceFiles_.empty()) return StartResult::kNoFiles;

  window_.EnableButton(control::kStart, false);
  window_.EnableButton(control::kStop, true);
  const auto nFiles = static_cast<std::int32_t>(sourceFiles_.size());
  window_.SetProgressRange(0, nFiles - 1);
  nProgressPos_ = 0;
  nConvertedFiles_ = 0;
  bStopRequested_ = false;
  batchCursor_ = 0;
  lastBatch_ = {nFiles, 0, false};
  bRunning_ = true;
  window_.PostConvertNext();
  return StartResult::kBatchBegun;
}

void BatchDriver::OnConvertNext() {
  // Only a step of the running batch converts anything, and only one at a time: a message box
  // shown during a step runs a nested message loop that may deliver another WM_CONVERT_NEXT.
  if (!bRunning_ || bInStep_ || batchCursor_ >= sourceFiles_.size()) return;
  bInStep_ = true;
  // Cleared however the step ends, so that a failure the window catches does not block every
  // later step.
  struct StepEnd {
    bool& bInStep;
    ~StepEnd() { bInStep = false; }
  } stepEnd{bInStep_};
  Step();
}

void BatchDriver::Step() {
  bLastStepConverted_ = false;
  const std::string& filename_string = sourceFiles_[batchCursor_];
  window_.SetLabelText(control::kFileLabel, filename_string);
  if (bStopRequested_) {
    EndBatch(true);
    return;
  }

  const std::string strStationCode =
      bUseStationCode ? window_.GetControlText(control::kStationCode) : std::string();
  // The edit can be changed while the batch runs: a code Start would refuse refuses this file.
  const char* szStationRefusal = bUseStationCode ? StationCodeRefusal(strStationCode) : nullptr;
  if (szStationRefusal) {
    window_.Show({szStationRefusal, MessageIcon::Warning, filename_string});
  } else {
    const StationCodeChoice station{bUseStationCode, strStationCode};
    const RecordingIdentity identity = ReadRecordingIdentity(workspace_, filename_string, station);
    std::string superseded;
    bLastStepConverted_ = ConvertClaimedFile(workspace_, window_, filename_string, station,
                                             identity, claims_, superseded, inspector, abandon);
    // A file that replaces an earlier one's outputs takes its place in the count.
    if (bLastStepConverted_ && superseded.empty()) ++nConvertedFiles_;
  }
  // The window closed under a box the step showed: nothing more is shown on it.
  if (bClosed_) return;

  window_.SetProgressPosition(nProgressPos_);
  ++nProgressPos_;
  ++batchCursor_;
  if (batchCursor_ < sourceFiles_.size()) {
    window_.StartStepTimer();
    return;
  }
  EndBatch(false);
}

void BatchDriver::EndBatch(bool bStopped) {
  lastBatch_ = {static_cast<std::int32_t>(sourceFiles_.size()), nConvertedFiles_, bStopped};
  bRunning_ = false;
  ShowBatchEnd(window_, lastBatch_);
}

void BatchDriver::OnTimer() {
  window_.StopStepTimer();
  if (!bRunning_) return;
  window_.PostConvertNext();
}

void BatchDriver::OnStop() {
  bStopRequested_ = true;
}

void BatchDriver::OnSourceChanged() {
  window_.SetLabelText(control::kCountLabel, "");
  window_.SetLabelText(control::kFileLabel, "");
  window_.SetProgressPosition(0);
  if (bRunning_) return;
  window_.EnableButton(control::kStart, true);
  window_.EnableButton(control::kStop, false);
}

void BatchDriver::OnClose() {
  window_.StopStepTimer();
  bClosed_ = true;
  bRunning_ = false;
}

}  // namespace sismova
