#include "fieldtools/field_inspector.h"

#include <cstring>
#include <filesystem>
#include <string_view>

#include "conversion/mseed_record.h"
#include "fieldtools/quick_look.h"
#include "fieldtools/utc_time.h"
#include "fieldtools/whole_file.h"
#include "platform/file_system.h"

namespace sismova::fieldtools {

namespace {

constexpr char kComponentLetters[3] = {'Z', 'N', 'E'};

// A space-padded code as records and names carry it: up to its first space.
std::string_view Unpadded(const char* code) {
  return std::string_view(code, std::strcspn(code, " "));
}

const std::int32_t* Samples(const ConversionWorkspace& workspace, int component) {
  const std::int32_t* samples[3] = {workspace.pSamplesZ.get(), workspace.pSamplesN.get(),
                                    workspace.pSamplesE.get()};
  return samples[component];
}

std::int64_t StartTicks(const ConversionWorkspace& w) {
  return ToTicks({w.wYear, w.wDayOfYear, w.bHour, w.bStartMinute, w.bStartSecond});
}

}  // namespace

ReportedFile::Recording RecordingOf(const ConversionWorkspace& workspace) {
  ReportedFile::Recording recording;
  recording.station = Unpadded(workspace.szStationCode);
  recording.network = Unpadded(workspace.szNetworkCode);
  recording.channel = workspace.szChannelId;
  recording.sampleRate = workspace.nSampleRate;
  recording.startTicks = StartTicks(workspace);
  recording.endTicks =
      recording.startTicks + SampleOffsetTicks(workspace.nSampleCount - 1, workspace.nSampleRate);
  recording.samples = workspace.nSampleCount;
  return recording;
}

std::string QuickLookPath(const ConversionWorkspace& workspace) {
  char szStem[kOutputStemSize];
  FormOutputStem(workspace, szStem, sizeof szStem);
  return std::string(workspace.szDestination) + platform::kPathSeparator + szStem + ".svg";
}

bool FieldToolsInspector::InspectOutputs(const ConversionWorkspace& workspace,
                                         const char* const paths[3], MessageSink& sink) {
  // Conversions on other threads have buffers of their own.
  thread_local OutputVerifier verifier;
  thread_local std::string svg;

  const std::size_t count = static_cast<std::size_t>(workspace.nSampleCount);
  std::vector<ReportedOutput> outputs;
  std::optional<bool> verified;
  bool accepted = true;
  for (int c = 0; c < 3 && accepted; ++c) {
    // The name the output is known by, whatever temporary name it is read under.
    ReportedOutput output{ComponentOutputPath(workspace, c)};
    const std::string channel = std::string(workspace.szChannelId) + kComponentLetters[c];
    if (choice_.verify) {
      const OutputCheck check = verifier.Verify(
          paths[c], {Unpadded(workspace.szStationCode), Unpadded(workspace.szNetworkCode), channel,
                     workspace.nSampleRate, StartTicks(workspace), Samples(workspace, c), count});
      verified = check.Passed();
      if (!check.Passed()) {
        const std::string text = "Verification failed: " + check.problem;
        sink.Show({text, MessageIcon::Warning, output.path});
        accepted = false;
      }
      output.records = check.records;
      output.bytes = check.bytes;
    } else {
      std::error_code error;
      output.bytes = std::filesystem::file_size(paths[c], error);
      if (error) {
        const std::string text = "Output cannot be read back: " + error.message();
        sink.Show({text, MessageIcon::Warning, output.path});
        accepted = false;
      }
      output.records = output.bytes / kRecordSize;
    }
    outputs.push_back(std::move(output));
  }

  if (accepted && choice_.plot) {
    QuickLookTrace trace;
    trace.station = Unpadded(workspace.szStationCode);
    trace.network = Unpadded(workspace.szNetworkCode);
    trace.channelId = workspace.szChannelId;
    trace.samplesPerSecond = workspace.nSampleRate;
    trace.startTicks = StartTicks(workspace);
    for (int c = 0; c < 3; ++c) trace.components[c] = Samples(workspace, c);
    trace.sampleCount = count;
    RenderQuickLook(trace, svg);
    const std::string path = QuickLookPath(workspace);
    const std::string reason = WriteWholeFile(path, svg);
    if (!reason.empty()) {
      const std::string text = "Quick look cannot be written: " + reason;
      sink.Show({text, MessageIcon::Warning, path});
      accepted = false;
    }
  }
  if (account_) {
    account_->Inspected(workspace.szFilePath, RecordingOf(workspace), std::move(outputs), verified,
                        accepted);
  }
  return accepted;
}

}  // namespace sismova::fieldtools
