// The record reader on any bytes, as one record of each format it reads: the input's length picks
// the record length (tests/support/fuzz_record.h), and the record is decoded as Steim-1 and
// Steim-2, little- and big-endian. It must neither crash nor read beyond the record (the record
// lies in a heap block of exactly its length, so AddressSanitizer sees any byte read past it), and
// a record it accepts must read the same with libmseed, the independent reader: header fields,
// format and samples, with neither an error nor a warning from libmseed (it warns of an Xn that is
// not the last sample, and of a blockette chain it does not trust, yet reads the record).
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fieldtools/mseed_decoder.h"
#include "tests/support/fuzz_record.h"
#include "tests/support/mseed_reader.h"

namespace {

using namespace sismova::fieldtools;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "mseed_decoder_fuzzer: %s\n", what);
  std::abort();
}

// Whether the start's year and day read as a date in the host's byte order. libmseed then reads
// the header in that order; our reader, when they read as a date in the other order too, goes by
// blockette 1000 (only a few days of 2056 read as a date either way).
bool DateInHostOrder(const std::uint8_t* record) {
  std::uint16_t year, day;
  std::memcpy(&year, record + 20, 2);
  std::memcpy(&day, record + 22, 2);
  return year >= 1900 && year <= 2100 && day >= 1 && day <= 366;
}

void CompareWithLibmseed(const std::uint8_t* record, std::size_t length,
                         const DecodedHeader& header, const std::int32_t* samples) {
  const auto theirs =
      sismova::testing::DecodeMseed(std::vector<std::uint8_t>(record, record + length));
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
  Require(SampleRate(header.rateFactor, header.rateMultiplier) == r.sampleRate,
          "sample rate differs from libmseed's");
  Require(static_cast<std::size_t>(r.recordLength) == length && header.encoding == r.encoding &&
              header.wordOrder == r.byteOrder,
          "record length, encoding or word order differs from libmseed's");
  Require(header.sampleCount == r.sampleCount && theirs.samples.size() == header.sampleCount &&
              std::equal(theirs.samples.begin(), theirs.samples.end(), samples),
          "samples differ from libmseed's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t length = sismova::testing::FuzzRecordLength(size);
  auto record = std::make_unique<std::uint8_t[]>(length);
  std::memset(record.get(), 0, length);
  std::memcpy(record.get(), data, std::min(size, length));
  static std::int32_t samples[kMaxRecordSamples];
  const bool hostBig = std::endian::native == std::endian::big;
  for (const sismova::RecordFormat& format : sismova::testing::FuzzRecordFormats(length)) {
    DecodedHeader header;
    if (!DecodeRecord(record.get(), format, header, samples).empty()) continue;
    if (header.bigEndian != hostBig && DateInHostOrder(record.get())) continue;
    CompareWithLibmseed(record.get(), length, header, samples);
  }
  return 0;
}
