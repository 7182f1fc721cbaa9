// The report of a batch with every status, read back field by field in both formats.
#include "fieldtools/batch_report.h"

#include "batch/recording_claims.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "mseed/utc_time.h"
#include "tests/support/temp_dir.h"

namespace sismova::fieldtools {
namespace {

using Json = nlohmann::json;

// Seven files, one for each word StatusName can return, in the order of kRows: the tests below
// match the two by index, so a file added here needs its row there.
std::vector<ReportedFile> EveryStatus() {
  // One hour at 100 Hz is 360,000 samples. The last one lies a sample period before the full hour,
  // at 10:26:14.9900, where 9900 counts ten-thousandths of a second; day 241 of 2005 is 29 August.
  ReportedFile::Recording abc{"ABC",
                              "XY",
                              "HH",
                              100,
                              ToTicks({2005, 241, 9, 26, 15}),
                              ToTicks({2005, 241, 10, 26, 14, 9900}),
                              360'000,
                              5};
  std::vector<ReportedFile> files(7);
  files[0] = {"/card/X0001143.R01", FileOutcome::kConverted, "", abc, {}, true};
  // Z, N, E is the order in which the report reads outputs. Each holds 98 records of 4096 bytes,
  // 401,408 bytes in all.
  for (char letter : {'Z', 'N', 'E'}) {
    files[0].outputs.push_back(
        {std::string("/out/241/ABC_XY_050829_092615.HH") + letter + ".mseed", 98, 98 * 4096});
  }
  files[1] = {"/card/broken.r05", FileOutcome::kInvalidFormat, "Invalid Format!", {}, {}, {}};
  files[2] = {"/card/locked.r02", FileOutcome::kCannotOpen, "File cannot be opened!", {}, {}, {}};
  // The comma and the quotes in this name force the CSV to quote the field and double the quotes
  // inside it: "/card/odd, ""quoted"".r03". The message has commas of its own.
  files[3] = {"/card/odd, \"quoted\".r03",
              FileOutcome::kOutputNotWritten,
              "Verification failed: /out/241/ABC_XY_050829_092615.HHZ.mseed, record 2: last "
              "sample 18610 differs from Xn 18614",
              abc,
              {},
              false};
  files[4] = {"/card/full.r04",
              FileOutcome::kFileError,
              "Cannot write /out/241/x.mseed: No space left on device.",
              abc,
              {},
              {}};
  // Without an outcome: the batch ended before it came to this file.
  files[5] = {"/card/late.r06", std::nullopt, "", {}, {}, {}};
  files[6] = {"/card/copy.r07",
              FileOutcome::kDuplicate,
              "Not converted: a recording with more samples has the same station, network and "
              "start: /card/X0001143.R01",
              {},
              {},
              {},
              "/card/X0001143.R01"};
  return files;
}

// The expected account of each file, as both formats must give it: null fields are absent values.
struct Row {
  // The word itself is written out here and not taken from StatusName, so that a renamed status
  // fails the test.
  const char* status;
  const char* message;
  // True when the entry must carry the facts of `abc`; otherwise those fields must be null in JSON
  // and empty in CSV.
  bool recording;
  // The number of outputs listed, one for each component in the converted file and none for the
  // others.
  std::size_t outputs;
  const char* verification;
  const char* heldBy = nullptr;
};
const Row kRows[] = {
    {"converted", nullptr, true, 3, "passed"},
    {"invalid_format", "Invalid Format!", false, 0, nullptr},
    {"cannot_open", "File cannot be opened!", false, 0, nullptr},
    {"output_not_written",
     "Verification failed: /out/241/ABC_XY_050829_092615.HHZ.mseed, record 2: last sample 18610 "
     "differs from Xn 18614",
     true, 0, "failed"},
    {"file_error", "Cannot write /out/241/x.mseed: No space left on device.", true, 0, nullptr},
    {"not_reached", nullptr, false, 0, nullptr},
    {"duplicate_recording",
     "Not converted: a recording with more samples has the same station, network and start: "
     "/card/X0001143.R01",
     false, 0, nullptr, "/card/X0001143.R01"},
};

// The names files of earlier runs hold, read by the archive's ingest scripts: each outcome has one.
TEST(BatchReportTest, EachOutcomeHasTheStatusNameReportsHaveAlwaysWritten) {
  // Several outcomes share a word, so the table goes from outcome to name and could not be read
  // the other way: six of them give "output_not_written".
  const struct {
    std::optional<FileOutcome> outcome;
    const char* name;
  } cases[] = {
      {std::nullopt, "not_reached"},
      {FileOutcome::kConverted, "converted"},
      {FileOutcome::kCannotOpen, "cannot_open"},
      {FileOutcome::kInvalidFormat, "invalid_format"},
      {FileOutcome::kOutputNotWritten, "output_not_written"},
      {FileOutcome::kOutputsRefused, "output_not_written"},
      {FileOutcome::kFileError, "file_error"},
      {FileOutcome::kAbandoned, "not_reached"},
      {FileOutcome::kStationRefused, "output_not_written"},
      {FileOutcome::kDuplicate, "duplicate_recording"},
      {FileOutcome::kReplaced, "duplicate_recording"},
      {FileOutcome::kVerificationFailed, "output_not_written"},
      {FileOutcome::kWithdrawn, "output_not_written"},
      {FileOutcome::kLetGo, "output_not_written"},
  };
  for (const auto& c : cases) {
    // Both sides are character pointers, which EXPECT_EQ would compare by address; EXPECT_STREQ
    // compares the text. A failure prints the outcome's number, or -1 for none.
    EXPECT_STREQ(StatusName(c.outcome), c.name) << (c.outcome ? static_cast<int>(*c.outcome) : -1);
  }
}

TEST(BatchReportTest, JsonGivesEveryFieldOfEveryStatus) {
  const std::vector<ReportedFile> files = EveryStatus();
  // Parsed into the plain json type, which sorts its keys, so this test checks names and values
  // but not the order in which the report writes them.
  const Json report = Json::parse(FormatReport(files, ReportFormat::kJson));
  ASSERT_EQ(report.size(), 1u);
  const Json& entries = report.at("files");
  // Asserted because kRows and `files` are indexed with the positions of these entries.
  ASSERT_EQ(entries.size(), std::size(kRows));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(files[i].path);
    const Json& e = entries[i];
    const Row& row = kRows[i];
    // The count catches a key that is added to the report without a check here, and holds for
    // entries full of nulls too, since absent values keep their keys.
    EXPECT_EQ(e.size(), 15u);
    EXPECT_EQ(e.at("path"), files[i].path);
    EXPECT_EQ(e.at("trimmed"), Json::array());  // only --overlaps trim leaves samples out
    EXPECT_EQ(e.at("status"), row.status);
    // An empty message is expected as null, not as an empty string.
    EXPECT_EQ(e.at("message"), row.message ? Json(row.message) : Json());
    if (row.recording) {
      EXPECT_EQ(e.at("station"), "ABC");
      EXPECT_EQ(e.at("network"), "XY");
      EXPECT_EQ(e.at("channel"), "HH");
      EXPECT_EQ(e.at("sample_rate"), 100);
      EXPECT_EQ(e.at("start"), "2005-08-29T09:26:15.0000Z");
      EXPECT_EQ(e.at("end"), "2005-08-29T10:26:14.9900Z");
      EXPECT_EQ(e.at("samples"), 360'000);
      EXPECT_EQ(e.at("left_out_bytes"), 5);
    } else {
      // `at` throws for a key that is missing, so these fields must be present and null, not left
      // out.
      for (const char* key : {"station", "network", "channel", "sample_rate", "start", "end",
                              "samples", "left_out_bytes"}) {
        EXPECT_TRUE(e.at(key).is_null()) << key;
      }
    }
    ASSERT_EQ(e.at("outputs").size(), row.outputs);
    for (std::size_t c = 0; c < row.outputs; ++c) {
      // The list of pairs becomes a JSON object, and objects are compared by key, whatever their
      // order.
      EXPECT_EQ(e.at("outputs")[c],
                Json({{"path", files[i].outputs[c].path}, {"records", 98}, {"bytes", 401'408}}));
    }
    EXPECT_EQ(e.at("verification"), row.verification ? Json(row.verification) : Json());
    EXPECT_EQ(e.at("outputs_held_by"), row.heldBy ? Json(row.heldBy) : Json());
  }
}

// RFC 4180 fields of one CR LF line, quotes undone.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Starts with one line of one empty field, which characters are appended to; a comma opens a new
  // field and CR LF a new line, but not inside quotes. The line a,"b, ""c""" gives the two fields
  // a and b, "c".
  std::vector<std::vector<std::string>> lines(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // The doubled quote has to be tested before the single one, which would otherwise end the
      // field halfway. The second quote is skipped, so the pair adds one character.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        lines.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        lines.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      lines.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      // A new line is opened when more text follows, so the CR LF at the very end adds no empty
      // line and the number of lines can be compared exactly.
      if (i + 1 < text.size()) lines.emplace_back(1);
    } else {
      // Also takes a CR without an LF after it, which is then part of the field.
      lines.back().back() += c;
    }
  }
  return lines;
}

TEST(BatchReportTest, CsvGivesEveryFieldOfEveryStatus) {
  const std::vector<ReportedFile> files = EveryStatus();
  const std::string text = FormatReport(files, ReportFormat::kCsv);
  // For a shorter text size() - 2 would wrap round and substr would throw.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  const auto lines = ParseCsv(text);
  // The header, then one line for each file, also for those the batch did not reach. A line break
  // wrongly read inside a quoted field would change this count.
  ASSERT_EQ(lines.size(), 1 + std::size(kRows));
  EXPECT_EQ(lines[0],
            (std::vector<std::string>{
                "path",           "status",          "message",   "station", "network",
                "channel",        "sample_rate",     "start",     "end",     "samples",
                "z_path",         "z_records",       "z_bytes",   "n_path",  "n_records",
                "n_bytes",        "e_path",          "e_records", "e_bytes", "verification",
                "left_out_bytes", "outputs_held_by", "trimmed"}));
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(files[i].path);
    const std::vector<std::string>& f = lines[i + 1];
    const Row& row = kRows[i];
    // Every line must have as many fields as the header. It is asserted because the checks below
    // read fixed positions up to f[22].
    ASSERT_EQ(f.size(), lines[0].size());
    EXPECT_EQ(f[0], files[i].path);
    EXPECT_EQ(f[1], row.status);
    EXPECT_EQ(f[2], row.message ? row.message : "");
    // Fields 3 to 9: station, network, channel, rate, start, end and samples. The bytes left out
    // belong to the recording as well but stand at f[20].
    const std::vector<std::string> recording(f.begin() + 3, f.begin() + 10);
    const std::vector<std::string> wantedRecording =
        row.recording ? std::vector<std::string>{"ABC",
                                                 "XY",
                                                 "HH",
                                                 "100",
                                                 "2005-08-29T09:26:15.0000Z",
                                                 "2005-08-29T10:26:14.9900Z",
                                                 "360000"}
                      : std::vector<std::string>(7);
    EXPECT_EQ(recording, wantedRecording);
    for (std::size_t c = 0; c < 3; ++c) {
      // Three fields for each component, starting at 10: for N, where c is 1, they are 13 to 15,
      // its path, records and bytes.
      const std::vector<std::string> output(f.begin() + 10 + 3 * c, f.begin() + 13 + 3 * c);
      // Without outputs the counts must be empty as well, not "0".
      const std::vector<std::string> wantedOutput =
          c < row.outputs ? std::vector<std::string>{files[i].outputs[c].path, "98", "401408"}
                          : std::vector<std::string>(3);
      EXPECT_EQ(output, wantedOutput);
    }
    EXPECT_EQ(f[19], row.verification ? row.verification : "");
    EXPECT_EQ(f[20], row.recording ? "5" : "");
    EXPECT_EQ(f[21], row.heldBy ? row.heldBy : "");
    EXPECT_EQ(f[22], "");  // only --overlaps trim leaves samples out
  }
}

TEST(BatchReportTest, CsvJoinsEachComponentsDayFilesOfTheArchiveLayout) {
  ReportedFile file{"/card/midnight.r01", FileOutcome::kConverted, "", {}, {}, true};
  for (const char* channel : {"HHZ", "HHN", "HHE"}) {
    // The days run inside the channels, as the report expects: it takes six outputs as three runs
    // of two.
    for (int day : {241, 242}) {
      // The days differ in size, so that a sum can be told from one day counted twice: 3 + 2 = 5
      // records, and 5 * 4096 = 20,480 bytes.
      const std::uint64_t records = day == 241 ? 3 : 2;
      file.outputs.push_back(
          {std::string("/sds/") + channel + "." + std::to_string(day), records, records * 4096});
    }
  }
  const auto lines = ParseCsv(FormatReport({file}, ReportFormat::kCsv));
  ASSERT_EQ(lines.size(), 2u);
  // Fields 10 to 18 are the nine output columns.
  EXPECT_EQ(std::vector<std::string>(lines[1].begin() + 10, lines[1].begin() + 19),
            (std::vector<std::string>{"/sds/HHZ.241;/sds/HHZ.242", "5", "20480",
                                      "/sds/HHN.241;/sds/HHN.242", "5", "20480",
                                      "/sds/HHE.241;/sds/HHE.242", "5", "20480"}));
}

// --overlaps trim: a file with two stretches left out, of two day files (one of them named with a
// space and a comma, which RFC 4180 quotes), and a file with none. The last column lists what the
// JSON's `trimmed` holds.
TEST(BatchReportTest, CsvListsEachStretchTrimmedInTheLastColumn) {
  const std::string zDay = "/sds/2005/XY/ABC/HHZ.D/XY.ABC.00.HHZ.D.2005.241";
  const std::string nDay = "/sds two,/2005/XY/ABC/HHN.D/XY.ABC.00.HHN.D.2005.241";
  ReportedFile trimmed{"/card/trimmed.r01", FileOutcome::kConverted, "", {}, {}, {}};
  // The third output has no stretch, so it must add neither an entry nor a stray ';' to the last
  // column.
  trimmed.outputs = {{zDay, 2, 8192}, {nDay, 1, 4096}, {"/sds/E", 2, 8192}};
  // From 10:00:00.0000 to 10:00:09.9900 there are 1,000 samples at 100 Hz, as both ends are
  // included.
  trimmed.outputs[0].trimmed = {
      {ToTicks({2005, 241, 10, 0, 0}), ToTicks({2005, 241, 10, 0, 9, 9900}), 1'000}};
  // A stretch of a single sample: its first and last times are the same. 500 ticks are written as
  // .0500 of a second.
  trimmed.outputs[1].trimmed = {
      {ToTicks({2005, 241, 11, 30, 0, 500}), ToTicks({2005, 241, 11, 30, 0, 500}), 1}};
  ReportedFile untouched{"/card/untouched.r02", FileOutcome::kConverted, "", {}, {}, {}};
  untouched.outputs = {{"/sds/Z", 1, 4096}, {"/sds/N", 1, 4096}, {"/sds/E", 1, 4096}};

  const auto lines = ParseCsv(FormatReport({trimmed, untouched}, ReportFormat::kCsv));
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_EQ(lines[0].size(), 23u);
  EXPECT_EQ(lines[0].back(), "trimmed");
  ASSERT_EQ(lines[1].size(), 23u);
  // The fields after the path hold no spaces, so even the folder "sds two," can be told from them
  // when the text is read from the right.
  EXPECT_EQ(lines[1].back(), zDay + " 2005-08-29T10:00:00.0000Z 2005-08-29T10:00:09.9900Z 1000;" +
                                 nDay + " 2005-08-29T11:30:00.0500Z 2005-08-29T11:30:00.0500Z 1");
  ASSERT_EQ(lines[2].size(), 23u);
  EXPECT_EQ(lines[2].back(), "");

  const Json json = Json::parse(FormatReport({trimmed, untouched}, ReportFormat::kJson));
  const Json& stretches = json.at("files")[0].at("trimmed");
  // One list for the whole file, in the order of its outputs, so the stretch of the N day file is
  // at index 1.
  ASSERT_EQ(stretches.size(), 2u);
  EXPECT_EQ(stretches[1], Json({{"day_file", nDay},
                                {"from", "2005-08-29T11:30:00.0500Z"},
                                {"to", "2005-08-29T11:30:00.0500Z"},
                                {"samples", 1}}));
  // A file with nothing trimmed has an empty array here, where the CSV has an empty field.
  EXPECT_EQ(json.at("files")[1].at("trimmed"), Json::array());
}

TEST(BatchReportTest, FormatFollowsTheName) {
  // The ending alone decides, in any letter case, so "run.json.bak" has no format. A bare ".json"
  // has none either: there must be a name before the ending.
  const std::pair<const char*, std::optional<ReportFormat>> cases[] = {
      {"run.json", ReportFormat::kJson}, {"RUN.JSON", ReportFormat::kJson},
      {"a/b.csv", ReportFormat::kCsv},   {"run.txt", std::nullopt},
      {".json", std::nullopt},           {"run.json.bak", std::nullopt},
  };
  for (const auto& [path, format] : cases) EXPECT_EQ(ReportFormatFor(path), format) << path;
}

TEST(BatchReportTest, WritesWholeOrNotAtAll) {
  testing::TempDir folder;
  const std::string path = folder / "run.json";
  // An empty text means success.
  ASSERT_EQ(WriteReport(path, EveryStatus()), "");
  EXPECT_EQ(Json::parse(testing::ReadFileText(path)).at("files").size(), std::size(kRows));
  // No file with the temporary ending may remain beside the finished report.
  EXPECT_FALSE(testing::FileExists(path + ".part"));

  // Replaced whole by a later report.
  ASSERT_EQ(WriteReport(path, {}), "");
  // The second report is shorter than the first, so leftovers of the old text would show. A batch
  // without files still gives the "files" key.
  EXPECT_EQ(testing::ReadFileText(path), "{\n  \"files\": []\n}\n");

  // The folder does not exist, and the system's own words for that come back as the reason.
  EXPECT_EQ(WriteReport(folder / "missing/run.csv", EveryStatus()), "No such file or directory");
  EXPECT_EQ(WriteReport(folder / "run.txt", EveryStatus()),
            "the report's name must end in .json or .csv");
  // Counts the entries of the folder: run.json is the one file there, so neither failed report
  // left anything behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// What the batch's events and the inspector told the account, and the status each file ends with:
// from its outcome, whatever its messages say, and a message is about the file it names.
TEST(BatchReportTest, AccountTellsEachStatusFromTheOutcome) {
  // Thirteen files, which the calls below refer to by index. The last, 12, is mentioned by no
  // event and has to stay "not_reached".
  const std::vector<std::string> paths = {
      "/c/ok.r01",      "/c/bad.r02",  "/c/locked.r03", "/c/noroom.r04", "/c/full.r05",
      "/c/differs.r06", "/c/cut.r07",  "/c/whole.r08",  "/c/copy.r09",   "/c/late.r10",
      "/c/letgo.r11",   "/c/left.r12", "/c/never.r13"};
  BatchAccount account;
  account.BatchBegun(paths);
  const ReportedFile::Recording recording{"ABC", "XY", "HH", 100, 0, 9'900, 100};
  // Every inspected file gets the same three outputs, so the number listed at the end depends on
  // its outcome alone.
  const std::vector<ReportedOutput> outputs(3, {"/d/241/x.mseed", 1, 4096});
  // Plays the batch's part for one finished file. `replaced` is the index of an earlier file whose
  // outputs this one takes over, and `heldBy` the path of the file that keeps them.
  auto finish = [&](std::size_t index, FileOutcome outcome, std::vector<StoredMessage> messages,
                    std::optional<std::size_t> replaced = std::nullopt, std::string heldBy = {}) {
    account.FileFinished({index, paths[index], outcome, messages, "", replaced, heldBy});
  };
  // The account comes before the outcome, so it must be stored for a file that has none yet.
  account.Inspected(paths[0], recording, outputs, true);
  finish(0, FileOutcome::kConverted, {});
  finish(1, FileOutcome::kInvalidFormat, {{"Invalid Format!", MessageIcon::Warning, paths[1], ""}});
  finish(2, FileOutcome::kCannotOpen,
         {{"File cannot be opened!", MessageIcon::Warning, paths[2], ""}});
  // The text is the same as for the locked file above, yet the status must differ: it comes from
  // the outcome, not from the words.
  finish(3, FileOutcome::kOutputNotWritten,
         {{"File cannot be opened!", MessageIcon::Warning, paths[3],
           "/d/241/x.HHZ.mseed: No such file or directory."}});
  finish(4, FileOutcome::kFileError,
         {{"Cannot write /d/241/x.HHZ.mseed: No space left on device.", MessageIcon::Error,
           paths[4], ""}});
  // Inspected with outputs and then refused: the verdict and the recording stay, but the outputs
  // must not be listed.
  account.Inspected(paths[5], recording, outputs, false);
  finish(5, FileOutcome::kOutputsRefused,
         {{"Verification failed!", MessageIcon::Warning, paths[5], "/d/241/x.HHZ.mseed: differs"}});
  // The cut copy converts first; the whole recording replaces its outputs; a different copy of as
  // many samples, found later, is refused.
  account.Inspected(paths[6], recording, outputs, std::nullopt);
  finish(6, FileOutcome::kConverted,
         {{"The last 4 byte(s), an incomplete sample group, are left out.", MessageIcon::Note,
           paths[6], ""}});
  account.Inspected(paths[7], recording, outputs, std::nullopt);
  // The event is about file 7, but the message names file 6 as its subject, and the last argument
  // changes the outcome of file 6 as well.
  finish(7, FileOutcome::kConverted,
         {{kReplacedByLongerText, MessageIcon::Warning, paths[6], paths[7]}}, 6);
  // Nothing was inspected for this file, and it replaces none; the path of the file that keeps the
  // names is passed on its own.
  finish(8, FileOutcome::kDuplicate, {{kKeptByFirstText, MessageIcon::Warning, paths[8], paths[7]}},
         std::nullopt, paths[7]);
  // The archive layout: day files written later fail for files finished before.
  account.Inspected(paths[9], recording, outputs, true);
  finish(9, FileOutcome::kConverted, {});
  account.Inspected(paths[10], recording, outputs, true);
  finish(10, FileOutcome::kConverted, {});
  // The message finds file 9 by its subject and leaves its status alone; the amendment after it
  // changes the outcome and turns the verdict of true into false.
  account.Shown({"Verification failed!", MessageIcon::Warning, paths[9], "/d/day: differs"});
  account.FileAmended(9, FileOutcome::kVerificationFailed);
  // The verdict of true noted for this file must go, since the file was let go after it was
  // inspected.
  account.FileAmended(10, FileOutcome::kLetGo);
  finish(11, FileOutcome::kAbandoned, {});
  // It has no subject and belongs to no finishing file, so it must not turn up in any entry.
  account.Shown({"not a file of the batch", MessageIcon::Warning, ""});

  // Asked for after the last event, since Files drops the outputs of files that have not converted
  // by then.
  const std::vector<ReportedFile> files = account.Files();
  ASSERT_EQ(files.size(), paths.size());
  // In the order of `paths`. Files 6, 9 and 10 were converted at first and must show what became
  // of them later.
  const std::string statuses[] = {
      "converted",           "invalid_format",     "cannot_open",         "output_not_written",
      "file_error",          "output_not_written", "duplicate_recording", "converted",
      "duplicate_recording", "output_not_written", "output_not_written",  "not_reached",
      "not_reached"};
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].path, paths[i]);
    EXPECT_EQ(StatusName(files[i].outcome), statuses[i]) << paths[i];
    // Only a converted file lists outputs.
    EXPECT_EQ(files[i].outputs.size(), statuses[i] == "converted" ? 3u : 0u) << paths[i];
  }
  EXPECT_EQ(files[0].message, "");
  EXPECT_EQ(files[0].verified, std::optional<bool>(true));
  EXPECT_EQ(files[5].verified, std::optional<bool>(false));
  // The detail follows the text after one space.
  EXPECT_EQ(files[5].message, "Verification failed! /d/241/x.HHZ.mseed: differs");
  // The replaced copy hears of it, named by the message's subject.
  EXPECT_EQ(files[6].outputsHeldBy, paths[7]);
  // Two messages, in the order they came: its own note from when it finished, then on a new line
  // the one that arrived with file 7, which ends with the path of file 7.
  EXPECT_EQ(files[6].message, "The last 4 byte(s), an incomplete sample group, are left out.\n" +
                                  std::string(kReplacedByLongerText) + " " + paths[7]);
  // The message of its own event named another file, so none is left for it here.
  EXPECT_EQ(files[7].message, "");
  EXPECT_EQ(files[8].outputsHeldBy, paths[7]);
  // True when inspected, and turned to false by the amendment.
  EXPECT_EQ(files[9].verified, std::optional<bool>(false));
  EXPECT_EQ(files[9].message, "Verification failed! /d/day: differs");
  // Neither passed nor failed: the report gives null for it.
  EXPECT_EQ(files[10].verified, std::nullopt);
  EXPECT_EQ(files[12].message, "");
}

}  // namespace
}  // namespace sismova::fieldtools
