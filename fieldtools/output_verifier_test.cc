// Outputs read back from disk: sound ones pass, in every format the converter writes, and each
// fault made on disk between writing and reading back is named with its record.
#include "fieldtools/output_verifier.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fieldtools/format_text.h"
#include "tests/support/converted_file.h"

namespace sismova::fieldtools {
namespace {

constexpr std::size_t kSamples = 20'000;  // seven records of typical noise per component

// Holds one conversion of three signals at a time. The tests damage its output files or the
// expectation drawn from it, and let the verifier name the difference.
class OutputVerifierTest : public ::testing::Test {
 protected:
  void SetUp() override { Convert({}); }

  // The three signals go in as components Z, N and E, the order in which Expected() and outputs[]
  // are indexed. Each call replaces the conversion before, so traces and paths taken from that one
  // must not be used afterwards.
  void Convert(const RecordFormat& format) {
    converted = testing::ConvertRecorder({}, signals[0], signals[1], signals[2], format);
    // A failed ASSERT returns from this function only; the calling test runs on.
    ASSERT_EQ(converted->result, FileOutcome::kConverted);
  }

  // The trace returned owns no text and no samples: it points into the workspace, channels and
  // signals. It holds until the next Convert(), or for its channel until the next call for the
  // same component.
  ExpectedTrace Expected(int component, const RecordFormat& format = {}) {
    const ConversionWorkspace& w = converted->workspace;
    // Kept in a member because the trace only views the text; a local string would be gone on
    // return. Component 0 gives "HHZ".
    channels[component] = std::string("HH") + "ZNE"[component];
    return {w.szStationCode,
            "XY",
            channels[component],
            w.nSampleRate,
            ToTicks({w.wYear, w.wDayOfYear, w.bHour, w.bStartMinute, w.bStartSecond}),
            signals[component].data(),
            static_cast<std::size_t>(w.nSampleCount),
            format};
  }

  // Constant, so that every conversion and every expectation starts from the same samples; a test
  // that wants another value changes a copy.
  const std::vector<std::int32_t> signals[3] = {synth::TypicalNoise(kSamples, 1),
                                                synth::MixedDifferences(kSamples, 2),
                                                synth::FullScaleExtremes(kSamples, 3)};
  std::unique_ptr<testing::ConvertedFile> converted;
  std::string channels[3];
  // Shared by all the checks of a test, failed ones included: Verify() sets its sample count back
  // to 0, and the last sample left from an earlier file is not looked at for a first record.
  OutputVerifier verifier;
};

TEST_F(OutputVerifierTest, SoundOutputsPass) {
  for (int c = 0; c < 3; ++c) {
    const OutputCheck check = verifier.Verify(converted->outputs[c].c_str(), Expected(c));
    EXPECT_TRUE(check.Passed()) << converted->outputs[c] << ": " << check.problem;
    EXPECT_EQ(check.bytes, std::filesystem::file_size(converted->outputs[c]));
    // The record count is a division rounded down, so the product gives the file's length only
    // when no partial record is left over.
    EXPECT_EQ(check.records * 4096, check.bytes);
    EXPECT_GE(check.records, 7u);
  }
}

// Flips the bits of `mask` in one byte, so a case states the change and not the new value: '2' ^
// '3' is 1, which makes a digit 2 a 3. The stream closes on return, so the change is in the file
// before it is verified.
void ChangeByte(const std::string& path, std::size_t offset, std::uint8_t mask) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(static_cast<std::streamoff>(offset));
  const auto byte = static_cast<std::uint8_t>(file.get());
  // Reading moved the position on by one, and a file stream needs a seek between reading and
  // writing.
  file.seekp(static_cast<std::streamoff>(offset));
  file.put(static_cast<char>(byte ^ mask));
}

// Writes the low byte first, as the header fields of the default format are stored: 50 becomes the
// bytes 50 and 0.
void Put16(const std::string& path, std::size_t offset, int value) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  file.put(static_cast<char>(value)).put(static_cast<char>(value >> 8));
}

// A fault made on the Z output, or on what it is checked against, and the problem it must give.
struct FaultCase {
  const char* name;
  // Null when the file stays as converted.
  void (*onDisk)(const std::string& path);
  // Null when the expectation stays as it is. `samples` is storage of the caller's, for a changed
  // copy that must live until the check is done.
  void (*onExpected)(ExpectedTrace& expected, std::vector<std::int32_t>& samples);
  // Looked for anywhere in the message, so a case can leave out the parts that depend on the
  // signal.
  const char* problem;
};

constexpr std::size_t R2 = 4096;  // where record 2 begins

TEST_F(OutputVerifierTest, NamesTheRecordAndWhatDiffers) {
  // Verification stops at the first difference, so each fault must get past the checks before the
  // one it is meant for. Cutting the file to 2 * 4096 bytes leaves two sound records, and only the
  // total at the end shows the loss; cutting it to 3 * 4096 - 100 = 12188 bytes fails before any
  // record is read.
  const FaultCase cases[] = {
      {"a flipped bit in a frame of record 2",
       [](const std::string& p) { ChangeByte(p, R2 + 64 + 10 * 64 + 5 * 4, 0x04); }, nullptr,
       "record 2: last sample"},
      {"Xn of record 2 changed", [](const std::string& p) { ChangeByte(p, R2 + 64 + 8, 0x01); },
       nullptr, "record 2: last sample"},
      {"a cut record", [](const std::string& p) { std::filesystem::resize_file(p, 3 * R2 - 100); },
       nullptr, "12188 bytes are not whole records of 4096 bytes: record 3 is cut"},
      {"the last records lost",
       [](const std::string& p) { std::filesystem::resize_file(p, 2 * R2); }, nullptr,
       "records hold"},
      {"an empty file", [](const std::string& p) { std::filesystem::resize_file(p, 0); }, nullptr,
       "holds no record"},
      {"a missing file", [](const std::string& p) { std::filesystem::remove(p); }, nullptr,
       "cannot be read back: No such file or directory"},
      {"record 2 numbered 3", [](const std::string& p) { ChangeByte(p, R2 + 5, '2' ^ '3'); },
       nullptr, "record 2: sequence number 3, not 2"},
      {"record 2 a second late", [](const std::string& p) { ChangeByte(p, R2 + 26, 0x01); },
       nullptr, "record 2: starts at 2005-08-29T09:26:"},
      {"record 3 with another station",
       [](const std::string& p) { ChangeByte(p, 2 * R2 + 9, 0x01); }, nullptr,
       "record 3: station \"ACC\", not \"ABC\""},
      {"record 3 with another network",
       [](const std::string& p) { ChangeByte(p, 2 * R2 + 19, 'Y' ^ 'Z'); }, nullptr,
       "record 3: network \"XZ\", not \"XY\""},
      {"record 2 with another channel",
       [](const std::string& p) { ChangeByte(p, R2 + 17, 'Z' ^ 'N'); }, nullptr,
       "record 2: channel \"HHN\", not \"HHZ\""},
      {"record 2 with a location code",
       [](const std::string& p) { ChangeByte(p, R2 + 13, ' ' ^ '0'); }, nullptr,
       "record 2: location \"0\", not empty"},
      {"record 2 holding no sample", [](const std::string& p) { Put16(p, R2 + 30, 0); }, nullptr,
       "record 2: holds no sample"},
      {"record 2 at another rate", [](const std::string& p) { Put16(p, R2 + 32, 50); }, nullptr,
       "record 2: 50 samples per second, not 100"},
      {"record 2's first difference", [](const std::string& p) { ChangeByte(p, R2 + 64 + 12, 1); },
       nullptr, "record 2: first difference"},
      {"a sample the recorder file holds otherwise", nullptr,
       [](ExpectedTrace& e, std::vector<std::int32_t>& samples) {
         samples.assign(e.samples, e.samples + e.sampleCount);
         // Index 7561 is sample 7562 in the message, which counts from 1. The record on disk is
         // sound in itself, so it is integrated and compared sample by sample to find this one.
         samples[7'561] += 1;
         e.samples = samples.data();
       },
       "record 4: sample 7562 is"},
      {"more samples in the recorder file", nullptr,
       [](ExpectedTrace& e, std::vector<std::int32_t>&) { e.sampleCount += 1; },
       "records hold 20000 samples, the recorder file has 20001"},
      {"fewer samples in the recorder file than the first record holds", nullptr,
       [](ExpectedTrace& e, std::vector<std::int32_t>&) { e.sampleCount = 10; },
       "record 1: holds samples beyond the recorder file's 10"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new conversion for each case, since the case before may have damaged the file. It must
    // come before the path and the expectation are taken, as both refer to the current conversion.
    SetUp();
    const std::string& path = converted->outputs[0];
    ExpectedTrace expected = Expected(0);
    // Declared here and not in the case's function, because expected.samples may point into it
    // during Verify().
    std::vector<std::int32_t> samples;
    if (c.onDisk) c.onDisk(path);
    if (c.onExpected) c.onExpected(expected, samples);
    const OutputCheck check = verifier.Verify(path.c_str(), expected);
    EXPECT_NE(check.problem.find(c.problem), std::string::npos) << check.problem;
  }
}

// Every length, encoding and byte order: the outputs pass, read as the run wrote them, and a
// sample the recorder file holds otherwise, a damaged frame, a cut record or another format
// expected is named.
TEST_F(OutputVerifierTest, EachFormatPassesAndItsFaultsAreNamed) {
  for (SteimEncoding encoding : {SteimEncoding::kSteim1, SteimEncoding::kSteim2}) {
    for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
      for (std::size_t length = kMinRecordLength; length <= kMaxRecordLength; length *= 2) {
        const RecordFormat format{length, encoding, order};
        SCOPED_TRACE(DescribeFormat(format));
        Convert(format);
        for (int c = 0; c < 3; ++c) {
          const OutputCheck check =
              verifier.Verify(converted->outputs[c].c_str(), Expected(c, format));
          EXPECT_TRUE(check.Passed()) << converted->outputs[c] << ": " << check.problem;
          EXPECT_EQ(check.bytes, std::filesystem::file_size(converted->outputs[c]));
          EXPECT_EQ(check.records * length, check.bytes);
          // The damage below goes into record 2, so there must be one.
          EXPECT_GE(check.records, 2u);
        }

        const std::string& path = converted->outputs[0];
        ExpectedTrace expected = Expected(0, format);
        std::vector<std::int32_t> changed(signals[0]);
        // The very last sample, so every record before the last must pass before the difference is
        // met.
        changed[kSamples - 1] += 1;
        expected.samples = changed.data();
        const OutputCheck last = verifier.Verify(path.c_str(), expected);
        EXPECT_NE(last.problem.find(": sample 20000 is"), std::string::npos) << last.problem;
        // Found at position 0 means that the message begins with it. The number of records is also
        // the number of the last one.
        EXPECT_EQ(last.problem.rfind(FormatText("record %zu: ", last.records), 0), 0u)
            << last.problem;

        // Only the expectation changes its byte order; the file is still sound here, which is why
        // this comes before the damage.
        RecordFormat other = format;
        other.byteOrder = order == ByteOrder::kBig ? ByteOrder::kLittle : ByteOrder::kBig;
        const OutputCheck otherOrder = verifier.Verify(path.c_str(), Expected(0, other));
        EXPECT_NE(otherOrder.problem.find("record 1: word order"), std::string::npos)
            << otherOrder.problem;

        // The last bit of the first frame's word 5 (a difference's lowest in either order).
        const std::size_t word5 = length + 64 + 5 * 4;
        // The lowest byte of a word is its last in big-endian order and its first in
        // little-endian. With records of 4096 bytes word5 is 4096 + 64 + 20 = 4180, so byte 4183
        // or 4180 changes.
        ChangeByte(path, order == ByteOrder::kBig ? word5 + 3 : word5, 0x01);
        const OutputCheck damaged = verifier.Verify(path.c_str(), Expected(0, format));
        EXPECT_EQ(damaged.problem.rfind("record 2: ", 0), 0u) << damaged.problem;

        // Gives this size whether the file was longer or shorter. For 4096 bytes a record it is
        // 12287: two whole records and a cut third. The damage in record 2 no longer shows, as the
        // length is checked first.
        std::filesystem::resize_file(path, 3 * length - 1);
        EXPECT_EQ(verifier.Verify(path.c_str(), Expected(0, format)).problem,
                  FormatText("%zu bytes are not whole records of %zu bytes: record 3 is cut",
                             3 * length - 1, length));
      }
    }
  }
}

// Files of more records than one read takes, of the shortest and the longest length: they pass,
// and a sample far into the file is named with its record, counted across the reads.
TEST(OutputVerifierChunkTest, RecordsAreCountedAcrossReads) {
  const std::vector<std::int32_t> noise = synth::TypicalNoise(200'000, 6);
  for (std::size_t length : {kMinRecordLength, kMaxRecordLength}) {
    const RecordFormat format{length, SteimEncoding::kSteim1, ByteOrder::kBig};
    SCOPED_TRACE(DescribeFormat(format));
    auto converted = testing::ConvertRecorder({}, noise, noise, noise, format);
    ASSERT_EQ(converted->result, FileOutcome::kConverted);
    const ConversionWorkspace& w = converted->workspace;
    ExpectedTrace expected{
        w.szStationCode,
        "XY",
        "HHZ",
        w.nSampleRate,
        ToTicks({w.wYear, w.wDayOfYear, w.bHour, w.bStartMinute, w.bStartSecond}),
        noise.data(),
        noise.size(),
        format};
    OutputVerifier verifier;
    const OutputCheck check = verifier.Verify(converted->outputs[0].c_str(), expected);
    EXPECT_TRUE(check.Passed()) << check.problem;
    // A read takes 32 * 4096 = 131072 bytes, 16 records of 8192 bytes, so a longer file than two
    // of these needs a third read.
    EXPECT_GT(check.records * length, 2 * 32 * 4096);  // more than two reads

    std::vector<std::int32_t> changed = noise;
    // The last sample lies in the last read, so its number and its record's come out right only if
    // both are carried over from read to read.
    changed.back() += 1;
    expected.samples = changed.data();
    // check.records comes from the sound pass above and is the last record's number.
    EXPECT_EQ(verifier.Verify(converted->outputs[0].c_str(), expected)
                  .problem.rfind(FormatText("record %zu: sample 200000 is", check.records), 0),
              0u);
  }
}

// The length is refused before the file is opened, and so before it is used as a divisor, which
// matters for 0.
TEST_F(OutputVerifierTest, ARecordLengthTheReaderDoesNotReadIsSaid) {
  ExpectedTrace expected = Expected(0);
  // Besides 0, one length that is too short, one that is no power of two and one that is too long.
  for (std::size_t length : {0, 128, 300, 16384}) {
    expected.format.length = length;
    EXPECT_EQ(verifier.Verify(converted->outputs[0].c_str(), expected).problem,
              FormatText("records of %zu bytes are none the record reader reads", length));
  }
}

}  // namespace
}  // namespace sismova::fieldtools
