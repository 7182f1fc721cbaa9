/*
 * Encodes short hand-worked sample runs and longer synthetic signals with the Steim-1 encoder,
 * then checks packed words, raw record bytes and the samples a miniSEED reader gets back. The
 * fixture loads samples and rate into its workspace, and a collecting target gathers the records.
 * Encodings within one test share that workspace, so words left by an earlier one can show up in a
 * later one.
 */
#include "conversion/steim1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "conversion/mseed_record.h"
#include "tests/support/collecting_target.h"
#include "tests/support/example_station.h"
#include "tests/support/mseed_reader.h"
#include "tests/support/recording_sink.h"
#include "tools/recorder_synth.h"

namespace sismova {
namespace {

using testing::CollectingTarget;

class Steim1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateWorkspace(workspace, sink));
    testing::SetExampleStation(workspace);
  }

  // `samples` must not be empty: the encoder reads the first and last sample unconditionally. It
  // ignores the rate, which matters for the start times of the records.
  CollectingTarget Encode(const std::vector<std::int32_t>& samples, int rate = 100) {
    workspace.nSampleCount = static_cast<std::int32_t>(samples.size());
    workspace.nSampleRate = rate;
    workspace.bComponent = 0;
    CollectingTarget target;
    EXPECT_EQ(EncodeComponent(workspace, samples.data(), target), 1);
    return target;
  }

  ConversionWorkspace workspace;
  testing::RecordingSink sink;
};

TEST_F(Steim1Test, WordsArePackedFirstDifferenceLowest) {
  struct Case {
    std::vector<std::int32_t> samples;
    std::vector<std::uint32_t> frame0;  // words 0 to 2 + data words
    int sampleCount;
  };
  // In the first case the differences are 1000 (from 0), 3, -2, 5, 4, 40, -10. 1000 is too wide
  // for 8 bits, so it pairs with 3 as code 2; the next four fit code 1, and -10, left alone, takes
  // code 3. Slots 3, 4 and 5 put their codes at bits 24, 22 and 20 of word 0: 0x02000000 +
  // 0x00400000 + 0x00300000 = 0x02700000.
  const Case cases[] = {
      {{1000, 1003, 1001, 1006, 1010, 1050, 1040},
       {0x02700000, 1000, 1040, 0x000303E8, 0x280405FE, 0xFFFFFFF6},
       7},
      {{7, 8, 9}, {0x01000000, 7, 9, 0x00010107}, 3},
      {{0, 1, 2, 300}, {0x02800000, 0, 300, 0x00010000, 0x012A0001}, 4},
      {{-5000000},
       {0x03000000, static_cast<std::uint32_t>(-5000000), static_cast<std::uint32_t>(-5000000),
        static_cast<std::uint32_t>(-5000000)},
       1},
      // The limits of each width: -128 and 127 stay 8-bit, -32,768 and 32,767 16-bit (the last
      // two of four samples take the end-of-samples choice) ...
      {{-128, -1, -129, -2},
       {0x01000000, static_cast<std::uint32_t>(-128), static_cast<std::uint32_t>(-2), 0x7F807F80},
       4},
      {{-32768, -1, -32769, -2},
       {0x02800000, static_cast<std::uint32_t>(-32768), static_cast<std::uint32_t>(-2), 0x7FFF8000,
        0x7FFF8000},
       4},
      // ... and one step beyond them takes the next width.
      {{-129, -2, -130, -3},
       {0x02800000, static_cast<std::uint32_t>(-129), static_cast<std::uint32_t>(-3), 0x007FFF7F,
        0x007FFF80},
       4},
      {{128, 0, 127, -1},
       {0x02800000, 128, static_cast<std::uint32_t>(-1), 0xFF800080, 0xFF80007F},
       4},
      {{-32769, -32768, -32767, -32766},
       {0x03400000, static_cast<std::uint32_t>(-32769), static_cast<std::uint32_t>(-32766),
        0xFFFF7FFF, 0x00010101},
       4},
      {{32768, 32769, 32770, 32771}, {0x03400000, 32768, 32771, 0x00008000, 0x00010101}, 4},
  };
  for (const Case& c : cases) {
    CollectingTarget target = Encode(c.samples);
    ASSERT_EQ(target.RecordCount(), 1u);
    EXPECT_EQ(target.SampleCount(0), c.sampleCount);
    for (std::size_t w = 0; w < c.frame0.size(); ++w) {
      EXPECT_EQ(target.Word(0, 0, static_cast<int>(w)), c.frame0[w])
          << "word " << w << " of samples starting " << c.samples[0];
    }
    // The slot after the last data word must read 0. The encoder does not clear the frames
    // beforehand, so without its final clearing the three-sample case would still show 0x280405FE
    // here from the case before.
    EXPECT_EQ(target.Word(0, 0, static_cast<int>(c.frame0.size())), 0u);
  }
}

TEST_F(Steim1Test, DataSectionBytesOfTheSevenSampleRecord) {
  CollectingTarget target = Encode({1000, 1003, 1001, 1006, 1010, 1050, 1040});
  const std::uint8_t expected[] = {0x00, 0x00, 0x70, 0x02, 0xE8, 0x03, 0x00, 0x00,
                                   0x10, 0x04, 0x00, 0x00, 0xE8, 0x03, 0x03, 0x00,
                                   0xFE, 0x05, 0x04, 0x28, 0xF6, 0xFF, 0xFF, 0xFF};
  // The data section starts at byte 64, its words in little-endian order: 0x02700000 stands as 00
  // 00 70 02.
  EXPECT_EQ(std::memcmp(target.Record(0) + 64, expected, sizeof expected), 0);
  // Starts at the file's start time itself.
  const std::uint8_t* h = target.Record(0);
  EXPECT_EQ(h[24], 9);
  EXPECT_EQ(h[25], 26);
  EXPECT_EQ(h[26], 15);
  // Bytes 28 and 29 hold the fraction of a second in units of 0.0001 s, low byte first.
  EXPECT_EQ(h[28] | h[29] << 8, 0);
  auto decoded = testing::DecodeMseed(target.bytes);
  EXPECT_TRUE(decoded.Clean()) << decoded.error;
  EXPECT_EQ(decoded.samples, (std::vector<std::int32_t>{1000, 1003, 1001, 1006, 1010, 1050, 1040}));
}

// Where records end: 942 counted words; the word in the last slot opens the next record.
TEST_F(Steim1Test, RecordBoundaries) {
  struct Case {
    std::size_t count;
    std::vector<int> sampleCounts;
  };
  // Differences of a constant signal fit 8 bits, so 942 words of four hold 3768 samples. Exactly
  // 3768 end the component before the last slot is filled, hence no second record; three more fill
  // that slot, yet are counted in the next record.
  const Case cases[] = {
      {10000, {3768, 3768, 2464}},
      {3768, {3768}},
      {3771, {3768, 3}},  // the final three samples fill the last slot
      {3772, {3768, 4}},
  };
  for (const Case& c : cases) {
    CollectingTarget target = Encode(synth::Constant(c.count, 5));
    ASSERT_EQ(target.RecordCount(), c.sampleCounts.size()) << c.count;
    for (std::size_t r = 0; r < c.sampleCounts.size(); ++r) {
      EXPECT_EQ(target.SampleCount(r), c.sampleCounts[r]) << c.count << " record " << r;
    }
    auto decoded = testing::DecodeMseed(target.bytes);
    EXPECT_TRUE(decoded.Clean()) << decoded.error;
    EXPECT_EQ(decoded.samples, synth::Constant(c.count, 5));
    EXPECT_EQ(decoded.traceCount, 1);
  }
  // The constant signal's records start 0, 37.68 and 75.36 s after the file's start.
  CollectingTarget target = Encode(synth::Constant(10000, 0));
  auto decoded = testing::DecodeMseed(target.bytes);
  const std::int64_t start = testing::HpTime(2005, 241, 9, 26, 15, 0);
  ASSERT_EQ(decoded.records.size(), 3u);
  EXPECT_EQ(decoded.records[0].startTime, start);
  // Reader times are in microseconds: 3768 samples at 100 per second last 37,680,000.
  EXPECT_EQ(decoded.records[1].startTime, start + 37'680'000);
  EXPECT_EQ(decoded.records[2].startTime, start + 75'360'000);
  EXPECT_EQ(decoded.records[2].sequenceNumber, 3);
}

TEST_F(Steim1Test, SignalsRoundTripThroughLibmseed) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> samples;
    int rate;
  };
  // At rates 128, 1024 and 3 a sample interval is no whole number of 0.0001 s ticks, so a start
  // time summed from rounded intervals would drift.
  const Case cases[] = {
      {"typical noise", synth::TypicalNoise(50'000, 1), 100},
      {"mixed 8/16/32-bit differences", synth::MixedDifferences(20'000, 2), 200},
      {"full-scale extremes", synth::FullScaleExtremes(10'000, 3), 100},
      {"odd rate 128", synth::TypicalNoise(30'000, 4), 128},
      {"rate 1024", synth::TypicalNoise(30'000, 5), 1024},
      {"rate 3", synth::TypicalNoise(9'000, 6), 3},
  };
  for (const Case& c : cases) {
    CollectingTarget target = Encode(c.samples, c.rate);
    auto decoded = testing::DecodeMseed(target.bytes);
    EXPECT_TRUE(decoded.Clean()) << c.name << ": " << decoded.error
                                 << (decoded.log.empty() ? "" : decoded.log[0]);
    EXPECT_EQ(decoded.samples, c.samples) << c.name;
    EXPECT_EQ(decoded.traceCount, 1) << c.name;
    // Every record starts (index of its first sample) / rate after the file's start, to the tick.
    const std::int64_t start = testing::HpTime(2005, 241, 9, 26, 15, 0);
    std::int64_t index = 0;
    for (const auto& record : decoded.records) {
      // Multiplying before dividing truncates just once, to whole ticks, and the factor 100 turns
      // ticks into microseconds. At rate 3, index 4 gives 40000 / 3 = 13333 ticks, so 1,333,300
      // and not 1,333,333.
      EXPECT_EQ(record.startTime, start + index * 10000 / c.rate * 100) << c.name;
      EXPECT_EQ(record.sampleRate, c.rate);
      index += record.sampleCount;
    }
  }
}

}  // namespace
}  // namespace sismova
