// The encoder round trip: samples in the 24-bit range, 1 to 1,200,000 of them, through the
// Steim-1 or Steim-2 encoder into memory in any record format we write, decoded with libmseed.
// The decoded samples must equal the input, in one contiguous trace, with nothing for libmseed to
// warn about.
//
// Input layout (missing bytes read as zero):
//   byte 0      low four bits: length scale, 15 allows up to 1,200,000 samples, others up to
//               16,384 (long runs take most of a second, so they get one execution in 16);
//               bit 4: Steim-2 (else Steim-1); bit 5: big-endian (else little); bits 6-7: record
//               length 4096, 512, 256 or 8192 bytes
//   bytes 1-3   sample count before the scale is applied
//   bytes 4-5   sample rate, 1 to 5,000 per second
//   byte 6      signed step added to the pattern on each repetition
//   bytes 7...  the pattern: 24-bit values, repeated until the sample count is reached
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conversion/mseed_record.h"
#include "conversion/steim1.h"
#include "conversion/steim2.h"
#include "mseed/record_format.h"
#include "tests/support/collecting_target.h"
#include "tests/support/example_station.h"
#include "tests/support/mseed_reader.h"

namespace {

using sismova::ConversionWorkspace;

// Record start times carry 0.0001 s; above 5,000 samples per second that is more than half a
// sample, so readers see tears between records whatever the encoder does.
constexpr std::uint32_t kMaxRate = 5000;
constexpr std::uint32_t kShortLimit = 16384;

void Require(bool condition, const char* what, const std::string& detail = {}) {
  if (condition) return;
  std::fprintf(stderr, "encoder_round_trip_fuzzer: %s %s\n", what, detail.c_str());
  std::abort();
}

using sismova::testing::CollectingTarget;

ConversionWorkspace& TheWorkspace() {
  static ConversionWorkspace workspace;
  static bool allocated = [] {
    sismova::DiscardingSink sink;
    Require(sismova::AllocateWorkspace(workspace, sink), "cannot allocate the workspace");
    sismova::testing::SetExampleStation(workspace);
    // The last seconds of a year, so that long inputs carry their record times into the next.
    workspace.wDayOfYear = 365;
    workspace.bHour = 23;
    workspace.bStartMinute = 59;
    workspace.bStartSecond = 50;
    return true;
  }();
  (void)allocated;
  return workspace;
}

// The low 24 bits as a signed value.
std::int32_t SignExtend24(std::uint32_t value) {
  return static_cast<std::int32_t>((value & 0xFFFFFF) ^ 0x800000) - 0x800000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t head[7] = {};
  std::memcpy(head, data, std::min(size, sizeof head));
  const std::uint32_t limit = (head[0] & 15) == 15 ? sismova::kMaxSamples : kShortLimit;
  const std::uint32_t count = 1 + (head[1] | head[2] << 8 | head[3] << 16) % limit;
  const std::uint32_t rate = 1 + (head[4] | head[5] << 8) % kMaxRate;
  const auto step = static_cast<std::int8_t>(head[6]);

  const std::uint8_t* pattern = size > sizeof head ? data + sizeof head : nullptr;
  const std::size_t patternLength = pattern ? (size - sizeof head) / 3 : 0;
  ConversionWorkspace& workspace = TheWorkspace();
  // Room for the longest input, made once.
  static std::vector<std::int32_t> buffer(sismova::kMaxSamples);
  std::int32_t* samples = buffer.data();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t value = 0, repetition = i;
    if (patternLength) {
      const std::uint8_t* at = pattern + 3 * (i % patternLength);
      value = at[0] | at[1] << 8 | at[2] << 16;
      repetition = static_cast<std::uint32_t>(i / patternLength);
    }
    samples[i] =
        SignExtend24(value + static_cast<std::uint32_t>(step * static_cast<int>(repetition)));
  }

  static constexpr std::size_t kLengths[] = {4096, 512, 256, 8192};
  workspace.recordFormat = {
      kLengths[head[0] >> 6 & 3],
      head[0] & 0x10 ? sismova::SteimEncoding::kSteim2 : sismova::SteimEncoding::kSteim1,
      head[0] & 0x20 ? sismova::ByteOrder::kBig : sismova::ByteOrder::kLittle};
  workspace.nSampleCount = static_cast<std::int32_t>(count);
  workspace.nSampleRate = static_cast<std::int32_t>(rate);
  workspace.bComponent = 0;
  workspace.bFirstRecord = true;
  // One buffer for every execution: growing a fresh one to megabytes was most of a long run.
  static CollectingTarget target;
  target.bytes.clear();
  const std::string where = std::to_string(count) + " samples at " + std::to_string(rate) +
                            " sps in " + sismova::DescribeFormat(workspace.recordFormat);
  // A 24-bit recorder's differences fit Steim-2's 30 bits: it never refuses them.
  Require(sismova::EncodeComponentInFormat(workspace, samples, target),
          "the encoder gave up:", where);

  const auto decoded = sismova::testing::DecodeMseed(target.bytes);
  Require(decoded.Clean(), "libmseed did not decode cleanly:", where + " " + decoded.error);
  Require(decoded.samples.size() == count &&
              std::equal(decoded.samples.begin(), decoded.samples.end(), samples),
          "decoded samples differ:", where);
  Require(decoded.traceCount == 1, "records are not one contiguous trace:",
          where + ", " + std::to_string(decoded.traceCount) + " traces");
  return 0;
}
