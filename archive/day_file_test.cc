#include "archive/day_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include "archive/archive_record.h"
#include "mseed/record_packer.h"
#include "tests/support/mseed_reader.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova::archive {
namespace {

constexpr RecordFormat kFormat{512, SteimEncoding::kSteim2, ByteOrder::kBig};
constexpr std::int32_t kRate = 100;
constexpr std::int32_t kPerRecord = 8;
// Records follow each other without a gap: eight samples at 100 per second.
constexpr Ticks kRecordTicks = kPerRecord * kTicksPerSecond / kRate;
const Ticks kDay = ToTicks({2024, 100, 0, 0, 0, 0});

// Record `n` of a day: eight samples n * 8 .. n * 8 + 7 from n record lengths after midnight, each
// difference 1 in a Steim-2 word of four 8-bit differences (first highest, as the encoder keeps
// them).
struct Record {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kFormat.length);
  RecordSpan span;

  explicit Record(std::int64_t n) {
    SteimFrame frames[kMaxFrames] = {};
    frames[0].dwWords[0] = 1u << 2 * (15 - 3) | 1u << 2 * (15 - 4);
    frames[0].dwWords[1] = static_cast<std::uint32_t>(n * kPerRecord);
    frames[0].dwWords[2] = static_cast<std::uint32_t>(n * kPerRecord + kPerRecord - 1);
    frames[0].dwWords[3] = 0x00010101;  // the link to the record before, then 1, 1, 1
    frames[0].dwWords[4] = 0x01010101;
    const Ticks start = kDay + n * kRecordTicks;
    mseed::PackRecord(kFormat, mseed::MakeRecordCodes("ABC", "", "HHZ", "XY"),
                      {start, 999, kPerRecord, kRate}, frames, bytes.data());
    span = SpanOfRecord(start, kPerRecord, kRate);
  }
};

class DayFileTest : public ::testing::Test {
 protected:
  static std::vector<std::uint8_t> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

  // Adds records `numbers` to `file`.
  static void Add(DayFile& file, const std::vector<std::int64_t>& numbers) {
    for (std::int64_t n : numbers) {
      const Record record(n);
      file.AddRecord(record.bytes.data(), record.span);
    }
  }

  static std::vector<std::int64_t> Range(std::int64_t first, std::int64_t count) {
    std::vector<std::int64_t> numbers(static_cast<std::size_t>(count));
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
  }

  // The day file's samples and sequence numbers, read with libmseed.
  testing::DecodedStream Read() const {
    testing::DecodedStream stream = testing::ReadMseedFile(path);
    EXPECT_TRUE(stream.Clean()) << stream.error;
    return stream;
  }

  testing::TempDir temp;
  const std::string path = temp / "XY.ABC..HHZ.D.2024.100";
};

// Records added go to the hidden temporary file beside the day file (once more of them wait than
// a stretch holds) and only the commit renames it into place, the lock held until then.
TEST_F(DayFileTest, AddedRecordsGoThroughTheTemporaryFileAndAreRenamedIntoPlace) {
  DayFile file;
  ASSERT_EQ(file.Open(path, false, kFormat), DayFile::OpenResult::kOpened);
  EXPECT_TRUE(Exists(LockFilePath(path)));
  EXPECT_FALSE(file.HasAdditions());
  // A stretch is kStretchRecords records of the window's length: more than that of 512 bytes.
  const std::int64_t count = 600;
  Add(file, Range(0, count));
  EXPECT_TRUE(file.HasAdditions());
  EXPECT_TRUE(Exists(TemporaryFilePath(path)));
  EXPECT_FALSE(Exists(path));

  ASSERT_TRUE(file.Commit()) << file.error();
  EXPECT_FALSE(Exists(TemporaryFilePath(path)));
  EXPECT_FALSE(Exists(LockFilePath(path)));
  const testing::DecodedStream stream = Read();
  ASSERT_EQ(stream.records.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(stream.traceCount, 1);
  for (std::size_t i = 0; i < stream.records.size(); ++i) {
    ASSERT_EQ(stream.records[i].sequenceNumber, static_cast<int>(i + 1)) << i;
  }
  std::vector<std::int32_t> expected(static_cast<std::size_t>(count * kPerRecord));
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(stream.samples, expected);
}

TEST_F(DayFileTest, ASecondOpenIsBusyUntilTheFirstLetsGo) {
  DayFile first, second;
  ASSERT_EQ(first.Open(path, false, kFormat), DayFile::OpenResult::kOpened);
  EXPECT_EQ(second.Open(path, false, kFormat), DayFile::OpenResult::kBusy);
  first.Abandon();
  EXPECT_FALSE(Exists(LockFilePath(path)));
  EXPECT_EQ(second.Open(path, false, kFormat), DayFile::OpenResult::kOpened);
}

// An existing day file is read: its format is taken for added records, where its records stand is
// known without decoding, and records added before, between and after them are written in time
// order, the day file's keeping every byte (their numbers too) and the added ones numbered on
// after the largest it holds, in time order.
TEST_F(DayFileTest, ReadsADayFileAndWritesAdditionsInTimeOrder) {
  {
    DayFile file;
    ASSERT_EQ(file.Open(path, false, kFormat), DayFile::OpenResult::kOpened);
    Add(file, {2, 3});
    ASSERT_TRUE(file.Commit()) << file.error();
  }
  DayFile file;
  ASSERT_EQ(file.Open(path, false, kSdsDefaultFormat), DayFile::OpenResult::kOpened);
  EXPECT_EQ(file.format(), kFormat);
  EXPECT_TRUE(file.Meets(kDay + 2 * kRecordTicks, kPerRecord, kRate));
  EXPECT_FALSE(file.Meets(kDay + 10 * kRecordTicks, kPerRecord, kRate));
  std::vector<std::uint8_t> held = Record(2).bytes;
  const std::vector<std::uint8_t> third = Record(3).bytes;
  held.insert(held.end(), third.begin(), third.end());
  const RecordSpan spans[] = {Record(2).span, Record(3).span};
  EXPECT_TRUE(file.HoldsRecords(held, kFormat.length, spans));
  held[held.size() - 1] ^= 1;
  EXPECT_FALSE(file.HoldsRecords(held, kFormat.length, spans));

  Add(file, {5, 0, 1});
  ASSERT_TRUE(file.Commit()) << file.error();
  const testing::DecodedStream stream = Read();
  ASSERT_EQ(stream.records.size(), 5u);
  const int numbers[] = {3, 4, 1, 2, 5};
  const std::int64_t starts[] = {0, 1, 2, 3, 5};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(stream.records[i].sequenceNumber, numbers[i]) << i;
    EXPECT_EQ(stream.records[i].startTime, (kDay + starts[i] * kRecordTicks) * 100) << i;
  }
  EXPECT_EQ(stream.samples.front(), 0);
  EXPECT_EQ(stream.samples.back(), 5 * kPerRecord + kPerRecord - 1);
}

TEST_F(DayFileTest, AbandonLeavesTheDayFileAsItWas) {
  {
    DayFile file;
    ASSERT_EQ(file.Open(path, false, kFormat), DayFile::OpenResult::kOpened);
    Add(file, {0});
    ASSERT_TRUE(file.Commit()) << file.error();
  }
  const std::vector<std::uint8_t> before = Record(0).bytes;
  DayFile file;
  ASSERT_EQ(file.Open(path, false, kFormat), DayFile::OpenResult::kOpened);
  Add(file, Range(1, 600));
  ASSERT_TRUE(Exists(TemporaryFilePath(path)));
  file.Abandon();
  EXPECT_FALSE(Exists(TemporaryFilePath(path)));
  EXPECT_FALSE(Exists(LockFilePath(path)));
  std::vector<std::uint8_t> expected = before;
  mseed::StampSequenceNumber(expected.data(), 1);
  EXPECT_TRUE(ReadBytes(path) == expected);
}

// A record that cannot be read refuses the day file, naming the record and why, and lets go of it.
TEST_F(DayFileTest, ARecordThatCannotBeReadFailsTheOpen) {
  std::vector<std::uint8_t> bytes = Record(0).bytes;
  const std::vector<std::uint8_t> bad(kFormat.length, 'x');
  bytes.insert(bytes.end(), bad.begin(), bad.end());
  ASSERT_TRUE(synth::WriteFileBytes(path, bytes));
  DayFile file;
  EXPECT_EQ(file.Open(path, false, kFormat), DayFile::OpenResult::kFailed);
  EXPECT_NE(file.error().find("Record 2 of " + path + " (byte 512) cannot be read: "),
            std::string::npos)
      << file.error();
  EXPECT_FALSE(Exists(LockFilePath(path)));
  EXPECT_TRUE(ReadBytes(path) == bytes);
}

}  // namespace
}  // namespace sismova::archive
