// The record reader against Debian's libmseed, the independent reader, on the same records: our
// outputs of generated signals and the decoder fuzzer's seed records. Both must read the same
// header fields and the same samples. Then the faults the reader must name.
#include "fieldtools/mseed_decoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/converted_file.h"
#include "tests/support/mseed_reader.h"

namespace sismova::fieldtools {
namespace {

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Decodes `record` with both readers and expects the same account of it.
void ExpectSameAsLibmseed(const std::uint8_t* record, const std::string& where) {
  SCOPED_TRACE(where);
  DecodedHeader header;
  std::vector<std::int32_t> samples(kMaxRecordSamples);
  ASSERT_EQ(DecodeRecord(record, header, samples.data()), "");

  const testing::DecodedStream theirs =
      testing::DecodeMseed(std::vector<std::uint8_t>(record, record + kMseedRecordSize));
  ASSERT_TRUE(theirs.Clean()) << theirs.error;
  ASSERT_EQ(theirs.records.size(), 1u);
  const testing::DecodedRecord& r = theirs.records[0];
  EXPECT_EQ(header.sequenceNumber, r.sequenceNumber);
  EXPECT_EQ(header.quality, r.quality);
  EXPECT_EQ(header.station, r.station);
  EXPECT_EQ(header.location, r.location);
  EXPECT_EQ(header.channel, r.channel);
  EXPECT_EQ(header.network, r.network);
  EXPECT_EQ(header.startTicks * 100, r.startTime);  // libmseed counts microseconds
  EXPECT_EQ(SampleRate(header.rateFactor, header.rateMultiplier), r.sampleRate);
  EXPECT_EQ(header.sampleCount, r.sampleCount);
  EXPECT_EQ(header.encoding, r.encoding);
  EXPECT_EQ(header.wordOrder, r.byteOrder);
  samples.resize(header.sampleCount);
  EXPECT_EQ(samples, theirs.samples);
  if (!samples.empty()) {
    EXPECT_EQ(header.x0, samples.front());
    EXPECT_EQ(header.xn, samples.back());
  }
}

void ExpectFileSameAsLibmseed(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  ASSERT_FALSE(bytes.empty()) << path;
  ASSERT_EQ(bytes.size() % kMseedRecordSize, 0u) << path;
  for (std::size_t at = 0; at < bytes.size(); at += kMseedRecordSize) {
    ExpectSameAsLibmseed(bytes.data() + at,
                         path + ", record " + std::to_string(at / kMseedRecordSize + 1));
  }
}

// Differences just inside and just beyond each word size, and swings across the full 24-bit range.
std::vector<std::int32_t> DifferenceLimits() {
  std::vector<std::int32_t> samples = {0};
  for (int round = 0; round < 200; ++round) {
    for (std::int32_t step : {127, -128, 128, -129, 32767, -32768, 32768, -32769}) {
      samples.push_back(samples.back() + step);
    }
    samples.push_back(8'388'607);
    samples.push_back(-8'388'608);
    samples.push_back(0);
  }
  return samples;
}

struct SignalCase {
  const char* name;
  std::vector<std::int32_t> samples;
};

TEST(MseedDecoderTest, ReadsOurOutputsAsLibmseedDoes) {
  const SignalCase cases[] = {
      {"typical noise", synth::TypicalNoise(20'000, 1)},
      {"8/16/32-bit mix", synth::MixedDifferences(20'000, 2)},
      {"full-scale extremes", synth::FullScaleExtremes(6'000, 3)},
      {"difference limits", DifferenceLimits()},
      {"constant, three records", synth::Constant(10'000, -128)},
      {"one sample at negative full scale", {-8'388'608}},
      {"one sample at positive full scale", {8'388'607}},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int32_t> reversed(c.samples.rbegin(), c.samples.rend());
    auto converted =
        testing::ConvertRecorder({}, c.samples, synth::Constant(c.samples.size(), 0), reversed);
    ASSERT_EQ(converted->result, FileOutcome::kConverted);
    for (const std::string& output : converted->outputs) ExpectFileSameAsLibmseed(output);
  }
}

// The fuzzer's corpus holds records of our outputs, which both readers must read alike, and the
// fuzzer's findings, named refused_*, which our reader must refuse. A finding may be shorter than a
// record: the fuzzer pads it with zeros, and so does this test.
TEST(MseedDecoderTest, ReadsTheFuzzCorpusAsLibmseedDoes) {
  const std::filesystem::path corpus = SISMOVA_SOURCE_DIR "/fuzz/corpus/mseed_decoder";
  std::size_t seeds = 0, findings = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::vector<std::uint8_t> record = ReadBytes(entry.path().string());
    if (entry.path().filename().string().starts_with("refused_")) {
      ASSERT_LE(record.size(), kMseedRecordSize) << entry.path();
      record.resize(kMseedRecordSize);
      DecodedHeader header;
      std::vector<std::int32_t> samples(kMaxRecordSamples);
      EXPECT_NE(DecodeRecord(record.data(), header, samples.data()), "") << entry.path();
      ++findings;
      continue;
    }
    ASSERT_EQ(record.size(), kMseedRecordSize) << entry.path();
    ExpectSameAsLibmseed(record.data(), entry.path().string());
    ++seeds;
  }
  EXPECT_GE(seeds, 4u);
  EXPECT_GE(findings, 1u);
}

// A record of the 8/16/32-bit mix, changed by `change`, must be refused with `problem` in the text.
struct FaultCase {
  const char* name;
  void (*change)(std::uint8_t* record);
  const char* problem;
};

void Put16(std::uint8_t* at, int value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// A record the fuzzer found (the rest of its 4096 bytes zero): blockette 1000 at byte 48 points to
// a second one at byte 64, where the data begins, which declares ASCII data in records of 2^0
// bytes.
constexpr std::uint8_t kSecondBlockette1000[] = {
    '0',  '0',  '0',  '0',  '0',  '1',  'D',  ' ',  'A',  ' ',  ' ',  ' ',  ' ',  ' ',
    ' ',  'H',  'H',  'N',  'X',  'Y',  0x1f, 0x08, 0x01, 0x00, 0x05, 0x00, 0x00, 0x08,
    0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x40, 0x00, 0x30, 0x00, 0xe8, 0x03, 0x40, 0x00, 0x0a, 0x00, 0x0c, 0x2c,
    0x00, 0x00, 0x00, 0x00, 0xf7, 0xff, 0xff, 0xff, 0xe8, 0x03, 0x00};

TEST(MseedDecoderTest, NamesWhatDoesNotHold) {
  auto converted = testing::ConvertRecorder({}, synth::MixedDifferences(2'000, 4),
                                            synth::Constant(2'000, 0), synth::Constant(2'000, 0));
  ASSERT_EQ(converted->result, FileOutcome::kConverted);
  const std::vector<std::uint8_t> sound = ReadBytes(converted->outputs[0]);
  ASSERT_GE(sound.size(), kMseedRecordSize);

  const FaultCase cases[] = {
      {"a flipped bit in a difference", [](std::uint8_t* r) { r[64 + 5 * 4] ^= 0x10; },
       "differs from Xn"},
      {"a flipped bit in Xn", [](std::uint8_t* r) { r[64 + 8] ^= 0x01; }, "differs from Xn"},
      {"a code changed to no data", [](std::uint8_t* r) { r[64 + 3] &= 0xFC; }, "differs from Xn"},
      {"a letter in the sequence number", [](std::uint8_t* r) { r[3] = 'A'; },
       "sequence number \"000A01\" is not six digits"},
      {"an unknown quality indicator", [](std::uint8_t* r) { r[6] = 'X'; },
       "quality indicator 0x58"},
      {"a reserved byte that is not a space", [](std::uint8_t* r) { r[7] = '"'; },
       "reserved byte 0x22 is not a space"},
      {"day 366 of a common year", [](std::uint8_t* r) { Put16(r + 22, 366); },
       "start time 2005,366 09:26:15.0000 is not a valid time"},
      {"ticks beyond a second", [](std::uint8_t* r) { Put16(r + 28, 10000); }, "not a valid time"},
      {"the year 2101", [](std::uint8_t* r) { Put16(r + 20, 2101); }, "start time 2101,241"},
      {"no blockette 1000", [](std::uint8_t* r) { Put16(r + 48, 1001); }, "no blockette 1000"},
      {"a blockette chain that loops",
       [](std::uint8_t* r) {
         Put16(r + 48, 999);
         Put16(r + 50, 48);
       },
       "blockette chain points to byte 48"},
      {"a blockette of four bytes before blockette 1000",
       [](std::uint8_t* r) {
         std::memmove(r + 52, r + 48, 8);
         Put16(r + 48, 999);
         Put16(r + 50, 52);
       },
       "blockette chain points to byte 52"},
      {"a chain beyond the record", [](std::uint8_t* r) { Put16(r + 46, 4090); },
       "blockette chain points to byte 4090"},
      {"Steim-2", [](std::uint8_t* r) { r[52] = 11; }, "encoding format 11, not Steim-1"},
      {"big-endian", [](std::uint8_t* r) { r[53] = 1; }, "word order 1, not little-endian"},
      {"8192-byte records", [](std::uint8_t* r) { r[54] = 13; }, "record length 2^13"},
      {"data off the frame grid", [](std::uint8_t* r) { Put16(r + 44, 70); },
       "data begins at byte 70"},
      {"more samples than the frames hold", [](std::uint8_t* r) { Put16(r + 30, 3780); },
       "the header counts 3780 samples"},
      {"one sample that is not Xn", [](std::uint8_t* r) { Put16(r + 30, 1); }, "differs from Xn"},
      {"a header that counts two blockettes", [](std::uint8_t* r) { r[39] = 2; },
       "the header counts 2 blockettes, the chain holds 1"},
      {"a blockette 1001 after blockette 1000",
       [](std::uint8_t* r) {
         Put16(r + 50, 56);
         Put16(r + 56, 1001);
         Put16(r + 58, 0);
         r[39] = 2;
       },
       "blockette 1001 at byte 56 besides blockette 1000"},
      {"blockette 1000 reaching into the data",
       [](std::uint8_t* r) {
         std::memmove(r + 60, r + 48, 8);
         Put16(r + 46, 60);
       },
       "data begins at byte 64, within the blockette chain ending at byte 68"},
      {"a second blockette 1000 over the data, as the fuzzer found it",
       [](std::uint8_t* r) {
         std::memset(r, 0, kMseedRecordSize);
         std::memcpy(r, kSecondBlockette1000, sizeof kSecondBlockette1000);
       },
       "a second blockette 1000 at byte 64"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> record(sound.begin(), sound.begin() + kMseedRecordSize);
    c.change(record.data());
    DecodedHeader header;
    std::vector<std::int32_t> samples(kMaxRecordSamples);
    EXPECT_NE(DecodeRecord(record.data(), header, samples.data()).find(c.problem),
              std::string::npos)
        << DecodeRecord(record.data(), header, samples.data());
  }
}

TEST(MseedDecoderTest, AppliesATimeCorrectionNotYetApplied) {
  auto converted = testing::ConvertRecorder({}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3});
  ASSERT_EQ(converted->result, FileOutcome::kConverted);
  std::vector<std::uint8_t> record = ReadBytes(converted->outputs[0]);
  ASSERT_EQ(record.size(), kMseedRecordSize);
  DecodedHeader header;
  std::int32_t samples[kMaxRecordSamples];
  ASSERT_EQ(DecodeRecord(record.data(), header, samples), "");
  const std::int64_t uncorrected = header.startTicks;

  record[40] = 0x10;  // a correction of 0x2710 = 10,000 ticks, one second
  record[41] = 0x27;
  ExpectSameAsLibmseed(record.data(), "correction to apply");
  ASSERT_EQ(DecodeRecord(record.data(), header, samples), "");
  EXPECT_EQ(header.startTicks, uncorrected + 10'000);

  record[36] |= 0x02;  // already applied
  ExpectSameAsLibmseed(record.data(), "correction applied");
  ASSERT_EQ(DecodeRecord(record.data(), header, samples), "");
  EXPECT_EQ(header.startTicks, uncorrected);
}

TEST(MseedDecoderTest, SampleRateFromFactorAndMultiplier) {
  struct {
    std::int16_t factor, multiplier;
    double rate;
  } const cases[] = {{100, 1, 100}, {25, 4, 100}, {1, -10, 0.1}, {-10, 1, 0.1},
                     {-2, -5, 0.1}, {0, 1, 0},    {100, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(SampleRate(c.factor, c.multiplier), c.rate) << c.factor << " " << c.multiplier;
  }
}

}  // namespace
}  // namespace sismova::fieldtools
