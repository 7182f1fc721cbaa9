// sismova-convert --layout sds on generated recorder files: the day files read back with libmseed,
// a second run, a refused overlap, Stop, and the options of the layout.
#include "cli/archive_runner.h"
#include "cli/start_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "archive/day_file.h"
#include "archive/day_split.h"
#include "archive/sds_path.h"
#include "cli/stop_request.h"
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

// Each file below `root` by path, with its inode and modification time in nanoseconds: a file
// written again, even with the same bytes, changes one or the other.
std::map<std::string, std::pair<ino_t, std::int64_t>> FileIdentities(const std::string& root) {
  std::map<std::string, std::pair<ino_t, std::int64_t>> identities;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    struct stat info {};
    EXPECT_EQ(::stat(entry.path().c_str(), &info), 0) << entry.path();
    identities[entry.path().string()] = {
        info.st_ino, std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
  }
  return identities;
}

class ArchiveRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(source.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(archive.c_str(), 0777), 0);
  }

  // A recorder file of station ABC, 100 samples per second; `date` DDMMYY, `time` HHMMSS.
  void WriteRecorder(const std::string& name, const std::string& date, const std::string& time,
                     std::size_t count, std::uint32_t seed) {
    ASSERT_TRUE(synth::WriteFileBytes(
        source + "/" + name,
        synth::BuildRecorderFile({"ABC", date, time, 100}, synth::TypicalNoise(count, seed),
                                 synth::MixedDifferences(count, seed + 1),
                                 synth::Constant(count, -3))));
  }

  // The same with the samples given, at `rate` samples per second.
  void WriteSamples(const std::string& name, const std::string& date, const std::string& time,
                    std::uint16_t rate, const std::vector<std::int32_t>& z,
                    const std::vector<std::int32_t>& n, const std::vector<std::int32_t>& e) {
    ASSERT_TRUE(synth::WriteFileBytes(
        source + "/" + name, synth::BuildRecorderFile({"ABC", date, time, rate}, z, n, e)));
  }

  // Stops before the file of index `stopBeforeFile`; with `abandonThere`, as a second Ctrl-C does.
  Outcome Convert(int stopBeforeFile = -1, const FieldToolsConfig& tools = {},
                  unsigned nJobs = DefaultJobs(), bool abandonThere = false) {
    ConvertOptions options{source, archive, "XY", "HH", false, ""};
    options.fieldTools = tools;
    options.jobs = nJobs;
    options.layout = Layout::kSds;
    options.location = location;
    options.channelId = channel;
    options.fillOnly = fillOnly;
    options.dryRun = dryRun;
    // Pictures go beside the archive, never into it.
    if (tools.choice.plot) options.plotFolder = std::string(temp / "pictures");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Outcome run;
    {
      ConsoleOutput output(out, err, false);
      int nAsked = 0;
      std::atomic<bool> abandon{false};
      run.status = RunArchive(
          ConfigOf(options), output,
          [&] {
            const bool stop = nAsked++ == stopBeforeFile;
            if (stop && abandonThere) abandon = true;
            return stop;
          },
          &abandon);
    }
    run.out = testing::ReadAndClose(out);
    run.err = testing::ReadAndClose(err);
    return run;
  }

  std::string DayFile(const char* channel, archive::YearDay day) const {
    return archive::DayFilePath(archive, {"XY", "ABC", "00", channel}, day);
  }

  testing::TempDir temp;
  const std::string source = temp / "source";
  const std::string archive = temp / "archive";
  // The codes and choices of the next Convert.
  std::string location = "00";
  std::string channel = "HH";
  bool fillOnly = false;
  bool dryRun = false;
};

TEST_F(ArchiveRunnerTest, DayFilesReadAsOneTracePerComponentAndDayAndASecondRunChangesNothing) {
  // Found in any order: the last hour of 29 August 2005 in three files, the last crossing
  // midnight, and the one after it in a subfolder.
  WriteRecorder("c.r01", "290805", "234000", 180'000, 1);
  WriteRecorder("a.r01", "290805", "230000", 120'000, 4);
  WriteRecorder("b.r01", "290805", "232000", 120'000, 7);
  ASSERT_EQ(::mkdir((source + "/next").c_str(), 0777), 0);
  WriteRecorder("next/d.r01", "300805", "001000", 6000, 10);

  Outcome run = Convert();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "4 file(s) found!\n" + source + "/a.r01\n" + source + "/b.r01\n" + source +
                         "/c.r01\n" + source +
                         "/next/d.r01\n4 of 4 file(s) converted\n"
                         "Conversion completed!\n");
  const std::int64_t day241 = testing::HpTime(2005, 241, 23, 0, 0, 0);
  const std::int64_t day242 = testing::HpTime(2005, 242, 0, 0, 0, 0);
  for (const char* channel : {"HHZ", "HHN", "HHE"}) {
    for (auto [day, start, count] : {std::tuple{archive::YearDay{2005, 241}, day241, 360'000},
                                     std::tuple{archive::YearDay{2005, 242}, day242, 66'000}}) {
      const testing::DecodedStream stream = testing::ReadMseedFile(DayFile(channel, day));
      ASSERT_TRUE(stream.Clean()) << channel << " " << day.dayOfYear << ": " << stream.error;
      EXPECT_EQ(stream.traceCount, 1) << channel << " " << day.dayOfYear;
      EXPECT_EQ(stream.records.front().startTime, start);
      EXPECT_EQ(stream.records.front().location, "00");
      EXPECT_EQ(static_cast<std::int64_t>(stream.samples.size()), count);
    }
  }
  // Midnight splits c.r01 exactly: its sample 120,000 opens day 242.
  const auto c = synth::TypicalNoise(180'000, 1);
  const testing::DecodedStream z242 = testing::ReadMseedFile(DayFile("HHZ", {2005, 242}));
  EXPECT_EQ(std::vector<std::int32_t>(z242.samples.begin(), z242.samples.begin() + 60'000),
            std::vector<std::int32_t>(c.begin() + 120'000, c.end()));

  const auto before = testing::Snapshot(archive);
  const auto identities = FileIdentities(archive);
  run = Convert();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testing::Snapshot(archive), before);
  // Not even rewritten with the same bytes.
  EXPECT_EQ(FileIdentities(archive), identities);
}

// Every file is added, then a day file cannot be written when the batch ends (its temporary
// name is taken by a folder): the files whose samples it was to take do not count, and the run is
// no success.
TEST_F(ArchiveRunnerTest, ADayFileNotWrittenAtTheEndTakesItsFilesBackAndFailsTheRun) {
  WriteRecorder("a.r01", "290805", "100000", 6000, 1);
  WriteRecorder("b.r01", "290805", "110000", 6000, 4);
  const std::string dayFile = DayFile("HHN", {2005, 241});
  const std::string temporary = archive::TemporaryFilePath(dayFile);
  ASSERT_TRUE(std::filesystem::create_directories(temporary + "/keep"));

  const Outcome run = Convert();
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "2 file(s) found!\n" + source + "/a.r01\n" + source +
                         "/b.r01\n0 of 2 file(s) converted\nConversion completed!\n");
  for (const char* name : {"/a.r01", "/b.r01"}) {
    EXPECT_NE(run.err.find(source + name + ": Cannot write " + temporary + ": "), std::string::npos)
        << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dayFile));
}

// A recording meeting records the run added to a day file whose temporary file cannot be written:
// the write that failed is the reason given, not what the unwritten bytes would decode to.
TEST_F(ArchiveRunnerTest, ARecordingMeetingRecordsNotWrittenIsToldTheWriteThatFailed) {
  WriteRecorder("a.r01", "290805", "100000", 6000, 1);
  WriteRecorder("b.r01", "290805", "100030", 6000, 4);
  const std::string temporary = archive::TemporaryFilePath(DayFile("HHZ", {2005, 241}));
  ASSERT_TRUE(std::filesystem::create_directories(temporary + "/keep"));

  const Outcome run = Convert(-1, {}, 1);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(source + "/b.r01: Cannot write " + temporary + ": "), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("six digits"), std::string::npos) << run.err;
}

TEST_F(ArchiveRunnerTest, AFileMeetingArchivedDataWithOtherValuesIsRefusedAndNamed) {
  WriteRecorder("a.r01", "290805", "120000", 60'000, 1);
  ASSERT_EQ(Convert().status, 0);
  const auto before = testing::Snapshot(archive);
  // Another instrument under the same codes, from 12:09:00 on.
  WriteRecorder("other.r01", "290805", "120900", 12'000, 99);
  const Outcome run = Convert(-1, {{}, temp / "report.json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, source + "/other.r01: Samples overlap other data in " +
                         DayFile("HHZ", {2005, 241}) +
                         " from 2005-08-29T12:09:00.0000Z to 2005-08-29T12:09:59.9900Z; file not "
                         "archived!\n");
  EXPECT_NE(run.out.find("1 of 2 file(s) converted\n"), std::string::npos) << run.out;
  EXPECT_EQ(testing::Snapshot(archive), before);
  // Its report entry says what its header gives and why it was refused.
  const nlohmann::json report = nlohmann::json::parse(testing::ReadFileText(temp / "report.json"));
  bool found = false;
  for (const nlohmann::json& entry : report["files"]) {
    if (entry["path"] != source + "/other.r01") continue;
    found = true;
    EXPECT_EQ(entry["station"], "ABC");
    EXPECT_EQ(entry["start"], "2005-08-29T12:09:00.0000Z");
    EXPECT_EQ(entry["end"], "2005-08-29T12:10:59.9900Z");
    EXPECT_EQ(entry["samples"], 12'000);
    EXPECT_NE(entry["message"].get<std::string>().find("Samples overlap other data"),
              std::string::npos);
    EXPECT_TRUE(entry["outputs"].empty());
  }
  EXPECT_TRUE(found);
}

// The easiest slip: a code left out or mistyped would start a stream beside the station's own.
// The run says so, naming the streams held and the codes meant; with --fill-only it refuses the
// file whole. A stream the archive holds, and one of a station it does not hold, say nothing.
TEST_F(ArchiveRunnerTest, AStreamNewBesideTheStationsOwnIsSaidAndRefusedWithFillOnly) {
  WriteRecorder("a.r01", "290805", "120000", 6'000, 1);
  ASSERT_EQ(Convert().status, 0);
  WriteRecorder("b.r01", "290805", "120100", 6'000, 3);
  std::filesystem::remove(source + "/a.r01");
  const std::string held = "XY.ABC.00.HHE, XY.ABC.00.HHN, XY.ABC.00.HHZ";
  struct Case {
    const char* name;
    const char* location;
    const char* channel;
    bool fillOnly;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"the location left out", "", "HH", false, 0,
       "/b.r01: The archive holds no XY.ABC..HH? but " + held + "; did you mean --location 00?\n"},
      {"another channel", "00", "BH", false, 0,
       "/b.r01: The archive holds no XY.ABC.00.BH? but " + held + "; did you mean --channel HH?\n"},
      {"both", "10", "BH", false, 0,
       "/b.r01: The archive holds no XY.ABC.10.BH? but " + held +
           "; did you mean --location 00 --channel HH?\n"},
      {"the location left out, fill only", "", "HH", true, 1,
       "/b.r01: The archive holds no XY.ABC..HH? but " + held +
           "; did you mean --location 00? With --fill-only nothing of the recording is "
           "archived.\n"},
      {"held, fill only", "00", "HH", true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = testing::Snapshot(archive);
    location = c.location;
    channel = c.channel;
    fillOnly = c.fillOnly;
    const Outcome run = Convert();
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err.empty() ? "" : source + c.err);
    const std::string dayFile = archive::DayFilePath(
        archive, {"XY", "ABC", c.location, std::string(c.channel) + 'Z'}, {2005, 241});
    if (c.status != 0) {
      EXPECT_NE(run.out.find("0 of 1 file(s) converted\n"), std::string::npos) << run.out;
      EXPECT_EQ(testing::Snapshot(archive), before);
      continue;
    }
    // What was typed is written all the same, as one trace of the recording's samples.
    const testing::DecodedStream stream1 = testing::ReadMseedFile(dayFile);
    ASSERT_TRUE(stream1.Clean()) << stream1.error;
    EXPECT_EQ(stream1.traceCount, 1);
    EXPECT_EQ(stream1.records.front().location, c.location);
    EXPECT_EQ(stream1.records.front().channel, std::string(c.channel) + 'Z');
    EXPECT_EQ(stream1.samples.size(), c.fillOnly ? 12'000u : 6'000u);
    // The slip's day files go again before the next case.
    for (const char component : {'Z', 'N', 'E'}) {
      if (c.fillOnly) break;
      std::filesystem::remove(archive::DayFilePath(
          archive, {"XY", "ABC", c.location, std::string(c.channel) + component}, {2005, 241}));
    }
  }
  // A station the archive does not hold at all starts without a word.
  location = "00";
  channel = "HH";
  fillOnly = false;
  std::filesystem::remove_all(archive + "/2005");
  EXPECT_EQ(Convert().err, "");
}

// A dry run reads and plans as the run does and writes nothing: the archive's bytes stay, no lock,
// folder or picture is left, the day files it names are exactly those the run then changes, and
// its exit status is the run's.
TEST_F(ArchiveRunnerTest, ADryRunNamesTheDayFilesTheRunChangesAndWritesNothing) {
  struct Case {
    const char* name;
    // Recorder files written after a first run: name, date, time, samples, seed.
    std::vector<std::tuple<const char*, const char*, const char*, std::size_t, std::uint32_t>>
        files;
    int status;
  };
  const Case cases[] = {
      {"a gap filled", {{"gap.r01", "290805", "120100", 6'000, 3}}, 0},
      {"nothing new", {{"same.r01", "290805", "120000", 6'000, 1}}, 0},
      {"a new day", {{"next.r01", "300805", "000000", 6'000, 5}}, 0},
      {"an overlap refused beside a gap filled",
       {{"gap.r01", "290805", "120100", 6'000, 3}, {"other.r01", "290805", "120030", 3'000, 9}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(source);
    std::filesystem::remove_all(archive);
    ASSERT_TRUE(std::filesystem::create_directory(source));
    ASSERT_TRUE(std::filesystem::create_directory(archive));
    dryRun = false;
    WriteRecorder("first.r01", "290805", "120000", 6'000, 1);
    ASSERT_EQ(Convert().status, 0);
    std::filesystem::remove(source + "/first.r01");
    for (const auto& [name, date, time, count, seed] : c.files) {
      WriteRecorder(name, date, time, count, seed);
    }
    const auto before = testing::Snapshot(archive);
    const auto identities = FileIdentities(archive);

    dryRun = true;
    const Outcome dry = Convert(-1, {{true, true}, temp / "report.json"});
    EXPECT_EQ(testing::Snapshot(archive), before);
    EXPECT_EQ(FileIdentities(archive), identities);
    EXPECT_FALSE(std::filesystem::exists(temp / "report.json"));
    EXPECT_FALSE(std::filesystem::exists(temp / "pictures"));
    EXPECT_NE(dry.out.find("Dry run: nothing was written.\n"), std::string::npos) << dry.out;
    std::set<std::string> named;
    const std::string would = "Would add ";
    for (std::size_t at = dry.err.find(would); at != std::string::npos;
         at = dry.err.find(would, at + 1)) {
      const std::size_t path = dry.err.find(" samples to ", at) + 12;
      named.insert(dry.err.substr(path, dry.err.find(".\n", path + 20) - path));
    }

    dryRun = false;
    const Outcome run = Convert();
    EXPECT_EQ(dry.status, c.status) << dry.err;
    EXPECT_EQ(run.status, c.status) << run.err;
    std::set<std::string> changed;
    const auto after = testing::Snapshot(archive);
    for (const auto& [path, bytes] : after) {
      const auto was = before.find(path);
      if (was == before.end() || was->second != bytes) changed.insert(archive + "/" + path);
    }
    EXPECT_EQ(named, changed);
    EXPECT_EQ(changed.empty(), std::string(c.name) == "nothing new");
    // The run says what the dry run said, but for what only a dry run says.
    std::string said;
    for (std::size_t line = 0; line < dry.err.size();) {
      const std::size_t end = dry.err.find('\n', line) + 1;
      if (dry.err.find(would, line) >= end) said += dry.err.substr(line, end - line);
      line = end;
    }
    EXPECT_EQ(said, run.err);
  }
}

// At 3 samples per second most records start between ticks: a day file takes a record's last
// sample to be at its cut start plus its cut length, a tick before the time a recorder file's
// header gives the same sample. A file starting on the last archived sample still meets it.
TEST_F(ArchiveRunnerTest, AtThreeSamplesPerSecondAFileStartingOnTheLastArchivedSampleMeetsIt) {
  constexpr std::size_t kArchived = 3 * 3000 + 1;  // 12:00:00 to 12:50:00, both included
  constexpr std::size_t kMore = 3 * 60;
  const std::vector<std::int32_t> ground = synth::TypicalNoise(kArchived - 1 + kMore, 1);
  auto part = [&](std::size_t first, std::size_t count, std::int32_t offset) {
    std::vector<std::int32_t> samples(ground.begin() + first, ground.begin() + first + count);
    for (std::int32_t& sample : samples) sample += offset;
    return samples;
  };
  const auto archived = part(0, kArchived, 0);
  WriteSamples("a.r01", "290805", "120000", 3, archived, archived, archived);
  ASSERT_EQ(Convert().status, 0);
  // The last record of each day file starts between ticks, so the case is the one described.
  const testing::DecodedStream stream = testing::ReadMseedFile(DayFile("HHZ", {2005, 241}));
  ASSERT_TRUE(stream.Clean()) << stream.error;
  ASSERT_GT(stream.records.size(), 1u);
  std::size_t lastFirst = 0;
  std::string counts;
  for (std::size_t r = 0; r + 1 < stream.records.size(); ++r) {
    lastFirst += static_cast<std::size_t>(stream.records[r].sampleCount);
    counts += std::to_string(stream.records[r].sampleCount) + " ";
  }
  ASSERT_NE(lastFirst % 3, 0u) << "samples of the records before the last: " << counts;
  const auto before = testing::Snapshot(archive);

  // Another instrument's values from 12:50:00 on: refused, the archive unchanged.
  const auto other = part(kArchived - 1, kMore, 1);
  WriteSamples("other.r01", "290805", "125000", 3, other, other, other);
  Outcome run = Convert();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, source + "/other.r01: Samples overlap other data in " +
                         DayFile("HHZ", {2005, 241}) +
                         " from 2005-08-29T12:50:00.0000Z to 2005-08-29T12:50:00.0000Z; file not "
                         "archived!\n");
  EXPECT_EQ(testing::Snapshot(archive), before);

  // The same ground from 12:50:00 on: exactly the samples after the archived ones are added.
  ASSERT_TRUE(std::filesystem::remove(source + "/other.r01"));
  const auto next = part(kArchived - 1, kMore, 0);
  WriteSamples("b.r01", "290805", "125000", 3, next, next, next);
  run = Convert();
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* channel : {"HHZ", "HHN", "HHE"}) {
    const testing::DecodedStream day = testing::ReadMseedFile(DayFile(channel, {2005, 241}));
    ASSERT_TRUE(day.Clean()) << channel << ": " << day.error;
    EXPECT_EQ(day.samples, ground) << channel;
  }
}

TEST_F(ArchiveRunnerTest, StopKeepsWhatTheFilesBeforeItHeld) {
  WriteRecorder("a.r01", "290805", "120000", 6000, 1);
  WriteRecorder("b.r01", "290805", "120100", 6000, 2);
  const Outcome run = Convert(1);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("1 of 2 file(s) converted\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Conversion completed!"), std::string::npos) << run.out;
  const testing::DecodedStream stream = testing::ReadMseedFile(DayFile("HHN", {2005, 241}));
  ASSERT_TRUE(stream.Clean()) << stream.error;
  EXPECT_EQ(stream.samples, synth::MixedDifferences(6000, 2));
}

TEST_F(ArchiveRunnerTest, FieldToolsPictureVerifyAndReportTheRecordsEachRunWrote) {
  // Crosses midnight; beside it a file that is not a recording.
  WriteRecorder("a.r01", "290805", "235000", 120'000, 1);
  ASSERT_TRUE(synth::WriteFileBytes(source + "/junk.r02", std::vector<std::uint8_t>(600, 7)));
  FieldToolsConfig tools;
  tools.choice = {true, true};
  tools.reportPath = temp / "report.json";

  for (int runNumber = 0; runNumber < 2; ++runNumber) {
    const Outcome run = Convert(-1, tools);
    EXPECT_EQ(run.status, 1) << run.err;  // the junk file
    EXPECT_EQ(run.err, source + "/junk.r02: Invalid Format!\n");
    const std::string picture =
        std::string(temp / "pictures") + "/2005/XY/ABC/a.r01_050829_235000.svg";
    EXPECT_EQ(testing::ReadFileText(picture).rfind("<svg", 0), 0u) << picture;
    EXPECT_FALSE(testing::FileExists(archive + "/2005/XY/ABC/a.r01_050829_235000.svg"));

    const nlohmann::json report =
        nlohmann::json::parse(testing::ReadFileText(tools.reportPath)).at("files");
    ASSERT_EQ(report.size(), 2u);
    const nlohmann::json& a = report[0];  // the recording starts the batch; junk has no start
    EXPECT_EQ(a.at("status"), "converted");
    EXPECT_EQ(report[1].at("status"), "invalid_format");
    const nlohmann::json& outputs = a.at("outputs");
    ASSERT_EQ(outputs.size(), 6u);
    std::size_t k = 0;
    for (const char* channel : {"HHZ", "HHN", "HHE"}) {
      for (int day : {241, 242}) {
        const std::string dayFile = DayFile(channel, {2005, day});
        EXPECT_EQ(outputs[k].at("path"), dayFile);
        struct stat info {};
        ASSERT_EQ(::stat(dayFile.c_str(), &info), 0) << dayFile;
        // The first run wrote every record of the day file; the second, none.
        const std::uint64_t records = runNumber == 0 ? info.st_size / 4096 : 0;
        EXPECT_EQ(outputs[k].at("records"), records) << dayFile;
        EXPECT_EQ(outputs[k].at("bytes"), records * 4096) << dayFile;
        ++k;
      }
    }
    // Only records written are verified.
    EXPECT_EQ(a.at("verification"), runNumber == 0 ? nlohmann::json("passed") : nlohmann::json())
        << runNumber;
  }
}

TEST_F(ArchiveRunnerTest, FilesReadAheadGiveTheSameArchiveAndLinesWhateverTheJobs) {
  // Files the workers finish out of turn: long and short ones, a bad one among them, one meeting
  // archived data with other values, and stops while files are being read ahead.
  for (int i = 0; i < 9; ++i) {
    const std::string minute = std::to_string(10 + 5 * i);
    WriteRecorder(std::string("f") + std::to_string(i) + ".r01", "290805", "23" + minute + "00",
                  i % 3 == 0 ? 30'000 : 3'000, static_cast<std::uint32_t>(i));
  }
  ASSERT_TRUE(synth::WriteFileBytes(source + "/junk.r02", std::vector<std::uint8_t>(600, 7)));
  WriteRecorder("x-clash.r01", "290805", "231500", 1'000, 77);
  // By where the batch stops: the archive and the lines of one file after the other.
  std::map<int, std::pair<std::map<std::string, std::string>, Outcome>> oneByOne;
  for (unsigned jobs : {1u, 2u, 3u, 8u}) {
    for (int stop : {-1, 4}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs) + ", stop " + std::to_string(stop));
      std::filesystem::remove_all(archive);
      ASSERT_TRUE(std::filesystem::create_directory(archive));
      const Outcome run = Convert(stop, {}, jobs);
      EXPECT_EQ(run.status, 1);
      const auto tree = testing::Snapshot(archive);
      if (jobs == 1) {
        oneByOne[stop] = {tree, run};
        continue;
      }
      EXPECT_EQ(tree, oneByOne[stop].first);
      EXPECT_EQ(run.out, oneByOne[stop].second.out);
      EXPECT_EQ(run.err, oneByOne[stop].second.err);
    }
  }
  const Outcome& whole = oneByOne[-1].second;
  EXPECT_NE(whole.out.find("9 of 11 file(s) converted\n"), std::string::npos) << whole.out;
  EXPECT_NE(whole.err.find("/junk.r02: Invalid Format!\n"), std::string::npos) << whole.err;
  EXPECT_NE(whole.err.find("/x-clash.r01: Samples overlap other data"), std::string::npos)
      << whole.err;
  // f0, f1, then x-clash (after f1 by path) refused, f2.
  EXPECT_NE(oneByOne[4].second.out.find("3 of 11 file(s) converted\n"), std::string::npos)
      << oneByOne[4].second.out;
}

TEST_F(ArchiveRunnerTest, ASecondInterruptLeavesTheDayFilesNotYetWrittenAsTheyWere) {
  // a on day 241 and in the archive already; b on 241; c and d on 242, long enough that their
  // records go to the temporary files before the day files are written.
  WriteRecorder("a.r01", "290805", "120000", 6000, 1);
  ASSERT_EQ(Convert().status, 0);
  const std::string saved = temp / "saved";
  std::filesystem::copy(archive, saved, std::filesystem::copy_options::recursive);
  const auto archived = testing::Snapshot(archive);
  WriteRecorder("b.r01", "290805", "130000", 6000, 2);
  WriteRecorder("c.r01", "300805", "010000", 360'000, 3);
  WriteRecorder("d.r01", "300805", "020000", 360'000, 4);
  struct Case {
    int abandonBefore;  // the file before which the second interrupt comes
    const char* count;
    bool day241Written;                 // c, of day 242, has had the batch write day 241 before
    std::vector<std::string> reported;  // a, b, c, d
  };
  const std::string converted = "converted", lost = "output_not_written", none = "not_reached";
  const Case cases[] = {
      // a was there: it counts, nothing changes.
      {1, "1 of 4 file(s) converted\n", false, {converted, none, none, none}},
      // b is in day files held, not written.
      {2, "1 of 4 file(s) converted\n", false, {converted, lost, none, none}},
      // c's day files are let go, day 241's stay written.
      {3, "2 of 4 file(s) converted\n", true, {converted, converted, lost, none}},
  };
  FieldToolsConfig tools;
  tools.reportPath = temp / "report.json";
  for (const Case& c : cases) {
    SCOPED_TRACE("abandoned before file " + std::to_string(c.abandonBefore));
    std::filesystem::remove_all(archive);
    std::filesystem::copy(saved, archive, std::filesystem::copy_options::recursive);
    const Outcome run = Convert(c.abandonBefore, tools, DefaultJobs(), true);
    EXPECT_EQ(run.status, kExitInterrupted) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(c.count), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Conversion completed!"), std::string::npos) << run.out;
    const nlohmann::json report = nlohmann::json::parse(testing::ReadFileText(tools.reportPath));
    std::vector<std::string> reported;
    for (const nlohmann::json& file : report.at("files")) reported.push_back(file.at("status"));
    EXPECT_EQ(reported, c.reported);
    const auto tree = testing::Snapshot(archive);
    auto expected = archived;
    if (c.day241Written) {
      for (const char* channel : {"HHZ", "HHN", "HHE"}) {
        const std::string day241 = DayFile(channel, {2005, 241});
        const testing::DecodedStream stream = testing::ReadMseedFile(day241);
        ASSERT_TRUE(stream.Clean()) << stream.error;
        EXPECT_EQ(stream.samples.size(), 12'000u) << channel;
        const std::string name = day241.substr(archive.size() + 1);
        ASSERT_TRUE(tree.count(name)) << name;
        expected[name] = tree.at(name);
      }
    }
    // Nothing of day 242, no lock or temporary file; everything else as it was.
    EXPECT_EQ(tree, expected);
  }
}

TEST_F(ArchiveRunnerTest, RecorderFilesOfOneNameEachHaveTheirOwnPicture) {
  // Two cards, each with an X0000001.R01 of its own day; the day-of-year layout names its pictures
  // after station and start already.
  ASSERT_EQ(::mkdir((source + "/card1").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((source + "/card2").c_str(), 0777), 0);
  WriteRecorder("card1/X0000001.R01", "290805", "120000", 6000, 1);
  WriteRecorder("card2/X0000001.R01", "300805", "093015", 6000, 2);
  FieldToolsConfig tools;
  tools.choice = {true, false};
  const Outcome run = Convert(-1, tools);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string folder = std::string(temp / "pictures") + "/2005/XY/ABC/";
  EXPECT_FALSE(testing::FileExists(archive + "/2005/XY/ABC/X0000001.R01_050829_120000.svg"));
  const std::string first = testing::ReadFileText(folder + "X0000001.R01_050829_120000.svg");
  const std::string second = testing::ReadFileText(folder + "X0000001.R01_050830_093015.svg");
  // Each picture is its own recording's, whose first sample's time its title gives.
  EXPECT_NE(first.find("2005-08-29T12:00:00"), std::string::npos);
  EXPECT_NE(second.find("2005-08-30T09:30:15"), std::string::npos);
  EXPECT_FALSE(testing::FileExists(folder + "X0000001.R01.svg"));
}

}  // namespace
}  // namespace sismova::cli
