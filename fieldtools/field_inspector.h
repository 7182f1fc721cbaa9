// The field tools at work in a conversion: an inspector of each file's complete outputs that
// proves them against the recorder file's samples (--verify), draws the file's quick look beside
// them (--plot), gives the batch report its account of the file (--report) and the availability
// its streams (--availability).
#pragma once

#include <string>

#include "batch/run_config.h"
#include "conversion/convert_file.h"
#include "fieldtools/availability.h"
#include "fieldtools/batch_report.h"
#include "fieldtools/output_verifier.h"

namespace sismova::fieldtools {

// The recording the workspace holds, as its loading read it: what the report gives of it.
inline const Recording& RecordingOf(const ConversionWorkspace& workspace) {
  return workspace.recording;
}

// The path of the file's quick look: <destination><separator><stem>.svg, beside its outputs.
std::string QuickLookPath(const ConversionWorkspace& workspace);

// Draws the quick look of the file the workspace holds into `svg`.
void DrawQuickLook(const ConversionWorkspace& workspace, std::string& svg);
// Writes a quick look of the file the workspace holds to `path`, whole or not at all. False,
// having shown "Quick look cannot be written!" about the recorder file with "<path>: <why>" as the
// detail, when it cannot be written.
bool WriteQuickLook(const ConversionWorkspace& workspace, const std::string& svg,
                    const std::string& path, MessageSink& sink);

// Safe to call from several conversions at once: each thread keeps its own buffers.
class FieldToolsInspector : public OutputInspector {
 public:
  // `account` may be null: no report is kept. `facts`, when not null, learns the streams of each
  // file whose outputs count.
  FieldToolsInspector(const FieldToolsChoice& choice, BatchAccount* account,
                      AvailabilityFacts* facts = nullptr)
      : choice_(choice), account_(account), facts_(facts) {}

  // Verifies the three outputs (when chosen), then writes the picture (when chosen) whole or not
  // at all. A difference is reported as "Verification failed!", a picture that cannot be written
  // as "Quick look cannot be written!", and without --verify an output whose size cannot be read
  // as "Output cannot be read back!", each about the recorder file, with "<path>: <what or why>"
  // as the detail. Each refuses the file. The account learns of the file in any case.
  bool InspectOutputs(const ConversionWorkspace& workspace, const char* const paths[3],
                      MessageSink& sink) override;

 private:
  FieldToolsChoice choice_;
  BatchAccount* account_;
  AvailabilityFacts* facts_;
};

}  // namespace sismova::fieldtools
