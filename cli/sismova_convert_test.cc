// sismova-convert end to end: the built program on generated trees, its exit status, its output
// and the MiniSEED it writes, decoded with libmseed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "batch/recording_claims.h"
#include "cli/batch_runner.h"
#include "cli/console_output.h"
#include "cli/start_checks.h"
#include "conversion/convert_file.h"
#include "tests/support/mseed_reader.h"
#include "tests/support/snapshot.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova {
namespace {

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

class SismovaConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(source.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((source + "/sub").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
  }

  std::vector<std::int32_t> WriteRecorder(const std::string& name, const std::string& station,
                                          const std::string& time, std::uint32_t seed) {
    auto z = synth::TypicalNoise(3000, seed);
    EXPECT_TRUE(synth::WriteFileBytes(
        source + "/" + name,
        synth::BuildRecorderFile({station, "290805", time, 100}, z, synth::Constant(3000, 5),
                                 synth::MixedDifferences(3000, seed))));
    return z;
  }

  // Runs the program with `arguments` (already quoted for the shell) from the folder `cwd`.
  ProgramRun Convert(const std::string& arguments, const std::string& cwd = "/") {
    const char* binaryDir = std::getenv("SISMOVA_BINARY_DIR");
    EXPECT_NE(binaryDir, nullptr) << "run through ctest";
    const std::string command = "cd '" + cwd + "' && '" + std::string(binaryDir ? binaryDir : ".") +
                                "/cli/sismova-convert' " + arguments + " >'" + (temp / "stdout") +
                                "' 2>'" + (temp / "stderr") + "' </dev/null";
    ProgramRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = testing::ReadFileText(temp / "stdout");
    run.err = testing::ReadFileText(temp / "stderr");
    return run;
  }

  std::string Quoted(const std::string& path) const { return "'" + path + "'"; }

  // The recorder files under `folder` in the order the search finds them: depth first, each
  // folder in the order the file system lists it.
  static std::vector<std::string> FoundOrder(const std::string& folder) {
    std::vector<std::string> paths;
    for (const std::string& name : testing::ListedNames(folder)) {
      const std::string path = folder + "/" + name;
      if (!std::filesystem::is_directory(path)) {
        paths.push_back(path);
        continue;
      }
      const std::vector<std::string> below = FoundOrder(path);
      paths.insert(paths.end(), below.begin(), below.end());
    }
    return paths;
  }

  // The sample folder of the README, written by sismova-make-samples into `folder`.
  void MakeSampleFolder(const std::string& folder) const {
    const char* binaryDir = std::getenv("SISMOVA_BINARY_DIR");
    ASSERT_NE(binaryDir, nullptr) << "run through ctest";
    std::string command = "'";
    command += binaryDir;
    command += "/tools/sismova-make-samples' ";
    command += Quoted(folder);
    command += " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // The line of whichever of `a` and `b` (two files with the same output names) is found later.
  std::string ReplacementLine(const std::string& a, const std::string& b) const {
    const std::vector<std::string> order = FoundOrder(source);
    const auto at = [&](const std::string& path) {
      return std::find(order.begin(), order.end(), path) - order.begin();
    };
    const bool aFirst = at(a) < at(b);
    return (aFirst ? b : a) + ": Its outputs replace those of " + (aFirst ? a : b) + ".\n";
  }

  testing::TempDir temp;
  const std::string source = temp / "source";
  const std::string destination = temp / "destination";
};

// The README's example: the sample folder into an SDS archive, one trace per component and day.
TEST_F(SismovaConvertTest, TheSampleFolderMakesAnArchiveOfOneTracePerComponentAndDay) {
  const std::string samples = temp / "samples";
  ASSERT_NO_FATAL_FAILURE(MakeSampleFolder(samples));
  const ProgramRun run = Convert("--layout sds --location 00 --network XY --channel HH " +
                                 Quoted(samples) + " " + Quoted(destination));
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> dayFiles;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(destination)) {
    if (entry.is_regular_file()) dayFiles.push_back(entry.path().string());
  }
  std::sort(dayFiles.begin(), dayFiles.end());
  const std::string root = destination + "/2005/XY/";
  std::vector<std::string> expected;
  for (const char* stationAndDay : {"ABC/241", "DEF/241", "GHI/242"}) {
    const std::string station(stationAndDay, 3), day(stationAndDay + 4);
    for (const char* channel : {"HHE", "HHN", "HHZ"}) {
      expected.push_back(root + station + "/" + channel + ".D/XY." + station + ".00." + channel +
                         ".D.2005." + day);
    }
  }
  ASSERT_EQ(dayFiles, expected);
  for (const std::string& path : dayFiles) {
    const testing::DecodedStream stream = testing::ReadMseedFile(path);
    EXPECT_TRUE(stream.Clean()) << path << ": " << stream.error;
    EXPECT_EQ(stream.traceCount, 1) << path;
    EXPECT_EQ(stream.records.front().location, "00") << path;
  }
}

// --verify reads back the format the options choose: the sample folder in 512-byte big-endian
// Steim-2 passes (status 0), each output holds that format, and the same samples as the window's
// format gives.
TEST_F(SismovaConvertTest, VerifiesTheSampleFolderInAnotherRecordFormat) {
  const std::string samples = temp / "samples";
  ASSERT_NO_FATAL_FAILURE(MakeSampleFolder(samples));
  const ProgramRun run =
      Convert("--verify --encoding steim2 --byte-order big --record-length 512 --report " +
              Quoted(temp / "run.json") + " --network XY --channel HH " + Quoted(samples) + " " +
              Quoted(destination));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string end = "3 of 3 file(s) converted\nConversion completed!\n";
  ASSERT_GE(run.out.size(), end.size());
  EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end);
  const std::string window = temp / "window";
  ASSERT_EQ(::mkdir(window.c_str(), 0777), 0);
  ASSERT_EQ(Convert("--verify --network XY --channel HH " + Quoted(samples) + " " + Quoted(window))
                .status,
            0);

  std::size_t outputs = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(destination)) {
    if (entry.path().extension() != ".mseed") continue;
    const std::string path = entry.path().string();
    ++outputs;
    const testing::DecodedStream stream = testing::ReadMseedFile(path);
    EXPECT_TRUE(stream.Clean()) << path << ": " << stream.error;
    ASSERT_FALSE(stream.records.empty()) << path;
    for (const testing::DecodedRecord& record : stream.records) {
      EXPECT_EQ(record.recordLength, 512) << path;
      EXPECT_EQ(record.encoding, 11) << path;
      EXPECT_EQ(record.byteOrder, 1) << path;
    }
    const std::string inWindowFormat = window + path.substr(destination.size());
    EXPECT_EQ(stream.samples, testing::ReadMseedFile(inWindowFormat).samples) << path;
  }
  EXPECT_EQ(outputs, 9u);
  const nlohmann::json files =
      nlohmann::json::parse(testing::ReadFileText(temp / "run.json")).at("files");
  ASSERT_EQ(files.size(), 3u);
  for (const nlohmann::json& file : files) {
    EXPECT_EQ(file.at("verification"), "passed");
    for (const nlohmann::json& output : file.at("outputs")) {
      EXPECT_EQ(output.at("records").get<std::uint64_t>() * 512, output.at("bytes"));
    }
  }
}

TEST_F(SismovaConvertTest, ConvertsATreeAndReportsTheFileItCouldNot) {
  const auto abc = WriteRecorder("X0001143.R01", "ABC", "092615", 1);
  const auto def = WriteRecorder("sub/Y0000001.r02", "DEF", "101500", 2);
  ASSERT_TRUE(synth::WriteFileBytes(source + "/sub/broken.r03", std::vector<std::uint8_t>(500, 7)));
  ASSERT_TRUE(synth::WriteFileBytes(source + "/notes.txt", {1}));

  // Relative folder names, from the folder that holds them.
  ProgramRun run = Convert("--network XY --channel HH source destination", temp.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, source + "/sub/broken.r03: Invalid Format!\n");
  EXPECT_EQ(run.out.rfind("3 file(s) found!\n", 0), 0u) << run.out;
  for (const char* name : {"/X0001143.R01\n", "/sub/Y0000001.r02\n", "/sub/broken.r03\n"}) {
    EXPECT_NE(run.out.find(source + name), std::string::npos) << run.out;
  }
  const std::string end = "2 of 3 file(s) converted\nConversion completed!\n";
  EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end);

  for (const auto& [prefix, samples] : {std::make_pair(std::string("ABC_XY_050829_092615"), abc),
                                        std::make_pair(std::string("DEF_XY_050829_101500"), def)}) {
    const auto decoded = testing::ReadMseedFile(destination + "/241/" + prefix + ".HHZ.mseed");
    EXPECT_TRUE(decoded.Clean()) << prefix << ": " << decoded.error;
    EXPECT_TRUE(decoded.samples == samples) << prefix;
    const auto constant = testing::ReadMseedFile(destination + "/241/" + prefix + ".HHN.mseed");
    EXPECT_TRUE(constant.samples == synth::Constant(3000, 5)) << prefix;
    ASSERT_FALSE(decoded.records.empty());
    EXPECT_EQ(decoded.records[0].network, "XY");
  }
}

// Headers that would steer outputs out of their folders or name them wrongly refuse their files in
// both layouts, with any --jobs: nothing is written for them, and --station takes the header's
// code out of the question.
TEST_F(SismovaConvertTest, HeadersThatCannotNameTheirOutputsAreRefusedInBothLayouts) {
  WriteRecorder("dots.r01", "..", "092615", 1);
  WriteRecorder("star.r02", "A*B", "092615", 2);
  auto z = synth::TypicalNoise(100, 3);
  ASSERT_TRUE(
      synth::WriteFileBytes(source + "/month13.r03",
                            synth::BuildRecorderFile({"GHI", "291305", "092615", 100}, z, z, z)));
  for (const char* layout : {"--layout doy ", "--layout sds "}) {
    for (const char* jobs : {"1", "2"}) {
      SCOPED_TRACE(std::string(layout) + jobs);
      const std::string into = temp / (std::string("out") + layout[9] + jobs);
      ASSERT_EQ(::mkdir(into.c_str(), 0777), 0);
      ProgramRun run = Convert(std::string(layout) + "--jobs " + jobs +
                               " --network XY --channel HH " + Quoted(source) + " " + Quoted(into));
      EXPECT_EQ(run.status, 1);
      // One line per file, in the order the search found them.
      std::vector<std::string> lines;
      std::istringstream err(run.err);
      for (std::string line; std::getline(err, line);) lines.push_back(line);
      std::sort(lines.begin(), lines.end());
      EXPECT_EQ(lines, (std::vector<std::string>{
                           source + "/dots.r01: Invalid Format! station code \"..\" cannot name "
                                    "a folder or a file",
                           source + "/month13.r03: Invalid Format! date 29-13-05 is not a date",
                           source + "/star.r02: Invalid Format! station code \"A*B\" cannot "
                                    "name a folder or a file"}));
      EXPECT_NE(run.out.find("0 of 3 file(s) converted"), std::string::npos) << run.out;
      EXPECT_TRUE(testing::Snapshot(into).empty());
    }
  }
  // The user's code replaces the header's, which then is neither used nor checked.
  const std::string only = temp / "only";
  ASSERT_EQ(::mkdir(only.c_str(), 0777), 0);
  ASSERT_EQ(::rename((source + "/dots.r01").c_str(), (only + "/dots.r01").c_str()), 0);
  ProgramRun run =
      Convert("--station OK --network XY --channel HH " + Quoted(only) + " " + Quoted(destination));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(testing::FileExists(destination + "/241/OK_XY_050829_092615.HHZ.mseed"));
}

TEST_F(SismovaConvertTest, AllConvertedWithTheUsersStationCode) {
  const auto z = WriteRecorder("a.r01", "ABC", "000000", 3);
  ProgramRun run = Convert("--station ZZZ --network X --channel BH " + Quoted(source) + " " +
                           Quoted(destination));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto decoded = testing::ReadMseedFile(destination + "/241/ZZZ_X_050829_000000.BHZ.mseed");
  EXPECT_TRUE(decoded.Clean()) << decoded.error;
  EXPECT_TRUE(decoded.samples == z);
  ASSERT_FALSE(decoded.records.empty());
  EXPECT_EQ(decoded.records[0].station, "ZZZ");
}

TEST_F(SismovaConvertTest, NoFileFoundIsNoFailure) {
  ProgramRun run =
      Convert("--network XY --channel HH " + Quoted(source) + " " + Quoted(destination));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "0 file(s) found!\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(SismovaConvertTest, BadUsageEndsWithStatusTwoAndConvertsNothing) {
  WriteRecorder("a.r01", "ABC", "000000", 3);
  ASSERT_TRUE(synth::WriteFileBytes(temp / "file", {1}));
  const std::string folders = " " + Quoted(source) + " " + Quoted(destination);
  struct Case {
    std::string arguments;
    std::string err;  // the start of stderr
  } cases[] = {
      {"--channel HH" + folders, "--network is required"},
      {"--network XY --channel HH " + Quoted(source), "DESTINATION is required"},
      {"--network '' --channel HH" + folders,
       "--network \"\": a network code is 1 or 2 ASCII letters or digits.\n"},
      {"--network XYZ --channel HH" + folders,
       "--network \"XYZ\": a network code is 1 or 2 ASCII letters or digits.\n"},
      {"--network XY --channel HHZ" + folders,
       "--channel \"HHZ\": a channel identifier is 1 or 2 ASCII letters or digits.\n"},
      {"--netwrok XY --channel HH" + folders,
       "Unknown option --netwrok; did you mean --network?\n"},
      {"--network XY --channel HH '' " + Quoted(destination), "The source path is empty.\n"},
      {"--network XY --channel HH " + Quoted(source) + " " + Quoted(temp / "file"),
       temp / "file" + ": The destination is not an existing folder.\n"},
      {"--network XY --channel HH " + Quoted(temp / "missing") + " " + Quoted(destination),
       temp / "missing" + ": The source is not an existing folder.\n"},
      {"--jobs 0 --network XY --channel HH" + folders, "--jobs: Value 0 not in range 1 to 256"},
      {"--jobs 2 --network XYZ --channel HH" + folders,
       "--network \"XYZ\": a network code is 1 or 2 ASCII letters or digits.\n"},
      {"--jobs 2 --network XY --channel HH " + Quoted(source) + " " + Quoted(temp / "file"),
       temp / "file" + ": The destination is not an existing folder.\n"},
      // What the field tools write at the end is tried before the first file, in both layouts.
      {"--report " + Quoted(temp / "missing/run.json") + " --network XY --channel HH" + folders,
       temp / "missing/run.json" + ": Report cannot be written: No such file or directory\n"},
      {"--layout sds --report " + Quoted(temp / "file/run.csv") + " --network XY --channel HH" +
           folders,
       temp / "file/run.csv" + ": Report cannot be written: Not a directory\n"},
      {"--availability " + Quoted(temp / "missing/a.svg") + " --network XY --channel HH" + folders,
       temp / "missing/a.svg" + ": Availability cannot be written: No such file or directory\n"},
      {"--layout sds --availability " + Quoted(destination + "/taken.json") +
           " --network XY --channel HH" + folders,
       destination + "/taken.json: Availability cannot be written: Is a directory\n"},
  };
  ASSERT_EQ(::mkdir((destination + "/taken.json").c_str(), 0777), 0);
  for (const Case& c : cases) {
    ProgramRun run = Convert(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.arguments << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.arguments;
  }
  EXPECT_FALSE(testing::FileExists(destination + "/241"));
  EXPECT_FALSE(testing::FileExists(destination + "/2005"));
  // Nothing is left of the places tried.
  EXPECT_EQ(testing::ListedNames(destination), std::vector<std::string>{"taken.json"});
}

// A later run into the same destination with another recording of the same station, network and
// start: a copy cut short is refused with a line naming the old output (status 1), the whole
// recording again replaces it as before (status 0), and after a cut copy the whole one replaces its
// outputs and says so.
TEST_F(SismovaConvertTest, ALaterRunKeepsOutputsHoldingMoreSamples) {
  const auto whole = synth::TypicalNoise(3000, 1);
  const auto cut = std::vector<std::int32_t>(whole.begin(), whole.begin() + 2000);
  const std::string output = destination + "/241/ABC_XY_050829_092615.HHZ.mseed";
  const auto run = [&](const std::vector<std::int32_t>& z) {
    std::filesystem::remove_all(source);
    std::filesystem::create_directories(source);
    EXPECT_TRUE(
        synth::WriteFileBytes(source + "/A0000001.r01",
                              synth::BuildRecorderFile({"ABC", "290805", "092615", 100}, z, z, z)));
    return Convert("--network XY --channel HH " + Quoted(source) + " " + Quoted(destination));
  };
  const std::string file = source + "/A0000001.r01";
  ASSERT_EQ(run(whole).status, 0);
  const std::string before = testing::ReadFileText(output);
  ProgramRun again = run(cut);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, file + ": " + kExistingLongerText + " " + output + "\n");
  EXPECT_NE(again.out.find("0 of 1 file(s) converted\n"), std::string::npos) << again.out;
  EXPECT_EQ(testing::ReadFileText(output), before);
  again = run(whole);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(testing::ReadFileText(output), before);

  std::filesystem::remove_all(destination + "/241");
  ASSERT_EQ(run(cut).status, 0);
  again = run(whole);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, file + ": " + kExistingShorterText + " " + output + "\n");
  EXPECT_EQ(testing::ReadFileText(output), before);
}

// The same in every record format the command line writes: the output already there is read back
// in its own format, so a cut copy and another recording of the same names are refused as with
// the window's format, and the whole recording again leaves the same bytes with status 0.
TEST_F(SismovaConvertTest, ALaterRunKeepsLongerOutputsInEveryRecordFormat) {
  const struct Format {
    const char* options;
    int encoding, byteOrder, recordLength;  // as libmseed reads them back
  } formats[] = {
      {"", 10, 0, 4096},
      {"--encoding steim2", 11, 0, 4096},
      {"--byte-order big", 10, 1, 4096},
      {"--record-length 512", 10, 0, 512},
      {"--record-length 256 --byte-order big", 10, 1, 256},
      {"--encoding steim2 --byte-order big --record-length 512", 11, 1, 512},
      {"--encoding steim2 --record-length 8192", 11, 0, 8192},
  };
  // More samples than one record of any format holds, so that each output has several records.
  const auto whole = synth::TypicalNoise(40000, 1);
  const auto cut = std::vector<std::int32_t>(whole.begin(), whole.begin() + 30000);
  const auto other = synth::TypicalNoise(40000, 2);
  const std::string file = source + "/A0000001.r01";
  const std::string output = destination + "/241/ABC_XY_050829_092615.HHZ.mseed";
  for (const Format& format : formats) {
    SCOPED_TRACE(format.options);
    std::filesystem::remove_all(destination);
    std::filesystem::create_directories(destination);
    const auto run = [&](const std::vector<std::int32_t>& z) {
      std::filesystem::remove_all(source);
      std::filesystem::create_directories(source);
      EXPECT_TRUE(synth::WriteFileBytes(
          file, synth::BuildRecorderFile({"ABC", "290805", "092615", 100}, z, z, z)));
      return Convert("--network XY --channel HH " + std::string(format.options) + " " +
                     Quoted(source) + " " + Quoted(destination));
    };
    ASSERT_EQ(run(whole).status, 0);
    const std::string before = testing::ReadFileText(output);
    const testing::DecodedStream written = testing::ReadMseedFile(output);
    ASSERT_TRUE(written.Clean()) << written.error;
    ASSERT_GT(written.records.size(), 1u);
    EXPECT_EQ(written.records.front().encoding, format.encoding);
    EXPECT_EQ(written.records.front().byteOrder, format.byteOrder);
    EXPECT_EQ(written.records.front().recordLength, format.recordLength);
    EXPECT_EQ(written.samples, whole);

    const struct Later {
      const char* what;
      const std::vector<std::int32_t>& z;
      const char* text;
    } refused[] = {{"a cut copy", cut, kExistingLongerText},
                   {"another recording", other, kExistingDifferentText}};
    for (const Later& later : refused) {
      SCOPED_TRACE(later.what);
      const ProgramRun again = run(later.z);
      EXPECT_EQ(again.status, 1);
      EXPECT_EQ(again.err, file + ": " + later.text + " " + output + "\n");
      EXPECT_NE(again.out.find("0 of 1 file(s) converted\n"), std::string::npos) << again.out;
      EXPECT_TRUE(testing::ReadFileText(output) == before) << "the output was replaced";
    }
    const ProgramRun same = run(whole);
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.err, "");
    EXPECT_NE(same.out.find("1 of 1 file(s) converted\n"), std::string::npos) << same.out;
    EXPECT_TRUE(testing::ReadFileText(output) == before) << "the output's bytes changed";
  }
}

// Two copies of one recording that differ only in a trailing incomplete sample group, which no
// conversion takes, are the same recording: both convert, the later replacing the earlier's
// outputs, and the run ends with status 0.
TEST_F(SismovaConvertTest, CopiesDifferingOnlyInAnIncompleteLastGroupAreOneRecording) {
  WriteRecorder("A0000001.r01", "ABC", "092615", 1);
  const std::string copy = source + "/A0000002.r01";
  WriteRecorder("A0000002.r01", "ABC", "092615", 1);
  {
    std::ofstream tail(copy, std::ios::binary | std::ios::app);
    tail << "xyz";
  }
  const ProgramRun run =
      Convert("--network XY --channel HH " + Quoted(source) + " " + Quoted(destination));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("2 of 2 file(s) converted\n"), std::string::npos) << run.out;
  EXPECT_NE(
      run.err.find(copy + ": The last 3 byte(s), an incomplete sample group, are left out.\n"),
      std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(ReplacementLine(source + "/A0000001.r01", copy)), std::string::npos)
      << run.err;
}

TEST_F(SismovaConvertTest, HelpAndVersion) {
  ProgramRun help = Convert("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: sismova-convert"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--network"), std::string::npos);
  ProgramRun version = Convert("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "sismova-convert " SISMOVA_VERSION "\n");
}

using testing::Snapshot;

// The same tree converted with one job and with several: the same lines, messages, exit status
// and output files, byte for byte; of two recordings with the same output names the one with more
// samples wins in both.
TEST_F(SismovaConvertTest, ParallelRunEqualsOneByOne) {
  WriteRecorder("X0001143.R01", "ABC", "092615", 1);
  WriteRecorder("sub/Y0000001.r02", "DEF", "101500", 2);
  WriteRecorder("sub/Y0000002.r02", "DEF", "101600", 3);
  WriteRecorder("Z0000001.r03", "GHI", "000000", 4);
  // The same output names as Z0000001.r03, and large, so that the two would overlap.
  auto big = synth::TypicalNoise(500'000, 5);
  ASSERT_TRUE(synth::WriteFileBytes(
      source + "/sub/Z0000002.r03",
      synth::BuildRecorderFile({"GHI", "290805", "000000", 100}, big, big, big)));
  ASSERT_TRUE(synth::WriteFileBytes(source + "/sub/broken.r04", std::vector<std::uint8_t>(500, 7)));
  const std::string locked = source + "/locked.r05";
  WriteRecorder("locked.r05", "LCK", "000000", 6);
  const int holder = ::open(locked.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  for (const char* station : {"", "--station ST "}) {
    SCOPED_TRACE(station);
    std::map<std::string, std::string> referenceTree;
    ProgramRun reference;
    for (const char* jobs : {"1", "2", "5"}) {
      SCOPED_TRACE(std::string("jobs ") + jobs);
      const std::string into = temp / (std::string("out") + jobs + (*station ? "s" : ""));
      ASSERT_EQ(::mkdir(into.c_str(), 0777), 0);
      const ProgramRun run =
          Convert(std::string(station) + "--jobs " + jobs + " --network XY --channel HH " +
                  Quoted(source) + " " + Quoted(into));
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out.rfind("7 file(s) found!\n", 0), 0u) << run.out;
      const auto tree = Snapshot(into);
      if (*jobs == '1') {
        reference = run;
        referenceTree = tree;
        // The day folder and three outputs for each of four names.
        EXPECT_EQ(tree.size(), 13u);
        continue;
      }
      EXPECT_EQ(run.out, reference.out);
      EXPECT_EQ(run.err, reference.err);
      EXPECT_TRUE(tree == referenceTree);
    }
    EXPECT_NE(reference.err.find(locked + ": File cannot be opened! In use by another program.\n"),
              std::string::npos)
        << reference.err;
    EXPECT_NE(reference.err.find("broken.r04: Invalid Format!\n"), std::string::npos);
    // The two different recordings with the same output names: the one with more samples keeps
    // them, found first or last, and the other is not counted.
    const std::string shorter = source + "/Z0000001.r03", longer = source + "/sub/Z0000002.r03";
    if (reference.out.find(shorter) < reference.out.find(longer)) {
      EXPECT_NE(reference.err.find(shorter + ": " + kReplacedByLongerText + " " + longer + "\n" +
                                   longer + ": Its outputs replace those of " + shorter + ".\n"),
                std::string::npos)
          << reference.err;
    } else {
      EXPECT_NE(reference.err.find(shorter + ": " + kKeptByLongerText + " " + longer + "\n"),
                std::string::npos)
          << reference.err;
    }
    EXPECT_NE(reference.out.find("4 of 7 file(s) converted\nConversion completed!\n"),
              std::string::npos)
        << reference.out;
  }
  ::close(holder);
}

// The last file of a batch replacing an earlier file's outputs (two copies of one recording) is
// named as such, with either runner: the completion text that follows it is no file.
TEST_F(SismovaConvertTest, LastFileReplacingOutputsIsNamed) {
  WriteRecorder("A0000001.r01", "ABC", "092615", 1);
  WriteRecorder("A0000002.r01", "ABC", "092615", 1);
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    const std::string into = temp / (std::string("out") + jobs);
    ASSERT_EQ(::mkdir(into.c_str(), 0777), 0);
    const ProgramRun run = Convert(std::string("--jobs ") + jobs + " --network XY --channel HH " +
                                   Quoted(source) + " " + Quoted(into));
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string a = source + "/A0000001.r01", b = source + "/A0000002.r01";
    EXPECT_EQ(run.err, ReplacementLine(a, b));
  }
}

// Ctrl-C while the first files convert: the parallel batch ends with the lines of the one-by-one
// batch stopped at the same place.
TEST_F(SismovaConvertTest, ParallelStopEndsLikeOneByOne) {
  for (int f = 0; f < 4; ++f)
    WriteRecorder(std::to_string(f) + ".r01", "ABC", "00000" + std::to_string(f), f);
  const struct Case {
    int nAllowed;  // files started before the interrupt
    int status;
  } cases[] = {{0, 1}, {1, 1}, {3, 1}, {4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nAllowed);
    std::string texts[2];
    for (unsigned nJobs : {1u, 3u}) {
      const std::string into =
          temp / ("stop" + std::to_string(c.nAllowed) + "_" + std::to_string(nJobs));
      ASSERT_EQ(::mkdir(into.c_str(), 0777), 0);
      cli::ConvertOptions options{source, into, "XY", "HH", false, "", nJobs};
      std::FILE* out = std::tmpfile();
      cli::ConsoleOutput output(out, out, false);
      int nAsked = 0;
      auto stop = [&] { return ++nAsked > c.nAllowed; };
      const int status = cli::RunBatch(ConfigOf(options), output, stop);
      EXPECT_EQ(status, c.status) << nJobs;
      std::rewind(out);
      char line[512];
      while (std::fgets(line, sizeof line, out)) texts[nJobs > 1] += line;
      std::fclose(out);
      EXPECT_EQ(Snapshot(into).size(), c.nAllowed > 0 ? 1u + 3 * c.nAllowed : 0u);
    }
    EXPECT_EQ(texts[1], texts[0]);
    const std::string count = std::to_string(c.nAllowed) + " of 4 file(s) converted\n";
    EXPECT_NE(texts[1].find(count), std::string::npos) << texts[1];
    // A stopped batch is never said to be completed.
    EXPECT_EQ(texts[0].find("Conversion completed!") != std::string::npos, c.status == 0)
        << texts[0];
  }
}

TEST(ProgressLineTest, ShowsCountRateTimeLeftAndTheFile) {
  EXPECT_EQ(cli::FormatProgressLine(0, 4, "/data/a.r01", 0.0, 79),
            "[....................]  0/4  /data/a.r01");
  EXPECT_EQ(cli::FormatProgressLine(2, 4, "/data/b.r01", 4.0, 79),
            "[##########..........]  2/4  0.5 files/s  0:04 left  /data/b.r01");
  // A long path loses its start, never the file's name, and the line keeps to the width.
  const std::string line =
      cli::FormatProgressLine(1, 3, "/" + std::string(100, 'p') + "/c.r01", 1.0, 70);
  EXPECT_EQ(line.size(), 70u);
  EXPECT_EQ(line.substr(line.size() - 6), "/c.r01");
  EXPECT_NE(line.find("  ...p"), std::string::npos) << line;
}

// The slips of operands: recorder files as the source are converted, a source of MiniSEED but no
// recorder file hints that the operands are swapped, and a destination inside the source is said
// and taken (its outputs are never found as recorder files).
TEST_F(SismovaConvertTest, OperandSlipsAreConvertedOrSaid) {
  WriteRecorder("a.r01", "ABC", "000000", 1);
  WriteRecorder("sub/b.r01", "ABD", "000000", 2);
  const std::string codes = "--network XY --channel HH ";
  struct Case {
    const char* name;
    std::string operands;
    int status;
    std::string out;  // the lines that start stdout
    std::string err;
  };
  const Case cases[] = {
      {"one recorder file", Quoted(source + "/a.r01") + " " + Quoted(destination), 0,
       "1 file(s) found!\n" + source + "/a.r01\n", ""},
      {"several recorder files",
       Quoted(source + "/sub/b.r01") + " " + Quoted(source + "/a.r01") + " " + Quoted(destination),
       0, "2 file(s) found!\n" + source + "/sub/b.r01\n" + source + "/a.r01\n", ""},
      {"a folder among the files",
       Quoted(source + "/a.r01") + " " + Quoted(source + "/sub") + " " + Quoted(destination), 2, "",
       source + "/sub: The source is not a recorder file.\n"},
      {"swapped", Quoted(destination) + " " + Quoted(temp / "empty"), 0, "0 file(s) found!\n",
       destination + ": The source holds no recorder file but MiniSEED: are SOURCE and DESTINATION "
                     "swapped?\n"},
      {"the destination inside the source", Quoted(source) + " " + Quoted(source + "/out"), 0,
       "2 file(s) found!\n", source + "/out: The destination is inside the source.\n"},
      {"again inside, its outputs not found", Quoted(source) + " " + Quoted(source + "/out"), 0,
       "2 file(s) found!\n", source + "/out: The destination is inside the source.\n"},
  };
  ASSERT_EQ(::mkdir((temp / "empty").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((source + "/out").c_str(), 0777), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = Convert(codes + c.operands);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
    if (c.status == 0) {
      EXPECT_EQ(run.err, c.err);
    } else {
      EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    }
  }
  // What the files given wrote, read back with libmseed.
  const testing::DecodedStream z =
      testing::ReadMseedFile(destination + "/241/ABC_XY_050829_000000.HHZ.mseed");
  ASSERT_TRUE(z.Clean()) << z.error;
  EXPECT_EQ(z.samples, synth::TypicalNoise(3000, 1));
}

}  // namespace
}  // namespace sismova
