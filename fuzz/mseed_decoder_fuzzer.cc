// The record reader on any bytes: it must neither crash nor read beyond the record (the record
// lies in a heap block of exactly 4096 bytes, so AddressSanitizer sees any byte read past it), and
// a record it accepts must read the same with libmseed, the independent reader: header fields and
// samples, with neither an error nor a warning from libmseed (it warns of an Xn that is not the
// last sample, and of a blockette chain it does not trust, yet reads the record).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fieldtools/mseed_decoder.h"
#include "tests/support/mseed_reader.h"

namespace {

using namespace sismova::fieldtools;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "mseed_decoder_fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Shorter inputs are padded with zeros, longer ones cut: the reader always gets one record.
  auto record = std::make_unique<std::uint8_t[]>(kMseedRecordSize);
  std::memset(record.get(), 0, kMseedRecordSize);
  std::memcpy(record.get(), data, std::min(size, kMseedRecordSize));
  static std::int32_t samples[kMaxRecordSamples];
  DecodedHeader header;
  if (!DecodeRecord(record.get(), header, samples).empty()) return 0;

  const auto theirs = sismova::testing::DecodeMseed(
      std::vector<std::uint8_t>(record.get(), record.get() + kMseedRecordSize));
  if (!theirs.Clean() || theirs.records.size() != 1) {
    std::fprintf(stderr,
                 "mseed_decoder_fuzzer: libmseed does not read an accepted record cleanly\n");
    if (!theirs.error.empty()) std::fprintf(stderr, "  error: %s\n", theirs.error.c_str());
    for (const std::string& line : theirs.log) std::fprintf(stderr, "  said: %s", line.c_str());
    std::abort();
  }
  const auto& r = theirs.records[0];
  Require(header.sequenceNumber == r.sequenceNumber && header.station == r.station &&
              header.network == r.network && header.channel == r.channel &&
              header.location == r.location && header.quality == r.quality,
          "header texts differ from libmseed's");
  Require(header.startTicks * 100 == r.startTime, "start time differs from libmseed's");
  Require(header.sampleCount == r.sampleCount && theirs.samples.size() == header.sampleCount &&
              std::equal(theirs.samples.begin(), theirs.samples.end(), samples),
          "samples differ from libmseed's");
  return 0;
}
