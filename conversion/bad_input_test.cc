// Recorder files with bad or extreme content, as one table: each is refused with its message and
// changes nothing under the destination (the outputs of an earlier file survive), or converts into
// three outputs that libmseed decodes, sample for sample, as one trace of numbered records at valid
// record times.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "conversion/convert_file.h"
#include "tests/support/example_station.h"
#include "tests/support/mseed_reader.h"
#include "tests/support/raw_samples.h"
#include "tests/support/recording_sink.h"
#include "tests/support/snapshot.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova {
namespace {

// The expected start of a record to the second; the test passes 0 for the fraction. The day counts
// from 1 January as 1, so 29 August 2005 is 212 + 29 = 241, and 242 in the leap year 2000.
struct StartTime {
  int year, dayOfYear, hour, minute, second;
};

// One row of the table: the bytes of a recorder file and what converting it must give. An empty
// `start` or `outputName` leaves that point unchecked. An empty `detail` does the same for a
// refusal, but for a converted file it demands that no message is shown.
struct Case {
  std::string name;
  std::vector<std::uint8_t> bytes;
  FileOutcome result;
  std::optional<StartTime> start;  // of the first record, when the case is about it
  std::string outputName;          // of the Z output, when the case is about it
  std::string detail =
      {};  // of a refusal, when the case is about it; of a converted file, its remark
};

// Enough for the rows about a header: 128 + 9 * 50 = 578 bytes, with no partial group that would
// add a remark.
constexpr std::size_t kSamples = 50;

// The second argument differs by component (100, 101, 102), so that samples written to another
// component's output can be told apart when the test compares them.
std::vector<std::int32_t> Signal(std::size_t count, std::uint32_t component) {
  return synth::TypicalNoise(count, 100 + component);
}

// Builds 128 header bytes and `count` groups of 9 bytes, one sample of each component per group.
// `File({})` takes the default header, which the rows below expect to give station ABC and 29
// August 2005, 09:26:15.
std::vector<std::uint8_t> File(const synth::RecorderHeader& header, std::size_t count = kSamples) {
  return synth::BuildRecorderFile(header, Signal(count, 0), Signal(count, 1), Signal(count, 2));
}

// A header field overwritten with raw bytes, NUL bytes included.
std::vector<std::uint8_t> WithBytes(std::vector<std::uint8_t> bytes, std::size_t offset,
                                    std::string_view raw) {
  // Nothing here checks the range: `offset + raw.size()` must stay within `bytes`. The vector came
  // by value, so the caller's file is unchanged. A text with NULs inside has to come as a
  // std::string (the `s` suffix), because a plain literal would end at the first NUL.
  std::memcpy(bytes.data() + offset, raw.data(), raw.size());
  return bytes;
}

// The parameter is unsigned so that the rows can go past 32767, the largest rate the converter
// takes.
std::vector<std::uint8_t> WithRate(std::uint16_t rate) {
  synth::RecorderHeader header;
  header.sampleRate = rate;
  return File(header);
}

// The date is day, month, year and the time is hour, minute, second, two digits each: "311205"
// with "235959" is expected in the output name as 051231_235959.
std::vector<std::uint8_t> WithDate(const char* date, const char* time = "092615") {
  return File({"ABC", date, time, 100});
}

std::vector<Case> Cases() {
  using namespace std::string_literals;
  // These are the two outcomes used in the table; failures to open a file or write an output are
  // not among its rows.
  const FileOutcome ok = FileOutcome::kConverted, invalid = FileOutcome::kInvalidFormat;
  // The good file that the rows with overwritten bytes start from, so that the overwritten field
  // is the one reason for a refusal.
  const std::vector<std::uint8_t> valid = File({});
  // The rows on either side of a limit belong together. Two-digit years turn at 70: 70 is 2070 and
  // 71 is 1971. Rates turn at 32767. The row "year 99, into 2000" has 5000 samples at 100 per
  // second, 50 seconds from 23:59:59 on 31 December, so its record times must run on across the
  // new year.
  std::vector<Case> cases = {
      // The header's date and time must be six digits each, a real time on a real date: anything
      // else would name folders and files, and time records, other than the recording says.
      {"hour digit Z",
       WithDate("290805", "0Z2615"),
       invalid,
       {},
       "",
       "time 0Z:26:15 is not six digits"},
      {"day digit ?", WithDate("2?0805"), invalid, {}, "", "date 2?-08-05 is not six digits"},
      {"time 99:99:99",
       WithDate("290805", "999999"),
       invalid,
       {},
       "",
       "time 99:99:99 is not a time of day"},
      {"date and time of spaces",
       WithDate("      ", "      "),
       invalid,
       {},
       "",
       "date   -  -   is not six digits"},
      {"whole header 0xFF",
       WithBytes(valid, 7, std::string(59, '\xFF')),
       invalid,
       {},
       "",
       "date \\xFF\\xFF-\\xFF\\xFF-\\xFF\\xFF is not six digits"},
      {"month 13", WithDate("011305"), invalid, {}, "", "date 01-13-05 is not a date"},
      {"month 00", WithDate("010005"), invalid, {}, "", "date 01-00-05 is not a date"},
      {"day 0 of January", WithDate("000105"), invalid, {}, "", "date 00-01-05 is not a date"},
      {"32 August", WithDate("320805"), invalid, {}, "", "date 32-08-05 is not a date"},
      {"31 April", WithDate("310405"), invalid, {}, "", "date 31-04-05 is not a date"},
      {"29 February 2005", WithDate("290205"), invalid, {}, "", "date 29-02-05 is not a date"},
      {"29 February 2004", WithDate("290204"), ok, StartTime{2004, 60, 9, 26, 15}, ""},
      {"29 February 2000", WithDate("290200"), ok, StartTime{2000, 60, 9, 26, 15}, ""},
      {"31 December", WithDate("311205", "235959"), ok, StartTime{2005, 365, 23, 59, 59},
       "ABC_XY_051231_235959"},
      {"hour 24",
       WithDate("290805", "240000"),
       invalid,
       {},
       "",
       "time 24:00:00 is not a time of day"},
      {"minute 60",
       WithDate("290805", "236000"),
       invalid,
       {},
       "",
       "time 23:60:00 is not a time of day"},
      {"second 60",
       WithDate("290805", "235960"),
       invalid,
       {},
       "",
       "time 23:59:60 is not a time of day"},
      {"year 00", WithDate("290800"), ok, StartTime{2000, 242, 9, 26, 15}, ""},
      {"year 70", WithDate("290870"), ok, StartTime{2070, 241, 9, 26, 15}, ""},
      {"year 71", WithDate("290871"), ok, StartTime{1971, 241, 9, 26, 15}, ""},
      {"year 99, into 2000", File({"ABC", "311299", "235959", 100}, 5000), ok,
       StartTime{1999, 365, 23, 59, 59}, ""},
      {"rate 0", WithRate(0), invalid, {}, ""},
      {"rate 1", WithRate(1), ok, {}, ""},
      {"rate 32767", WithRate(32767), ok, {}, ""},
      {"rate 32768", WithRate(32768), invalid, {}, ""},
      {"rate 40000", WithRate(40000), invalid, {}, ""},
      {"rate 65535", WithRate(65535), invalid, {}, ""},
      {"magic HEADER2", WithBytes(valid, 0, "HEADER2"), invalid, {}, ""},
      {"magic in lower case", WithBytes(valid, 0, "header1"), invalid, {}, ""},
      {"station A B", WithBytes(valid, 8, "A B  "), ok, {}, "A_XY_050829_092615"},
      {"station AB NUL CD", WithBytes(valid, 8, "AB\0CD"s), ok, {}, "AB_XY_050829_092615"},
      {"station of five", WithBytes(valid, 8, "A-B_9"), ok, {}, "A-B_9_XY_050829_092615"},
      // A station code read from a header names a folder and files: 1 to 5 printable ASCII
      // characters that every file system takes, never "." or "..".
      {"station of spaces",
       WithBytes(valid, 8, "     "),
       invalid,
       {},
       "",
       "station code \"\" cannot name a folder or a file"},
      {"station of NULs",
       WithBytes(valid, 8, "\0\0\0\0\0"s),
       invalid,
       {},
       "",
       "station code \"\" cannot name a folder or a file"},
      {"station .",
       WithBytes(valid, 8, ".    "),
       invalid,
       {},
       "",
       "station code \".\" cannot name a folder or a file"},
      {"station ..",
       WithBytes(valid, 8, "..   "),
       invalid,
       {},
       "",
       "station code \"..\" cannot name a folder or a file"},
      {"station A/B",
       WithBytes(valid, 8, "A/B  "),
       invalid,
       {},
       "",
       "station code \"A/B\" cannot name a folder or a file"},
      {"station ../..", WithBytes(valid, 8, "../.."), invalid, {}, ""},
      {"station A\\B", WithBytes(valid, 8, "A\\B  "), invalid, {}, ""},
      {"station C:", WithBytes(valid, 8, "C:   "), invalid, {}, ""},
      {"station A*B", WithBytes(valid, 8, "A*B  "), invalid, {}, ""},
      {"station A?B", WithBytes(valid, 8, "A?B  "), invalid, {}, ""},
      {"station <A>", WithBytes(valid, 8, "<A>  "), invalid, {}, ""},
      {"station A|B", WithBytes(valid, 8, "A|B  "), invalid, {}, ""},
      {"station A\"B", WithBytes(valid, 8, "A\"B  "), invalid, {}, ""},
      {"station not ASCII",
       WithBytes(valid, 8, "\xC3\xA9T  "),
       invalid,
       {},
       "",
       "station code \"\\xC3\\xA9T\" cannot name a folder or a file"},
      {"station with a tab",
       WithBytes(valid, 8, "A\tB  "),
       invalid,
       {},
       "",
       "station code \"A\\x09B\" cannot name a folder or a file"},
      {"station with a line break", WithBytes(valid, 8, "A\nB  "), invalid, {}, ""},
      {"station with DEL",
       WithBytes(valid, 8,
                 "A\x7F"
                 "B  "),
       invalid,
       {},
       ""},
  };

  // Every length up to one sample group: the header alone is not a file, whatever it holds.
  const std::vector<std::uint8_t> one = File({}, 1);
  // The bound is inclusive: sizes run from 0 to 128 + 9 = 137, and only 137 holds a whole group
  // and converts. Size 128, a complete header without samples, is refused.
  for (std::size_t size = 0; size <= one.size(); ++size) {
    cases.push_back({std::to_string(size) + " bytes",
                     {one.begin(), one.begin() + static_cast<std::ptrdiff_t>(size)},
                     size == one.size() ? ok : invalid,
                     {},
                     ""});
  }
  // 128 + 9n + r bytes: n groups convert, the r bytes of a partial group are not samples.
  for (std::size_t n : {1, 2, 3769}) {
    // The remainder stops at 8, since 9 more bytes would be another whole group.
    for (std::size_t r = 0; r < 9; ++r) {
      auto bytes = File({}, n);
      // Appends `r` filler bytes. With n = 2 and r = 4 the file has 146 + 4 = 150 bytes: two
      // samples of each component convert and the remark names the last 4 bytes.
      bytes.resize(bytes.size() + r, 0xC3);
      cases.push_back({"128 + 9*" + std::to_string(n) + " + " + std::to_string(r) + " bytes",
                       std::move(bytes),
                       ok,
                       {},
                       "",
                       r ? "The last " + std::to_string(r) +
                               " byte(s), an incomplete sample group, are left out."
                         : ""});
    }
  }
  // The largest file converts; one byte more is refused before anything of it is read.
  cases.push_back({"maximum size of noise and mixed differences",
                   synth::BuildRecorderFile({}, synth::TypicalNoise(kMaxSamples, 21),
                                            synth::MixedDifferences(kMaxSamples, 22),
                                            synth::FullScaleExtremes(kMaxSamples, 23)),
                   ok, StartTime{2005, 241, 9, 26, 15}, "ABC_XY_050829_092615"});
  // The two ends of the signed 24-bit range and zero, each held for the whole file. The size is
  // 128 + 9 * 1200000 = 10800128 bytes.
  auto largest = synth::BuildRecorderFile({}, synth::Constant(kMaxSamples, -8388608),
                                          synth::Constant(kMaxSamples, 8388607),
                                          synth::Constant(kMaxSamples, 0));
  // Copied rather than moved, because the next row still needs the bytes.
  cases.push_back({"maximum size", largest, ok, StartTime{2005, 241, 9, 26, 15}, ""});
  // The extra byte would be a partial group in a smaller file, left out with a remark; here the
  // size check comes first and refuses the file.
  largest.push_back(0);
  cases.push_back({"maximum size + 1",
                   std::move(largest),
                   invalid,
                   {},
                   "",
                   "The file has 10800129 bytes; the largest recorder file taken has 10800128."});
  return cases;
}

// One workspace and one sink serve every row, so state left by one conversion that disturbs the
// next shows up as a failure there.
class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running on a workspace without its buffers.
    ASSERT_TRUE(AllocateWorkspace(workspace, sink));
    std::snprintf(workspace.szDestination, sizeof workspace.szDestination, "%s",
                  destination.c_str());
    testing::SetExampleCodes(workspace);
  }

  // The output files under the destination, whatever day folders they are in.
  std::vector<std::filesystem::path> Outputs() const {
    // The directory iterator gives files in no set order, so the test tells the component from the
    // decoded channel code and not from the position in this list.
    std::vector<std::filesystem::path> outputs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(destination)) {
      if (entry.is_regular_file()) outputs.push_back(entry.path());
    }
    return outputs;
  }

  // `temp` has to stay ahead of `destination`, whose initializer uses it: members are initialized
  // in the order of declaration.
  testing::TempDir temp;
  std::string destination = temp / "out";
  ConversionWorkspace workspace;
  testing::RecordingSink sink;
};

// Each row starts from an empty destination. A row to be refused first gets the outputs of a good
// file, which must survive; a row to be converted has its three outputs decoded and compared with
// the input bytes.
TEST_F(BadInputTest, EachFileIsRefusedOrDecodesAsOneTrace) {
  const std::string input = temp / "X0001143.R01";
  const std::string earlier = temp / "earlier.r01";
  ASSERT_TRUE(synth::WriteFileBytes(earlier, File({"DEF", "010105", "000000", 100})));
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Many rows share one station and start time and therefore the same output names. Without this
    // they would meet each other's outputs, and the count of three files would not be about the
    // current row.
    std::filesystem::remove_all(destination);
    ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
    ASSERT_TRUE(synth::WriteFileBytes(input, c.bytes));
    if (c.result != FileOutcome::kConverted) {
      // Gives the snapshot something to lose. It also sends a good file through the workspace just
      // before the bad one, so a short file must be refused on its own length and not judged by
      // bytes loaded earlier.
      ASSERT_TRUE(SetFilePath(workspace, earlier));
      ASSERT_EQ(ConvertFile(workspace, sink), FileOutcome::kConverted);
    }
    const auto before = testing::Snapshot(destination);
    // Drops what the earlier file may have reported, so that the checks below see the messages of
    // this row alone.
    sink.messages.clear();

    ASSERT_TRUE(SetFilePath(workspace, input));
    // An assertion and not an expectation, as the checks below depend on the outcome. It ends the
    // whole test, and the trace set above names the row that failed.
    ASSERT_EQ(ConvertFile(workspace, sink), c.result);
    if (c.result != FileOutcome::kConverted) {
      EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Invalid Format!"});
      EXPECT_EQ(sink.messages[0].subject, input);
      if (!c.detail.empty()) {
        EXPECT_EQ(sink.messages[0].detail, c.detail);
      }
      EXPECT_EQ(testing::Snapshot(destination), before);
      continue;
    }
    const auto outputs = Outputs();
    if (c.detail.empty()) {
      EXPECT_TRUE(sink.messages.empty());
    } else {
      // A remark beside the file, which converts all the same.
      ASSERT_EQ(sink.messages.size(), 1u);
      // A remark is the message's text itself, whereas a refusal has a fixed text and gives its
      // reason in `detail`.
      EXPECT_EQ(sink.messages[0].text, c.detail);
      EXPECT_EQ(sink.messages[0].icon, MessageIcon::Note);
      EXPECT_EQ(sink.messages[0].subject, input);
    }
    ASSERT_EQ(outputs.size(), 3u);
    for (const auto& path : outputs) {
      const auto decoded = testing::ReadMseedFile(path.string());
      ASSERT_TRUE(decoded.Clean()) << path << ": " << decoded.error;
      ASSERT_FALSE(decoded.records.empty()) << path;
      // A gap or overlap between the times of successive records would split the output into more
      // than one trace.
      EXPECT_EQ(decoded.traceCount, 1) << path;
      for (std::size_t r = 0; r < decoded.records.size(); ++r) {
        const auto& record = decoded.records[r];
        EXPECT_EQ(record.sequenceNumber, static_cast<int>(r + 1)) << path;
        EXPECT_EQ(record.network, "XY") << path;
        EXPECT_EQ(record.encoding, 10) << path;
        EXPECT_EQ(record.byteOrder, 0) << path;
        EXPECT_EQ(record.recordLength, 4096) << path;
      }
      const std::string& channel = decoded.records[0].channel;
      // The position in "ZNE" is the component's number in a sample group: HHZ gives 0, HHN 1 and
      // HHE 2. Another last letter gives npos, which must not reach the cast below.
      const auto component = std::string("ZNE").find(channel.back());
      ASSERT_NE(component, std::string::npos) << channel;
      // The expected samples come straight from the input bytes, independent of the converter's
      // own result. Comparing inside EXPECT_TRUE keeps a failure from printing the samples, up to
      // 1200000 on each side.
      EXPECT_TRUE(decoded.samples ==
                  testing::RawSamples(c.bytes.data(), c.bytes.size(), static_cast<int>(component)))
          << path;
      // Start time and name are checked on the Z output alone, which is component 0.
      if (c.start && component == 0) {
        EXPECT_EQ(decoded.records[0].startTime,
                  testing::HpTime(c.start->year, c.start->dayOfYear, c.start->hour, c.start->minute,
                                  c.start->second, 0));
      }
      if (!c.outputName.empty() && component == 0) {
        EXPECT_EQ(path.filename().string(), c.outputName + ".HHZ.mseed");
      }
    }
  }
}

}  // namespace
}  // namespace sismova
