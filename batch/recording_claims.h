// Which recording of a batch holds each set of output names. Two different recorder files of one
// station, network and start would write outputs of the same names: the recording with more
// samples keeps them (on a tie, the one found first), whatever order the search finds them in, so
// that a copy cut short never replaces the whole recording. Identical recordings are harmless.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "batch/compact_text_map.h"
#include "batch/source_file_list.h"
#include "conversion/convert_file.h"
#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova {

// The output names of a recorder file (FoldedOutputStem) and its samples per component.
struct RecordingIdentity {
  std::string stem;  // empty: unknown (the file cannot be read or is no recorder file)
  std::int64_t samples = 0;
};

// The messages, each with the file that is not counted as its subject and the file holding the
// names as its detail.
inline constexpr const char* kKeptByLongerText =
    "Not converted: a recording with more samples has the same station, network and start:";
inline constexpr const char* kKeptByFirstText =
    "Not converted: a different recording with as many samples, found first, has the same "
    "station, network and start:";
inline constexpr const char* kReplacedByLongerText =
    "No longer converted: its outputs are replaced by those of a recording with more samples and "
    "the same station, network and start:";

// Safe to call from every worker of a batch at once; files with the same names must come to it
// one at a time, in list order (the parallel batch keeps them apart).
class RecordingClaims {
 public:
  // Forgets every claim: a new batch begins.
  void Clear();

  // What MayConvert decides for a file.
  struct Claim {
    bool mayConvert = true;
    // Refused: the earlier file that keeps the names. Allowed: the earlier file whose outputs it
    // will replace and which no longer counts once it has converted; empty when none.
    std::string other;
  };
  // Before the file at `path` converts: refused, told through `sink`, when an earlier file with
  // the same names keeps them.
  Claim MayConvert(const RecordingIdentity& identity, const std::string& path, MessageSink& sink);
  // The file at `path` has converted: it holds its names now. When it supersedes an earlier file,
  // that is said through `sink`.
  void Converted(const RecordingIdentity& identity, const std::string& path,
                 const std::string& superseded, MessageSink& sink);

 private:
  struct Holder {
    std::int64_t samples = 0;
    std::uint32_t path = 0;  // in paths_
  };
  std::mutex mutex_;
  CompactTextMap<Holder> holders_;  // by output stem
  SourceFileList paths_;            // of the holders, each time one claims its names
};

// The names a file's outputs will have (FormOutputStem) as its header gives them, folded to lower
// case (some file systems do not tell case apart), read into `workspace`'s input buffer; the
// workspace holds the batch's settings. Empty when the file cannot be opened, is no recorder file
// or has a header the conversion refuses; the workspace's file fields are then left as the header
// read left them.
std::string ReadOutputStem(ConversionWorkspace& workspace, const std::string& path,
                           const StationCodeChoice& station);
// ReadOutputStem with the file's samples per component.
RecordingIdentity ReadRecordingIdentity(ConversionWorkspace& workspace, const std::string& path,
                                        const StationCodeChoice& station);

// The names of the outputs of the file whose header `workspace` holds (FormOutputStem), folded to
// lower case: equal for two files whose outputs replace each other.
std::string FoldedOutputStem(const ConversionWorkspace& workspace);

// Whether two recorder files hold the same header and samples (bytes beyond the last whole sample
// group aside). False when either cannot be read.
bool SameRecording(const std::string& pathA, const std::string& pathB);

}  // namespace sismova
