// The conversion of one recorder file into its three MiniSEED files (Z, N, E).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "conversion/file_outcome.h"
#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova {

// Looks at a file's three complete outputs before they are renamed into place.
class OutputInspector {
 public:
  virtual ~OutputInspector() = default;
  // `paths`: the three finished temporary files, Z, N, E, with the workspace still holding the
  // file's header fields and samples. False refuses the file: it has reported why through
  // `sink`; the temporary files are removed and nothing is renamed.
  virtual bool InspectOutputs(const ConversionWorkspace& workspace, const char* const paths[3],
                              MessageSink& sink) = 0;
};

// The station code to use instead of the one each file records, when bUseStationCode is set.
struct StationCodeChoice {
  bool bUseStationCode = false;
  std::string_view strStationCode;
};

// When outputs already stand under a file's final names (an earlier run into the same destination):
enum class OutputReplacement : std::uint8_t {
  // replaced only when they hold nothing the new ones lack: the same samples at the same times,
  // fewer (a "replace" note then names the old output), or no records at all (a damaged file);
  // otherwise the file is refused (kOutputsRefused) with a warning naming the old output, which
  // stays as it was
  kWhenNothingLost,
  // replaced whatever they hold: the host has judged them (an earlier file of the same batch
  // wrote them)
  kAlways,
};

// The messages about outputs an earlier run left, each naming that output in its detail.
inline constexpr const char* kExistingLongerText =
    "Not converted: an existing output with the same station, network and start holds more "
    "samples:";
inline constexpr const char* kExistingDifferentText =
    "Not converted: an existing output with the same station, network and start holds other "
    "samples:";
inline constexpr const char* kExistingShorterText =
    "Its outputs replace those of a recording with fewer samples:";

// Copies `path` into szFilePath. False, leaving szFilePath unchanged, when it does not fit.
bool SetFilePath(ConversionWorkspace& workspace, std::string_view path);

// Converts the file named by szFilePath: reads it whole with exclusive access, checks it, and
// writes its three output files under szDestination. Reports its failures through `sink` with the
// file concerned as the subject. The workspace must be allocated.
//
// The outputs appear whole or not at all: each is written under a temporary name in its day
// folder (partPaths), and the three are renamed over their final names (outputPaths) only once all
// are complete and `inspector`, when given, has accepted them. However the conversion ends
// otherwise (a failure, a refusal, an exception, `abandon` found set before a record), the
// temporary files are removed and whatever stood under the final names is left as it was. Outputs
// already there are replaced as `replacement` says. Throws platform::FileError when a write fails
// or an old output cannot be replaced.
//
// Returns kConverted (all three outputs written), kCannotOpen, kInvalidFormat, kOutputNotWritten
// (an output could not be made; the conversion ended there), kOutputsRefused (by the inspector, or
// because outputs already there hold what the new ones lack) or kAbandoned.
//
// `dryRun` (--dry-run): the file is read, checked, encoded and compared with the outputs already
// there as in a run, and nothing at all is written (no day folder, temporary file or output; the
// inspector, having no outputs to look at, is not asked). Each output the run would write is said
// instead, as a note: "Would write N samples to PATH.". The outcome is the run's.
FileOutcome ConvertFile(ConversionWorkspace& workspace, MessageSink& sink,
                        const StationCodeChoice& station = {}, OutputInspector* inspector = nullptr,
                        const std::atomic<bool>* abandon = nullptr,
                        OutputReplacement replacement = OutputReplacement::kWhenNothingLost,
                        bool dryRun = false);

// ConvertFile without its outputs, for layouts of their own: reads and checks the file named by
// szFilePath and parses its header. Empty when the workspace now holds the loaded file, its
// samples ready for DecodeSamples (loading is not converting: nothing was written); otherwise
// kCannotOpen or kInvalidFormat, reported as ConvertFile reports them.
std::optional<FileOutcome> LoadAndCheckFile(ConversionWorkspace& workspace, MessageSink& sink,
                                            const StationCodeChoice& station = {});

// The part of ConvertFile after loading: header, samples, the three components, and the renaming
// into place. Expects the file image in pInputBuffer and the size fields set. Returns kConverted,
// kInvalidFormat, kOutputNotWritten, kOutputsRefused or kAbandoned.
FileOutcome ConvertLoadedFile(ConversionWorkspace& workspace, MessageSink& sink,
                              const StationCodeChoice& station = {},
                              OutputInspector* inspector = nullptr,
                              const std::atomic<bool>* abandon = nullptr,
                              OutputReplacement replacement = OutputReplacement::kWhenNothingLost,
                              bool dryRun = false);

}  // namespace sismova
