// The field tools inside a conversion: sound outputs are proved and pictured, and an output
// damaged on disk between writing and reading back refuses its file.
#include "fieldtools/field_inspector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/converted_file.h"

namespace sismova::fieldtools {
namespace {

constexpr std::size_t kSamples = 20'000;  // several records per component
// The record length that a default `RecordFormat` gives: the first test multiplies record counts
// by it, and the second uses it to place the damage.
constexpr std::size_t kRecord = 4096;

// Damages the Z output as it lies on disk, then lets the field tools look at it.
class DamagingInspector : public OutputInspector {
 public:
  // `inner` is held by reference, so it must outlive this object. A null `damage` leaves the
  // outputs as they were written.
  DamagingInspector(void (*damage)(const std::string&), OutputInspector& inner)
      : damage_(damage), inner_(inner) {}
  bool InspectOutputs(const ConversionWorkspace& workspace, const char* const paths[3],
                      MessageSink& sink) override {
    // The damage goes to the path the output is read under, which may be a temporary name rather
    // than the one in the workspace, and must be done before the inner inspector reads it.
    if (damage_) damage_(paths[0]);
    return inner_.InspectOutputs(workspace, paths, sink);
  }

 private:
  void (*damage_)(const std::string&);
  OutputInspector& inner_;
};

// Opening for both reading and writing keeps the bytes already there, where writing alone would
// truncate the file. The exclusive or changes bit 3 alone: 0x41 becomes 0x49.
void FlipBit(const std::string& path, std::size_t offset) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(static_cast<std::streamoff>(offset));
  const int byte = file.get();
  // Reading moved the file's one shared position past the byte, and a stream needs a seek between
  // reading and writing, so the put must be aimed at the same byte again.
  file.seekp(static_cast<std::streamoff>(offset));
  file.put(static_cast<char>(byte ^ 0x08));
}

// What Convert leaves for a test to examine. The account has heard from the inspector by then, but
// not how the file ended: each test calls FileFinished itself when it wants the report.
struct InspectedRun {
  std::unique_ptr<testing::ConvertedFile> converted;
  BatchAccount account;
};

// Converts a file of noise with --plot and --verify (or the tools `choice` names) into records of
// `format`, `damage` done between writing and reading.
void Convert(InspectedRun& run, void (*damage)(const std::string&), const RecordFormat& format = {},
             const FieldToolsChoice& choice = {true, true}) {
  // The ASSERT macros need a function that returns void, so results go out through `run`. A failed
  // one leaves only Convert, and the calling test carries on.
  run.converted = std::make_unique<testing::ConvertedFile>();
  testing::ConvertedFile& c = *run.converted;
  const std::string input = c.folder / "IN000001.R01";
  ASSERT_TRUE(synth::WriteFileBytes(
      input, synth::BuildRecorderFile({}, synth::TypicalNoise(kSamples, 1),
                                      synth::MixedDifferences(kSamples, 2),
                                      synth::FullScaleExtremes(kSamples, 3))));
  run.account.BatchBegun({input});
  // Both inspectors end with this function, while the account they report to lives on in `run`.
  FieldToolsInspector fieldTools(choice, &run.account);
  DamagingInspector inspector(damage, fieldTools);
  ASSERT_TRUE(AllocateWorkspace(c.workspace, c.sink));
  ASSERT_TRUE(SetFilePath(c.workspace, input));
  std::snprintf(c.workspace.szDestination, sizeof c.workspace.szDestination, "%s",
                c.folder.path().c_str());
  testing::SetExampleCodes(c.workspace);
  // As the batch gives each workspace the run's record format.
  c.workspace.recordFormat = format;
  c.result = ConvertFile(c.workspace, c.sink, {}, &inspector);
  for (int component = 0; component < 3; ++component) {
    c.outputs[component] = c.workspace.outputPaths[component];
  }
}

TEST(FieldInspectorTest, SoundOutputsAreProvedPicturedAndAccounted) {
  InspectedRun run;
  Convert(run, nullptr);
  const testing::ConvertedFile& c = *run.converted;
  ASSERT_EQ(c.result, FileOutcome::kConverted);
  EXPECT_TRUE(c.sink.messages.empty());
  // The folder is the day of the year: 212 days to the end of July 2005 plus 29 make 241.
  EXPECT_EQ(c.outputs[0], c.folder / "241/ABC_XY_050829_092615.HHZ.mseed");
  const std::string picture = QuickLookPath(c.workspace);
  EXPECT_EQ(picture, c.folder / "241/ABC_XY_050829_092615.svg");
  const std::string svg = testing::ReadFileText(picture);
  // A backward search from position 0 can match only at the very start, so this checks how the
  // text begins.
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.find("data-channel=\"HHE\""), std::string::npos);
  EXPECT_FALSE(testing::FileExists(picture + ".part"));

  // The batch tells the account the file converted; the inspector told it what the file holds.
  const std::string path = c.workspace.szFilePath;
  run.account.FileFinished({0, path, FileOutcome::kConverted, {}});
  const std::vector<ReportedFile> files = run.account.Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_STREQ(StatusName(files[0].outcome), "converted");
  EXPECT_EQ(files[0].verified, std::optional<bool>(true));
  ASSERT_TRUE(files[0].recording.has_value());
  const ReportedFile::Recording& r = *files[0].recording;
  EXPECT_EQ(r.station, "ABC");
  EXPECT_EQ(r.network, "XY");
  EXPECT_EQ(r.channel, "HH");
  EXPECT_EQ(r.sampleRate, 100);
  EXPECT_EQ(FormatIsoTime(r.startTicks), "2005-08-29T09:26:15.0000Z");
  // At 100 samples a second the last sample lies 199.99 s, or 3 min 19.99 s, after the first.
  EXPECT_EQ(FormatIsoTime(r.endTicks), "2005-08-29T09:29:34.9900Z");  // 19,999 samples later
  EXPECT_EQ(r.samples, static_cast<std::int64_t>(kSamples));
  ASSERT_EQ(files[0].outputs.size(), 3u);
  for (int component = 0; component < 3; ++component) {
    const ReportedOutput& output = files[0].outputs[component];
    EXPECT_EQ(output.path, c.outputs[component]);
    EXPECT_EQ(output.bytes, std::filesystem::file_size(c.outputs[component]));
    // Multiplying instead of dividing makes a partial record at the end show up as a difference.
    EXPECT_EQ(output.records * kRecord, output.bytes);
  }
}

TEST(FieldInspectorTest, AnOutputDamagedOnDiskRefusesItsFile) {
  // The flipped bit lies in the second record, 300 bytes past a 64-byte header: word 11 of frame
  // 4, counting from 0, so a data word and neither the codes nor X0 or Xn. The changed difference
  // shifts every later sample, and the last one no longer matches Xn. The cut leaves 3 * 4096 -
  // 100 = 12188 bytes, two whole records and 3996 bytes of the third.
  const struct {
    const char* name;
    void (*damage)(const std::string&);
    const char* problem;
  } cases[] = {
      {"a flipped bit in a frame", [](const std::string& p) { FlipBit(p, kRecord + 64 + 300); },
       ": record 2: last sample "},
      {"a cut record",
       [](const std::string& p) { std::filesystem::resize_file(p, 3 * kRecord - 100); },
       ": 12188 bytes are not whole records of 4096 bytes: record 3 is cut"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InspectedRun run;
    Convert(run, c.damage);
    const testing::ConvertedFile& converted = *run.converted;
    EXPECT_EQ(converted.result, FileOutcome::kOutputsRefused);
    // Only one message, because the inspector stops at the first output that fails and does not go
    // on to the other components.
    ASSERT_EQ(converted.sink.messages.size(), 1u);
    const testing::RecordedMessage& message = converted.sink.messages[0];
    EXPECT_EQ(message.text, "Verification failed!");
    EXPECT_EQ(message.subject, converted.workspace.szFilePath);
    // Only the start of the detail is compared, since sample values that depend on the noise may
    // follow.
    EXPECT_EQ(message.detail.rfind(converted.outputs[0] + c.problem, 0), 0u) << message.detail;
    // Nothing of the file stays: no output, no picture.
    for (const std::string& output : converted.outputs) EXPECT_FALSE(testing::FileExists(output));
    // The inspector draws only after all three outputs pass, so here the picture was not even
    // begun.
    EXPECT_FALSE(testing::FileExists(QuickLookPath(converted.workspace)));

    const std::vector<StoredMessage> shown = {message};
    const std::string path = converted.workspace.szFilePath;
    run.account.FileFinished({0, path, FileOutcome::kOutputsRefused, shown});
    const std::vector<ReportedFile> files = run.account.Files();
    EXPECT_STREQ(StatusName(files[0].outcome), "output_not_written");
    EXPECT_EQ(files[0].verified, std::optional<bool>(false));
    // The inspector hands over the Z output even when it refuses it, so the account has to leave
    // it out once the file is finished as refused.
    EXPECT_TRUE(files[0].outputs.empty());
  }
}

// The inspector checks the outputs in the format the run writes: sound ones pass and count their
// records of that length, with --verify or without, and a damaged one refuses its file.
TEST(FieldInspectorTest, ChecksTheOutputsInTheRunsFormat) {
  const RecordFormat format{512, SteimEncoding::kSteim2, ByteOrder::kBig};
  // The two choices take the inspector's two ways of counting records: the verifier's own count,
  // and the file size divided by the format's record length.
  for (const FieldToolsChoice choice : {FieldToolsChoice{false, true}, FieldToolsChoice{}}) {
    SCOPED_TRACE(choice.verify ? "--verify" : "no tool but the report");
    InspectedRun run;
    Convert(run, nullptr, format, choice);
    const testing::ConvertedFile& c = *run.converted;
    ASSERT_EQ(c.result, FileOutcome::kConverted);
    EXPECT_TRUE(c.sink.messages.empty());
    run.account.FileFinished({0, c.workspace.szFilePath, FileOutcome::kConverted, {}});
    const std::vector<ReportedFile> files = run.account.Files();
    ASSERT_EQ(files.size(), 1u);
    // An empty value means that nothing was verified, which the report must keep apart from a
    // failed verification.
    EXPECT_EQ(files[0].verified, choice.verify ? std::optional<bool>(true) : std::nullopt);
    ASSERT_EQ(files[0].outputs.size(), 3u);
    for (int component = 0; component < 3; ++component) {
      const ReportedOutput& output = files[0].outputs[component];
      EXPECT_EQ(output.bytes, std::filesystem::file_size(c.outputs[component]));
      EXPECT_EQ(output.records * format.length, output.bytes);
      // More than two records also means that the one damaged below, record 2, is there in the Z
      // output.
      EXPECT_GT(output.records, 2u);
    }
  }

  // The bit lies in record 2, in word 5 of frame 0, past X0 and Xn. Byte 3 of a big-endian word is
  // its lowest, so the top two bits that say how a Steim-2 word splits stay intact. In every split
  // bit 3 belongs to the last difference, which changes by 8 and puts the last sample off from Xn.
  InspectedRun run;
  Convert(run, [](const std::string& p) { FlipBit(p, 512 + 64 + 5 * 4 + 3); }, format,
          {false, true});
  const testing::ConvertedFile& c = *run.converted;
  EXPECT_EQ(c.result, FileOutcome::kOutputsRefused);
  ASSERT_EQ(c.sink.messages.size(), 1u);
  EXPECT_EQ(c.sink.messages[0].detail.rfind(c.outputs[0] + ": record 2: last sample ", 0), 0u)
      << c.sink.messages[0].detail;
  for (const std::string& output : c.outputs) EXPECT_FALSE(testing::FileExists(output));
}

}  // namespace
}  // namespace sismova::fieldtools
