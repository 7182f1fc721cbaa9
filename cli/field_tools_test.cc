// --plot, --verify and --report through both runners: a batch with a file of every status a
// command line run can give, run whole and stopped before its last file, reported in JSON and in
// CSV.
#include "cli/field_tools.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "archive/sds_path.h"
#include "cli/archive_runner.h"
#include "cli/batch_runner.h"
#include "cli/start_checks.h"
#include "quality/quality_run.h"
#include "tests/support/mseed_reader.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova::cli {
namespace {

// One line of the report, as both formats give it.
struct Entry {
  // Every field is text, so that one table of expected values serves both formats: a JSON null and
  // an empty CSV field both become "". The two z fields describe the first output listed, the
  // vertical channel.
  std::string status, message, station, start, samples, zPath, zRecords, verification;
};

// Keys the entries by recorder file path. The map sorts its keys and so loses the report's order,
// which is why the path listed last is handed back through `last`. A missing field makes at()
// throw, which fails the test.
std::map<std::string, Entry> ReadJson(const std::string& text, std::string& last) {
  std::map<std::string, Entry> entries;
  const nlohmann::json report = nlohmann::json::parse(text);
  for (const nlohmann::json& f : report.at("files")) {
    // A string is taken without its quotes, which dump() would add; a number becomes its digits,
    // so 5000 gives "5000" just as the CSV has it.
    auto textOf = [](const nlohmann::json& v) {
      return v.is_null() ? std::string() : v.is_string() ? v.get<std::string>() : v.dump();
    };
    // A file that was not converted lists no outputs, so the first element may be read only after
    // the empty() checks below.
    const nlohmann::json& outputs = f.at("outputs");
    entries[f.at("path")] = {f.at("status"),
                             textOf(f.at("message")),
                             textOf(f.at("station")),
                             textOf(f.at("start")),
                             textOf(f.at("samples")),
                             outputs.empty() ? "" : textOf(outputs[0].at("path")),
                             outputs.empty() ? "" : textOf(outputs[0].at("records")),
                             textOf(f.at("verification"))};
    last = f.at("path");
  }
  return entries;
}

// No field of this batch needs quoting.
std::map<std::string, Entry> ReadCsv(const std::string& text, std::string& last) {
  // Gives the same map and the same `last` as ReadJson, so the test can compare either format
  // without knowing which one it read.
  std::map<std::string, Entry> entries;
  std::istringstream lines(text);
  std::string line;
  // Drops the header line, which would otherwise become an entry of its own.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    // Lines end in CR LF; getline removes the LF and the CR is cut off here, or it would stick to
    // the last column, the verification.
    std::istringstream fields(line.substr(0, line.size() - 1));  // without the CR
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    // getline yields no field after a trailing comma: "a,b," gives two fields, not three. A row
    // whose last column is empty therefore comes out one short, and resizing puts the empty field
    // back before f[19] is read.
    f.resize(20);
    // Picks columns by position, so a column inserted into the report's CSV moves these indices.
    // The columns left out, such as 4 to 6 and 8, are not compared.
    entries[f[0]] = {f[1], f[2], f[3], f[7], f[9], f[10], f[11], f[19]};
    last = f[0];
  }
  return entries;
}

// Five recorder files each meet a different fate, and the same folder is run eight times: with one
// job and two, in JSON and CSV, to the end and stopped before the last file. Every report must
// list all five, including the one never reached.
TEST(FieldToolsTest, ReportsEveryFileOfAStoppedBatchInBothFormats) {
  testing::TempDir temp;
  const std::string source = temp / "source";
  ASSERT_EQ(::mkdir(source.c_str(), 0777), 0);
  auto recorder = [&](const std::string& name, const std::string& station, const char* date) {
    // The channels are given in the order Z, N, E: noise on the first two and a constant zero on
    // the third. At 100 samples a second, 5,000 samples last 50 s.
    const auto z = synth::TypicalNoise(5'000, 1);
    ASSERT_TRUE(synth::WriteFileBytes(
        source + "/" + name,
        synth::BuildRecorderFile({station, date, "092615", 100}, z, z, synth::Constant(5'000, 0))));
  };
  recorder("ok.r01", "ABC", "290805");
  // 500 bytes of one value do not form a recorder file, which gives the invalid_format entry.
  ASSERT_TRUE(synth::WriteFileBytes(source + "/bad.r02", std::vector<std::uint8_t>(500, 7)));
  recorder("locked.r03", "LCK", "290805");
  recorder("blocked.r04", "BLK", "300805");  // day 242, whose folder cannot be made
  recorder("late.r05", "LAT", "290805");
  // An flock lock belongs to the open file description, so it stands against the run's own opening
  // of the file although both happen in one process. The descriptor stays open until the end of
  // the test, as closing it would release the lock for the runs still to come.
  const int locked = ::open((source + "/locked.r03").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(locked, LOCK_EX), 0);

  // The output paths leave out the destination, which differs from run to run, and the channel
  // suffix; both are added when comparing. The date 290805 is 29 August 2005, day 241 of the year:
  // 212 days up to the end of July plus 29.
  const std::map<std::string, Entry> expected = {
      {source + "/ok.r01",
       {"converted", "", "ABC", "2005-08-29T09:26:15.0000Z", "5000", "/241/ABC_XY_050829_092615",
        "3", "passed"}},
      {source + "/bad.r02", {"invalid_format", "Invalid Format!", "", "", "", "", "", ""}},
      {source + "/locked.r03",
       {"cannot_open", "File cannot be opened! In use by another program.", "", "", "", "", "",
        ""}},
      {source + "/blocked.r04",
       {"output_not_written", "File cannot be opened!", "", "", "", "", "", ""}},
      {source + "/late.r05",
       {"converted", "", "LAT", "2005-08-29T09:26:15.0000Z", "5000", "/241/LAT_XY_050829_092615",
        "3", "passed"}},
  };
  // Numbers the destinations, so that no run finds the outputs or the report of an earlier one.
  int nRun = 0;
  for (unsigned nJobs : {1u, 2u}) {
    for (const char* format : {"json", "csv"}) {
      for (int nAllowed : {5, 4}) {  // every file, or all but the last one found
        SCOPED_TRACE(std::to_string(nJobs) + " job(s), " + format + ", " +
                     std::to_string(nAllowed) + " files allowed");
        const std::string destination = temp / ("out" + std::to_string(++nRun));
        ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
        // A plain file named 242 sits where the day folder for 30 August would go, so the output
        // below it fails with "Not a directory". It has to be there before the run starts.
        ASSERT_TRUE(synth::WriteFileBytes(destination + "/242", {1}));
        ConvertOptions options{source, destination, "XY", "HH", false, "", nJobs};
        // Both the picture and the verification are on, and the report's extension, taken from
        // `format`, decides how it is written.
        options.fieldTools = {{true, true}, destination + "/run." + format};
        std::FILE* out = std::tmpfile();
        ConsoleOutput output(out, out, false);
        int nAsked = 0;
        // Counts how often the run asks whether to stop. With 4 allowed, the first four calls
        // answer no and the fifth answers yes, which leaves one of the five files unreached; with
        // 5 allowed, all of them get their turn.
        auto stop = [&] { return ++nAsked > nAllowed; };
        const int status = RunBatch(ConfigOf(options), output, stop);
        std::fclose(out);
        // The status is the same for whole and stopped runs, because the bad, locked and blocked
        // files fail in any case.
        EXPECT_EQ(status, kExitNotAllConverted);

        std::string last;
        const std::string text = testing::ReadFileText(options.fieldTools.reportPath);
        const auto entries =
            std::string(format) == "json" ? ReadJson(text, last) : ReadCsv(text, last);
        // An assertion that ends the test, since entries.at() below would throw for a path the
        // report lacks.
        ASSERT_EQ(entries.size(), expected.size()) << text;
        for (const auto& [path, want] : expected) {
          SCOPED_TRACE(path);
          const Entry& got = entries.at(path);
          // Which file comes last depends on the order in which the folder is listed, so it is
          // taken from the report instead of being fixed here. Any of the five may be the one not
          // reached, whatever status it has in `expected`.
          if (nAllowed == 4 && path == last) {
            EXPECT_EQ(got.status, "not_reached");
            // The joined text is empty only if all four fields are, so one check covers them.
            EXPECT_EQ(got.message + got.station + got.zPath + got.verification, "");
            continue;
          }
          EXPECT_EQ(got.status, want.status);
          // An output that cannot be opened is said with its path and the system's reason.
          const std::string detail =
              path == source + "/blocked.r04"
                  ? " " + destination + "/242/BLK_XY_050830_092615.HHZ.mseed: Not a directory."
                  : "";
          EXPECT_EQ(got.message, want.message + detail);
          EXPECT_EQ(got.station, want.station);
          EXPECT_EQ(got.start, want.start);
          EXPECT_EQ(got.samples, want.samples);
          // An empty expectation stays empty. Otherwise "/241/ABC_XY_050829_092615" becomes the
          // destination, that stem and ".HHZ.mseed".
          EXPECT_EQ(got.zPath, want.zPath.empty() ? "" : destination + want.zPath + ".HHZ.mseed");
          EXPECT_EQ(got.zRecords, want.zRecords);
          EXPECT_EQ(got.verification, want.verification);
          // The picture takes the recording's stem without a channel, since one picture stands
          // beside the three channel files.
          if (!want.zPath.empty()) {
            EXPECT_TRUE(testing::FileExists(destination + want.zPath + ".svg"));
          }
        }
      }
    }
  }
  ::close(locked);
}

// A copy cut short of a recording found beside it is not counted and names the file that keeps the
// names; a cut copy of its own converts its whole groups, with what was left out.
TEST(FieldToolsTest, ReportsDuplicateRecordingsAndCutCopies) {
  testing::TempDir temp;
  const std::string source = temp / "source";
  ASSERT_EQ(::mkdir(source.c_str(), 0777), 0);
  const auto z = synth::TypicalNoise(2'000, 1);
  // All files made here share one start time, so the station alone decides whether two of them are
  // the same recording: DUP is used twice, CUT once.
  auto file = [&](const char* station) {
    return synth::BuildRecorderFile({station, "290805", "092615", 100}, z, z, z);
  };
  auto cut = [](std::vector<std::uint8_t> bytes) {
    // A sample group is 9 bytes, 3 for each of three channels. Of the 2,000 groups, 18,000 bytes,
    // this removes 4,505 and leaves 13,495: 1,499 whole groups (13,491 bytes) and 4 bytes of an
    // incomplete one. These are the 1,499 samples and 4 left out bytes expected below.
    bytes.resize(bytes.size() - 9 * 500 - 5);
    return bytes;
  };
  // By name, copy.r01 sorts ahead of full.r01, so a rule that simply favoured the first name would
  // give the outputs to the cut copy.
  const std::string full = source + "/full.r01", copy = source + "/copy.r01";
  const std::string alone = source + "/alone.r01";
  ASSERT_TRUE(synth::WriteFileBytes(full, file("DUP")));
  ASSERT_TRUE(synth::WriteFileBytes(copy, cut(file("DUP"))));
  ASSERT_TRUE(synth::WriteFileBytes(alone, cut(file("CUT"))));
  for (unsigned nJobs : {1u, 2u}) {
    SCOPED_TRACE(nJobs);
    const std::string destination = temp / ("out" + std::to_string(nJobs));
    ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
    ConvertOptions options{source, destination, "XY", "HH", false, "", nJobs};
    // The report is the one tool in use; picture and verification are off.
    options.fieldTools = {{false, false}, destination + "/run.json"};
    // The same temporary file serves as stdout and stderr, so `lines` holds whatever the run says
    // on either.
    std::FILE* err = std::tmpfile();
    ConsoleOutput output(err, err, false);
    auto never = [] { return false; };
    const int status = RunBatch(ConfigOf(options), output, never);
    // The position is at the end after the run's writing; rewinding is also what allows a stream
    // just written to be read.
    std::rewind(err);
    std::string lines;
    for (int c; (c = std::fgetc(err)) != EOF;) lines += static_cast<char>(c);
    std::fclose(err);
    // A duplicate counts as not converted, although its samples are in the outputs of the fuller
    // file. The cut recording of its own does count, which makes 2 of 3.
    EXPECT_EQ(status, kExitNotAllConverted);
    EXPECT_NE(lines.find("2 of 3 file(s) converted"), std::string::npos) << lines;
    EXPECT_NE(lines.find(alone + ": The last 4 byte(s), an incomplete sample group, are left out."),
              std::string::npos)
        << lines;

    const nlohmann::json report =
        nlohmann::json::parse(testing::ReadFileText(options.fieldTools.reportPath));
    std::map<std::string, nlohmann::json> entries;
    for (const nlohmann::json& f : report.at("files")) entries[f.at("path")] = f;
    EXPECT_EQ(entries.at(full).at("status"), "converted");
    // Null here because this file holds its outputs itself; the duplicate's entry names this
    // file's path in the same field.
    EXPECT_TRUE(entries.at(full).at("outputs_held_by").is_null());
    EXPECT_EQ(entries.at(copy).at("status"), "duplicate_recording");
    EXPECT_EQ(entries.at(copy).at("outputs_held_by"), full);
    EXPECT_EQ(entries.at(alone).at("status"), "converted");
    EXPECT_EQ(entries.at(alone).at("left_out_bytes"), 4);
    EXPECT_EQ(entries.at(alone).at("samples"), 1'499);
  }
}

// Each tool alone, through every runner: --report without --verify takes the outputs' sizes from
// the files themselves, --plot draws without the verifier's reading.
TEST(FieldToolsTest, ReportAloneAndPlotAloneInBothLayoutsWithOneJobOrTwo) {
  testing::TempDir temp;
  const std::string source = temp / "source";
  ASSERT_EQ(::mkdir(source.c_str(), 0777), 0);
  const auto z = synth::TypicalNoise(5'000, 1);
  ASSERT_TRUE(synth::WriteFileBytes(
      source + "/a.r01",
      synth::BuildRecorderFile({"ABC", "290805", "092615", 100}, z, z, synth::Constant(5'000, 0))));
  // Each case turns on a single tool, so that neither can lean on work done for another. The plot
  // case has no report and leaves the loop body once its picture is checked.
  const struct Case {
    const char* name;
    FieldToolsChoice choice;
    bool report;
  } cases[] = {{"--report alone", {false, false}, true}, {"--plot alone", {true, false}, false}};
  int nRun = 0;
  for (const Layout layout : {Layout::kDayOfYear, Layout::kSds}) {
    for (unsigned nJobs : {1u, 2u}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (layout == Layout::kSds ? ", sds, " : ", doy, ") +
                     std::to_string(nJobs) + " job(s)");
        const std::string destination = temp / ("out" + std::to_string(++nRun));
        ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
        ConvertOptions options{source, destination, "XY", "HH", false, "", nJobs};
        options.layout = layout;
        if (layout == Layout::kSds) options.location = "00";
        // The SDS layout's pictures go to a folder of their own, beside the archive.
        const std::string pictures = destination + "-pictures";
        // The plot folder is set only for the combination that uses it; in the day-of-year layout
        // the picture goes beside the outputs.
        if (layout == Layout::kSds && c.choice.plot) options.plotFolder = pictures;
        // An empty path means no report. When there is one, it is written outside the destination.
        options.fieldTools = {c.choice,
                              c.report ? temp / ("run" + std::to_string(nRun) + ".json") : ""};
        std::FILE* out = std::tmpfile();
        ConsoleOutput output(out, out, false);
        auto never = [] { return false; };
        // Each layout has its own runner: RunArchive for SDS and RunBatch for day-of-year folders.
        const int status = layout == Layout::kSds ? RunArchive(ConfigOf(options), output, never)
                                                  : RunBatch(ConfigOf(options), output, never);
        std::rewind(out);
        std::string text;
        for (int ch; (ch = std::fgetc(out)) != EOF;) text += static_cast<char>(ch);
        std::fclose(out);
        EXPECT_EQ(status, kExitAllConverted) << text;

        std::vector<std::string> outputs;
        // In the order Z, N, E, because the report's outputs are compared with this list index by
        // index.
        for (const char* channel : {"HHZ", "HHN", "HHE"}) {
          outputs.push_back(
              layout == Layout::kSds
                  ? archive::DayFilePath(destination, {"XY", "ABC", "00", channel}, {2005, 241})
                  : destination + "/241/ABC_XY_050829_092615." + channel + ".mseed");
        }
        // In the SDS layout the picture is named after the recorder file and its start, below
        // folders for year, network and station. In the other layout it carries the outputs' own
        // stem.
        const std::string picture = layout == Layout::kSds
                                        ? pictures + "/2005/XY/ABC/a.r01_050829_092615.svg"
                                        : destination + "/241/ABC_XY_050829_092615.svg";
        // rfind with position 0 tests whether the text begins with "<svg". The comparison with the
        // choice works both ways: a picture must be there with --plot and must not be there
        // without it.
        EXPECT_EQ(testing::ReadFileText(picture).rfind("<svg", 0) == 0, c.choice.plot) << picture;
        // No picture may land inside the archive's own tree, where the day files are.
        EXPECT_FALSE(testing::FileExists(destination + "/2005/XY/ABC/a.r01_050829_092615.svg"));
        if (!c.report) continue;
        const nlohmann::json files =
            nlohmann::json::parse(testing::ReadFileText(options.fieldTools.reportPath)).at("files");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].at("status"), "converted");
        // Null, not "passed" or a failure, because no verification was asked for.
        EXPECT_TRUE(files[0].at("verification").is_null());
        const nlohmann::json& reported = files[0].at("outputs");
        ASSERT_EQ(reported.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
          // The expected size comes from the file on disk, and the record count follows from it,
          // as each record takes 4,096 bytes.
          const std::uintmax_t bytes = std::filesystem::file_size(outputs[k]);
          EXPECT_EQ(reported[k].at("path"), outputs[k]);
          EXPECT_EQ(reported[k].at("bytes"), bytes);
          EXPECT_EQ(reported[k].at("records"), bytes / 4096);
        }
      }
    }
  }
}

// A batch with nothing to convert counts as all converted and still writes its report, with an
// empty list. The temporary folder is source and destination at once, so the second run finds
// run1.json from the first in its source and must not list it as a recorder file.
TEST(FieldToolsTest, AFolderWithoutRecorderFilesGivesAnEmptyReport) {
  testing::TempDir temp;
  for (unsigned nJobs : {1u, 2u}) {
    SCOPED_TRACE(nJobs);
    ConvertOptions options{temp.path(), temp.path(), "XY", "HH", false, "", nJobs};
    options.fieldTools = {{true, true}, temp / ("run" + std::to_string(nJobs) + ".json")};
    std::FILE* out = std::tmpfile();
    ConsoleOutput output(out, out, false);
    auto never = [] { return false; };
    const int status = RunBatch(ConfigOf(options), output, never);
    std::fclose(out);
    EXPECT_EQ(status, kExitAllConverted);
    EXPECT_EQ(testing::ReadFileText(options.fieldTools.reportPath), "{\n  \"files\": []\n}\n");
  }
}

// Rewinds first, because the position is at the end after writing. The character is kept in an
// int, so that EOF stays distinct from every byte value. Closing the file is left to the caller.
std::string ReadAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

// Runs `options` in its layout to the end, never stopped: the exit status and what went to stderr.
std::pair<int, std::string> RunCapturingErr(const ConvertOptions& options) {
  // Separate files keep what goes to stdout out of the text returned, so a test may demand that
  // stderr is empty.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ConsoleOutput output(out, err, false);
  auto never = [] { return false; };
  const int status = options.layout == Layout::kSds ? RunArchive(ConfigOf(options), output, never)
                                                    : RunBatch(ConfigOf(options), output, never);
  // Has to be read before fclose, as a tmpfile disappears when it is closed.
  std::string errText = ReadAll(err);
  std::fclose(out);
  std::fclose(err);
  return {status, std::move(errText)};
}

// Four recordings of a station, one touching the one before, one after a gap, one overlapping
// it, and a file that is no recording: through every runner, the availability counts what was
// converted, and says so on stderr; the archive layout refuses the overlapping one and describes
// what its day files hold, the touching recordings one stretch of records.
TEST(FieldToolsTest, AvailabilityOfWhatWasConvertedInBothLayouts) {
  testing::TempDir temp;
  const std::string source = temp / "source";
  ASSERT_EQ(::mkdir(source.c_str(), 0777), 0);
  // At 100 samples a second, 6,000 samples last 60 s, so the recordings span 09:00:00-09:01:00,
  // 09:01:00-09:02:00, 09:02:05-09:03:05 and 09:03:00-09:04:00.
  const struct {
    const char* name;
    const char* time;
    // A different seed per recording gives the overlapping ones different samples, so the overlap
    // is a real conflict and not a repetition.
    std::uint32_t seed;
  } recordings[] = {{"a.r01", "090000", 1},
                    {"b.r01", "090100", 2},   // touching
                    {"c.r01", "090205", 3},   // 5 s later
                    {"d.r01", "090300", 4}};  // 5 s before "c" ends
  for (const auto& r : recordings) {
    const auto z = synth::TypicalNoise(6'000, r.seed);
    ASSERT_TRUE(synth::WriteFileBytes(
        source + "/" + r.name, synth::BuildRecorderFile({"ABC", "290805", r.time, 100}, z, z, z)));
  }
  // Makes the day-of-year runs end as not all converted as well; there the overlapping recording
  // is accepted.
  ASSERT_TRUE(synth::WriteFileBytes(source + "/bad.r02", std::vector<std::uint8_t>(500, 7)));

  int nRun = 0;
  for (const Layout layout : {Layout::kDayOfYear, Layout::kSds}) {
    for (unsigned nJobs : {1u, 2u}) {
      const bool sds = layout == Layout::kSds;
      SCOPED_TRACE(std::string(sds ? "sds, " : "doy, ") + std::to_string(nJobs) + " job(s)");
      const std::string destination = temp / ("out" + std::to_string(++nRun));
      ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
      ConvertOptions options{source, destination, "XY", "HH", false, "", nJobs};
      options.layout = layout;
      // With a location the stream is XY.ABC.00, without one XY.ABC followed by two dots, so both
      // spellings of the name are covered.
      if (sds) options.location = "00";
      options.fieldTools.availabilityPath = temp / ("run" + std::to_string(nRun) + ".json");
      const auto [status, errText] = RunCapturingErr(options);
      EXPECT_EQ(status, kExitNotAllConverted);
      // The three channels agree: one line.
      const std::string line =
          sds ? "XY.ABC.00.HH?: 2 stretches, 1 gap (5.000 s)\n"
              : "XY.ABC..HH?: 4 recordings, 1 gap (5.000 s), 1 overlap (5.000 s)\n";
      EXPECT_NE(errText.find(line), std::string::npos) << errText;
      // Counts the lines that begin with "XY.". Were the channels reported one by one there would
      // be three; since their figures agree, they share a single line under "HH?".
      std::istringstream lines(errText);
      int nStreamLines = 0;
      for (std::string l; std::getline(lines, l);) nStreamLines += l.rfind("XY.", 0) == 0;
      EXPECT_EQ(nStreamLines, 1) << errText;

      const nlohmann::json streams =
          nlohmann::json::parse(testing::ReadFileText(options.fieldTools.availabilityPath))
              .at("streams");
      // The streams are sorted by channel, HHE, HHN, HHZ, which puts Z at index 2.
      ASSERT_EQ(streams.size(), 3u);
      EXPECT_EQ(streams[0].at("channel"), "HHE");
      const nlohmann::json& z = streams[2];
      EXPECT_EQ(z.at("channel"), "HHZ");
      EXPECT_EQ(z.at("location"), sds ? "00" : "");
      EXPECT_EQ(z.at("start"), "2005-08-29T09:00:00.000000Z");
      // In the archive the last recording is refused, so the stream ends with c.r01 at 09:03:05;
      // otherwise it ends with d.r01 at 09:04:00.
      EXPECT_EQ(z.at("end"), sds ? "2005-08-29T09:03:05.000000Z" : "2005-08-29T09:04:00.000000Z");
      // The archive's figure counts stretches of records: a.r01 and b.r01 touch and make one,
      // c.r01 makes the second. The other layout counts all four recordings.
      EXPECT_EQ(z.at("recordings"), sds ? 2 : 4);
      ASSERT_EQ(z.at("gaps").size(), 1u);
      // Both sides of the gap lie in the same day, so in the archive the gap's "after" and
      // "before" name the same day file. In the other layout they name the recorder files on
      // either side of it.
      const std::string dayFile = destination + "/2005/XY/ABC/HHZ.D/XY.ABC.00.HHZ.D.2005.241";
      EXPECT_EQ(z.at("gaps")[0].at("after"), sds ? dayFile : source + "/b.r01");
      EXPECT_EQ(z.at("gaps")[0].at("before"), sds ? dayFile : source + "/c.r01");
      EXPECT_EQ(z.at("overlaps").size(), sds ? 0u : 1u);
    }
  }
}

// A run without gaps or overlaps says nothing more; an availability that cannot be written says
// why and ends the run before its first file.
TEST(FieldToolsTest, AvailabilityThatCannotBeWrittenFailsTheRun) {
  testing::TempDir temp;
  const std::string source = temp / "source";
  ASSERT_EQ(::mkdir(source.c_str(), 0777), 0);
  const auto z = synth::TypicalNoise(1'000, 1);
  ASSERT_TRUE(synth::WriteFileBytes(
      source + "/a.r01", synth::BuildRecorderFile({"ABC", "290805", "090000", 100}, z, z, z)));
  int nRun = 0;
  for (const Layout layout : {Layout::kDayOfYear, Layout::kSds}) {
    for (const bool writable : {true, false}) {
      const bool sds = layout == Layout::kSds;
      SCOPED_TRACE(std::string(sds ? "sds, " : "doy, ") + (writable ? "writable" : "unwritable"));
      const std::string destination = temp / ("out" + std::to_string(++nRun));
      ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
      ConvertOptions options{source, destination, "XY", "HH", false, "", 1};
      options.layout = layout;
      // The unwritable path lies in a folder that is never created, so making the .part file there
      // fails.
      const std::string path = writable ? destination + "/a.svg" : temp / "missing/a.svg";
      options.fieldTools.availabilityPath = path;
      const auto [status, errText] = RunCapturingErr(options);
      if (writable) {
        EXPECT_EQ(status, kExitAllConverted);
        // One recording has neither gap nor overlap, so nothing is said on stderr even though an
        // availability is written.
        EXPECT_EQ(errText, "");
        // The location is empty in both layouts here, as this test sets none.
        EXPECT_NE(testing::ReadFileText(path).find("data-stream=\"XY.ABC..HHZ\""),
                  std::string::npos);
      } else {
        // Found before the first file converts: nothing is converted.
        EXPECT_EQ(status, kExitUsage);
        // Compared whole, so the refusal must be the sole message: the path, the text for the
        // availability and the system's reason.
        EXPECT_EQ(errText, path + ": Availability cannot be written: No such file or directory\n");
        EXPECT_FALSE(testing::FileExists(path));
        // Neither an output nor a trace of the probing may be left in the destination.
        EXPECT_TRUE(testing::ListedNames(destination).empty());
      }
    }
  }
  // Stopped before the first file: written, with nothing in it.
  const std::string path = temp / "stopped.csv";
  // Uses the destination of the first pass again. What it holds does not matter, because the run
  // is stopped before it converts anything.
  ConvertOptions options{source, temp / "out1", "XY", "HH", false, "", 1};
  options.fieldTools.availabilityPath = path;
  std::FILE* out = std::tmpfile();
  ConsoleOutput output(out, out, false);
  // Answers yes the first time it is asked, so no file is converted; the header line alone is
  // expected in the CSV.
  const int status = RunBatch(ConfigOf(options), output, [] { return true; });
  std::fclose(out);
  EXPECT_EQ(status, kExitNotAllConverted);
  EXPECT_EQ(testing::ReadFileText(path),
            "network,station,location,channel,day,coverage,gaps,gap_seconds,overlaps,"
            "overlap_seconds,clipped_samples\r\n");
}

// Two recordings of a station and a file that is no recording: in both layouts and with any jobs,
// the metrics of each stream and day are those worked out by hand, the day split at midnight and
// the gap counted on the day it starts; dead and clipped channels are named on stderr. The archive
// layout's add the records' state of health (none) and what the run changed on each day.
TEST(FieldToolsTest, MetricsOfWhatWasConvertedInBothLayouts) {
  testing::TempDir temp;
  const std::string source = temp / "source";
  ASSERT_EQ(::mkdir(source.c_str(), 0777), 0);
  // 8,388,607 is 2^23 - 1, the largest signed 24-bit value, so every sample of the N channel is at
  // full scale. The first file takes four of the five copies and the second three: two fall on the
  // 15th and 2 + 3 = 5 on the 16th.
  const std::vector<std::int32_t> full(5, 8'388'607);
  // 23:59:58 on 15 March 2026, one sample a second: two samples on each day.
  ASSERT_TRUE(synth::WriteFileBytes(
      source + "/a.r01", synth::BuildRecorderFile({"ABC", "150326", "235958", 1}, {1, 2, 3, 4},
                                                  {full.begin(), full.end() - 1}, {-5, 0, 5, 10})));
  // 8 s after the first ends.
  ASSERT_TRUE(synth::WriteFileBytes(
      source + "/b.r01", synth::BuildRecorderFile({"ABC", "160326", "000010", 1}, {7, 7, 9},
                                                  {full.begin(), full.begin() + 3}, {1, 1, 1})));
  ASSERT_TRUE(synth::WriteFileBytes(source + "/bad.r02", std::vector<std::uint8_t>(500, 7)));

  int nRun = 0;
  for (const Layout layout : {Layout::kDayOfYear, Layout::kSds}) {
    for (unsigned nJobs : {1u, 2u}) {
      // The extension becomes part of the metrics file's name and thereby selects the format.
      for (const char* form : {".json", ".csv"}) {
        const bool sds = layout == Layout::kSds;
        SCOPED_TRACE(std::string(sds ? "sds, " : "doy, ") + std::to_string(nJobs) + " job(s), " +
                     form);
        const std::string destination = temp / ("out" + std::to_string(++nRun));
        ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
        ConvertOptions options{source, destination, "XY", "HH", false, "", nJobs};
        options.layout = layout;
        if (sds) options.location = "00";
        options.fieldTools.metricsPath = temp / ("metrics" + std::to_string(nRun) + form);
        const auto [status, errText] = RunCapturingErr(options);
        EXPECT_EQ(status, kExitNotAllConverted);
        const std::string n = sds ? "XY.ABC.00.HHN" : "XY.ABC..HHN";
        // Both lines are searched for as one text, so they must follow each other in day order. N
        // is constant, hence dead, and at full scale, hence clipped.
        EXPECT_NE(errText.find(n +
                               " 2026-03-15: dead channel (one value, 8,388,607), clipped (2 "
                               "samples at full scale)\n" +
                               n +
                               " 2026-03-16: dead channel (one value, 8,388,607), clipped (5 "
                               "samples at full scale)\n"),
                  std::string::npos)
            << errText;
        std::istringstream lines(errText);
        int nStreamLines = 0;
        for (std::string l; std::getline(lines, l);) nStreamLines += l.rfind("XY.", 0) == 0;
        // Z and E vary and stay below full scale, so the two N lines are the only ones that begin
        // with a stream name.
        EXPECT_EQ(nStreamLines, 2) << errText;

        // Z: 1 2 on the 15th; 3 4 and 7 7 9 on the 16th, 8 s apart: mean 6, median 7,
        // deviations -3 -2 1 1 3, RMS sqrt(24 / 5).
        const std::string text = testing::ReadFileText(options.fieldTools.metricsPath);
        const std::string location = sds ? "00" : "";
        // The availability is a percentage of 86,400 s: 2 samples at one a second give 0.002315,
        // and 5 give 0.005787. The gap runs from 00:00:02 to 00:00:10, so its 8 s belong to the
        // row of the 16th.
        if (std::string(form) == ".csv") {
          // No flags, no timing quality; a.r01 added to both days, b.r01 to the second.
          const std::string archive15 = sds ? ",0,0,0,,1,0,0" : "";
          const std::string archive16 = sds ? ",0,0,0,,2,0,0" : "";
          EXPECT_NE(text.find("XY,ABC," + location +
                              ",HHZ,2026-03-15,0.002315,0,0.000000,0,0.000000,1,2,1.500000,"
                              "1.500000,0.500000,2,0" +
                              archive15 + "\r\nXY,ABC," + location +
                              ",HHZ,2026-03-16,0.005787,1,8.000000,0,0.000000,3,9,6.000000,"
                              "7.000000,2.190890,4,0" +
                              archive16 + "\r\n"),
                    std::string::npos)
              << text;
          // The header has the archive's additional columns in the SDS layout and must lack them
          // in the other.
          EXPECT_EQ(text.find("clock_locked") != std::string::npos, sds);
          continue;
        }
        const nlohmann::json metrics = nlohmann::json::parse(text).at("metrics");
        ASSERT_EQ(metrics.size(), 6u);  // E, N, Z on two days each
        // Rows are sorted by channel and then by day, so index 1 is E on the 16th. Its samples are
        // 5 and 10 from the first file and 1, 1, 1 from the second: sorted 1 1 1 5 10, median 1,
        // mean 18 / 5 = 3.6.
        const nlohmann::json& e = metrics[1];
        EXPECT_EQ(e.at("channel"), "HHE");
        EXPECT_EQ(e.at("location"), location);
        EXPECT_EQ(e.at("day"), "2026-03-16");
        EXPECT_EQ(e.at("sample_min"), 1);
        EXPECT_EQ(e.at("sample_max"), 10);
        EXPECT_EQ(e.at("sample_median"), 1.0);
        EXPECT_EQ(e.at("sample_mean"), 3.6);
        EXPECT_EQ(e.at("num_gaps"), 1);
        EXPECT_EQ(e.at("max_gap"), 8.0);
        // Index 3 is N on the 16th: five equal samples, so one distinct value and no deviation
        // from the mean.
        const nlohmann::json& n16 = metrics[3];
        EXPECT_EQ(n16.at("sample_unique"), 1);
        EXPECT_EQ(n16.at("clipped_samples"), 5);
        EXPECT_EQ(n16.at("sample_rms"), 0.0);
      }
    }
  }
}

// A metrics file whose place cannot be written is refused before the first file; one stopped
// before the first file is written all the same, with nothing in it.
TEST(FieldToolsTest, MetricsRefusedBeforeTheBatchAndWrittenAfterStop) {
  testing::TempDir temp;
  const std::string source = temp / "source";
  ASSERT_EQ(::mkdir(source.c_str(), 0777), 0);
  const auto z = synth::TypicalNoise(1'000, 1);
  ASSERT_TRUE(synth::WriteFileBytes(
      source + "/a.r01", synth::BuildRecorderFile({"ABC", "290805", "090000", 100}, z, z, z)));
  int nRun = 0;
  for (const Layout layout : {Layout::kDayOfYear, Layout::kSds}) {
    // Two ways for a place to fail: a parent folder that does not exist, and a FILE that is itself
    // a folder. The second has an accepted extension, so it is the folder and not the name that is
    // refused.
    for (const std::string& place : {std::string("missing/m.json"), std::string("folder.csv")}) {
      SCOPED_TRACE(place);
      const std::string destination = temp / ("out" + std::to_string(++nRun));
      ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
      // Repeating this on later passes does no harm, as create_directories accepts a folder that
      // already exists.
      std::filesystem::create_directories(temp / "folder.csv");
      ConvertOptions options{source, destination, "XY", "HH", false, "", 1};
      options.layout = layout;
      options.fieldTools.metricsPath = temp / place;
      const auto [status, errText] = RunCapturingErr(options);
      EXPECT_EQ(status, kExitUsage);
      // Only the beginning is compared, because the system's reason differs between the two
      // places.
      EXPECT_EQ(errText.rfind(options.fieldTools.metricsPath + ": Metrics cannot be written: ", 0),
                0u)
          << errText;
      EXPECT_TRUE(std::filesystem::is_empty(destination));
      // The file used to probe the place must not be left behind.
      EXPECT_FALSE(testing::FileExists(options.fieldTools.metricsPath + ".part"));
    }
  }
  const std::string path = temp / "stopped.csv";
  ConvertOptions options{source, temp / "out1", "XY", "HH", false, "", 1};
  options.fieldTools.metricsPath = path;
  std::FILE* out = std::tmpfile();
  ConsoleOutput output(out, out, false);
  const int status = RunBatch(ConfigOf(options), output, [] { return true; });
  std::fclose(out);
  EXPECT_EQ(status, kExitNotAllConverted);
  // The archive's additional columns are absent because this run uses the day-of-year layout.
  EXPECT_EQ(testing::ReadFileText(path),
            "network,station,location,channel,day,percent_availability,num_gaps,max_gap,"
            "num_overlaps,max_overlap,sample_min,sample_max,sample_mean,sample_median,sample_rms,"
            "sample_unique,clipped_samples\r\n");
}

// A second run into an archive, its overlapping recording refused or trimmed: the SDS layout's
// availability and metrics are those sismova-quality reads from the archive afterwards, figure for
// figure, and say what the run changed on each stream-day.
TEST(FieldToolsTest, ArchiveMetricsAreThoseOfTheArchiveAfterTheRun) {
  testing::TempDir temp;
  const std::string first = temp / "first", second = temp / "second";
  ASSERT_EQ(::mkdir(first.c_str(), 0777), 0);
  ASSERT_EQ(::mkdir(second.c_str(), 0777), 0);
  // Returns the result instead of asserting, so that a failure is asserted in the test's own body
  // and ends the test there.
  auto write = [](const std::string& path, const char* time, std::size_t count,
                  std::uint32_t seed) {
    const auto z = synth::TypicalNoise(count, seed);
    return synth::WriteFileBytes(path,
                                 synth::BuildRecorderFile({"ABC", "290805", time, 100}, z, z, z));
  };
  // The archive holds 09:00:00-09:01:00; the second run brings 09:00:30-09:01:30 with other
  // values, and 09:05:00-09:06:00.
  ASSERT_TRUE(write(first + "/a.r01", "090000", 6'000, 1));
  ASSERT_TRUE(write(second + "/b.r01", "090030", 6'000, 2));
  ASSERT_TRUE(write(second + "/c.r01", "090500", 6'000, 3));
  // Per stream, refusing drops b.r01 whole and adds c.r01: 120 s of 86,400, or 0.138889 %.
  // Trimming cuts 30 s from b.r01, 3,000 samples at 100 a second, and adds its other 30 s as well:
  // 150 s, or 0.173611 %.
  const struct {
    bool trim;
    std::int64_t added, trimmed, refused;
    const char* covered;
  } cases[] = {{false, 1, 0, 1, "0.138889"}, {true, 2, 3'000, 0, "0.173611"}};
  int nRun = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trim ? "trim" : "refuse");
    const std::string archive = temp / ("archive" + std::to_string(++nRun));
    ASSERT_EQ(::mkdir(archive.c_str(), 0777), 0);
    ConvertOptions options{first, archive, "XY", "HH", false, "", 1};
    options.layout = Layout::kSds;
    // The first run fills the archive and must convert everything, or the figures of the second
    // would have another starting point. It uses none of the field tools.
    ASSERT_EQ(RunCapturingErr(options).first, kExitAllConverted);
    // The same options and archive serve again; what changes is the source, how overlaps are
    // treated and the files to write.
    options.source = second;
    options.trimOverlaps = c.trim;
    options.fieldTools.metricsPath = temp / ("run" + std::to_string(nRun) + ".json");
    options.fieldTools.availabilityPath = temp / ("run" + std::to_string(nRun) + ".svg");
    const auto [status, errText] = RunCapturingErr(options);
    EXPECT_EQ(status, c.trim ? kExitAllConverted : kExitNotAllConverted) << errText;

    // Reads the archive only after the second run has finished with it and writes the same two
    // kinds of file under other names.
    quality::QualityOptions read;
    read.archive = archive;
    read.outputs.metricsPath = temp / ("quality" + std::to_string(nRun) + ".json");
    read.outputs.availabilityPath = temp / ("quality" + std::to_string(nRun) + ".svg");
    std::FILE* out = std::tmpfile();
    ConsoleOutput output(out, out, false);
    EXPECT_EQ(quality::RunQuality(read, output), kExitAllConverted);
    std::fclose(out);

    // The same picture, titled as the archive's contents.
    const std::string picture = testing::ReadFileText(options.fieldTools.availabilityPath);
    // The two pictures must be identical to the byte, title included.
    EXPECT_EQ(picture, testing::ReadFileText(read.outputs.availabilityPath));
    EXPECT_NE(picture.find(">Archive contents 2005-08-29 09:00:00"), std::string::npos);
    const nlohmann::json ours =
        nlohmann::json::parse(testing::ReadFileText(options.fieldTools.metricsPath)).at("metrics");
    const nlohmann::json theirs =
        nlohmann::json::parse(testing::ReadFileText(read.outputs.metricsPath)).at("metrics");
    ASSERT_EQ(ours.size(), 3u);
    // Equal lengths are needed before the loop uses one index for both lists. Three entries are
    // three channels on a single day.
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      // A copy, so that the fields about the run can be checked and then removed while `ours`
      // stays whole for the checks that follow.
      nlohmann::json run = ours[i];
      EXPECT_EQ(run.at("run_added_stretches"), c.added);
      EXPECT_EQ(run.at("run_trimmed_samples"), c.trimmed);
      EXPECT_EQ(run.at("run_refused_files"), c.refused);
      for (const char* field : {"run_added_stretches", "run_trimmed_samples", "run_refused_files"})
        run.erase(field);
      // With the three fields about the run gone, every remaining field must agree with what was
      // read from the archive.
      EXPECT_EQ(run, theirs[i]);
      // What the archive holds: 09:00-09:01 and 09:05-09:06, with 09:01-09:01:30 after a trim.
      EXPECT_EQ(ours[i].at("percent_availability").dump(), c.covered);
      EXPECT_EQ(ours[i].at("num_overlaps"), 0);
      // One gap in both cases: it begins at 09:01:00 after a refusal and at 09:01:30 after a trim,
      // and ends at 09:05:00.
      EXPECT_EQ(ours[i].at("num_gaps"), 1);
    }
    // libmseed reads the day file's samples as the metrics count them.
    const testing::DecodedStream z =
        testing::ReadMseedFile(archive + "/2005/XY/ABC/HHZ.D/XY.ABC..HHZ.D.2005.241");
    // A stream that did not decode cleanly would make the comparisons below meaningless, so the
    // test ends here with the reader's error.
    ASSERT_TRUE(z.Clean()) << z.error;
    EXPECT_EQ(ours[2].at("channel"), "HHZ");
    // A set keeps each value once, so its size is the number of distinct samples, counted
    // independently of the metrics' own code.
    EXPECT_EQ(ours[2].at("sample_unique").get<std::size_t>(),
              std::set<std::int32_t>(z.samples.begin(), z.samples.end()).size());
    EXPECT_EQ(ours[2].at("sample_max").get<std::int32_t>(),
              *std::max_element(z.samples.begin(), z.samples.end()));
  }
}

}  // namespace
}  // namespace sismova::cli
