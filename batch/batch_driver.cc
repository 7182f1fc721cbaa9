#include "batch/batch_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "batch/control_ids.h"

namespace sismova {

namespace {

using platform::MessageIcon;

bool HasSeparator(const std::string& text) {
  return text.find(platform::kPathSeparator) != std::string::npos;
}

void CopyFolderText(char (&szTarget)[kDestinationSize], const std::string& text) {
  std::snprintf(szTarget, sizeof szTarget, "%s", text.c_str());
}

}  // namespace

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

void StoreBatchSettings(ConversionWorkspace& workspace, const std::string& strDestination,
                        const std::string& strNetworkCode, const std::string& strChannelId) {
  CopyFolderText(workspace.szDestination, strDestination);
  std::memset(workspace.szNetworkCode, ' ', sizeof workspace.szNetworkCode);
  std::memcpy(workspace.szNetworkCode, strNetworkCode.data(),
              std::min(strNetworkCode.size(), sizeof workspace.szNetworkCode));
  std::snprintf(workspace.szChannelId, sizeof workspace.szChannelId, "%s", strChannelId.c_str());
}

bool ConvertSourceFile(ConversionWorkspace& workspace, platform::MessageSink& sink,
                       const std::string& path, const StationCodeChoice& station) {
  // Never cut into another file's path.
  if (!SetFilePath(workspace, path)) {
    sink.Show({"File cannot be opened!", MessageIcon::Warning, path});
    return false;
  }
  try {
    return ConvertFile(workspace, sink, station) == kConverted;
  } catch (const platform::FileError& error) {
    // The outputs could not be replaced or written: said in the system's words, and the batch goes
    // on as after any other file that did not convert.
    sink.Show({error.what(), MessageIcon::Error, path});
    return false;
  }
}

bool BatchDriver::FitsFolderBuffer(const std::string& text) {
  return text.size() < kDestinationSize;
}

bool BatchDriver::CheckStartFields() {
  auto refuse = [this](const char* text, MessageIcon icon) {
    window_.Show({text, icon, {}});
    return false;
  };
  const std::string strSource = window_.GetControlText(control::kSourceFolder);
  if (strSource.empty()) return refuse("The source path is empty.", MessageIcon::Error);
  const std::string strDestination = window_.GetControlText(control::kDestinationFolder);
  if (strDestination.empty()) return refuse("The destination path is empty.", MessageIcon::Error);
  if (!HasSeparator(strSource)) return refuse("The source path is invalid.", MessageIcon::Error);
  if (!HasSeparator(strDestination)) {
    return refuse("The destination path is invalid.", MessageIcon::Error);
  }
  // A longer text would be cut into another folder's name.
  if (!FitsFolderBuffer(strSource))
    return refuse("The source path is too long.", MessageIcon::Error);
  if (!FitsFolderBuffer(strDestination)) {
    return refuse("The destination path is too long.", MessageIcon::Error);
  }
  const std::string strNetworkCode = window_.GetControlText(control::kNetworkCode);
  if (strNetworkCode.empty()) {
    return refuse("The Network code cannot be emtpy!", MessageIcon::Warning);
  }
  const std::string strChannelId = window_.GetControlText(control::kChannelId);
  if (strChannelId.empty()) {
    return refuse("The Channel Identifier cannot be emtpy!", MessageIcon::Warning);
  }
  // Both fields are two characters wide in every record; a longer code is refused, not cut.
  if (strNetworkCode.size() > sizeof workspace_.szNetworkCode) {
    return refuse("The Network code cannot be longer than 2 characters!", MessageIcon::Warning);
  }
  if (strChannelId.size() > sizeof workspace_.szChannelId - 1) {
    return refuse("The Channel Identifier cannot be longer than 2 characters!",
                  MessageIcon::Warning);
  }
  return true;
}

StartResult BatchDriver::OnStart() {
  // Start is disabled while a batch runs; a new list must never replace the one a pending step
  // reads.
  if (bRunning_) return StartResult::kRefused;
  if (!CheckStartFields()) return StartResult::kRefused;

  CopyFolderText(szSource, window_.GetControlText(control::kSourceFolder));
  StoreBatchSettings(workspace_, window_.GetControlText(control::kDestinationFolder),
                     window_.GetControlText(control::kNetworkCode),
                     window_.GetControlText(control::kChannelId));

  sourceFiles_.clear();
  const bool bSearched = window_.QueryPathKind(szSource) == platform::PathKind::Folder;
  if (bSearched) {
    FindSourceFiles(sourceFiles_, szSource, true);
    window_.SetLabelText(control::kCountLabel,
                         FilesFoundText(static_cast<std::int32_t>(sourceFiles_.size())));
    window_.EnableButton(control::kStart, true);
    window_.EnableButton(control::kStop, false);
  }
  if (sourceFiles_.empty()) {
    // After a search the label already says so; a console host would print it twice.
    if (!bSearched) window_.SetLabelText(control::kCountLabel, "0 file(s) found!");
    return StartResult::kNoFiles;
  }
  window_.EnableButton(control::kStart, false);
  window_.EnableButton(control::kStop, true);
  BeginBatch();
  return StartResult::kBatchBegun;
}

void BatchDriver::BeginBatch() {
  CopyFolderText(szSource, window_.GetControlText(control::kSourceFolder));
  CopyFolderText(workspace_.szDestination, window_.GetControlText(control::kDestinationFolder));
  const auto nFiles = static_cast<std::int32_t>(sourceFiles_.size());
  window_.SetProgressRange(0, nFiles - 1);
  nProgressPos = 0;
  workspace_.nConvertedFiles = 0;
  bStopRequested = 0;
  BatchCursor = 0;
  lastBatch_ = {nFiles, 0, false};
  bRunning_ = true;
  window_.PostConvertNext();
}

void BatchDriver::OnConvertNext() {
  // Only a step of the running batch converts anything.
  if (!bRunning_ || BatchCursor >= sourceFiles_.size()) return;
  const std::string& filename_string = sourceFiles_[BatchCursor];
  window_.SetLabelText(control::kFileLabel, filename_string);
  if (bStopRequested) {
    EndBatch(true);
    return;
  }

  const std::string strStationCode =
      bUseStationCode ? window_.GetControlText(control::kStationCode) : std::string();
  ConvertSourceFile(workspace_, window_, filename_string, {bUseStationCode, strStationCode});

  window_.SetProgressPosition(nProgressPos);
  ++nProgressPos;
  ++BatchCursor;
  if (BatchCursor < sourceFiles_.size()) {
    window_.StartStepTimer();
    return;
  }
  EndBatch(false);
  workspace_.nConvertedFiles = 0;
  window_.SetLabelText(control::kFileLabel, "Conversion completed!");
}

void BatchDriver::EndBatch(bool bStopped) {
  const auto nFiles = static_cast<std::int32_t>(sourceFiles_.size());
  lastBatch_ = {nFiles, workspace_.nConvertedFiles, bStopped};
  window_.SetLabelText(control::kCountLabel,
                       FilesConvertedText(workspace_.nConvertedFiles, nFiles));
  window_.EnableButton(control::kStart, true);
  window_.EnableButton(control::kStop, false);
  bRunning_ = false;
}

void BatchDriver::OnTimer() {
  window_.StopStepTimer();
  window_.PostConvertNext();
}

void BatchDriver::OnStop() {
  bStopRequested = 1;
}

void BatchDriver::OnSourceChanged() {
  window_.SetLabelText(control::kCountLabel, "");
  window_.SetLabelText(control::kFileLabel, "");
  window_.SetProgressPosition(0);
  if (bRunning_) return;
  window_.EnableButton(control::kStart, true);
  window_.EnableButton(control::kStop, false);
}

}  // namespace sismova
