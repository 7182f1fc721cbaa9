// Day files as another tool writes them: records packed by Debian's libmseed, in the formats real
// archives hold, for the tests of the archive's reader and of filling foreign day files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sismova::testing {

struct ForeignFormat {
  int recordLength = 512;
  int encoding = 11;  // libmseed's DE_* codes: 1 int16, 3 int32, 4 float32, 10 Steim-1, 11 Steim-2
  int byteOrder = 1;  // 1 big-endian, 0 little-endian
  bool blockette1001 = false;  // a start time with microseconds, which libmseed says in 1001
};

struct ForeignTrace {
  std::string network = "XY", station = "ABC", location = "", channel = "HHZ";
  std::int64_t startMicroseconds = 0;  // since 1970 (libmseed's hptime)
  double rate = 100;
  std::vector<std::int32_t> samples;
};

// The records libmseed packs of `trace` in `format`, back to back; empty when it fails.
std::vector<std::uint8_t> PackWithLibmseed(const ForeignTrace& trace, const ForeignFormat& format);

}  // namespace sismova::testing
