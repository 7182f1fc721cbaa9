#include "conversion/convert_file.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "conversion/existing_output.h"
#include "conversion/message_texts.h"
#include "conversion/mseed_record.h"
#include "conversion/recorder_file.h"
#include "conversion/steim2.h"
#include "platform/file_system.h"

namespace sismova {

namespace {

// The encoder's records, each written to its component's temporary output file, until the host
// abandons the conversion.
class OutputFileTarget : public RecordTarget {
 public:
  OutputFileTarget(MessageSink& sink, const std::atomic<bool>* abandon)
      : sink_(sink), abandon_(abandon) {}
  bool WriteRecord(ConversionWorkspace& workspace) override {
    if (abandon_ && abandon_->load()) return false;
    return sismova::WriteRecord(workspace, sink_);
  }

 private:
  MessageSink& sink_;
  const std::atomic<bool>* abandon_;
};

// Removes, however the conversion ends, every temporary output not renamed into place.
class TemporaryOutputs {
 public:
  explicit TemporaryOutputs(ConversionWorkspace& workspace) : workspace_(workspace) {}
  ~TemporaryOutputs() {
    workspace_.outputFile.Discard();
    for (std::size_t component = 0; component < 3; ++component) {
      char(&path)[kOutputPathSize] = workspace_.partPaths[component];
      if (path[0]) platform::RemoveFile(path);
      path[0] = '\0';
    }
  }
  TemporaryOutputs(const TemporaryOutputs&) = delete;
  TemporaryOutputs& operator=(const TemporaryOutputs&) = delete;

 private:
  ConversionWorkspace& workspace_;
};

// One component of the loaded file as the encoder reads it: each stretch decoded from the input
// buffer when the encoder asks for it, so that no array of samples is filled only to be read back.
// The encoders read a few samples again at each stretch's edge; `observed` sees each sample once.
class ComponentSamples : public SampleSource {
 public:
  ComponentSamples(ConversionWorkspace& workspace, std::uint8_t component,
                   SampleObserver::FileSamples* observed)
      : workspace_(workspace), component_(component), observed_(observed) {}
  void Read(std::int32_t first, std::int32_t count, std::int32_t* samples) const override {
    DecodeSamples(workspace_, component_, first, count, samples);
    if (count <= 0) return;
    // Full scale noted while the stretch is at hand, where counting later would read every
    // sample again.
    const SampleExtremes extremes = ExtremesOf(samples, count);
    if (AnyFullScaleSample(extremes)) workspace_.recording.fullScale[component_] = true;
    // A stretch that starts past the samples seen would leave some unseen: the observer then
    // never hears that the file is complete.
    if (observed_ && first <= seen_ && first + count > seen_) {
      observed_->Decoded(component_, seen_, samples + (seen_ - first), first + count - seen_,
                         extremes);
      seen_ = first + count;
    }
  }
  // Whether the observer saw every sample of the component.
  bool AllSeen() const { return seen_ == workspace_.nSampleCount; }

 private:
  ConversionWorkspace& workspace_;
  std::uint8_t component_;
  SampleObserver::FileSamples* observed_;
  mutable std::int32_t seen_ = 0;
};

// A rate factor is a signed 16-bit field: larger rates would read as sample periods.
constexpr std::int32_t kMaxSampleRate = 32767;

FileOutcome Report(MessageSink& sink, const ConversionWorkspace& workspace, const char* text,
                   FileOutcome outcome, std::string_view detail = {}) {
  sink.Show({text, MessageIcon::Warning, workspace.szFilePath, detail});
  return outcome;
}

// Reads the file named by szFilePath whole with exclusive access, checks its size and magic, and
// sets the size fields. Empty once loaded.
std::optional<FileOutcome> LoadFile(ConversionWorkspace& workspace, MessageSink& sink) {
  workspace.recording.fullScaleKnown = false;
  const RecorderFileRead read =
      ReadRecorderHeader(workspace, workspace.szFilePath, RecorderFileExtent::kWholeFile);
  switch (read.fault) {
    case RecorderFileFault::kCannotOpen:
    case RecorderFileFault::kCannotRead:
      // The system's reason: missing, not to be read, in use by another program.
      return Report(sink, workspace, kCannotBeOpenedText, FileOutcome::kCannotOpen,
                    read.reason + ".");
    case RecorderFileFault::kTooLong: {
      char szDetail[128];
      std::snprintf(szDetail, sizeof szDetail,
                    "The file has %llu bytes; the largest recorder file taken has %zu.",
                    static_cast<unsigned long long>(read.length), kInputBufferSize);
      return Report(sink, workspace, kInvalidFormatText, FileOutcome::kInvalidFormat, szDetail);
    }
    case RecorderFileFault::kTooShort:
    case RecorderFileFault::kNotRecorderFile:
    case RecorderFileFault::kNone:
      break;
  }
  workspace.dwFileSize = static_cast<std::uint32_t>(read.length);
  if (read.fault != RecorderFileFault::kNone) {
    return Report(sink, workspace, kInvalidFormatText, FileOutcome::kInvalidFormat);
  }
  SetFileSizes(workspace, read.length);
  return std::nullopt;
}

// Parses and checks the header of the loaded file; its samples stay in the input buffer. Empty when
// it may convert.
std::optional<FileOutcome> CheckLoadedHeader(ConversionWorkspace& workspace, MessageSink& sink,
                                             const StationCodeChoice& station) {
  ParseHeader(workspace, station.bUseStationCode, station.strStationCode);
  if (workspace.nSampleRate < 1 || workspace.nSampleRate > kMaxSampleRate) {
    return Report(sink, workspace, kInvalidFormatText, FileOutcome::kInvalidFormat);
  }
  // A header's date, time and station code name the outputs and their folders: one that is not
  // what it claims to be would put them elsewhere or give records a wrong time. The user's own
  // station code replaces the file's, which then does not matter.
  const std::string fault = FindHeaderFault(workspace, !station.bUseStationCode);
  if (!fault.empty())
    return Report(sink, workspace, kInvalidFormatText, FileOutcome::kInvalidFormat, fault);
  // A copy cut short ends inside a sample group: the whole groups convert, and the host hears what
  // was left out.
  const std::int32_t nLeftOut = workspace.nDataBytes % static_cast<std::int32_t>(kSampleGroupSize);
  if (nLeftOut) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "The last %d byte(s), an incomplete sample group, are left out.",
                  static_cast<int>(nLeftOut));
    sink.Show({text, MessageIcon::Note, workspace.szFilePath});
  }
  FillRecording(workspace);
  return std::nullopt;
}

// Outputs an earlier run left under the final names: false, with a warning naming the first that
// holds what the new ones lack, when they must stay; a note naming the first shorter one when they
// are replaced. One that holds no records of ours holds no samples to lose.
bool MayReplaceExistingOutputs(const ConversionWorkspace& workspace, MessageSink& sink) {
  const char* shorter = nullptr;
  for (std::uint8_t component = 0; component < 3; ++component) {
    const char* path = workspace.outputPaths[component];
    std::string reason;
    switch (
        CompareExistingOutput(workspace, component, path, workspace.partPaths[component], reason)) {
      case ExistingOutput::kNone:
      case ExistingOutput::kSame:
      case ExistingOutput::kUnreadable:
        break;
      case ExistingOutput::kShorter:
        if (!shorter) shorter = path;
        break;
      case ExistingOutput::kLonger:
        Report(sink, workspace, kExistingLongerText, FileOutcome::kOutputsRefused, path);
        return false;
      case ExistingOutput::kDifferent:
        Report(sink, workspace, kExistingDifferentText, FileOutcome::kOutputsRefused, path);
        return false;
    }
  }
  if (shorter) sink.Show({kExistingShorterText, MessageIcon::Note, workspace.szFilePath, shorter});
  return true;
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

FileOutcome ConvertFile(ConversionWorkspace& workspace, MessageSink& sink,
                        const StationCodeChoice& station, OutputInspector* inspector,
                        const std::atomic<bool>* abandon, OutputReplacement replacement) {
  if (const std::optional<FileOutcome> refused = LoadFile(workspace, sink)) return *refused;
  return ConvertLoadedFile(workspace, sink, station, inspector, abandon, replacement);
}

std::optional<FileOutcome> LoadAndCheckFile(ConversionWorkspace& workspace, MessageSink& sink,
                                            const StationCodeChoice& station) {
  if (std::optional<FileOutcome> refused = LoadFile(workspace, sink)) return refused;
  return CheckLoadedHeader(workspace, sink, station);
}

FileOutcome ConvertLoadedFile(ConversionWorkspace& workspace, MessageSink& sink,
                              const StationCodeChoice& station, OutputInspector* inspector,
                              const std::atomic<bool>* abandon, OutputReplacement replacement) {
  if (const std::optional<FileOutcome> refused = CheckLoadedHeader(workspace, sink, station)) {
    return *refused;
  }

  for (std::size_t component = 0; component < 3; ++component) {
    workspace.outputPaths[component][0] = '\0';
  }
  const TemporaryOutputs temporaryOutputs(workspace);
  OutputFileTarget target(sink, abandon);
  const std::unique_ptr<SampleObserver::FileSamples> observed =
      workspace.sampleObserver ? workspace.sampleObserver->FileBegins(workspace) : nullptr;
  bool allSeen = true;
  for (std::uint8_t component = 0; component < 3; ++component) {
    workspace.bComponent = component;
    workspace.bFirstRecord = true;
    const ComponentSamples samples(workspace, component, observed.get());
    if (!EncodeComponentInFormat(workspace, samples, target)) {
      return abandon && abandon->load() ? FileOutcome::kAbandoned : FileOutcome::kOutputNotWritten;
    }
    allSeen &= samples.AllSeen();
    FinishOutput(workspace);
  }
  if (observed && allSeen) observed->Complete();
  workspace.recording.fullScaleKnown = true;
  const char* const parts[3] = {workspace.partPaths[0], workspace.partPaths[1],
                                workspace.partPaths[2]};
  if (replacement == OutputReplacement::kWhenNothingLost &&
      !MayReplaceExistingOutputs(workspace, sink)) {
    return FileOutcome::kOutputsRefused;
  }
  if (inspector && !inspector->InspectOutputs(workspace, parts, sink))
    return FileOutcome::kOutputsRefused;
  // Only now do the final names change: a reader, another run, or a run that is killed finds
  // either the old outputs or the new ones, each whole.
  for (int component = 0; component < 3; ++component) {
    platform::RenameOver(workspace.partPaths[component], workspace.outputPaths[component]);
    workspace.partPaths[component][0] = '\0';
  }
  return FileOutcome::kConverted;
}

}  // namespace sismova
