// The record reader against Debian's libmseed, the independent reader, on the same records: our
// outputs of generated signals and records libmseed packed itself, in every format the converter
// writes, and the decoder fuzzer's corpus. Both must read the same header fields and the same
// samples. Then the faults the reader must name.
#include "fieldtools/mseed_decoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <tuple>

#include "tests/support/converted_file.h"
#include "tests/support/fuzz_record.h"
#include "tests/support/libmseed_writer.h"
#include "tests/support/mseed_reader.h"

namespace sismova::fieldtools {
namespace {

constexpr RecordFormat kWindow = {};

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Decodes `record` in `format` with both readers and expects the same account of it.
void ExpectSameAsLibmseed(const std::uint8_t* record, const RecordFormat& format,
                          const std::string& where) {
  SCOPED_TRACE(where);
  DecodedHeader header;
  std::vector<std::int32_t> samples(kMaxRecordSamples);
  ASSERT_EQ(DecodeRecord(record, format, header, samples.data()), "");

  const testing::DecodedStream theirs =
      testing::DecodeMseed(std::vector<std::uint8_t>(record, record + format.length));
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
  EXPECT_EQ(header.bigEndian, r.byteOrder == 1);
  EXPECT_EQ(format.length, static_cast<std::size_t>(r.recordLength));
  samples.resize(header.sampleCount);
  EXPECT_EQ(samples, theirs.samples);
  if (!samples.empty()) {
    EXPECT_EQ(header.x0, samples.front());
    EXPECT_EQ(header.xn, samples.back());
  }
}

void ExpectBytesSameAsLibmseed(const std::vector<std::uint8_t>& bytes, const RecordFormat& format,
                               const std::string& where) {
  ASSERT_FALSE(bytes.empty()) << where;
  ASSERT_EQ(bytes.size() % format.length, 0u) << where;
  for (std::size_t at = 0; at < bytes.size(); at += format.length) {
    ExpectSameAsLibmseed(bytes.data() + at, format,
                         where + ", record " + std::to_string(at / format.length + 1));
  }
}

// Differences just inside and just beyond each Steim-1 word size, and swings across the full
// 24-bit range.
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

// Runs of differences at both ends of each Steim-2 width, each run long enough for a word of its
// own wherever the word boundaries fall: seven 4-bit, six 5-bit, five 6-bit, four 8-bit, three
// 10-bit and two 15-bit differences a word; then full-scale 24-bit swings, one difference a word.
// Steim-1 takes its 8-, 16- and 32-bit words from the same runs. All 24-bit samples, as a recorder
// writes them.
std::vector<std::int32_t> EverySteim2Width(std::size_t count) {
  const struct { int bits, perWord; } widths[] = {{4, 7}, {5, 6}, {6, 5}, {8, 4}, {10, 3}, {15, 2}};
  std::vector<std::int32_t> samples = {0};
  while (samples.size() < count) {
    for (const auto& width : widths) {
      for (int i = 0; i < 3 * width.perWord; ++i) {
        const std::int32_t step =
            i % 2 == 0 ? (1 << (width.bits - 1)) - 1 : -(1 << (width.bits - 1));
        samples.push_back(samples.back() + step);
      }
    }
    for (std::int32_t swing : {8'388'607, -8'388'608, 0}) samples.push_back(swing);
  }
  samples.resize(count);
  return samples;
}

// The Steim-2 words of `bytes` (records of `format`, data from byte 64) by code and dnib, as
// code * 4 + dnib (code 1: dnib 0): which of the seven kinds of word the records hold.
std::set<int> Steim2WordKinds(const std::vector<std::uint8_t>& bytes, const RecordFormat& format) {
  const bool big = format.byteOrder == ByteOrder::kBig;
  const auto word = [big](const std::uint8_t* at) {
    return big ? static_cast<std::uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3]
               : static_cast<std::uint32_t>(at[3]) << 24 | at[2] << 16 | at[1] << 8 | at[0];
  };
  std::set<int> kinds;
  for (std::size_t record = 0; record < bytes.size(); record += format.length) {
    for (std::size_t frame = record + 64; frame < record + format.length; frame += 64) {
      const std::uint32_t codes = word(&bytes[frame]);
      for (int k = frame == record + 64 ? 3 : 1; k < 16; ++k) {
        const int code = static_cast<int>(codes >> (30 - 2 * k)) & 3;
        if (code == 1) kinds.insert(4);
        if (code >= 2) kinds.insert(code * 4 + static_cast<int>(word(&bytes[frame + 4 * k]) >> 30));
      }
    }
  }
  return kinds;
}

struct SignalCase {
  const char* name;
  std::vector<std::int32_t> samples;
};

TEST(MseedDecoderTest, ReadsOurWindowOutputsAsLibmseedDoes) {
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
    for (const std::string& output : converted->outputs) {
      ExpectBytesSameAsLibmseed(ReadBytes(output), kWindow, output);
    }
  }
}

// Every length, encoding and byte order the converter writes: our outputs, and records libmseed
// packs of the same signal, whose Steim-2 records hold all seven kinds of word.
TEST(MseedDecoderTest, ReadsEveryFormatAsLibmseedDoes) {
  const std::vector<std::int32_t> widths = EverySteim2Width(30'000);
  const std::set<int> everyKind = {4, 9, 10, 11, 12, 13, 14};
  for (SteimEncoding encoding : {SteimEncoding::kSteim1, SteimEncoding::kSteim2}) {
    for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
      for (std::size_t length = kMinRecordLength; length <= kMaxRecordLength; length *= 2) {
        const RecordFormat format{length, encoding, order};
        SCOPED_TRACE(DescribeFormat(format));
        const bool steim2 = encoding == SteimEncoding::kSteim2;

        testing::ForeignTrace trace;
        trace.startMicroseconds = testing::HpTime(2005, 241, 9, 26, 15, 0);
        trace.samples = widths;
        const std::vector<std::uint8_t> packed =
            testing::PackWithLibmseed(trace, {static_cast<int>(length), static_cast<int>(encoding),
                                              order == ByteOrder::kBig ? 1 : 0});
        ExpectBytesSameAsLibmseed(packed, format, "packed by libmseed");
        if (steim2) {
          EXPECT_EQ(Steim2WordKinds(packed, format), everyKind);
        }

        auto converted = testing::ConvertRecorder({}, widths, synth::TypicalNoise(30'000, 4),
                                                  synth::FullScaleExtremes(30'000, 5), format);
        ASSERT_EQ(converted->result, FileOutcome::kConverted);
        for (const std::string& output : converted->outputs) {
          const std::vector<std::uint8_t> bytes = ReadBytes(output);
          ExpectBytesSameAsLibmseed(bytes, format, output);
          if (steim2 && output == converted->outputs[0]) {
            EXPECT_EQ(Steim2WordKinds(bytes, format), everyKind);
          }
        }
      }
    }
  }
}

// The fuzzer's corpus holds records of our outputs, which both readers must read alike in the one
// format each record declares, and the fuzzer's findings, named refused_*, which our reader must
// refuse in every format. Each input is a record as the fuzzer takes it: a finding may be shorter
// than a record, padded with zeros.
TEST(MseedDecoderTest, ReadsTheFuzzCorpusAsLibmseedDoes) {
  const std::filesystem::path corpus = SISMOVA_SOURCE_DIR "/fuzz/corpus/mseed_decoder";
  std::size_t seeds = 0, findings = 0;
  std::set<std::tuple<std::size_t, std::uint8_t, std::uint8_t>> seedFormats;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().string());
    std::vector<std::uint8_t> record = ReadBytes(entry.path().string());
    const std::size_t length = testing::FuzzRecordLength(record.size());
    ASSERT_LE(record.size(), length);
    const bool finding = entry.path().filename().string().starts_with("refused_");
    if (!finding) {
      ASSERT_EQ(record.size(), length) << "a seed is one whole record";
    }
    record.resize(length);
    std::size_t accepted = 0;
    for (const RecordFormat& format : testing::FuzzRecordFormats(length)) {
      DecodedHeader header;
      std::vector<std::int32_t> samples(kMaxRecordSamples);
      if (!DecodeRecord(record.data(), format, header, samples.data()).empty()) continue;
      ++accepted;
      ExpectSameAsLibmseed(record.data(), format, DescribeFormat(format));
      seedFormats.insert({length, header.encoding, header.wordOrder});
    }
    EXPECT_EQ(accepted, finding ? 0u : 1u);
    ++(finding ? findings : seeds);
  }
  EXPECT_GE(seeds, 8u);
  EXPECT_GE(findings, 1u);
  // The window's format and others of each encoding, byte order and length.
  EXPECT_GE(seedFormats.size(), 5u);
}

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

// A record of the window's format, changed by `change`, must be refused with `problem` in the
// text.
struct FaultCase {
  const char* name;
  void (*change)(std::uint8_t* record);
  const char* problem;
};

TEST(MseedDecoderTest, NamesWhatDoesNotHold) {
  auto converted = testing::ConvertRecorder({}, synth::MixedDifferences(2'000, 4),
                                            synth::Constant(2'000, 0), synth::Constant(2'000, 0));
  ASSERT_EQ(converted->result, FileOutcome::kConverted);
  const std::vector<std::uint8_t> sound = ReadBytes(converted->outputs[0]);
  ASSERT_GE(sound.size(), kWindow.length);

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
      {"Steim-2", [](std::uint8_t* r) { r[52] = 11; }, "encoding format 11, not Steim-1 (10)"},
      {"big-endian", [](std::uint8_t* r) { r[53] = 1; }, "word order 1, not little-endian (0)"},
      {"8192-byte records", [](std::uint8_t* r) { r[54] = 13; },
       "record length 2^13 bytes, not 4096"},
      {"data off the frame grid", [](std::uint8_t* r) { Put16(r + 44, 70); },
       "data begins at byte 70"},
      {"more samples than the frames hold", [](std::uint8_t* r) { Put16(r + 30, 3780); },
       "the header counts 3780 samples"},
      {"one sample that is not Xn", [](std::uint8_t* r) { Put16(r + 30, 1); }, "differs from Xn"},
      {"a rate multiplier of 0", [](std::uint8_t* r) { Put16(r + 34, 0); },
       "sample rate factor 100 with a multiplier of 0"},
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
         std::memset(r, 0, kWindow.length);
         std::memcpy(r, kSecondBlockette1000, sizeof kSecondBlockette1000);
       },
       "a second blockette 1000 at byte 64"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> record(sound.begin(), sound.begin() + kWindow.length);
    c.change(record.data());
    DecodedHeader header;
    std::vector<std::int32_t> samples(kMaxRecordSamples);
    const std::string problem = DecodeRecord(record.data(), kWindow, header, samples.data());
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

void PutBig16(std::uint8_t* at, int value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}

// The binary fields of the fixed header and of blockette 1000 (at byte 48) turned to the other
// byte order, the data and blockette 1000's word order left as they are.
void SwapHeaderFields(std::uint8_t* r) {
  for (std::size_t at : {20, 22, 28, 30, 32, 34, 44, 46, 48, 50}) std::swap(r[at], r[at + 1]);
  std::swap(r[40], r[43]);
  std::swap(r[41], r[42]);
}

// A record of another format (written), read as `expected`, changed by `change`, must be refused
// with `problem` in the text.
struct FormatFaultCase {
  const char* name;
  RecordFormat written, expected;
  void (*change)(std::uint8_t* record);
  const char* problem;
};

TEST(MseedDecoderTest, NamesWhatDoesNotHoldInEveryFormat) {
  constexpr RecordFormat kBig512{512, SteimEncoding::kSteim2, ByteOrder::kBig};
  constexpr RecordFormat kLittle256{256, SteimEncoding::kSteim2, ByteOrder::kLittle};
  constexpr RecordFormat kBigSteim1{8192, SteimEncoding::kSteim1, ByteOrder::kBig};
  const auto none = [](std::uint8_t*) {};
  const FormatFaultCase cases[] = {
      {"a 512-byte record where 1024 bytes are expected",
       kBig512,
       {1024, SteimEncoding::kSteim2, ByteOrder::kBig},
       none,
       "record length 2^9 bytes, not 1024"},
      {"a 1024-byte record where 512 bytes are expected",
       {1024, SteimEncoding::kSteim2, ByteOrder::kBig},
       kBig512,
       none,
       "record length 2^10 bytes, not 512"},
      {"big-endian where little-endian is expected",
       kBig512,
       {512, SteimEncoding::kSteim2, ByteOrder::kLittle},
       none,
       "word order 1, not little-endian (0)"},
      {"little-endian where big-endian is expected",
       kLittle256,
       {256, SteimEncoding::kSteim2, ByteOrder::kBig},
       none,
       "word order 0, not big-endian (1)"},
      {"Steim-2 where Steim-1 is expected",
       kBig512,
       {512, SteimEncoding::kSteim1, ByteOrder::kBig},
       none,
       "encoding format 11, not Steim-1 (10)"},
      {"Steim-1 where Steim-2 is expected",
       kBigSteim1,
       {8192, SteimEncoding::kSteim2, ByteOrder::kBig},
       none,
       "encoding format 10, not Steim-2 (11)"},
      {"a little-endian header over big-endian data", kBig512, kBig512, SwapHeaderFields,
       "word order 1 (big-endian), the header's start is little-endian"},
      {"the year 2101, big-endian", kBig512, kBig512,
       [](std::uint8_t* r) { PutBig16(r + 20, 2101); }, "start time 2101,241"},
      {"code 2 with dnib 00", kBig512, kBig512,
       [](std::uint8_t* r) {
         r[128] = static_cast<std::uint8_t>((r[128] & ~0x30) | 0x20);  // word 1's code: 2
         r[132] &= 0x3F;
       },
       "frame 1, word 1: Steim-2 code 2 with dnib 00, which no difference has"},
      {"code 3 with dnib 11, little-endian", kLittle256, kLittle256,
       [](std::uint8_t* r) {
         r[131] |= 0x30;  // word 1's code: 3, in the nibble word's highest byte
         r[135] |= 0xC0;
       },
       "frame 1, word 1: Steim-2 code 3 with dnib 11, which no difference has"},
      {"a flipped bit in a Steim-2 difference", kBig512, kBig512,
       [](std::uint8_t* r) { r[64 + 64 + 4 * 6 + 3] ^= 0x01; }, "differs from Xn"},
      {"a flipped bit in Xn, little-endian", kLittle256, kLittle256,
       [](std::uint8_t* r) { r[64 + 8] ^= 0x01; }, "differs from Xn"},
      {"a flipped bit in a big-endian Steim-1 difference", kBigSteim1, kBigSteim1,
       [](std::uint8_t* r) { r[64 + 64 + 4 * 6 + 2] ^= 0x01; }, "differs from Xn"},
      {"more samples than 512 bytes hold", kBig512, kBig512,
       [](std::uint8_t* r) { PutBig16(r + 30, 3000); }, "the header counts 3000 samples"},
      {"data at the end of the record", kBig512, kBig512,
       [](std::uint8_t* r) { PutBig16(r + 44, 512); }, "data begins at byte 512"},
      {"a chain beyond a 256-byte record", kLittle256, kLittle256,
       [](std::uint8_t* r) { Put16(r + 46, 250); }, "blockette chain points to byte 250"},
      {"a start of 2056 that both orders read as a date, and blockettes that say both",
       {1024, SteimEncoding::kSteim2, ByteOrder::kLittle},
       {1024, SteimEncoding::kSteim2, ByteOrder::kLittle},
       [](std::uint8_t* r) {
         Put16(r + 20, 2056);
         Put16(r + 22, 257);
         // Byte 258 read little-endian, 513 big-endian; each a blockette 1000 of its order.
         r[46] = 0x02;
         r[47] = 0x01;
         const std::uint8_t little[] = {0xE8, 0x03, 0, 0, 11, 0, 10, 0};
         const std::uint8_t big[] = {0x03, 0xE8, 0, 0, 11, 1, 10, 0};
         std::memcpy(r + 258, little, 8);
         std::memcpy(r + 513, big, 8);
       },
       "read as a date in either byte order, and blockette 1000 does not tell which"},
  };
  for (const FormatFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto converted =
        testing::ConvertRecorder({}, synth::MixedDifferences(3'000, 4), synth::Constant(3'000, 0),
                                 synth::Constant(3'000, 0), c.written);
    ASSERT_EQ(converted->result, FileOutcome::kConverted);
    std::vector<std::uint8_t> record = ReadBytes(converted->outputs[0]);
    ASSERT_GE(record.size(), c.written.length);
    // The expected length is read at most, zeros beyond the record written.
    record.resize(c.written.length);
    record.resize(std::max(c.written.length, c.expected.length));
    DecodedHeader header;
    std::vector<std::int32_t> samples(kMaxRecordSamples);
    ASSERT_EQ(DecodeRecord(record.data(), c.written, header, samples.data()), "");
    c.change(record.data());
    const std::string problem = DecodeRecord(record.data(), c.expected, header, samples.data());
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

// A start whose year and day read as a date in either byte order (2056, 0x0808 either way, on
// days 1, 256 and 257) is read in the order its blockette 1000 declares, as written.
TEST(MseedDecoderTest, ReadsAStartThatEitherOrderReadsAsADate) {
  for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    const RecordFormat format{1024, SteimEncoding::kSteim2, order};
    auto converted = testing::ConvertRecorder(
        {}, synth::TypicalNoise(300, 1), synth::Constant(300, 0), synth::Constant(300, 0), format);
    ASSERT_EQ(converted->result, FileOutcome::kConverted);
    const std::vector<std::uint8_t> sound = ReadBytes(converted->outputs[0]);
    ASSERT_EQ(sound.size(), format.length);
    for (int day : {1, 256, 257}) {
      SCOPED_TRACE(DescribeFormat(format) + ", day " + std::to_string(day));
      std::vector<std::uint8_t> record = sound;
      const bool big = order == ByteOrder::kBig;
      (big ? PutBig16 : Put16)(record.data() + 20, 2056);
      (big ? PutBig16 : Put16)(record.data() + 22, day);
      DecodedHeader header;
      std::vector<std::int32_t> samples(kMaxRecordSamples);
      ASSERT_EQ(DecodeRecord(record.data(), format, header, samples.data()), "");
      EXPECT_EQ(header.bigEndian, big);
      EXPECT_EQ(header.startTicks, ToTicks({2056, day, 9, 26, 15}));
      samples.resize(300);
      EXPECT_EQ(samples, synth::TypicalNoise(300, 1));
    }
  }
}

TEST(MseedDecoderTest, AppliesATimeCorrectionNotYetApplied) {
  for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    const RecordFormat format{4096, SteimEncoding::kSteim1, order};
    SCOPED_TRACE(DescribeFormat(format));
    auto converted = testing::ConvertRecorder({}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, format);
    ASSERT_EQ(converted->result, FileOutcome::kConverted);
    std::vector<std::uint8_t> record = ReadBytes(converted->outputs[0]);
    ASSERT_EQ(record.size(), format.length);
    DecodedHeader header;
    std::int32_t samples[kMaxRecordSamples];
    ASSERT_EQ(DecodeRecord(record.data(), format, header, samples), "");
    const std::int64_t uncorrected = header.startTicks;

    // A correction of 0x2710 = 10,000 ticks, one second.
    if (order == ByteOrder::kBig) {
      record[42] = 0x27;
      record[43] = 0x10;
    } else {
      record[40] = 0x10;
      record[41] = 0x27;
    }
    ExpectSameAsLibmseed(record.data(), format, "correction to apply");
    ASSERT_EQ(DecodeRecord(record.data(), format, header, samples), "");
    EXPECT_EQ(header.startTicks, uncorrected + 10'000);

    record[36] |= 0x02;  // already applied
    ExpectSameAsLibmseed(record.data(), format, "correction applied");
    ASSERT_EQ(DecodeRecord(record.data(), format, header, samples), "");
    EXPECT_EQ(header.startTicks, uncorrected);
  }
}

// Rates of factors and multipliers that divide, to the last bit as libmseed reads them.
TEST(MseedDecoderTest, ReadsRatesThatDivideAsLibmseedDoes) {
  auto converted = testing::ConvertRecorder({}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3});
  ASSERT_EQ(converted->result, FileOutcome::kConverted);
  std::vector<std::uint8_t> record = ReadBytes(converted->outputs[0]);
  ASSERT_EQ(record.size(), kWindow.length);
  const std::pair<int, int> rates[] = {{-3, 7},     {-7, -3},    {3, -7},
                                       {-32768, 3}, {1, -32768}, {0, 5}};
  for (const auto& [factor, multiplier] : rates) {
    Put16(record.data() + 32, factor);
    Put16(record.data() + 34, multiplier);
    ExpectSameAsLibmseed(record.data(), kWindow,
                         std::to_string(factor) + " and " + std::to_string(multiplier));
  }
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
