#include "fieldtools/output_verifier.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace sismova::fieldtools {

namespace {

std::string Describe(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Describe(const char* format, ...) {
  char text[320];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// Reads the whole file into `bytes`. Returns an empty text, or why it could not.
std::string ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return Describe("cannot be read back: %s", std::strerror(errno));
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  std::string problem;
  if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    problem = Describe("cannot be read back: %s", std::strerror(errno));
  } else {
    bytes.resize(static_cast<std::size_t>(length));
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
      problem = Describe("cannot be read back: %s", std::strerror(errno));
    }
  }
  std::fclose(file);
  return problem;
}

}  // namespace

OutputCheck OutputVerifier::Verify(const char* path, const ExpectedTrace& expected) {
  OutputCheck check;
  check.problem = ReadWholeFile(path, file_);
  if (!check.Passed()) return check;
  check.bytes = file_.size();
  check.records = file_.size() / kMseedRecordSize;
  if (file_.size() % kMseedRecordSize != 0) {
    check.problem = Describe("%zu bytes are not whole records of 4096 bytes: record %zu is cut",
                             file_.size(), check.records + 1);
    return check;
  }
  if (check.records == 0) {
    check.problem = "holds no record";
    return check;
  }
  samplesBefore_ = 0;
  for (std::size_t r = 0; r < check.records && check.Passed(); ++r) {
    check.problem = CheckRecord(r, file_.data() + r * kMseedRecordSize, expected);
  }
  if (check.Passed() && samplesBefore_ != expected.sampleCount) {
    check.problem = Describe("records hold %zu samples, the recorder file has %zu", samplesBefore_,
                             expected.sampleCount);
  }
  return check;
}

std::string OutputVerifier::CheckRecord(std::size_t index, const std::uint8_t* record,
                                        const ExpectedTrace& expected) {
  const std::size_t number = index + 1;
  DecodedHeader header;
  const std::string problem = DecodeRecord(record, header, samples_);
  if (!problem.empty()) return Describe("record %zu: %s", number, problem.c_str());

  if (static_cast<std::size_t>(header.nSequenceNumber) != number) {
    return Describe("record %zu: sequence number %d, not %zu", number, header.nSequenceNumber,
                    number);
  }
  const std::pair<const char*, std::string_view> texts[] = {
      {"station", header.station}, {"network", header.network}, {"channel", header.channel}};
  const std::string_view wanted[] = {expected.station, expected.network, expected.channel};
  for (std::size_t t = 0; t < std::size(texts); ++t) {
    if (texts[t].second != wanted[t]) {
      return Describe("record %zu: %s \"%s\", not \"%.*s\"", number, texts[t].first,
                      std::string(texts[t].second).c_str(), static_cast<int>(wanted[t].size()),
                      wanted[t].data());
    }
  }
  if (header.location[0] != '\0') {
    return Describe("record %zu: location \"%s\", not empty", number, header.location);
  }
  const double rate = SampleRate(header.rateFactor, header.rateMultiplier);
  if (rate != expected.samplesPerSecond) {
    return Describe("record %zu: %g samples per second, not %d", number, rate,
                    expected.samplesPerSecond);
  }
  if (header.sampleCount == 0) return Describe("record %zu: holds no sample", number);
  if (samplesBefore_ + header.sampleCount > expected.sampleCount) {
    return Describe("record %zu: holds samples beyond the recorder file's %zu", number,
                    expected.sampleCount);
  }

  // The record starts at the time of its first sample, which the header stores to whole ticks:
  // less than one tick from the exact time, or the trace has a gap or an overlap there.
  const std::int64_t exact = expected.startTicks * expected.samplesPerSecond +
                             static_cast<std::int64_t>(samplesBefore_) * kTicksPerSecond;
  const std::int64_t stored = header.startTicks * expected.samplesPerSecond;
  if (stored > exact || exact - stored >= expected.samplesPerSecond) {
    return Describe("record %zu: starts at %s, its first sample (%zu) is at %s", number,
                    FormatIsoTime(header.startTicks).c_str(), samplesBefore_,
                    FormatIsoTime(expected.startTicks +
                                  SampleOffsetTicks(static_cast<std::int64_t>(samplesBefore_),
                                                    expected.samplesPerSecond))
                        .c_str());
  }
  if (index > 0 &&
      static_cast<std::uint32_t>(header.firstDifference) !=
          static_cast<std::uint32_t>(header.x0) - static_cast<std::uint32_t>(previousLast_)) {
    return Describe("record %zu: first difference %d does not lead from %d to X0 %d", number,
                    header.firstDifference, previousLast_, header.x0);
  }

  const std::int32_t* want = expected.samples + samplesBefore_;
  if (std::memcmp(samples_, want, header.sampleCount * sizeof samples_[0]) != 0) {
    std::size_t i = 0;
    while (samples_[i] == want[i]) ++i;
    return Describe("record %zu: sample %zu is %d, the recorder file has %d", number,
                    samplesBefore_ + i + 1, samples_[i], want[i]);
  }
  samplesBefore_ += header.sampleCount;
  previousLast_ = header.xn;
  return {};
}

}  // namespace sismova::fieldtools
