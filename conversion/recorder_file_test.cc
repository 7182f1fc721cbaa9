/*
 * Exercises the reading of a recorder file from disk and the interpretation of its header and
 * samples in memory. One test writes real files of chosen lengths and checks which fault is
 * reported first. The others place bytes straight into the workspace's input buffer, then call the
 * parser, decoder or checker and compare the workspace fields or returned values. The header tests
 * depend on order: the buffer is filled first, ParseHeader runs next, and FindHeaderFault comes
 * last because it uses the year and station code that ParseHeader stored.
 */
#include "conversion/recorder_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova {
namespace {

// Gives each test its own allocated workspace. A failed allocation is a fatal failure in SetUp, so
// the test body is then skipped and does not touch the buffer.
class RecorderFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(AllocateWorkspace(workspace, sink)); }

  // Loads a header with the given bytes patched in, as ConvertFile would.
  void Load(const synth::RecorderHeader& header, std::size_t groups = 1) {
    auto bytes = synth::BuildRecorderFile(header, std::vector<std::int32_t>(groups),
                                          std::vector<std::int32_t>(groups),
                                          std::vector<std::int32_t>(groups));
    std::memcpy(workspace.pInputBuffer.get(), bytes.data(), bytes.size());
    // ParseHeader does not set the size fields and SetFileSizes is not called here, so the group
    // count is stored by hand.
    workspace.nSampleCount = static_cast<std::int32_t>(groups);
  }

  ConversionWorkspace workspace;
  testing::RecordingSink sink;
};

TEST_F(RecorderFileTest, ReadRecorderHeaderNamesTheFirstFault) {
  const testing::TempDir dir;
  // The temporary stream is closed at the end of its statement, so the bytes are on file before
  // the resize. Growing the file fills it with zeros: seven bytes of text are enough for a file of
  // any tested length.
  const auto write = [&](const std::string& name, const std::string& bytes, std::uintmax_t length) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    std::filesystem::resize_file(dir / name, length);
    return dir / name;
  };
  const std::string header = "HEADER1";
  const std::string smallest = write("smallest", header, kMinRecorderFileSize);
  const std::string cut = write("cut", header, kMinRecorderFileSize - 1);
  const std::string other = write("other", "HEADER2", kMinRecorderFileSize);
  // Exactly the buffer's size is still accepted, as only a greater length is refused; the next
  // file is one byte over.
  const std::string largest = write("largest", header, kInputBufferSize);
  const std::string tooLong = write("too-long", header, kInputBufferSize + 1);
  const std::string empty = write("empty", "", 0);
  std::filesystem::create_directory(dir / "folder");

  using enum RecorderFileFault;
  const RecorderFileExtent kHeader = RecorderFileExtent::kHeader;
  const RecorderFileExtent kWhole = RecorderFileExtent::kWholeFile;
  // The length is expected even for a refused file, since it is taken right after opening. It
  // stays 0 when the file cannot be opened.
  const struct {
    std::string path;
    RecorderFileExtent extent;
    RecorderFileFault fault;
    std::uint64_t length;
  } cases[] = {
      {dir / "missing", kWhole, kCannotOpen, 0},
      {dir / "folder", kHeader, kCannotOpen, 0},
      {smallest, kWhole, kNone, kMinRecorderFileSize},
      {smallest, kHeader, kNone, kMinRecorderFileSize},
      {largest, kWhole, kNone, kInputBufferSize},
      // Too long to convert, yet its header is there to read.
      {tooLong, kWhole, kTooLong, kInputBufferSize + 1},
      {tooLong, kHeader, kNone, kInputBufferSize + 1},
      {cut, kWhole, kTooShort, kMinRecorderFileSize - 1},
      {cut, kHeader, kTooShort, kMinRecorderFileSize - 1},
      {empty, kWhole, kTooShort, 0},
      {other, kWhole, kNotRecorderFile, kMinRecorderFileSize},
      {other, kHeader, kNotRecorderFile, kMinRecorderFileSize},
  };
  for (const auto& c : cases) {
    // Marks the buffer anew for each case. Without this, the 'H' left by an earlier successful
    // read would make an unread file look read.
    workspace.pInputBuffer.get()[0] = 'x';
    const RecorderFileRead read = ReadRecorderHeader(workspace, c.path.c_str(), c.extent);
    const std::string name =
        c.path.substr(dir.path().size()) + (c.extent == kHeader ? " (header)" : " (whole)");
    EXPECT_EQ(read.fault, c.fault) << name;
    EXPECT_EQ(read.length, c.length) << name;
    // A file refused by its length alone is not read: the buffer keeps what it held.
    const bool refusedUnread = c.fault == kTooLong || (c.fault == kTooShort && c.extent == kHeader);
    if (refusedUnread || c.fault == kCannotOpen) {
      EXPECT_EQ(workspace.pInputBuffer.get()[0], 'x') << name;
    }
  }
}

TEST_F(RecorderFileTest, MagicIsTheFirstSevenBytesExactly) {
  struct Case {
    const char* start;
    bool passes;
  };
  const Case cases[] = {{"HEADER1x", true},
                        {"HEADER1\0", true},
                        {"HEADER2", false},
                        {"header1", false},
                        {"HEADER 1", false}};
  for (const Case& c : cases) {
    // Eight bytes can be copied from each literal, because the seven-character ones also supply
    // their terminating zero. The eighth byte must not affect the result.
    std::memcpy(workspace.pInputBuffer.get(), c.start, 8);
    EXPECT_EQ(CheckMagic(workspace), c.passes) << c.start;
  }
}

TEST_F(RecorderFileTest, StationCodeEndsAtSpaceOrZeroOrFiveCharacters) {
  struct Case {
    std::string field;  // bytes 8 to 13
    const char* code;
  };
  // The last entry gives its length explicitly, as the embedded zero would otherwise end the
  // string after "AB". In "ABCDEF" the F lies at offset 13, just past the field, and must not be
  // taken.
  const Case cases[] = {
      {"AB CD ", "AB"}, {"ABCDEF", "ABCDE"}, {" ABCD ", ""}, {std::string("AB\0CD ", 6), "AB"}};
  for (const Case& c : cases) {
    Load({});
    std::memcpy(workspace.pInputBuffer.get() + 8, c.field.data(), 6);
    ParseHeader(workspace, false, {});
    EXPECT_STREQ(workspace.szStationCode, c.code) << c.field;
  }
}

TEST_F(RecorderFileTest, StationCodeFromTheUserReplacesTheFilesOwn) {
  Load({"XYZ"});
  ParseHeader(workspace, true, "KLM");
  EXPECT_STREQ(workspace.szStationCode, "KLM");
  ParseHeader(workspace, true, "ABCDEFGH");
  EXPECT_STREQ(workspace.szStationCode, "ABCDE");
  // A space ends a code read from the file but not one supplied by the caller, which is cut only
  // by length.
  ParseHeader(workspace, true, "A B");
  EXPECT_STREQ(workspace.szStationCode, "A B");
  ParseHeader(workspace, true, "");
  EXPECT_STREQ(workspace.szStationCode, "");
}

TEST_F(RecorderFileTest, SampleRateIsLittleEndian) {
  // 500 is 0x01F4, stored as F4 01; read in the wrong order it would give 62465. 65535 shows that
  // the top bit is not taken as a sign.
  for (std::uint16_t rate : {100, 500, 1000, 1, 65535}) {
    Load({"ABC", "010101", "000000", rate});
    ParseHeader(workspace, false, {});
    EXPECT_EQ(workspace.nSampleRate, rate);
  }
}

TEST_F(RecorderFileTest, DateTimeFieldsYearsAndStamp) {
  struct Case {
    const char* date;  // DDMMYY
    const char* time;
    int year, dayOfYear;
    const char* stamp;
  };
  // The pairs around the limits matter: year 70 gives 2070 but 71 gives 1971, and 1 March is day
  // 60 in 2001 but day 61 in leap year 2004. In the last case the minute ":3" packs to 0xA3, which
  // the stamp prints in hexadecimal as "A3".
  const Case cases[] = {
      {"251207", "134501", 2007, 359, "071225_134501"},
      {"010100", "000000", 2000, 1, "000101_000000"},
      {"010170", "000000", 2070, 1, "700101_000000"},
      {"010171", "000000", 1971, 1, "710101_000000"},
      {"311299", "235959", 1999, 365, "991231_235959"},
      {"010301", "000000", 2001, 60, "010301_000000"},
      {"010304", "000000", 2004, 61, "040301_000000"},
      {"311200", "000000", 2000, 366, "001231_000000"},
      {"290200", "000000", 2000, 60, "000229_000000"},
      {"290805", "12:3 5", 2005, 241, "050829_12A305"},  // a colon counts 10, a space 0
  };
  for (const Case& c : cases) {
    Load({"ABC", c.date, c.time, 100});
    ParseHeader(workspace, false, {});
    EXPECT_EQ(workspace.wYear, c.year) << c.date;
    EXPECT_EQ(workspace.wDayOfYear, c.dayOfYear) << c.date;
    EXPECT_STREQ(workspace.szDateTimeStamp, c.stamp) << c.date;
  }
  Load({"ABC", "290805", "092615", 100});
  ParseHeader(workspace, false, {});
  EXPECT_EQ(workspace.bDay, 29);
  EXPECT_EQ(workspace.bMonth, 8);
  // The two-digit year is kept as it stands, apart from the full year 2005 in wYear.
  EXPECT_EQ(workspace.bYear, 5);
  EXPECT_EQ(workspace.bHour, 9);
  EXPECT_EQ(workspace.bStartMinute, 26);
  EXPECT_EQ(workspace.bStartSecond, 15);
}

TEST_F(RecorderFileTest, SamplesAreOffsetBinaryLeastSignificantFirst) {
  // Worked through: 00 00 80 is 0x800000, less the offset 8,388,608 gives 0; FF FF FF gives
  // 16,777,215 - 8,388,608 = 8,388,607.
  const std::uint8_t groups[][3] = {
      {0x00, 0x00, 0x80}, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}, {0x01, 0x00, 0x00}};
  const std::int32_t expected[] = {0, 8'388'607, -8'388'608, -8'388'607};
  Load({}, 4);
  for (int i = 0; i < 4; ++i) {
    std::uint8_t* group = workspace.pInputBuffer.get() + 128 + 9 * i;
    std::memcpy(group, groups[i], 3);          // Z
    // The reversed order makes N differ from its neighbours in every group, so a load at the wrong
    // offset within the group shows up.
    std::memcpy(group + 3, groups[3 - i], 3);  // N, reversed
    std::memcpy(group + 6, groups[i], 3);      // E
  }
  for (std::uint8_t component = 0; component < 3; ++component) {
    std::int32_t samples[4] = {};
    DecodeSamples(workspace, component, 0, 4, samples);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(samples[i], expected[component == 1 ? 3 - i : i]) << int{component};
    }
    // A stretch from the middle: the encoder reads a component a few hundred samples at a time.
    std::int32_t middle[2] = {};
    DecodeSamples(workspace, component, 1, 2, middle);
    EXPECT_EQ(middle[0], samples[1]) << int{component};
    EXPECT_EQ(middle[1], samples[2]) << int{component};
  }
}

// The user's station code replaces the header's, which then is not checked; the date and time
// always are.
TEST_F(RecorderFileTest, HeaderStationCodeIsCheckedOnlyWhenItIsUsed) {
  // Both characters of ".." are allowed in a code, so it is refused only by the comparison with
  // the whole name.
  Load({"..", "290805", "092615", 100});
  ParseHeader(workspace, false, {});
  EXPECT_EQ(FindHeaderFault(workspace, true), "station code \"..\" cannot name a folder or a file");
  ParseHeader(workspace, true, "OK");
  EXPECT_EQ(FindHeaderFault(workspace, false), "");
  // Second 60 is one past the limit of 59. The unusable code in the file does not matter, as
  // ParseHeader stores "OK" in its place.
  Load({"..", "290805", "092660", 100});
  ParseHeader(workspace, true, "OK");
  EXPECT_EQ(FindHeaderFault(workspace, false), "time 09:26:60 is not a time of day");
}

}  // namespace
}  // namespace sismova
