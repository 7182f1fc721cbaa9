// Decodes MiniSEED with Debian's libmseed, the independent reader every output is checked with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sismova::testing {

struct DecodedRecord {
  int sequenceNumber = 0;
  std::string network, station, location, channel;
  char quality = 0;
  std::int64_t startTime = 0;  // microseconds since 1970, as libmseed counts (hptime)
  double sampleRate = 0;
  std::int64_t sampleCount = 0;
  int encoding = -1;
  int byteOrder = -1;
  int recordLength = 0;
  std::vector<std::uint8_t> raw;  // the record's bytes
};

struct DecodedStream {
  std::string error;             // a failure to read or parse, empty when none
  std::vector<std::string> log;  // everything libmseed warned about while decoding
  std::vector<DecodedRecord> records;
  std::vector<std::int32_t> samples;  // all records' samples, in file order
  int traceCount = 0;  // contiguous traces libmseed joins the records into (1 = no gap, no tear)

  bool Clean() const { return error.empty() && log.empty(); }
};

DecodedStream DecodeMseed(const std::vector<std::uint8_t>& bytes);
DecodedStream ReadMseedFile(const std::string& path);

// Microseconds since 1970 of a time given as year, day of year, hour, minute, second and
// microseconds (libmseed's hptime).
std::int64_t HpTime(int year, int dayOfYear, int hour, int minute, int second, int microseconds);

}  // namespace sismova::testing
