// sismova-convert --layout sds at the archive's edges, as a network's data manager meets them: a
// card filling a gap of a day file that another tool wrote in its own record format, a station
// recording one sample per second, a card at another rate than its archived stream, and the
// stretches --overlaps trim leaves out as stderr and --report each tell them. Every day file is
// read back with libmseed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "archive/sds_path.h"
#include "cli/archive_runner.h"
#include "cli/start_checks.h"
#include "tests/support/libmseed_writer.h"
#include "tests/support/mseed_reader.h"
#include "tests/support/snapshot.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova::cli {
namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The samples `first` .. `first + count - 1` of `all`.
std::vector<std::int32_t> Slice(const std::vector<std::int32_t>& all, std::size_t first,
                                std::size_t count) {
  return std::vector<std::int32_t>(all.begin() + static_cast<std::ptrdiff_t>(first),
                                   all.begin() + static_cast<std::ptrdiff_t>(first + count));
}

std::vector<std::int32_t> Shifted(std::vector<std::int32_t> samples, std::int32_t by) {
  for (std::int32_t& sample : samples) sample += by;
  return samples;
}

// The files and folders of the tree `before` that are not as they were in `after`, or new there:
// a short answer where the trees' bytes would be too long to show.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  for (const auto& [name, bytes] : after) {
    const auto was = before.find(name);
    if (was == before.end() || was->second != bytes) changed.push_back(name);
  }
  for (const auto& [name, bytes] : before) {
    if (!after.count(name)) changed.push_back(name + " (gone)");
  }
  return changed;
}

const char* const kChannels[] = {"HHZ", "HHN", "HHE"};

// The ground of component `c` (0 Z, 1 N, 2 E) over `count` samples: each component its own.
std::vector<std::int32_t> Ground(int c, std::size_t count) {
  return synth::TypicalNoise(count, 17 + 5 * static_cast<std::uint32_t>(c));
}

// --overlaps trim, --verify, --report FILE.
struct RunChoice {
  bool trim = false;
  bool verify = false;
  std::string report = {};
};

class ArchiveEdgesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::create_directory(source));
    ASSERT_TRUE(std::filesystem::create_directory(archive));
  }

  // A card's recorder file of station ABC; `date` DDMMYY, `time` HHMMSS, one series per component.
  void WriteCard(const std::string& name, const std::string& date, const std::string& time,
                 std::uint16_t rate, const std::vector<std::vector<std::int32_t>>& components) {
    ASSERT_TRUE(synth::WriteFileBytes(
        source + "/" + name, synth::BuildRecorderFile({"ABC", date, time, rate}, components[0],
                                                      components[1], components[2])));
  }

  // sismova-convert --layout sds --location 00 --network XY --channel HH SOURCE ARCHIVE.
  Outcome Convert(const RunChoice& choice = {}) {
    ConvertOptions options{source, archive, "XY", "HH", false, ""};
    options.layout = Layout::kSds;
    options.location = "00";
    options.trimOverlaps = choice.trim;
    options.fieldTools.choice.verify = choice.verify;
    options.fieldTools.reportPath = choice.report;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Outcome run;
    {
      ConsoleOutput output(out, err, false);
      run.status = RunArchive(ConfigOf(options), output, [] { return false; });
    }
    run.out = testing::ReadAndClose(out);
    run.err = testing::ReadAndClose(err);
    return run;
  }

  std::string DayFile(const char* channel, int dayOfYear) const {
    return archive::DayFilePath(archive, {"XY", "ABC", "00", channel}, {2005, dayOfYear});
  }

  testing::TempDir temp;
  const std::string source = temp / "source";
  const std::string archive = temp / "archive";
};

// A real-time archive's day file, written by libmseed in its own record format, lacks 10:10 to
// 10:20; the card holds exactly those ten minutes, so it touches none of the day file's records.
// The records added take the day file's record length, encoding and byte order, and a later run
// reads the day file as it reads its own.
TEST_F(ArchiveEdgesTest, ACardWhollyInsideAGapOfAForeignDayFileIsAddedInTheDayFilesFormat) {
  const testing::ForeignFormat formats[] = {
      {512, 11, 1, false},   // Steim-2, big-endian
      {4096, 10, 0, false},  // Steim-1, little-endian
      {4096, 10, 1, false},  // Steim-1, big-endian
  };
  constexpr std::size_t kTenMinutes = 100 * 600;
  // Each format on its own: a fatal failure of one leaves the others to be tried.
  auto fill = [&](const testing::ForeignFormat& format) {
    std::filesystem::remove_all(archive);
    std::filesystem::remove_all(source);
    ASSERT_TRUE(std::filesystem::create_directory(archive));
    ASSERT_TRUE(std::filesystem::create_directory(source));
    // 10:00 to 10:30 of day 241, sample by sample.
    std::vector<std::vector<std::int32_t>> ground;
    std::vector<std::vector<std::uint8_t>> before, after;  // the records around the gap
    for (int c = 0; c < 3; ++c) {
      ground.push_back(Ground(c, 3 * kTenMinutes));
      testing::ForeignTrace trace;
      trace.location = "00";
      trace.channel = kChannels[c];
      trace.startMicroseconds = testing::HpTime(2005, 241, 10, 0, 0, 0);
      trace.samples = Slice(ground[c], 0, kTenMinutes);
      before.push_back(testing::PackWithLibmseed(trace, format));
      trace.startMicroseconds = testing::HpTime(2005, 241, 10, 20, 0, 0);
      trace.samples = Slice(ground[c], 2 * kTenMinutes, kTenMinutes);
      after.push_back(testing::PackWithLibmseed(trace, format));
      ASSERT_FALSE(before[c].empty());
      ASSERT_FALSE(after[c].empty());
      std::vector<std::uint8_t> dayFile = before[c];
      dayFile.insert(dayFile.end(), after[c].begin(), after[c].end());
      const std::string path = DayFile(kChannels[c], 241);
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      ASSERT_TRUE(synth::WriteFileBytes(path, dayFile));
    }
    WriteCard(
        "gap.r01", "290805", "101000", 100,
        {Slice(ground[0], kTenMinutes, kTenMinutes), Slice(ground[1], kTenMinutes, kTenMinutes),
         Slice(ground[2], kTenMinutes, kTenMinutes)});

    Outcome run = Convert();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("1 of 1 file(s) converted\n"), std::string::npos) << run.out;
    // Each component on its own, and the run again below whatever they show.
    auto check = [&](int c) {
      const std::vector<std::uint8_t> bytes = ReadBytes(DayFile(kChannels[c], 241));
      const testing::DecodedStream stream = testing::DecodeMseed(bytes);
      ASSERT_TRUE(stream.Clean()) << stream.error;
      EXPECT_EQ(stream.traceCount, 1);
      EXPECT_EQ(stream.samples, ground[c]);
      // The archived records stand byte for byte around the added ones.
      ASSERT_GT(bytes.size(), before[c].size() + after[c].size());
      EXPECT_TRUE(std::equal(before[c].begin(), before[c].end(), bytes.begin()));
      EXPECT_TRUE(std::equal(after[c].rbegin(), after[c].rend(), bytes.rbegin()));
      std::size_t at = 0, added = 0;
      for (const testing::DecodedRecord& record : stream.records) {
        const std::size_t start = at;
        at += static_cast<std::size_t>(record.recordLength);
        if (start < before[c].size() || start >= bytes.size() - after[c].size()) continue;
        ++added;
        EXPECT_EQ(record.recordLength, format.recordLength) << "record at byte " << start;
        EXPECT_EQ(record.encoding, format.encoding) << "record at byte " << start;
        EXPECT_EQ(record.byteOrder, format.byteOrder) << "record at byte " << start;
        EXPECT_EQ(record.location, "00");
      }
      EXPECT_GT(added, 0u);
    };
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(kChannels[c]);
      check(c);
    }

    // Run again: the day files are read, nothing is added.
    const auto archived = testing::Snapshot(archive);
    run = Convert();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Changed(archived, testing::Snapshot(archive)), std::vector<std::string>{});
  };
  for (const testing::ForeignFormat& format : formats) {
    SCOPED_TRACE(::testing::Message() << format.recordLength << " bytes, encoding "
                                      << format.encoding << ", byte order " << format.byteOrder);
    fill(format);
  }
}

// A station recording one sample per second: its day files are its own to read again and to
// verify, across midnight, when the same card comes again and when the next card follows on.
TEST_F(ArchiveEdgesTest, OneSamplePerSecondIsArchivedReadAgainAndVerified) {
  constexpr std::size_t kFirst = 4 * 3600;  // 22:00 to 02:00
  constexpr std::size_t kNext = 3600;       // 02:00 to 03:00
  std::vector<std::vector<std::int32_t>> ground, first, next;
  for (int c = 0; c < 3; ++c) {
    ground.push_back(Ground(c, kFirst + kNext));
    first.push_back(Slice(ground[c], 0, kFirst));
    next.push_back(Slice(ground[c], kFirst, kNext));
  }
  WriteCard("a.r01", "290805", "220000", 1, first);
  const RunChoice verify{false, true};
  Outcome run = Convert();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (int c = 0; c < 3; ++c) {
    for (auto [day, from, count] : {std::tuple{241, std::size_t{0}, std::size_t{7200}},
                                    std::tuple{242, std::size_t{7200}, std::size_t{7200}}}) {
      SCOPED_TRACE(::testing::Message() << kChannels[c] << " day " << day);
      const testing::DecodedStream stream = testing::ReadMseedFile(DayFile(kChannels[c], day));
      ASSERT_TRUE(stream.Clean()) << stream.error;
      EXPECT_EQ(stream.traceCount, 1);
      EXPECT_EQ(stream.records.front().sampleRate, 1.0);
      EXPECT_EQ(stream.samples, Slice(ground[c], from, count));
    }
  }

  // The same card again, without and with --verify: nothing is added, nothing is refused.
  const auto archived = testing::Snapshot(archive);
  for (const RunChoice& choice : {RunChoice{}, verify}) {
    SCOPED_TRACE(choice.verify ? "again, --verify" : "again");
    run = Convert(choice);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("1 of 1 file(s) converted\n"), std::string::npos) << run.out;
    EXPECT_EQ(Changed(archived, testing::Snapshot(archive)), std::vector<std::string>{});
  }

  // The next card follows on at 02:00:00: added to day 242 and verified.
  WriteCard("b.r01", "300805", "020000", 1, next);
  run = Convert(verify);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("2 of 2 file(s) converted\n"), std::string::npos) << run.out;
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(kChannels[c]);
    const testing::DecodedStream stream = testing::ReadMseedFile(DayFile(kChannels[c], 242));
    ASSERT_TRUE(stream.Clean()) << stream.error;
    EXPECT_EQ(stream.traceCount, 1);
    EXPECT_EQ(stream.samples, Slice(ground[c], 7200, 7200 + kNext));
  }
}

// The numbers written in `line` once the paths of `paths` are taken out of it.
std::set<std::string> NumbersIn(std::string line, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    for (std::size_t at; (at = line.find(path)) != std::string::npos;) line.erase(at, path.size());
  }
  std::set<std::string> numbers;
  const std::regex number("[0-9]+");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), number);
       it != std::sregex_iterator(); ++it) {
    numbers.insert(it->str());
  }
  return numbers;
}

// The archive holds ten minutes at 50 samples per second; a card of the same ten minutes at 100
// cannot join that stream, whether overlaps are refused or trimmed: it is refused by name with
// both rates, and nothing of it is written.
TEST_F(ArchiveEdgesTest, ACardAtAnotherRateThanItsArchivedStreamIsRefusedInBothOverlapModes) {
  WriteCard("at50.r01", "290805", "120000", 50,
            {Ground(0, 50 * 600), Ground(1, 50 * 600), Ground(2, 50 * 600)});
  ASSERT_EQ(Convert().status, 0);
  ASSERT_TRUE(std::filesystem::remove(source + "/at50.r01"));
  WriteCard("card.r01", "290805", "120000", 100,
            {Ground(0, 100 * 600), Ground(1, 100 * 600), Ground(2, 100 * 600)});
  const auto archived = testing::Snapshot(archive);
  for (const bool trim : {false, true}) {
    SCOPED_TRACE(trim ? "--overlaps trim" : "--overlaps refuse");
    const Outcome run = Convert({trim});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find("0 of 1 file(s) converted\n"), std::string::npos) << run.out;
    const std::vector<std::string> lines = Lines(run.err);
    EXPECT_EQ(lines.size(), 1u) << run.err;
    const std::string line = lines.empty() ? "" : lines[0];
    EXPECT_EQ(line.rfind(source + "/card.r01: ", 0), 0u) << line;
    const std::set<std::string> numbers = NumbersIn(line, {source, archive});
    EXPECT_TRUE(numbers.count("100") && numbers.count("50")) << line;
    EXPECT_EQ(Changed(archived, testing::Snapshot(archive)), std::vector<std::string>{});
  }
}

// A trimmed stretch as a line on stderr and as an entry of --report say the same day file, first
// and last sample and count; the stretches are the ones the archived data hold.
TEST_F(ArchiveEdgesTest, TheReportsTrimmedStretchesAreTheOnesStderrTells) {
  // Archived: 23:50 to 23:55 on day 241 and 00:05 to 00:10 on day 242. The card, another gain
  // (one count off everywhere), runs from 23:52 to 00:08.
  constexpr std::size_t kMinute = 100 * 60;
  std::vector<std::vector<std::int32_t>> ground, a, b, card;
  for (int c = 0; c < 3; ++c) {
    ground.push_back(Ground(c, 20 * kMinute));  // from 23:50 on
    a.push_back(Slice(ground[c], 0, 5 * kMinute));
    b.push_back(Slice(ground[c], 15 * kMinute, 5 * kMinute));
    card.push_back(Shifted(Slice(ground[c], 2 * kMinute, 16 * kMinute), 1));
  }
  WriteCard("a.r01", "290805", "235000", 100, a);
  WriteCard("b.r01", "300805", "000500", 100, b);
  ASSERT_EQ(Convert().status, 0);
  for (const char* name : {"/a.r01", "/b.r01"}) ASSERT_TRUE(std::filesystem::remove(source + name));
  WriteCard("card.r01", "290805", "235200", 100, card);

  const std::string report = temp / "report.json";
  const Outcome run = Convert({true, false, report});
  EXPECT_EQ(run.status, 0) << run.err;

  using Stretch = std::tuple<std::string, std::string, std::string, std::int64_t>;
  std::vector<Stretch> told, expected;
  const std::regex trimmed(
      "(.*): Trimmed ([0-9]+) samples of XY\\.ABC\\.00\\.HH[ZNE] from (\\S+) to (\\S+): they fall "
      "on other data in (.*)\\.");
  for (const std::string& line : Lines(run.err)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, trimmed)) << line;
    EXPECT_EQ(m[1].str(), source + "/card.r01");
    told.emplace_back(m[5].str(), m[3].str(), m[4].str(), std::stoll(m[2].str()));
  }
  for (const char* channel : kChannels) {
    expected.emplace_back(DayFile(channel, 241), "2005-08-29T23:52:00.0000Z",
                          "2005-08-29T23:54:59.9900Z", 3 * kMinute);
    expected.emplace_back(DayFile(channel, 242), "2005-08-30T00:05:00.0000Z",
                          "2005-08-30T00:07:59.9900Z", 3 * kMinute);
  }
  std::sort(told.begin(), told.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(told, expected);

  const nlohmann::json files = nlohmann::json::parse(testing::ReadFileText(report)).at("files");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].at("status"), "converted");
  std::vector<Stretch> reported;
  for (const nlohmann::json& stretch : files[0].at("trimmed")) {
    reported.emplace_back(
        stretch.at("day_file").get<std::string>(), stretch.at("from").get<std::string>(),
        stretch.at("to").get<std::string>(), stretch.at("samples").get<std::int64_t>());
  }
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, told);

  // What the archive holds: its own samples where it had them, the card's in between.
  for (int c = 0; c < 3; ++c) {
    std::vector<std::int32_t> whole = a[c];
    const std::vector<std::int32_t> between =
        Shifted(Slice(ground[c], 5 * kMinute, 10 * kMinute), 1);
    whole.insert(whole.end(), between.begin(), between.end());
    whole.insert(whole.end(), b[c].begin(), b[c].end());
    std::vector<std::int32_t> held;
    for (int day : {241, 242}) {
      const testing::DecodedStream stream = testing::ReadMseedFile(DayFile(kChannels[c], day));
      ASSERT_TRUE(stream.Clean()) << kChannels[c] << " " << day << ": " << stream.error;
      EXPECT_EQ(stream.traceCount, 1) << kChannels[c] << " " << day;
      held.insert(held.end(), stream.samples.begin(), stream.samples.end());
    }
    EXPECT_EQ(held, whole) << kChannels[c];
  }
}

}  // namespace
}  // namespace sismova::cli
