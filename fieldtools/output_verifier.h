// Proof that an output file holds what the recorder wrote: the file is read back from disk and
// decoded with the field tools' own record reader, and every record is checked against the
// component it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fieldtools/mseed_decoder.h"

namespace sismova::fieldtools {

// What one output file must hold: one component of a recorder file.
struct ExpectedTrace {
  std::string_view station;  // header texts as the records carry them, without padding
  std::string_view network;
  std::string_view channel;  // with its component letter, e.g. "HHZ"
  std::int32_t samplesPerSecond = 0;
  std::int64_t startTicks = 0;  // time of the first sample, ticks since 1970
  const std::int32_t* samples = nullptr;
  std::size_t sampleCount = 0;
  RecordFormat format = {};  // the records the run writes: length, encoding, byte order
};

struct OutputCheck {
  std::size_t records = 0;  // whole records of the expected length in the file
  std::uint64_t bytes = 0;  // length of the file
  // Empty when the output holds exactly the expected trace; otherwise what differs, naming the
  // record where it can, e.g. "record 3: sample 7561 is 17, the recorder file has 18" (records
  // and samples numbered from 1).
  std::string problem;

  bool Passed() const { return problem.empty(); }
};

// Reads output files back and checks them. One verifier serves any number of files, one at a
// time, with the buffers it allocates once.
class OutputVerifier {
 public:
  OutputVerifier();

  // Checks the file at `path` against `expected`: a whole number of records of its format, each one
  // sound to the record reader in that format (header, blockette 1000 declaring the expected
  // length, encoding and byte order, frames, X0 and Xn) and numbered in turn from 1, with
  // the expected station, network, channel, empty location and rate, starting at the time of its
  // first sample to the header's 0.0001 s; the first difference of each later record leading from
  // the previous record's last sample; together exactly the expected samples.
  OutputCheck Verify(const char* path, const ExpectedTrace& expected);

 private:
  std::string CheckRecord(std::size_t index, const std::uint8_t* record,
                          const ExpectedTrace& expected);

  std::vector<std::uint8_t> chunk_;              // bytes of the records read at a time
  std::int32_t values_[kMaxRecordSamples] = {};  // a record's differences, or its samples
  std::size_t samplesBefore_ = 0;                // samples of the records already checked
  std::int32_t previousLast_ = 0;                // last sample of the record checked before
};

}  // namespace sismova::fieldtools
