#include "conversion/steim2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "conversion/mseed_record.h"
#include "tests/support/collecting_target.h"
#include "tests/support/example_station.h"
#include "tests/support/mseed_reader.h"
#include "tests/support/recording_sink.h"

namespace sismova {
namespace {

using testing::CollectingTarget;

class Steim2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateWorkspace(workspace, sink));
    testing::SetExampleStation(workspace);
  }

  Steim2Result Encode(const std::vector<std::int32_t>& samples, CollectingTarget& target,
                      RecordFormat format = kSdsDefaultFormat) {
    workspace.recordFormat = format;
    workspace.nSampleCount = static_cast<std::int32_t>(samples.size());
    workspace.nSampleRate = 100;
    workspace.bComponent = 0;
    return EncodeComponentSteim2(workspace, samples.data(), target, tooWideAt);
  }

  // Word w of frame f of record `index`, read in the record's byte order.
  static std::uint32_t Word(const CollectingTarget& target, std::size_t index, int frame, int w,
                            ByteOrder order) {
    const std::uint8_t* at = target.Record(index) + 64 + (frame * 16 + w) * 4;
    return order == ByteOrder::kBig
               ? static_cast<std::uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3]
               : static_cast<std::uint32_t>(at[3]) << 24 | at[2] << 16 | at[1] << 8 | at[0];
  }

  ConversionWorkspace workspace;
  testing::RecordingSink sink;
  std::int32_t tooWideAt = 0;
};

// Samples whose differences after the first are `differences`, repeated.
std::vector<std::int32_t> FromDifferences(std::int32_t first,
                                          const std::vector<std::int32_t>& differences) {
  std::vector<std::int32_t> samples{first};
  for (std::int32_t d : differences) samples.push_back(samples.back() + d);
  return samples;
}

TEST_F(Steim2Test, EachWidthTakesItsWordAndLibmseedReadsIt) {
  // The expected words are worked out here from the format's layout: the dnib on top, then each
  // difference in its width, first highest.
  struct Layout {
    std::uint32_t code, dnib;
    int count, width;
  };
  const Layout layouts[] = {{3, 2, 7, 4},  {3, 1, 6, 5},  {3, 0, 5, 6}, {1, 0, 4, 8},
                            {2, 3, 3, 10}, {2, 2, 2, 15}, {2, 1, 1, 30}};
  for (const Layout& layout : layouts) {
    const std::int32_t high = (1 << (layout.width - 1)) - 1;
    const std::int32_t low = -(1 << (layout.width - 1));
    // Six zero differences and the first one make a 7x4 word; then `count` differences at the
    // width's limits, alternating, and one more zero-fitting run so that nothing wider is needed.
    std::vector<std::int32_t> differences(6, 0);
    std::uint32_t expected = layout.code == 1 ? 0 : layout.dnib << 30;
    for (int k = 0; k < layout.count; ++k) {
      const std::int32_t d = k % 2 ? low : high;
      differences.push_back(d);
      const std::uint32_t mask = layout.width == 32 ? ~0u : (1u << layout.width) - 1;
      expected |= (static_cast<std::uint32_t>(d) & mask) << (layout.width * (layout.count - 1 - k));
    }
    const std::vector<std::int32_t> samples = FromDifferences(1000, differences);
    for (ByteOrder order : {ByteOrder::kBig, ByteOrder::kLittle}) {
      SCOPED_TRACE(::testing::Message()
                   << layout.count << "x" << layout.width << " " << ByteOrderName(order));
      CollectingTarget target;
      RecordFormat format = kSdsDefaultFormat;
      format.byteOrder = order;
      ASSERT_EQ(Encode(samples, target, format), Steim2Result::kWritten);
      ASSERT_EQ(target.RecordCount(), 1u);
      const std::uint32_t codes = Word(target, 0, 0, 0, order);
      EXPECT_EQ(codes >> (2 * (15 - 3)) & 3, 3u);  // seven zero differences: 7x4
      EXPECT_EQ(Word(target, 0, 0, 3, order), 0x80000000u);
      EXPECT_EQ(codes >> (2 * (15 - 4)) & 3, layout.code);
      // Four 8-bit differences stand in their own order in either byte order.
      EXPECT_EQ(Word(target, 0, 0, 4, layout.code == 1 ? ByteOrder::kBig : order), expected);
      EXPECT_EQ(Word(target, 0, 0, 1, order), 1000u);                                       // X0
      EXPECT_EQ(Word(target, 0, 0, 2, order), static_cast<std::uint32_t>(samples.back()));  // Xn
      const testing::DecodedStream decoded = testing::DecodeMseed(target.bytes);
      ASSERT_TRUE(decoded.Clean()) << decoded.error;
      EXPECT_EQ(decoded.records[0].encoding, 11);
      EXPECT_EQ(decoded.samples, samples);
    }
    // One step beyond the width's limit takes a wider word.
    std::vector<std::int32_t> wider = differences;
    wider.back() = (layout.count - 1) % 2 ? low - 1 : high + 1;
    if (layout.width < 30) {
      CollectingTarget target;
      ASSERT_EQ(Encode(FromDifferences(1000, wider), target), Steim2Result::kWritten);
      const std::uint32_t codes = Word(target, 0, 0, 0, ByteOrder::kBig);
      const std::uint32_t word = Word(target, 0, 0, 4, ByteOrder::kBig);
      // A word of fewer differences than `count`: another code, or code 2/3 with another dnib.
      const bool same = (codes >> (2 * (15 - 4)) & 3) == layout.code &&
                        (layout.code == 1 || word >> 30 == layout.dnib);
      EXPECT_FALSE(same) << layout.count << "x" << layout.width;
      EXPECT_EQ(testing::DecodeMseed(target.bytes).samples, FromDifferences(1000, wider));
    }
  }
}

TEST_F(Steim2Test, DifferencesBeyondThirtyBitsAreRefused) {
  struct Case {
    std::vector<std::int32_t> samples;
    std::int32_t tooWideAt;  // -1: written
  };
  const Case cases[] = {
      {{0, 536870911, 0, -536870912}, -1},  // 2^29 - 1 and -2^29 fit
      {{0, 536870912}, 1},                  // 2^29 does not
      {{0, 5, -536870908}, 2},              // nor -2^29 - 1
      {{1000000000, -1000000000}, 1},       // far beyond
      {{INT32_MAX}, -1},                    // a first sample of any size: X0 holds it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples.back());
    CollectingTarget target;
    const Steim2Result result = Encode(c.samples, target);
    if (c.tooWideAt < 0) {
      EXPECT_EQ(result, Steim2Result::kWritten);
      EXPECT_EQ(testing::DecodeMseed(target.bytes).samples, c.samples);
    } else {
      EXPECT_EQ(result, Steim2Result::kDifferenceTooWide);
      EXPECT_EQ(tooWideAt, c.tooWideAt);
      EXPECT_EQ(target.RecordCount(), 0u);
    }
  }
}

TEST_F(Steim2Test, FullScaleSwingsOfATwentyFourBitRecorderFit) {
  // Full scale to full scale and back: differences of 25 bits, one per word.
  const std::int32_t top = (1 << 23) - 1, bottom = -(1 << 23);
  struct Case {
    const char* name;
    std::vector<std::int32_t> samples;
  };
  std::vector<std::int32_t> swings, steps, clipped;
  for (int i = 0; i < 5000; ++i) swings.push_back(i % 2 ? top : bottom);
  for (int i = 0; i < 5000; ++i) steps.push_back(i % 7 == 0 ? top : (i % 7 == 3 ? bottom : i % 50));
  for (int i = 0; i < 5000; ++i) clipped.push_back(i / 100 % 2 ? top : bottom);
  const Case cases[] = {{"swings", swings}, {"steps", steps}, {"clipped", clipped}};
  for (const Case& c : cases) {
    for (std::size_t length : {256u, 512u, 4096u, 8192u}) {
      SCOPED_TRACE(::testing::Message() << c.name << " " << length);
      CollectingTarget target;
      ASSERT_EQ(Encode(c.samples, target, {length, SteimEncoding::kSteim2, ByteOrder::kBig}),
                Steim2Result::kWritten);
      const testing::DecodedStream decoded = testing::DecodeMseed(target.bytes);
      ASSERT_TRUE(decoded.Clean()) << decoded.error;
      EXPECT_EQ(decoded.samples, c.samples);
      EXPECT_EQ(decoded.traceCount, 1);
    }
  }
}

// A signal that takes every word of both encoders and crosses many record boundaries.
std::vector<std::int32_t> MixedSignal(std::size_t count) {
  std::vector<std::int32_t> samples(count);
  std::uint32_t state = 12345;
  std::int32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    const int width = static_cast<int>(state >> 28) % 13 * 2;  // 0 .. 24 bits of jump
    const std::int32_t jump = static_cast<std::int32_t>(state >> 4 & ((1u << width) - 1)) -
                              (width ? (1 << (width - 1)) : 0);
    value = std::clamp(value + jump, -(1 << 23), (1 << 23) - 1);
    samples[i] = value;
  }
  return samples;
}

TEST_F(Steim2Test, EveryFormatIsReadBackByLibmseed) {
  const std::vector<std::int32_t> samples = MixedSignal(30011);
  for (SteimEncoding encoding : {SteimEncoding::kSteim1, SteimEncoding::kSteim2}) {
    for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
      for (std::size_t length = kMinRecordLength; length <= kMaxRecordLength; length *= 2) {
        const RecordFormat format{length, encoding, order};
        SCOPED_TRACE(DescribeFormat(format));
        workspace.recordFormat = format;
        workspace.nSampleCount = static_cast<std::int32_t>(samples.size());
        workspace.nSampleRate = 100;
        CollectingTarget target;
        ASSERT_TRUE(EncodeComponentInFormat(workspace, samples.data(), target));
        const testing::DecodedStream decoded = testing::DecodeMseed(target.bytes);
        ASSERT_TRUE(decoded.Clean()) << decoded.error;
        ASSERT_FALSE(decoded.records.empty());
        for (const testing::DecodedRecord& record : decoded.records) {
          EXPECT_EQ(record.recordLength, static_cast<int>(length));
          EXPECT_EQ(record.encoding, static_cast<int>(encoding));
          EXPECT_EQ(record.byteOrder, static_cast<int>(order));
        }
        EXPECT_EQ(decoded.samples, samples);
        EXPECT_EQ(decoded.traceCount, 1);
      }
    }
  }
}

TEST_F(Steim2Test, TheWindowFormatIsTheRecordsOfBefore) {
  // The default record format stores records as they were before formats could be chosen: the
  // frames as the host holds them, the header as the template has it.
  const std::vector<std::int32_t> samples = MixedSignal(9000);
  workspace.recordFormat = RecordFormat{};
  workspace.nSampleCount = static_cast<std::int32_t>(samples.size());
  workspace.nSampleRate = 100;
  CollectingTarget target;
  ASSERT_TRUE(EncodeComponentInFormat(workspace, samples.data(), target));
  ASSERT_EQ(target.length, 4096u);
  const std::uint8_t* record = target.Record(0);
  EXPECT_EQ(record[52], 10);
  EXPECT_EQ(record[53], 0);
  EXPECT_EQ(record[54], 12);
  EXPECT_EQ(testing::DecodeMseed(target.bytes).samples, samples);
}

}  // namespace
}  // namespace sismova
