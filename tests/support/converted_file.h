// A recorder file converted by ConvertFile into its three outputs in a temporary folder, for tests
// that read the outputs back. Station, date and time come from the recorder header; network XY,
// channel HH; records in `format`, the window's by default.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversion/convert_file.h"
#include "conversion/mseed_record.h"
#include "tests/support/example_station.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova::testing {

struct ConvertedFile {
  TempDir folder;
  ConversionWorkspace workspace;  // still holding the file's header fields and samples
  RecordingSink sink;
  std::optional<FileOutcome> result;  // ConvertFile's; none when it was not called
  std::string outputs[3];             // Z, N, E
};

inline std::unique_ptr<ConvertedFile> ConvertRecorderBytes(const std::vector<std::uint8_t>& bytes,
                                                           const RecordFormat& format = {}) {
  auto converted = std::make_unique<ConvertedFile>();
  ConversionWorkspace& workspace = converted->workspace;
  const std::string input = converted->folder / "IN000001.R01";
  if (!AllocateWorkspace(workspace, converted->sink) || !synth::WriteFileBytes(input, bytes) ||
      !SetFilePath(workspace, input)) {
    return converted;
  }
  std::snprintf(workspace.szDestination, sizeof workspace.szDestination, "%s",
                converted->folder.path().c_str());
  SetExampleCodes(workspace);
  workspace.recordFormat = format;
  converted->result = ConvertFile(workspace, converted->sink);
  char stem[kOutputStemSize];
  FormOutputStem(workspace, stem, sizeof stem);
  for (int c = 0; c < 3; ++c) {
    converted->outputs[c] = converted->folder / stem + ".HH" + "ZNE"[c] + ".mseed";
  }
  return converted;
}

inline std::unique_ptr<ConvertedFile> ConvertRecorder(const synth::RecorderHeader& header,
                                                      const std::vector<std::int32_t>& z,
                                                      const std::vector<std::int32_t>& n,
                                                      const std::vector<std::int32_t>& e,
                                                      const RecordFormat& format = {}) {
  return ConvertRecorderBytes(synth::BuildRecorderFile(header, z, n, e), format);
}

}  // namespace sismova::testing
