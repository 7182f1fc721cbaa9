/*
 * Checks the MiniSEED record reader against records packed by libmseed and against a second
 * decoder, which serves as the reference for start times and sample counts. Readable streams go
 * through ReadAll, which reads the headers first and then decodes each record at the offset the
 * earlier lengths add up to. The remaining tests patch bytes of a small packed record, or of a
 * longer stream, and compare the resulting facts or fault text. The patches use fixed offsets, so
 * they rely on big-endian records with blockette 1000 at byte 48 and data at byte 64.
 */
#include "mseed/record_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support/libmseed_writer.h"
#include "tests/support/mseed_reader.h"

namespace sismova::mseed {
namespace {

using testing::ForeignFormat;
using testing::ForeignTrace;

// A signal with every size of difference, from flat to full-scale jumps.
std::vector<std::int32_t> Signal(std::size_t count, std::int32_t limit) {
  std::vector<std::int32_t> samples(count);
  // A fixed seed makes each run produce the same samples, so a failure can be repeated.
  std::uint32_t state = 99;
  std::int32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    // The top five bits (0 to 31) modulo 24 choose a width of 0 to 23 bits; the step below takes
    // its value from lower bits, which do not overlap these.
    const int width = static_cast<int>(state >> 27) % 24;
    // Width 4 gives 0 to 15 less 8, a step of -8 to 7; width 0 gives a step of 0, a flat stretch.
    value += static_cast<std::int32_t>(state >> 3 & ((1u << width) - 1)) - (1 << width) / 2;
    // Clamped to the two's complement range of `limit`: 32767 allows -32768 to 32767, which is
    // what 16-bit samples can hold.
    value = value > limit ? limit : (value < -limit - 1 ? -limit - 1 : value);
    samples[i] = value;
  }
  return samples;
}

// Reads every record of `bytes` with the reader under test: their samples one after another and
// each record's start.
struct ReadBack {
  std::string fault;
  std::vector<RecordFacts> records;
  std::vector<std::int32_t> samples;
};
// A header fault leaves the decoding loop unentered, and a decoding fault ends it after that
// record. Both carry the same "record N: " prefix, so callers can test either kind alike.
ReadBack ReadAll(const std::vector<std::uint8_t>& bytes) {
  ReadBack back;
  back.fault = ReadRecordsOf(bytes.data(), bytes.size(), back.records);
  std::size_t at = 0;
  std::vector<std::int32_t> samples;
  for (std::size_t r = 0; r < back.records.size() && back.fault.empty(); ++r) {
    const std::string fault = DecodeRecordSamples(bytes.data() + at, back.records[r], samples);
    if (!fault.empty()) back.fault = "record " + std::to_string(r + 1) + ": " + fault;
    back.samples.insert(back.samples.end(), samples.begin(), samples.end());
    at += back.records[r].length;
  }
  return back;
}

TEST(RecordReaderTest, ReadsWhatLibmseedWritesInEveryFormat) {
  const int lengths[] = {256, 512, 1024, 4096, 8192};
  const int encodings[] = {1, 3, 10, 11};
  for (int length : lengths) {
    for (int encoding : encodings) {
      for (int order : {0, 1}) {
        for (bool b1001 : {false, true}) {
          SCOPED_TRACE(::testing::Message() << length << " bytes, encoding " << encoding
                                            << ", byte order " << order << ", 1001 " << b1001);
          ForeignTrace trace;
          // 16-bit samples only for encoding 1.
          trace.samples = Signal(3001, encoding == 1 ? 32767 : (1 << 23) - 1);
          // The header counts time in 0.0001 s, so 123400 microseconds fits it exactly as 1234
          // ticks. The odd 57 microseconds of 123457 need blockette 1001 to survive.
          trace.startMicroseconds = testing::HpTime(2024, 60, 23, 58, 1, b1001 ? 123457 : 123400);
          const std::vector<std::uint8_t> bytes =
              testing::PackWithLibmseed(trace, {length, encoding, order, b1001});
          // An empty buffer would read back without a fault and with no records, leaving nothing
          // at records[0] below.
          ASSERT_FALSE(bytes.empty());
          const testing::DecodedStream theirs = testing::DecodeMseed(bytes);
          ASSERT_TRUE(theirs.Clean()) << theirs.error;
          const ReadBack ours = ReadAll(bytes);
          ASSERT_EQ(ours.fault, "");
          ASSERT_EQ(ours.records.size(), theirs.records.size());
          EXPECT_EQ(ours.samples, trace.samples);
          for (std::size_t r = 0; r < ours.records.size(); ++r) {
            EXPECT_EQ(ours.records[r].startMicroseconds, theirs.records[r].startTime) << r;
            EXPECT_EQ(ours.records[r].length, static_cast<std::size_t>(length));
            EXPECT_EQ(ours.records[r].encoding, encoding);
            EXPECT_EQ(static_cast<int>(ours.records[r].dataOrder), order);
            EXPECT_EQ(ours.records[r].sampleCount, theirs.records[r].sampleCount);
            EXPECT_EQ(ours.records[r].channel, "HHZ");
            EXPECT_EQ(ours.records[r].network, "XY");
          }
          EXPECT_EQ(ours.records[0].startMicroseconds, trace.startMicroseconds);
          // Of the encodings tried, 10 and 11 are the Steim ones. WritableFormat also requires one
          // byte order for header and data, so this checks that both orders were read alike.
          const bool writable = encoding >= 10;
          EXPECT_EQ(ours.records[0].WritableFormat().has_value(), writable);
        }
      }
    }
  }
}

// A 512-byte big-endian Steim-2 record with room before its data for blockettes of a test's own.
std::vector<std::uint8_t> OneRecord(const std::vector<std::int32_t>& samples) {
  ForeignTrace trace;
  trace.samples = samples;
  trace.startMicroseconds = testing::HpTime(2024, 100, 12, 0, 0, 0);
  return testing::PackWithLibmseed(trace, {512, 11, 1, false});
}

// Stores the high byte first, matching the big-endian records OneRecord makes.
void Put16(std::vector<std::uint8_t>& r, std::size_t at, unsigned v) {
  r[at] = static_cast<std::uint8_t>(v >> 8);
  r[at + 1] = static_cast<std::uint8_t>(v);
}
void Put32(std::vector<std::uint8_t>& r, std::size_t at, std::uint32_t v) {
  Put16(r, at, v >> 16);
  Put16(r, at + 2, v & 0xFFFF);
}

TEST(RecordReaderTest, TimeCorrectionCountsUnlessAppliedAndOtherBlockettesAreSkipped) {
  const std::vector<std::int32_t> samples = {1, 2, 3, 5, 8, 13, 21};
  std::vector<std::uint8_t> record = OneRecord(samples);
  ASSERT_EQ(record.size(), 512u);
  RecordFacts plain;
  ASSERT_EQ(ReadRecordFacts(record.data(), record.size(), plain), "");

  // A time correction of +1.5 s not applied yet moves the start; applied (bit 1), it does not.
  Put32(record, 40, 15000);
  RecordFacts corrected;
  ASSERT_EQ(ReadRecordFacts(record.data(), record.size(), corrected), "");
  EXPECT_EQ(corrected.startMicroseconds, plain.startMicroseconds + 1'500'000);
  EXPECT_EQ(corrected.startMicroseconds, testing::DecodeMseed(record).records[0].startTime);
  // The correction stays in the header; only the flag changes, so the start must return to the
  // plain one.
  record[36] |= 0x02;
  ASSERT_EQ(ReadRecordFacts(record.data(), record.size(), corrected), "");
  EXPECT_EQ(corrected.startMicroseconds, plain.startMicroseconds);
  EXPECT_EQ(corrected.startMicroseconds, testing::DecodeMseed(record).records[0].startTime);

  // A blockette 100 ahead of 1000 and a 1001 after it: the chain 48 -> 60 -> 68 (data at 64 moves
  // to 128). 1001's microseconds count; 100's rate is not this reader's business.
  std::vector<std::uint8_t> chained = OneRecord(samples);
  const std::uint16_t dataOffset = static_cast<std::uint16_t>(chained[44] << 8 | chained[45]);
  // The copy below takes the frames from byte 64, so any other data offset would move the wrong
  // bytes.
  ASSERT_EQ(dataOffset, 64);
  std::vector<std::uint8_t> moved(512, 0);
  std::copy(chained.begin(), chained.begin() + 48, moved.begin());
  // 384 bytes are the six 64-byte frames that fit from 128 to 512. The seven samples need only the
  // first.
  std::copy(chained.begin() + 64, chained.begin() + 64 + 384, moved.begin() + 128);
  moved[39] = 3;
  Put16(moved, 44, 128);
  Put16(moved, 46, 48);
  Put16(moved, 48, 100);  // blockette 100, 12 bytes
  Put16(moved, 50, 60);
  Put16(moved, 60, 1000);
  Put16(moved, 62, 68);
  // Blockette 1000's body at 60 + 4: encoding 11 (Steim-2), word order 1 (big-endian) and length
  // exponent 9, or 2^9 = 512 bytes.
  moved[64] = 11;
  moved[65] = 1;
  moved[66] = 9;
  Put16(moved, 68, 1001);
  Put16(moved, 70, 0);
  // The microseconds are a signed byte: -17 is stored as 239 and must be read back as negative.
  moved[73] = static_cast<std::uint8_t>(-17);
  RecordFacts facts;
  ASSERT_EQ(ReadRecordFacts(moved.data(), moved.size(), facts), "");
  EXPECT_EQ(facts.startMicroseconds, plain.startMicroseconds - 17);
  EXPECT_EQ(facts.startMicroseconds, testing::DecodeMseed(moved).records[0].startTime);
  std::vector<std::int32_t> decoded;
  ASSERT_EQ(DecodeRecordSamples(moved.data(), facts, decoded), "");
  EXPECT_EQ(decoded, samples);
}

TEST(RecordReaderTest, RefusesWhatItCannotReadAndSaysWhy) {
  const std::vector<std::int32_t> samples = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  struct Case {
    const char* name;
    void (*damage)(std::vector<std::uint8_t>&);
    const char* fault;  // a part of the text
  };
  // In the undamaged record bytes 52, 53 and 54 hold the encoding, word order and length exponent,
  // and bytes 72 to 75 hold Xn. Each row must trip its own check before another one does, since
  // only the first fault is reported.
  const Case cases[] = {
      {"no blockette 1000", [](std::vector<std::uint8_t>& r) { Put16(r, 46, 0); },
       "no blockette 1000"},
      {"floats", [](std::vector<std::uint8_t>& r) { r[52] = 4; }, "floating-point"},
      {"unknown encoding", [](std::vector<std::uint8_t>& r) { r[52] = 30; }, "encoding 30"},
      {"Xn differs", [](std::vector<std::uint8_t>& r) { r[64 + 11] ^= 1; }, "differs from Xn"},
      {"count beyond the frames", [](std::vector<std::uint8_t>& r) { Put16(r, 30, 5000); },
       "its frames hold"},
      {"length beyond the file", [](std::vector<std::uint8_t>& r) { r[54] = 12; },
       "only 512 are left"},
      {"length below 256", [](std::vector<std::uint8_t>& r) { r[54] = 7; }, "not 256 to 8192"},
      {"chain backwards", [](std::vector<std::uint8_t>& r) { Put16(r, 50, 40); },
       "outside the record"},
      {"no date", [](std::vector<std::uint8_t>& r) { Put16(r, 20, 0); }, "either byte order"},
      {"undefined Steim-2 word",
       [](std::vector<std::uint8_t>& r) {
         // 0x2A is 00 10 10 10 in binary. Words 1 and 2 of the first frame are X0 and Xn, so
         // decoding starts at word 3, whose code is the last pair, 2.
         r[64] = 0x2A;        // words 1-3 codes 0,2,2,2 ... word 3 code 2
         r[64 + 12] &= 0x3F;  // dnib 00 under code 2
       },
       "undefined Steim-2 code"},
      {"not a data record", [](std::vector<std::uint8_t>& r) { r[6] = 'V'; }, "not a data record"},
      // Readers take such a word order either way: found by the day file reader's fuzzer.
      {"word order neither 0 nor 1", [](std::vector<std::uint8_t>& r) { r[53] = 0x81; },
       "word order 129"},
      {"undefined blockette", [](std::vector<std::uint8_t>& r) { Put16(r, 48, 9193); },
       "type 9193"},
      {"blockette 1000 beyond its record",
       [](std::vector<std::uint8_t>& r) {
         // The second 512 bytes make byte 560 available, so the chain passes the check against the
         // file's end and is refused only once the length of 512 is known: 560 + 8 is past it.
         r.resize(1024);
         std::copy(r.begin() + 48, r.begin() + 56, r.begin() + 560);
         r[54] = 9;  // 512 bytes
         Put16(r, 46, 560);
       },
       "outside its 512-byte record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record for each row keeps one row's damage out of the next.
    std::vector<std::uint8_t> record = OneRecord(samples);
    c.damage(record);
    // ReadAll is needed rather than the header reader alone: a wrong Xn, an excessive count and an
    // undefined code show up only in decoding.
    const ReadBack back = ReadAll(record);
    EXPECT_NE(back.fault.find(c.fault), std::string::npos) << back.fault;
    EXPECT_EQ(back.fault.rfind("record 1: ", 0), 0u) << back.fault;
  }
}

TEST(RecordReaderTest, SaysWhichRecordOfADayFileItCannotRead) {
  ForeignTrace trace;
  trace.samples = Signal(2000, 100000);
  std::vector<std::uint8_t> bytes = testing::PackWithLibmseed(trace, {512, 11, 1, false});
  // More than three records, so the damaged third one is followed by others and is not merely the
  // end of the file.
  ASSERT_GT(bytes.size(), 3 * 512u);
  bytes[2 * 512 + 52] = 5;  // the third record: 64-bit floats
  std::vector<RecordFacts> records;
  EXPECT_EQ(ReadRecordsOf(bytes.data(), bytes.size(), records).rfind("record 3: ", 0), 0u);
  // A file cut inside its last record.
  bytes = testing::PackWithLibmseed(trace, {512, 11, 1, false});
  // The last record keeps 412 of its 512 bytes, enough for its header and blockette 1000, so it is
  // the stated length that exceeds what is left.
  bytes.resize(bytes.size() - 100);
  // Division drops the partial record, so the cut one is number whole + 1.
  const std::size_t whole = bytes.size() / 512;
  EXPECT_EQ(ReadRecordsOf(bytes.data(), bytes.size(), records)
                .rfind("record " + std::to_string(whole + 1) + ": ", 0),
            0u);
}

}  // namespace
}  // namespace sismova::mseed
