// What already stands under the final name of an output, against the recording about to replace
// it. A later run into the same destination may bring another recording with the same station,
// network and start (a copy cut short, a second recorder set to the same code): its outputs replace
// the old ones only when these hold nothing the new ones lack, so that no run silently loses
// samples an earlier run wrote.
#pragma once

#include <cstdint>
#include <string>

#include "conversion/workspace.h"

namespace sismova {

enum class ExistingOutput : std::uint8_t {
  kNone,       // no regular file there
  kSame,       // the same samples at the same times and rate
  kShorter,    // the start of the new recording: fewer samples, each the same at the same time
  kLonger,     // more samples than the new recording
  kDifferent,  // another value, time or rate for a sample of the new recording
  // not MiniSEED records the record reader can read, or it cannot be read: no samples of a
  // recording to lose (a damaged output), so it is replaced as any output always was
  kUnreadable,
};

// Reads the output at `path` record by record, in any record format (mseed/record_reader.h: every
// length, encoding and byte order a run writes), and compares it with component `component` (0 = Z,
// 1 = N, 2 = E) of the file `workspace` holds: its header fields (start time, nSampleRate,
// nSampleCount) and its samples in the input buffer. Each record's samples must be the new
// recording's from the index where the earlier records end, with the record's start time that
// index's time. `newOutput`, when not null, is the new recording's output of that component as
// written: a record equal to its record at the same place is taken as it stands, undecoded.
// `reason` says why for kUnreadable (the system's reason, or what does not hold); an output whose
// records all equal the new ones' is compared without allocating.
ExistingOutput CompareExistingOutput(const ConversionWorkspace& workspace, std::uint8_t component,
                                     const char* path, const char* newOutput, std::string& reason);

}  // namespace sismova
