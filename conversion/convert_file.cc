#include "conversion/convert_file.h"

#include <cstring>

#include "conversion/mseed_record.h"
#include "conversion/recorder_file.h"
#include "conversion/steim1.h"
#include "platform/file_system.h"

namespace sismova {

namespace {

// The encoder's records, each written to its component's output file.
class OutputFileTarget : public RecordTarget {
 public:
  explicit OutputFileTarget(MessageSink& sink) : sink_(sink) {}
  bool WriteRecord(ConversionWorkspace& workspace) override {
    return sismova::WriteRecord(workspace, sink_);
  }

 private:
  MessageSink& sink_;
};

// A rate factor is a signed 16-bit field: larger rates would read as sample periods.
constexpr std::int32_t kMaxSampleRate = 32767;

ConvertResult Report(MessageSink& sink, const ConversionWorkspace& workspace, const char* text,
                     ConvertResult result) {
  sink.Show({text, MessageIcon::Warning, workspace.szFilePath});
  return result;
}

}  // namespace

bool SetFilePath(ConversionWorkspace& workspace, std::string_view path) {
  if (path.size() >= sizeof workspace.szFilePath || path.find('\0') != std::string_view::npos) {
    return false;
  }
  std::memcpy(workspace.szFilePath, path.data(), path.size());
  workspace.szFilePath[path.size()] = '\0';
  return true;
}

ConvertResult ConvertFile(ConversionWorkspace& workspace, MessageSink& sink,
                          const StationCodeChoice& station) {
  platform::InputFile file;
  if (!file.Open(workspace.szFilePath)) {
    return Report(sink, workspace, "File cannot be opened!", kCannotOpen);
  }
  const std::uint64_t length = file.Length();
  // Too large for the workspace: refused before anything of it is read.
  if (length > kInputBufferSize) return Report(sink, workspace, "Invalid Format!", kInvalidFormat);
  if (!file.ReadAll(workspace.pInputBuffer.get(), static_cast<std::size_t>(length))) {
    return Report(sink, workspace, "File cannot be opened!", kCannotOpen);
  }
  file.Close();
  workspace.dwFileSize = static_cast<std::uint32_t>(length);

  // Beyond the file's length the buffer holds what an earlier file left: a file too short for the
  // header and one sample group is refused before any of it is taken as header.
  if (length < kMinRecorderFileSize || !CheckMagic(workspace)) {
    return Report(sink, workspace, "Invalid Format!", kInvalidFormat);
  }
  workspace.nDataBytes = static_cast<std::int32_t>(workspace.dwFileSize - kRecorderHeaderSize);
  workspace.nSampleCount = workspace.nDataBytes / static_cast<std::int32_t>(kSampleGroupSize);
  return ConvertLoadedFile(workspace, sink, station);
}

ConvertResult ConvertLoadedFile(ConversionWorkspace& workspace, MessageSink& sink,
                                const StationCodeChoice& station) {
  ParseHeader(workspace, station.bUseStationCode, station.strStationCode);
  if (workspace.nSampleRate < 1 || workspace.nSampleRate > kMaxSampleRate) {
    return Report(sink, workspace, "Invalid Format!", kInvalidFormat);
  }
  // The file's own station code becomes part of a path; the user's own code stays as typed.
  if (!station.bUseStationCode && !IsStationCodeUsableInPath(workspace.szStationCode)) {
    return Report(sink, workspace, "Invalid Format!", kInvalidFormat);
  }
  DecodeSamples(workspace);

  OutputFileTarget target(sink);
  const std::int32_t* components[3] = {workspace.pSamplesZ.get(), workspace.pSamplesN.get(),
                                       workspace.pSamplesE.get()};
  for (std::uint8_t component = 0; component < 3; ++component) {
    workspace.bComponent = component;
    workspace.bFirstRecord = true;
    if (!EncodeComponent(workspace, components[component], target)) return kOutputNotWritten;
  }
  return kConverted;
}

}  // namespace sismova
