// libmseed as the yardstick of the benchmarks: its Steim-1 packer on the same samples as our
// encoder, its decoder to check that both outputs hold the same samples, and a whole-file
// converter built on it the way a straightforward converter would be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sismova::bench {

// Records collected in memory, grown only when a run needs more room than any run before it.
struct RecordBytes {
  std::vector<std::uint8_t> bytes;
  std::size_t used = 0;

  void Append(const void* record, std::size_t size);
};

// Packs samples[0 .. count - 1] with libmseed's msr_pack into 4096-byte little-endian Steim-1
// records appended to `out`. Returns the number of samples packed, or -1 on failure.
std::int64_t PackWithLibmseed(const std::int32_t* samples, std::size_t count, RecordBytes& out);

// The same into 4096-byte big-endian Steim-2 records, libmseed's own default.
std::int64_t PackSteim2WithLibmseed(const std::int32_t* samples, std::size_t count,
                                    RecordBytes& out);

// Decodes the records of `bytes` with libmseed. Returns false when a record does not parse or
// decodes fewer samples than its header announces.
bool DecodeWithLibmseed(const std::uint8_t* bytes, std::size_t size,
                        std::vector<std::int32_t>& samples);

// The baseline converter: reads the recorder file with stdio, decodes its three components into
// arrays, and writes <destination>/<day of year>/<station>__<YYMMDD_HHMMSS>.HH<Z|N|E>.mseed with
// libmseed's packer, each through one FILE opened once. Returns false on any failure.
class LibmseedConverter {
 public:
  bool Convert(const char* inputPath, const std::string& destination);

 private:
  std::vector<std::uint8_t> input_;
  std::vector<std::int32_t> components_[3];
};

}  // namespace sismova::bench
