// The record reader of day files on any bytes taken as a whole day file: it must neither crash
// nor read past the file (the bytes lie in a heap block of exactly their size, so AddressSanitizer
// sees any byte read beyond), and every record it accepts must read the same with libmseed, the
// independent reader: length, start time (time correction and blockette 1001 included), sample
// count and samples.
#include <libmseed.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "mseed/record_reader.h"

namespace {

using namespace sismova::mseed;

void Require(bool condition, std::size_t record, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "day_file_reader_fuzzer: record %zu: %s\n", record + 1, what);
  std::abort();
}

void Quiet(char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool logQuiet = (ms_loginit(Quiet, nullptr, Quiet, nullptr), true);
  (void)logQuiet;
  auto bytes = std::make_unique<std::uint8_t[]>(size);
  if (size) std::memcpy(bytes.get(), data, size);
  std::vector<RecordFacts> records;
  // Records read up to the first one refused are checked as well as a whole file's.
  ReadRecordsOf(bytes.get(), size, records);
  std::vector<std::int32_t> samples;
  std::size_t at = 0;
  for (std::size_t r = 0; r < records.size(); at += records[r++].length) {
    const RecordFacts& facts = records[r];
    Require(at + facts.length <= size, r, "a record runs past the file");
    if (!DecodeRecordSamples(bytes.get() + at, facts, samples).empty()) continue;
    std::vector<char> copy(bytes.get() + at, bytes.get() + at + facts.length);
    MSRecord* msr = nullptr;
    const int result = msr_parse(copy.data(), static_cast<int>(copy.size()), &msr, 0, 1, 0);
    Require(result == MS_NOERROR, r, "libmseed does not parse an accepted record");
    Require(msr->reclen == static_cast<int>(facts.length), r, "record length differs");
    Require(msr->starttime == facts.startMicroseconds, r, "start time differs");
    Require(msr->samplecnt == facts.sampleCount, r, "sample count differs");
    Require(
        msr->numsamples == facts.sampleCount && (facts.sampleCount == 0 || msr->sampletype == 'i'),
        r, "libmseed decodes another number of samples");
    const auto* theirs = static_cast<const std::int32_t*>(msr->datasamples);
    Require(facts.sampleCount == 0 || std::equal(samples.begin(), samples.end(), theirs), r,
            "samples differ from libmseed's");
    Require(ms_nomsamprate(facts.rateFactor, facts.rateMultiplier) == facts.rate, r,
            "nominal rate differs");
    msr_free(&msr);
  }
  return 0;
}
