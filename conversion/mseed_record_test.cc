#include "conversion/mseed_record.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/example_station.h"
#include "tests/support/mseed_reader.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace sismova {
namespace {

class MseedRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateWorkspace(workspace, sink));
    testing::SetExampleStation(workspace);
    std::snprintf(workspace.szDestination, sizeof workspace.szDestination, "%s",
                  destination.path().c_str());
    workspace.nSampleRate = 100;
    std::snprintf(workspace.szFilePath, sizeof workspace.szFilePath, "/data/X0001143.R01");
  }

  // Packs the record starting at sample `nRecordStart`.
  const std::uint8_t* Stamp(std::int32_t nRecordStart) {
    workspace.encoder.nRecordStart = nRecordStart;
    SerializeRecord(workspace);
    return workspace.pRecordBuffer.get();
  }

  static int U16(const std::uint8_t* at) { return at[0] | at[1] << 8; }

  testing::TempDir destination;
  ConversionWorkspace workspace;
  testing::RecordingSink sink;
};

TEST_F(MseedRecordTest, HeaderLayout) {
  workspace.encoder.wRecordSamples = 3768;
  workspace.bComponent = 1;
  SerializeRecord(workspace);
  const std::uint8_t* h = workspace.pRecordBuffer.get();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 20), "000001D ABC    HHNXY");
  EXPECT_EQ(U16(h + 20), 2005);
  EXPECT_EQ(U16(h + 22), 241);
  EXPECT_EQ(h[24], 9);
  EXPECT_EQ(h[25], 26);
  EXPECT_EQ(h[26], 15);
  EXPECT_EQ(h[27], 0);
  EXPECT_EQ(U16(h + 28), 0);
  EXPECT_EQ(U16(h + 30), 3768);
  EXPECT_EQ(U16(h + 32), 100);  // rate factor
  EXPECT_EQ(U16(h + 34), 1);    // multiplier
  EXPECT_EQ(h[36] | h[37] | h[38], 0);
  EXPECT_EQ(h[39], 1);
  EXPECT_EQ(h[40] | h[41] | h[42] | h[43], 0);
  EXPECT_EQ(U16(h + 44), 64);
  EXPECT_EQ(U16(h + 46), 48);
  EXPECT_EQ(U16(h + 48), 1000);
  EXPECT_EQ(U16(h + 50), 0);
  EXPECT_EQ(h[52], 10);
  EXPECT_EQ(h[53], 0);
  EXPECT_EQ(h[54], 12);
  for (int i = 55; i < 64; ++i) EXPECT_EQ(h[i], 0) << i;
  // The component's next record, then a new component's first.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Stamp(3768)), 6), "000002");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Stamp(0)), 6), "000001");
}

TEST_F(MseedRecordTest, ShortCodesArePaddedWithSpaces) {
  std::strcpy(workspace.szStationCode, "A");
  std::strcpy(workspace.szNetworkCode, "X ");
  std::strcpy(workspace.szChannelId, "B");
  workspace.bComponent = 2;
  const std::uint8_t* h = Stamp(0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 8), 12), "A      BE X ");
  EXPECT_STREQ(workspace.szChannel, "BE");
}

TEST_F(MseedRecordTest, StartTimeCarriesThroughTheClockAndTheYear) {
  struct Case {
    int year, day, hour, minute, second;
    std::int32_t nRecordStart, nSampleRate;
    int expectYear, expectDay, expectHour, expectMinute, expectSecond, expectTicks;
  };
  const Case cases[] = {
      // 20,000 ms after 23:59:50 on the last day of a common year.
      {2005, 365, 23, 59, 50, 2000, 100, 2006, 1, 0, 0, 10, 0},
      // ... and of a leap year, whose last day is 366.
      {2004, 366, 23, 59, 50, 2000, 100, 2005, 1, 0, 0, 10, 0},
      {2004, 365, 23, 59, 50, 2000, 100, 2004, 366, 0, 0, 10, 0},
      // 1,234 ms after 10:20:59.
      {2005, 100, 10, 20, 59, 12340, 10000, 2005, 100, 10, 21, 0, 2340},
      // Sub-millisecond ticks: sample 3768 at 128 samples per second is 29.4375 s in.
      {2005, 100, 0, 0, 0, 3768, 128, 2005, 100, 0, 0, 29, 4375},
      // Starts between ticks are cut, never rounded: 3,770 samples at 3 per second are
      // 1,256.6666... s, 3,775 at 128 per second 29.4921875 s.
      {2005, 100, 0, 0, 0, 3770, 3, 2005, 100, 0, 20, 56, 6666},
      {2005, 100, 0, 0, 0, 3775, 128, 2005, 100, 0, 0, 29, 4921},
      // Header values beyond their range carry like any other.
      {2005, 100, 25, 61, 99, 0, 100, 2005, 101, 2, 2, 39, 0},
      // A date before 1 January (day 0) is the last day of the year before.
      {2001, 0, 12, 0, 0, 0, 100, 2000, 366, 12, 0, 0, 0},
  };
  for (const Case& c : cases) {
    workspace.wYear = static_cast<std::int16_t>(c.year);
    workspace.wDayOfYear = static_cast<std::int16_t>(c.day);
    workspace.bHour = static_cast<std::uint8_t>(c.hour);
    workspace.bStartMinute = static_cast<std::uint8_t>(c.minute);
    workspace.bStartSecond = static_cast<std::uint8_t>(c.second);
    workspace.nSampleRate = c.nSampleRate;
    const std::uint8_t* h = Stamp(c.nRecordStart);
    EXPECT_EQ(U16(h + 20), c.expectYear) << c.year << "/" << c.day;
    EXPECT_EQ(U16(h + 22), c.expectDay) << c.year << "/" << c.day;
    EXPECT_EQ(h[24], c.expectHour);
    EXPECT_EQ(h[25], c.expectMinute);
    EXPECT_EQ(h[26], c.expectSecond);
    EXPECT_EQ(U16(h + 28), c.expectTicks);
  }
}

// The record goes to a temporary file beside the final name, which stays untouched until the
// conversion renames all three outputs into place.
TEST_F(MseedRecordTest, OutputFileIsNamedAfterStationNetworkStampAndChannel) {
  workspace.bComponent = 0;
  workspace.bFirstRecord = true;
  ASSERT_TRUE(WriteRecord(workspace, sink));
  const std::string expected = destination / "241/ABC_XY_050829_092615.HHZ.mseed";
  EXPECT_STREQ(workspace.szOutputPath, expected.c_str());
  EXPECT_STREQ(workspace.outputPaths[0], expected.c_str());
  const std::string part = workspace.partPaths[0];
  std::string expectedPart = destination / "241/.";
  expectedPart += std::to_string(::getpid());
  expectedPart += "-0Z.part";
  EXPECT_EQ(part, expectedPart);
  EXPECT_FALSE(testing::FileExists(expected));
  EXPECT_FALSE(workspace.bFirstRecord);
  auto decoded = testing::ReadMseedFile(part);
  EXPECT_TRUE(decoded.Clean()) << decoded.error;
  ASSERT_EQ(decoded.records.size(), 1u);
  EXPECT_EQ(decoded.records[0].station, "ABC");
  EXPECT_EQ(decoded.records[0].channel, "HHZ");
  EXPECT_EQ(decoded.records[0].startTime, testing::HpTime(2005, 241, 9, 26, 15, 0));
  EXPECT_TRUE(sink.messages.empty());
}

// A temporary file of the same name (left by an ended process that had the same id) is started
// afresh, never appended to.
TEST_F(MseedRecordTest, FirstRecordReplacesLaterRecordsAppend) {
  for (int run = 0; run < 2; ++run) {
    workspace.bFirstRecord = true;
    for (int record = 0; record < 3; ++record) {
      workspace.encoder.nRecordStart = record;
      ASSERT_TRUE(WriteRecord(workspace, sink));
    }
    auto decoded = testing::ReadMseedFile(workspace.partPaths[0]);
    EXPECT_TRUE(decoded.Clean()) << decoded.error;
    EXPECT_EQ(decoded.records.size(), 3u) << "run " << run;
  }
}

// The component's file is opened by its first record and closed once, by FinishOutput.
TEST_F(MseedRecordTest, OutputStaysOpenFromTheFirstRecordToFinishOutput) {
  workspace.bFirstRecord = true;
  for (int record = 0; record < 2; ++record) {
    workspace.encoder.nRecordStart = record;
    ASSERT_TRUE(WriteRecord(workspace, sink));
    EXPECT_TRUE(workspace.outputFile.IsOpen()) << record;
  }
  FinishOutput(workspace);
  EXPECT_FALSE(workspace.outputFile.IsOpen());
  auto decoded = testing::ReadMseedFile(workspace.partPaths[0]);
  EXPECT_TRUE(decoded.Clean()) << decoded.error;
  EXPECT_EQ(decoded.records.size(), 2u);
  EXPECT_TRUE(sink.messages.empty());
}

// The message names the recorder file; its detail the day folder that cannot be made (or the output
// that cannot be opened) and the system's reason.
TEST_F(MseedRecordTest, OutputThatCannotBeOpenedIsReportedWithItsPath) {
  std::strcat(workspace.szDestination, "/missing");
  workspace.bFirstRecord = true;
  EXPECT_FALSE(WriteRecord(workspace, sink));
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text, "File cannot be opened!");
  EXPECT_EQ(sink.messages[0].subject, "/data/X0001143.R01");
  EXPECT_EQ(sink.messages[0].detail, destination / "missing/241: No such file or directory.");
}

TEST_F(MseedRecordTest, OutputRemovedWhileAComponentIsWrittenIsNotStartedAgain) {
  const std::string folder = destination / "241";
  for (const bool bFolder : {false, true}) {
    sink.messages.clear();
    workspace.bFirstRecord = true;
    workspace.encoder.nRecordStart = 0;
    ASSERT_TRUE(WriteRecord(workspace, sink));
    const std::string part = workspace.partPaths[0];
    std::filesystem::remove_all(bFolder ? folder : part);
    workspace.encoder.nRecordStart = 1;
    EXPECT_FALSE(WriteRecord(workspace, sink)) << bFolder;
    ASSERT_EQ(sink.messages.size(), 1u) << bFolder;
    EXPECT_EQ(sink.messages[0].text, "File cannot be opened!");
    // No file holding only the later records.
    EXPECT_FALSE(testing::FileExists(part)) << bFolder;
  }
}

// Records wait in the workspace and reach the file a buffer at a time, the component's last one
// (which reaches nSampleCount) with whatever waits before it; an output removed meanwhile is
// noticed at the append, before a byte of the waiting records goes to a file no rename can find.
TEST_F(MseedRecordTest, RecordsAreAppendedABufferAtATimeAndWithTheLastRecord) {
  constexpr std::int32_t kBuffer = static_cast<std::int32_t>(kOutputBufferRecords);
  const std::int32_t records = 2 * kBuffer + 3;
  // Ten samples a record; the last record takes the last ten.
  workspace.nSampleCount = records * 10;
  workspace.encoder.wRecordSamples = 10;
  workspace.bFirstRecord = true;
  auto fileSize = [&] { return std::filesystem::file_size(workspace.partPaths[0]); };
  for (std::int32_t record = 0; record < records; ++record) {
    workspace.encoder.nRecordStart = record * 10;
    ASSERT_TRUE(WriteRecord(workspace, sink)) << record;
    const std::int32_t appended =
        record + 1 == records ? records : (record + 1) / kBuffer * kBuffer;
    EXPECT_EQ(fileSize(), static_cast<std::uintmax_t>(appended) * kRecordSize) << record;
  }
  FinishOutput(workspace);
  // Each record in its place: the sequence numbers 000001, 000002, ... in file order.
  std::ifstream file(workspace.partPaths[0], std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(records) * kRecordSize);
  for (std::int32_t record = 0; record < records; ++record) {
    char expected[8];
    std::snprintf(expected, sizeof expected, "%06d", record + 1);
    EXPECT_EQ(std::string(bytes.data() + record * kRecordSize, 6), expected) << record;
  }

  // Removed after the first full buffer: the records taken since are never appended.
  workspace.bFirstRecord = true;
  for (std::int32_t record = 0; record < kBuffer; ++record) {
    workspace.encoder.nRecordStart = record * 10;
    ASSERT_TRUE(WriteRecord(workspace, sink)) << record;
  }
  const std::string part = workspace.partPaths[0];
  std::filesystem::remove(part);
  std::int32_t record = kBuffer;
  for (; record < records; ++record) {
    workspace.encoder.nRecordStart = record * 10;
    if (!WriteRecord(workspace, sink)) break;
  }
  EXPECT_EQ(record, 2 * kBuffer - 1);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text, "File cannot be opened!");
  EXPECT_EQ(sink.messages[0].detail,
            std::string(workspace.outputPaths[0]) + ": No such file or directory.");
  EXPECT_FALSE(testing::FileExists(part));
}

TEST_F(MseedRecordTest, PathsThatDoNotFitAreNeverCut) {
  // A destination that leaves no room for the day folder, then one that leaves none for the file.
  for (std::size_t length : {252u, 240u}) {
    sink.messages.clear();
    std::string longFolder = destination.path() + "/";
    longFolder.resize(length, 'd');
    ASSERT_EQ(::mkdir(longFolder.c_str(), 0777), 0);
    std::snprintf(workspace.szDestination, sizeof workspace.szDestination, "%s",
                  longFolder.c_str());
    workspace.bFirstRecord = true;
    EXPECT_FALSE(WriteRecord(workspace, sink)) << length;
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, "File cannot be opened!");
    // Nothing was written under a shortened name.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(longFolder, error)) {
      EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
  }
}

}  // namespace
}  // namespace sismova
