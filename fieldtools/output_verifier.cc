#include "fieldtools/output_verifier.h"

#include <algorithm>
#include <cstring>

#include "fieldtools/format_text.h"
#include "platform/compiler.h"
#include "platform/file_system.h"

namespace sismova::fieldtools {

namespace {

// Counts as printf takes them everywhere (%zu is unknown to some C libraries).
unsigned long long Count(std::uint64_t value) {
  return value;
}

// Bytes of records read at a time: few enough to stay in the processor's cache while they are
// checked, and a whole number of records of every length (a power of two up to 8192).
constexpr std::size_t kChunkBytes = 32 * 4096;
static_assert(kChunkBytes % kMaxRecordLength == 0);

// Whether differences[1 .. count - 1] lead through samples[0 .. count - 1]: each equal to the
// sample minus the one before, in unsigned arithmetic. Every sample of every record passes here, so
// four at a time in a vector register where the compiler has vector extensions; elsewhere one at a
// time, with the same verdict.
bool SameDifferences(const std::int32_t* differences, const std::int32_t* samples,
                     std::size_t count) {
  std::uint32_t any = 0;
  std::size_t i = 1;
#if SISMOVA_VECTOR_EXTENSIONS
  using Lanes = std::uint32_t __attribute__((vector_size(16)));
  constexpr std::size_t kLanes = sizeof(Lanes) / sizeof(std::uint32_t);
  Lanes found = {};
  for (; i + kLanes <= count; i += kLanes) {
    Lanes difference, sample, previous;
    std::memcpy(&difference, differences + i, sizeof difference);
    std::memcpy(&sample, samples + i, sizeof sample);
    std::memcpy(&previous, samples + i - 1, sizeof previous);
    found |= difference ^ (sample - previous);
  }
  any = found[0] | found[1] | found[2] | found[3];
#endif
  for (; i < count; ++i) {
    any |= static_cast<std::uint32_t>(differences[i]) ^
           (static_cast<std::uint32_t>(samples[i]) - static_cast<std::uint32_t>(samples[i - 1]));
  }
  return any == 0;
}

std::string ReadError() {
  return "cannot be read back: " + platform::LastErrorText();
}

}  // namespace

OutputVerifier::OutputVerifier() : chunk_(kChunkBytes) {}

OutputCheck OutputVerifier::Verify(const char* path, const ExpectedTrace& expected) {
  OutputCheck check;
  if (!IsRecordLength(expected.format.length)) {
    check.problem = FormatText("records of %llu bytes are none the record reader reads",
                               Count(expected.format.length));
    return check;
  }
  platform::InputFile file;
  if (!file.Open(path)) {
    check.problem = ReadError();
    return check;
  }
  check.bytes = file.Length();
  const std::size_t recordLength = expected.format.length;
  check.records = check.bytes / recordLength;
  if (check.bytes % recordLength != 0) {
    check.problem = FormatText("%llu bytes are not whole records of %llu bytes: record %llu is cut",
                               Count(check.bytes), Count(recordLength), Count(check.records + 1));
    return check;
  }
  if (check.records == 0) {
    check.problem = "holds no record";
    return check;
  }
  samplesBefore_ = 0;
  const std::size_t chunkRecords = kChunkBytes / recordLength;
  for (std::size_t first = 0; first < check.records && check.Passed(); first += chunkRecords) {
    const std::size_t count = std::min(chunkRecords, check.records - first);
    if (!file.ReadAt(first * recordLength, chunk_.data(), count * recordLength)) {
      check.problem = ReadError();
      break;
    }
    for (std::size_t r = 0; r < count && check.Passed(); ++r) {
      check.problem = CheckRecord(first + r, chunk_.data() + r * recordLength, expected);
    }
  }
  if (check.Passed() && samplesBefore_ != expected.sampleCount) {
    check.problem = FormatText("records hold %llu samples, the recorder file has %llu",
                               Count(samplesBefore_), Count(expected.sampleCount));
  }
  return check;
}

std::string OutputVerifier::CheckRecord(std::size_t index, const std::uint8_t* record,
                                        const ExpectedTrace& expected) {
  const std::size_t number = index + 1;
  const std::string where = FormatText("record %llu: ", Count(number));
  DecodedHeader header;
  const std::string problem = DecodeRecordDifferences(record, expected.format, header, values_);
  if (!problem.empty()) return where + problem;

  if (static_cast<std::size_t>(header.sequenceNumber) != number) {
    return where + FormatText("sequence number %d, not %llu", header.sequenceNumber, Count(number));
  }
  const std::pair<const char*, std::string_view> texts[] = {
      {"station", header.station}, {"network", header.network}, {"channel", header.channel}};
  const std::string_view wanted[] = {expected.station, expected.network, expected.channel};
  for (std::size_t t = 0; t < std::size(texts); ++t) {
    if (texts[t].second != wanted[t]) {
      return where + texts[t].first + " \"" + std::string(texts[t].second) + "\", not \"" +
             std::string(wanted[t]) + "\"";
    }
  }
  if (header.location[0] != '\0') {
    return where + "location \"" + header.location + "\", not empty";
  }
  const double rate = SampleRate(header.rateFactor, header.rateMultiplier);
  if (rate != expected.samplesPerSecond) {
    return where + FormatText("%g samples per second, not %d", rate, expected.samplesPerSecond);
  }
  if (header.sampleCount == 0) return where + "holds no sample";
  if (samplesBefore_ + header.sampleCount > expected.sampleCount) {
    return where +
           FormatText("holds samples beyond the recorder file's %llu", Count(expected.sampleCount));
  }

  // The record starts at the time of its first sample, which the header stores to whole ticks:
  // less than one tick from the exact time, or the trace has a gap or an overlap there.
  const std::int64_t exact = expected.startTicks * expected.samplesPerSecond +
                             static_cast<std::int64_t>(samplesBefore_) * kTicksPerSecond;
  const std::int64_t stored = header.startTicks * expected.samplesPerSecond;
  if (stored > exact || exact - stored >= expected.samplesPerSecond) {
    return where +
           FormatText("starts at %s, its first sample (number %llu) is at %s",
                      FormatIsoTime(header.startTicks).c_str(), Count(samplesBefore_ + 1),
                      FormatIsoTime(expected.startTicks +
                                    SampleOffsetTicks(static_cast<std::int64_t>(samplesBefore_),
                                                      expected.samplesPerSecond))
                          .c_str());
  }
  if (index > 0 &&
      static_cast<std::uint32_t>(header.firstDifference) !=
          static_cast<std::uint32_t>(header.x0) - static_cast<std::uint32_t>(previousLast_)) {
    return where + FormatText("first difference %d does not lead from %d to X0 %d",
                              header.firstDifference, previousLast_, header.x0);
  }

  // X0 and every later difference equal to the recorder file's make every sample equal, and the
  // record's last sample the file's. Only a record that differs is integrated, to say how.
  const std::int32_t* want = expected.samples + samplesBefore_;
  const std::size_t count = header.sampleCount;
  if (header.x0 == want[0] && SameDifferences(values_, want, count)) {
    const std::string end = CheckLastSample(header, want[count - 1]);
    if (!end.empty()) return where + end;
  } else {
    IntegrateDifferences(header.x0, values_, count);
    const std::string end = CheckLastSample(header, values_[count - 1]);
    if (!end.empty()) return where + end;
    std::size_t i = 0;
    while (values_[i] == want[i]) ++i;
    return where + FormatText("sample %llu is %d, the recorder file has %d",
                              Count(samplesBefore_ + i + 1), values_[i], want[i]);
  }
  samplesBefore_ += header.sampleCount;
  previousLast_ = header.xn;
  return {};
}

}  // namespace sismova::fieldtools
