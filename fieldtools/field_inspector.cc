#include "fieldtools/field_inspector.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include "conversion/message_texts.h"
#include "conversion/mseed_record.h"
#include "conversion/recorder_file.h"
#include "fieldtools/quick_look.h"
#include "fieldtools/whole_file.h"
#include "platform/file_system.h"

namespace sismova::fieldtools {

namespace {

// The recorder file's samples of each component, decoded from the input buffer into buffers of
// this thread's own, kept (and grown to the largest file) between files.
const std::int32_t* const* DecodeComponents(const ConversionWorkspace& workspace) {
  thread_local std::vector<std::int32_t> components[3];
  thread_local const std::int32_t* pointers[3];
  const std::int32_t count = static_cast<std::int32_t>(workspace.recording.samples);
  for (std::uint8_t c = 0; c < 3; ++c) {
    components[c].resize(static_cast<std::size_t>(count));
    DecodeSamples(workspace, c, 0, count, components[c].data());
    pointers[c] = components[c].data();
  }
  return pointers;
}

void DrawQuickLook(const ConversionWorkspace& workspace, const std::int32_t* const* samples,
                   std::string& svg) {
  const Recording& recording = workspace.recording;
  QuickLookTrace trace;
  trace.station = recording.station;
  trace.network = recording.network;
  trace.channelId = recording.channel;
  trace.samplesPerSecond = recording.sampleRate;
  trace.startTicks = recording.startTicks;
  for (int c = 0; c < 3; ++c) trace.components[c] = samples[c];
  trace.sampleCount = static_cast<std::size_t>(recording.samples);
  RenderQuickLook(trace, svg);
}

}  // namespace

std::string QuickLookPath(const ConversionWorkspace& workspace) {
  char stem[kOutputStemSize];
  FormOutputStem(workspace, stem, sizeof stem);
  return std::string(workspace.szDestination) + platform::kPathSeparator + stem + ".svg";
}

void DrawQuickLook(const ConversionWorkspace& workspace, std::string& svg) {
  DrawQuickLook(workspace, DecodeComponents(workspace), svg);
}

bool WriteQuickLook(const ConversionWorkspace& workspace, const std::string& svg,
                    const std::string& path, MessageSink& sink) {
  const std::string reason = WriteWholeFile(path, svg);
  if (reason.empty()) return true;
  sink.Show({"Quick look cannot be written!", MessageIcon::Warning, workspace.szFilePath,
             path + ": " + reason});
  return false;
}

bool FieldToolsInspector::InspectOutputs(const ConversionWorkspace& workspace,
                                         const char* const paths[3], MessageSink& sink) {
  // Conversions on other threads have buffers of their own.
  thread_local OutputVerifier verifier;

  const Recording& recording = workspace.recording;
  const std::size_t count = static_cast<std::size_t>(recording.samples);
  // Decoded once for the tools that compare or draw them; the report and the availability need
  // no copy of their own.
  const std::int32_t* const* samples =
      choice_.verify || choice_.plot ? DecodeComponents(workspace) : nullptr;
  std::vector<ReportedOutput> outputs;
  std::optional<bool> verified;
  bool accepted = true;
  for (int c = 0; c < 3 && accepted; ++c) {
    // The name the output is known by, whatever temporary name it is read under.
    ReportedOutput output{workspace.outputPaths[c]};
    if (choice_.verify) {
      // The records in the format the batch gave the workspace from the run's configuration.
      const OutputCheck check =
          verifier.Verify(paths[c], {recording.station, recording.network, recording.ChannelOf(c),
                                     recording.sampleRate, recording.startTicks, samples[c], count,
                                     workspace.recordFormat});
      verified = check.Passed();
      if (!check.Passed()) {
        const std::string detail = output.path + ": " + check.problem;
        sink.Show({kVerificationFailedText, MessageIcon::Warning, workspace.szFilePath, detail});
        accepted = false;
      }
      output.records = check.records;
      output.bytes = check.bytes;
    } else {
      std::error_code error;
      output.bytes = std::filesystem::file_size(paths[c], error);
      if (error) {
        const std::string detail = output.path + ": " + error.message();
        sink.Show(
            {"Output cannot be read back!", MessageIcon::Warning, workspace.szFilePath, detail});
        accepted = false;
      }
      output.records = output.bytes / workspace.recordFormat.length;
    }
    outputs.push_back(std::move(output));
  }

  if (accepted && choice_.plot) {
    thread_local std::string svg;
    DrawQuickLook(workspace, samples, svg);
    accepted = WriteQuickLook(workspace, svg, QuickLookPath(workspace), sink);
  }
  // The day-of-year layout writes no location code.
  if (facts_ && accepted) facts_->AddFile(workspace, "", samples);
  if (account_) {
    account_->Inspected(workspace.szFilePath, recording, std::move(outputs), verified);
  }
  return accepted;
}

}  // namespace sismova::fieldtools
