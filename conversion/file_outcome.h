// What became of one recorder file: what its conversion returns, and what the batch learns of it
// afterwards. Every part that tells of a file (the batch, its hosts, the archive, the report) uses
// this one outcome.
#pragma once

#include <cstdint>

namespace sismova {

enum class FileOutcome : std::uint8_t {
  kConverted,           // its samples are in its outputs: three files, or the archive's day files
  kCannotOpen,          // "File cannot be opened!" about the file itself (missing, locked, path)
  kInvalidFormat,       // "Invalid Format!": not a usable recorder file; nothing written
  kOutputNotWritten,    // an output could not be made or written; nothing of the file is left
  kOutputsRefused,      // the host's OutputInspector refused the complete outputs
  kFileError,           // an output write or replacement failed, said in the system's words
  kAbandoned,           // abandoned between two records at the user's second interrupt; no message
  kStationRefused,      // the typed station code, read for the file, is refused
  kDuplicate,           // an earlier recording of the batch keeps the same output names
  kReplaced,            // converted, then replaced by a later recording with more samples
  kVerificationFailed,  // a day file holding its samples failed verification when written
  kWithdrawn,           // a day file holding its samples could not be written after all
  // (FileAmended only) a day file holding its samples was let go unwritten at the second interrupt
  kLetGo,
};

// Whether files with this outcome count as converted.
inline bool CountsAsConverted(FileOutcome outcome) {
  return outcome == FileOutcome::kConverted;
}

}  // namespace sismova
