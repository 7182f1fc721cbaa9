#include "mseed/record_packer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "mseed/record_reader.h"
#include "mseed/utc_time.h"
#include "tests/support/mseed_reader.h"

namespace sismova::mseed {
namespace {

// Eight samples in one frame of four 8-bit differences a word, a word kind Steim-1 and Steim-2
// both have: X0, Xn, then the differences, the first linking to a record before. The Steim-1
// encoder keeps a word's first difference lowest, the Steim-2 encoder highest.
struct Frames {
  std::vector<std::int32_t> samples = {100, 103, 99, 99, -20, 7, 7, 127};
  SteimFrame frames[kMaxFrames] = {};

  explicit Frames(SteimEncoding encoding = SteimEncoding::kSteim1) {
    const std::int8_t differences[8] = {5, 3, -4, 0, -119, 27, 0, 120};
    frames[0].dwWords[0] = 1u << 2 * (15 - 3) | 1u << 2 * (15 - 4);
    frames[0].dwWords[1] = static_cast<std::uint32_t>(samples.front());
    frames[0].dwWords[2] = static_cast<std::uint32_t>(samples.back());
    for (int w = 0; w < 2; ++w) {
      std::uint32_t word = 0;
      for (int k = 0; k < 4; ++k) {
        const int place = encoding == SteimEncoding::kSteim1 ? k : 3 - k;
        word |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(differences[4 * w + k]))
                << 8 * place;
      }
      frames[0].dwWords[3 + w] = word;
    }
  }
};

const RecordFormat kFormats[] = {
    {},
    {4096, SteimEncoding::kSteim2, ByteOrder::kLittle},
    {4096, SteimEncoding::kSteim1, ByteOrder::kBig},
    {256, SteimEncoding::kSteim1, ByteOrder::kLittle},
    {512, SteimEncoding::kSteim2, ByteOrder::kBig},
    {8192, SteimEncoding::kSteim2, ByteOrder::kLittle},
    {8192, SteimEncoding::kSteim1, ByteOrder::kBig},
};

// A record packed in every format reads back, with libmseed and with our own reader, as the
// stamp and codes say, its samples those of its frames.
TEST(RecordPackerTest, EveryFormatReadsBackAsStamped) {
  const RecordCodes codes = MakeRecordCodes("ABC", "00", "HHZ", "XY");
  // 2024-02-29T23:59:59.1234Z
  const std::int64_t start = ToTicks({2024, 60, 23, 59, 59, 1234});
  for (const RecordFormat& format : kFormats) {
    SCOPED_TRACE(DescribeFormat(format));
    const Frames frames(format.encoding);
    std::vector<std::uint8_t> record(format.length, 0xEE);
    PackRecord(format, codes, {start, 42, 8, 250}, frames.frames, record.data());

    const testing::DecodedStream decoded = testing::DecodeMseed(record);
    ASSERT_TRUE(decoded.Clean()) << decoded.error;
    ASSERT_EQ(decoded.records.size(), 1u);
    const testing::DecodedRecord& r = decoded.records[0];
    EXPECT_EQ(r.sequenceNumber, 42);
    EXPECT_EQ(r.quality, 'D');
    EXPECT_EQ(r.network, "XY");
    EXPECT_EQ(r.station, "ABC");
    EXPECT_EQ(r.location, "00");
    EXPECT_EQ(r.channel, "HHZ");
    EXPECT_EQ(r.startTime, testing::HpTime(2024, 60, 23, 59, 59, 123400));
    EXPECT_EQ(r.sampleRate, 250.0);
    EXPECT_EQ(r.encoding, static_cast<int>(format.encoding));
    EXPECT_EQ(r.byteOrder, static_cast<int>(format.byteOrder));
    EXPECT_EQ(r.recordLength, static_cast<int>(format.length));
    EXPECT_EQ(decoded.samples, frames.samples);

    RecordFacts facts;
    ASSERT_EQ(ReadRecordFacts(record.data(), record.size(), facts), "");
    EXPECT_EQ(facts.WritableFormat(), format);
    EXPECT_EQ(facts.startMicroseconds, start * 100);
    std::vector<std::int32_t> samples;
    ASSERT_EQ(DecodeRecordSamples(record.data(), facts, samples), "");
    EXPECT_EQ(samples, frames.samples);
    // Past the frames the record is the format's: nothing of the buffer before is left.
    for (std::size_t i = kHeaderSize + 64; i < format.length; ++i) ASSERT_EQ(record[i], 0) << i;
  }
}

// The header in either byte order holds the same values: every binary field of the table read
// in its record's order, every other byte the same but for blockette 1000's word order.
TEST(RecordPackerTest, BothByteOrdersHoldTheSameFields) {
  const Frames frames(SteimEncoding::kSteim2);
  const RecordCodes codes = MakeRecordCodes("STA12", "", "BH", "N");
  const RecordStamp stamp{ToTicks({1999, 365, 1, 2, 3, 9999}), 7, 65535, 32767};
  const RecordFormat little{512, SteimEncoding::kSteim2, ByteOrder::kLittle};
  const RecordFormat big{512, SteimEncoding::kSteim2, ByteOrder::kBig};
  std::uint8_t a[512], b[512];
  PackRecord(little, codes, stamp, frames.frames, a);
  PackRecord(big, codes, stamp, frames.frames, b);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a), 20), "000007D STA12  BH N ");
  const struct Part {
    const std::uint8_t* littleAt;
    const std::uint8_t* bigAt;
    std::span<const Field> fields;
  } parts[] = {{a, b, kFixedSection},
               {a + kOurBlockette1000, b + kOurBlockette1000, kBlockette1000Fields}};
  std::size_t binary = 0;
  for (const Part& part : parts) {
    for (const Field& field : part.fields) {
      SCOPED_TRACE(field.name);
      if (part.littleAt != a && field.offset == kWordOrder.offset) continue;
      if (field.binary) {
        EXPECT_EQ(Load(part.littleAt, field, ByteOrder::kLittle),
                  Load(part.bigAt, field, ByteOrder::kBig));
        ++binary;
      } else {
        EXPECT_EQ(std::memcmp(part.littleAt + field.offset, part.bigAt + field.offset, field.size),
                  0);
      }
    }
  }
  EXPECT_EQ(binary, 11u);
  EXPECT_EQ(a[kOurBlockette1000 + kWordOrder.offset], 0);
  EXPECT_EQ(b[kOurBlockette1000 + kWordOrder.offset], 1);
  EXPECT_EQ(Load(a, kSampleCount, ByteOrder::kLittle), 65535u);
  EXPECT_EQ(Load(b, kRateFactor, ByteOrder::kBig), 32767u);
  EXPECT_EQ(Load(b, kYear, ByteOrder::kBig), 1999u);
  EXPECT_EQ(b[kHeaderSize - 8], 0);
}

TEST(RecordPackerTest, SequenceNumbersAreSixCharacters) {
  const struct Case {
    std::int64_t number;
    const char* text;
  } cases[] = {{1, "000001"},         {42, "000042"}, {999'999, "999999"}, {1'000'000, "000000"},
               {1'000'001, "000001"}, {-1, "-00001"}, {-32'768, "-32768"}};
  for (const Case& c : cases) {
    std::uint8_t record[kHeaderSize] = {};
    StampSequenceNumber(record, c.number);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record), 6), c.text) << c.number;
    EXPECT_EQ(record[6], 0) << c.number;
  }
}

// Codes are padded with spaces and end at a NUL, as the workspace's fixed buffers hold them.
TEST(RecordPackerTest, CodesArePaddedAndEndAtANul) {
  const char station[6] = {'A', 'B', '\0', 'X', 'Y', '\0'};
  const RecordCodes codes = MakeRecordCodes({station, sizeof station}, "", "HHE", "G");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(codes.bytes), sizeof codes.bytes),
            "AB     HHEG ");
}

}  // namespace
}  // namespace sismova::mseed
