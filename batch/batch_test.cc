#include "batch/batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "batch/conversion_job.h"
#include "batch/window_view.h"
#include "tests/support/mseed_reader.h"
#include "tests/support/recording_sink.h"
#include "tests/support/snapshot.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova {
namespace {

// The window's fields and controls, as the test window below keeps them.
namespace control {
enum Id {
  kSourceFolder,
  kDestinationFolder,
  kNetworkCode,
  kChannelId,
  kStationCode,
  kCountLabel,
  kFileLabel,
  kStart,
  kStop,
};
}  // namespace control

// A window as a host of the batch: fields to type into, and the window's own WindowView rendering
// the batch's events and messages into controls that keep what they are given. Every message is
// also recorded as it came, with its subject and detail apart.
class TestWindow : public MessageSink,
                   public StationCodeSource,
                   public BatchObserver,
                   public WindowControls {
 public:
  TestWindow() { view.ShowAll(); }

  void Show(const Message& message) override {
    messages.Show(message);
    view.Show(message);
  }
  std::string SourceFolder() { return texts[control::kSourceFolder]; }
  std::string DestinationFolder() { return texts[control::kDestinationFolder]; }
  std::string NetworkCode() { return texts[control::kNetworkCode]; }
  std::string ChannelId() { return texts[control::kChannelId]; }
  bool UseStationCode() override { return bUseStationCode; }
  std::string StationCode() override { return texts[control::kStationCode]; }

  void BatchBegun(const SourceFileList& files) override { view.BatchBegun(files); }
  void FileStarted(std::size_t index, const std::string& path) override {
    view.FileStarted(index, path);
  }
  void FilesDone(std::int32_t done) override { view.FilesDone(done); }
  void FileFinished(const FinishedFile& file) override {
    outcomes.push_back(file.outcome);
    for (const StoredMessage& m : file.messages) messages.Show(m.View());
    view.FileFinished(file);
  }
  void StoppedBefore(std::size_t index, const std::string& path) override {
    view.StoppedBefore(index, path);
  }
  void BatchEnded(const BatchSummary& summary) override { view.BatchEnded(summary); }

  void SetLabel(WindowLabel label, const std::string& text) override {
    texts[label == WindowLabel::kCount ? control::kCountLabel : control::kFileLabel] = text;
  }
  void EnableButton(WindowButton button, bool on) override {
    enabled[button == WindowButton::kStart ? control::kStart : control::kStop] = on;
  }
  void SetBarRange(std::int32_t lower, std::int32_t upper) override { range = {lower, upper}; }
  void SetBarPosition(std::int32_t at) override { position = at; }
  void ShowBox(const MessageBoxContent& box) override {
    boxes.push_back(box);
    if (onMessage) onMessage();
  }

  bool StepPending() const { return nPosted > 0 || bTimerStarted; }
  bool ShowsRunning() const { return !enabled.at(control::kStart) && enabled.at(control::kStop); }
  bool ShowsIdle() const { return enabled.at(control::kStart) && !enabled.at(control::kStop); }

  std::map<int, std::string> texts;
  std::map<int, bool> enabled;
  std::pair<std::int32_t, std::int32_t> range = {-1, -1};
  std::int32_t position = -1;
  int nPosted = 0;
  bool bTimerStarted = false;
  bool bUseStationCode = false;
  std::vector<FileOutcome> outcomes;
  testing::RecordingSink messages;
  std::vector<MessageBoxContent> boxes;
  // Called as each box shows, while the batch waits for it.
  std::function<void()> onMessage;
  WindowView view{*this, "sismova"};
};

// The window's handling of its buttons, its step message and its timer around the batch.
class WindowHost {
 public:
  WindowHost(TestWindow& window, ConversionWorkspace& workspace)
      : window_(window), batch_(workspace, window, job_, {.station = &window}) {}

  StartResult OnStart() {
    BatchConfig config;
    config.fields = {window_.SourceFolder(), window_.DestinationFolder(), window_.NetworkCode(),
                     window_.ChannelId()};
    const StartResult result = batch_.Start(config, window_);
    if (result == StartResult::kBatchBegun) ++window_.nPosted;
    return result;
  }
  void OnConvertNext() {
    if (batch_.Step() && batch_.IsRunning()) window_.bTimerStarted = true;
  }
  void OnTimer() {
    window_.bTimerStarted = false;
    if (batch_.IsRunning()) ++window_.nPosted;
  }
  void OnStop() { batch_.RequestStop(); }
  void OnSourceChanged() { window_.view.SourceChanged(); }
  void OnClose() {
    window_.bTimerStarted = false;
    batch_.Close();
  }
  bool IsRunning() const { return batch_.IsRunning(); }
  const SourceFileList& Files() const { return batch_.Files(); }
  const BatchSummary& LastBatch() const { return batch_.LastBatch(); }

 private:
  TestWindow& window_;
  ConversionJob job_;
  Batch batch_;
};

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateWorkspace(workspace, window.messages));
    ASSERT_EQ(::mkdir(source.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
    window.texts[control::kSourceFolder] = source;
    window.texts[control::kDestinationFolder] = destination;
    window.texts[control::kNetworkCode] = "XY";
    window.texts[control::kChannelId] = "HH";
  }

  // A recorder file of a few samples, starting on 29 August 2005 (day 241) at `time`.
  std::string WriteRecorder(const std::string& name, const std::string& time = "092615") {
    const std::string path = source + "/" + name;
    auto z = synth::TypicalNoise(500, 1);
    EXPECT_TRUE(synth::WriteFileBytes(
        path, synth::BuildRecorderFile({"ABC", "290805", time, 100}, z, z, z)));
    return path;
  }

  std::string Output(const std::string& time, char component = 'Z') const {
    return destination + "/241/ABC_XY_050829_" + time + ".HH" + component + ".mseed";
  }

  // Delivers one pending event as the window's message loop would: a tick, or a posted step.
  bool DeliverOne() {
    if (window.bTimerStarted) {
      driver.OnTimer();
      EXPECT_FALSE(window.bTimerStarted);
      EXPECT_EQ(window.nPosted, 1);
      return true;
    }
    if (window.nPosted == 0) return false;
    --window.nPosted;
    driver.OnConvertNext();
    return true;
  }

  // Runs the batch to its end; buttons must look Idle once no step is pending.
  void RunToEnd() {
    while (DeliverOne()) {
    }
    EXPECT_TRUE(window.ShowsIdle());
    EXPECT_FALSE(driver.IsRunning());
  }

  // Runs steps until `nFiles` files have finished (a tick follows each of them but the last).
  void RunFiles(int nFiles) {
    for (int k = 0; k < nFiles; ++k) {
      ASSERT_EQ(window.nPosted, 1);
      DeliverOne();
      if (window.bTimerStarted) DeliverOne();
    }
  }

  testing::TempDir temp;
  const std::string source = temp / "source";
  const std::string destination = temp / "destination";
  TestWindow window;
  ConversionWorkspace workspace;
  WindowHost driver{window, workspace};
};

const std::string kStationCharacters = kStationCharactersText;

TEST_F(BatchTest, StartChecksInTheirOrder) {
  struct Case {
    std::map<int, std::string> fields;
    std::string text;
    MessageIcon icon;
  };
  const std::string longFolder = "/" + std::string(259, 'a');
  const auto kWarning = MessageIcon::Warning;
  const std::string kNetworkCharacters = kNetworkCharactersText;
  const std::string kChannelCharacters = kChannelCharactersText;
  std::vector<Case> additional;
  const Case cases[] = {
      {{{control::kSourceFolder, ""}, {control::kDestinationFolder, ""}},
       "The source path is empty.",
       MessageIcon::Error},
      {{{control::kDestinationFolder, ""}, {control::kNetworkCode, ""}},
       "The destination path is empty.",
       MessageIcon::Error},
      {{{control::kSourceFolder, "data"}, {control::kDestinationFolder, "out"}},
       "The source path is invalid.",
       MessageIcon::Error},
      {{{control::kDestinationFolder, "C:"}},
       "The destination path is invalid.",
       MessageIcon::Error},
      {{{control::kSourceFolder, longFolder}}, "The source path is too long.", MessageIcon::Error},
      {{{control::kDestinationFolder, longFolder}},
       "The destination path is too long.",
       MessageIcon::Error},
      {{{control::kNetworkCode, ""}, {control::kChannelId, "HHH"}},
       "The Network code cannot be emtpy!",
       MessageIcon::Warning},
      {{{control::kNetworkCode, "XYZ"}, {control::kChannelId, ""}},
       "The Channel Identifier cannot be emtpy!",
       MessageIcon::Warning},
      {{{control::kNetworkCode, "XYZ"}, {control::kChannelId, "HHH"}},
       "The Network code cannot be longer than 2 characters!",
       MessageIcon::Warning},
      {{{control::kChannelId, "HHZ"}},
       "The Channel Identifier cannot be longer than 2 characters!",
       MessageIcon::Warning},
      // Codes become part of every output's file name, on Windows too.
      {{{control::kNetworkCode, "X/"}, {control::kChannelId, "H:"}}, kNetworkCharacters, kWarning},
      {{{control::kNetworkCode, "\\"}}, kNetworkCharacters, kWarning},
      {{{control::kChannelId, "H?"}}, kChannelCharacters, kWarning},
      {{{control::kChannelId, "H:"}}, kChannelCharacters, kWarning},
      {{{control::kChannelId, "H\t"}}, kChannelCharacters, kWarning},
      // Checked only while Use Station Code is set (a station code field is given here); empty
      // and long codes are refused before their characters.
      {{{control::kStationCode, "../.."}}, kStationCharacters, kWarning},
      {{{control::kStationCode, "A\x7f"}}, kStationCharacters, kWarning},
      {{{control::kStationCode, ""}}, "The Station code cannot be empty!", kWarning},
      {{{control::kStationCode, "ABCDEF"}},
       "The Station code cannot be longer than 5 characters!",
       kWarning},
      {{{control::kStationCode, "A*B*C*"}},
       "The Station code cannot be longer than 5 characters!",
       kWarning},
      // The codes come before the folder's length, the folder's length before its existence.
      {{{control::kStationCode, ""}, {control::kDestinationFolder, "/" + std::string(218, 'a')}},
       "The Station code cannot be empty!",
       kWarning},
      // Fits its own buffer, but its outputs' paths would not fit 255 characters.
      {{{control::kDestinationFolder, "/" + std::string(218, 'a')}},
       "The destination path is too long.",
       MessageIcon::Error},
      // Refused once here rather than once for every file; a missing source is only no files.
      {{{control::kDestinationFolder, destination + "/missing"}},
       "The destination path is not an existing folder.",
       MessageIcon::Error},
      {{{control::kSourceFolder, source + "/missing"},
        {control::kDestinationFolder, source + "/x.r01"}},
       "The destination path is not an existing folder.",
       MessageIcon::Error},
  };
  // Every character a file name cannot hold, in each code.
  for (const char bad : std::string("<>:\"/\\|?*\x01\x1f\x7f")) {
    const std::string code = std::string("A") + bad;
    additional.push_back({{{control::kNetworkCode, code}}, kNetworkCharacters, kWarning});
    additional.push_back({{{control::kChannelId, code}}, kChannelCharacters, kWarning});
    additional.push_back({{{control::kStationCode, code}}, kStationCharacters, kWarning});
  }
  WriteRecorder("x.r01");
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), additional.begin(), additional.end());
  for (const Case& c : all) {
    TestWindow fresh;
    fresh.texts = window.texts;
    for (const auto& [id, text] : c.fields) fresh.texts[id] = text;
    fresh.texts[control::kCountLabel] = "before";
    fresh.bUseStationCode = c.fields.count(control::kStationCode) > 0;
    WindowHost checked(fresh, workspace);
    EXPECT_EQ(checked.OnStart(), StartResult::kRefused) << c.text;
    ASSERT_EQ(fresh.messages.messages.size(), 1u) << c.text;
    EXPECT_EQ(fresh.messages.messages[0].text, c.text);
    EXPECT_EQ(fresh.messages.messages[0].icon, c.icon) << c.text;
    // Nothing else changed.
    EXPECT_EQ(fresh.texts[control::kCountLabel], "before") << c.text;
    EXPECT_TRUE(fresh.ShowsIdle()) << c.text;
    EXPECT_EQ(fresh.position, 0) << c.text;
    EXPECT_EQ(fresh.range, std::make_pair(0, 100)) << c.text;
    EXPECT_TRUE(fresh.boxes.size() == 1 && fresh.boxes[0].text == c.text) << c.text;
    EXPECT_FALSE(fresh.StepPending()) << c.text;
    EXPECT_TRUE(checked.Files().empty()) << c.text;
  }
}

// The longest output path under the destination, with these codes, just fits 255 characters; a
// station code is checked only while Use Station Code is set.
TEST_F(BatchTest, StartTakesTheLongestDestinationWhoseOutputsFit) {
  const std::string strStationCode = "A/B";
  for (const auto& [network, channel, longest] :
       {std::tuple{"XY", "HH", 218u}, std::tuple{"X", "H", 220u}}) {
    StartFields fields{source, "/" + std::string(longest - 1, 'a'), network, channel};
    EXPECT_TRUE(CheckStartFields(fields, window.messages)) << longest;
    EXPECT_FALSE(CheckStartFields(fields, window.messages, &strStationCode)) << longest;
    fields.destination += "a";
    EXPECT_FALSE(CheckStartFields(fields, window.messages)) << longest;
  }
  EXPECT_EQ(window.messages.Texts(),
            (std::vector<std::string>{kStationCharacters, "The destination path is too long.",
                                      kStationCharacters, "The destination path is too long."}));
}

TEST_F(BatchTest, CodesAreStoredPaddedToTwoCharacters) {
  for (const auto& [typed, stored] :
       std::map<std::string, std::string>{{"X", "X "}, {"XY", "XY"}}) {
    window.texts[control::kNetworkCode] = typed;
    // Not assigned from a literal: GCC 12 warns falsely (-Wrestrict) on that inlined copy here.
    window.texts[control::kChannelId] = std::string(1, 'B');
    EXPECT_EQ(driver.OnStart(), StartResult::kNoFiles);  // the source folder is empty
    EXPECT_STREQ(workspace.szNetworkCode, stored.c_str());
    EXPECT_STREQ(workspace.szChannelId, "B");
  }
  EXPECT_TRUE(window.messages.messages.empty());
}

TEST_F(BatchTest, NoFolderOrNoFileFoundLeavesTheWindowIdle) {
  synth::WriteFileBytes(source + "/notes.txt", {1});
  WriteRecorder("x.r01");
  for (const std::string& folder : {source + "/missing", source + "/x.r01", destination}) {
    window.texts[control::kSourceFolder] = folder;
    EXPECT_EQ(driver.OnStart(), StartResult::kNoFiles) << folder;
    EXPECT_EQ(window.texts[control::kCountLabel], "0 file(s) found!");
    EXPECT_TRUE(window.ShowsIdle());
    EXPECT_FALSE(window.StepPending());
  }
  EXPECT_TRUE(window.messages.messages.empty());
}

TEST_F(BatchTest, OneFileConverted) {
  WriteRecorder("x.r01");
  window.texts[control::kSourceFolder] = source + "/";
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  EXPECT_EQ(window.texts[control::kCountLabel], "1 file(s) found!");
  EXPECT_EQ(window.range, std::make_pair(0, 1));
  EXPECT_EQ(window.position, 0);
  EXPECT_TRUE(window.ShowsRunning());
  EXPECT_EQ(window.nPosted, 1);

  DeliverOne();
  // The bar is full once the one file is done.
  EXPECT_EQ(window.position, 1);
  EXPECT_FALSE(window.StepPending());
  EXPECT_EQ(window.texts[control::kCountLabel], "1 of 1 file(s) converted");
  EXPECT_EQ(window.texts[control::kFileLabel], "Conversion completed!");
  EXPECT_STREQ(workspace.szFilePath, (source + "//x.r01").c_str());
  EXPECT_TRUE(window.ShowsIdle());
  EXPECT_TRUE(testing::FileExists(Output("092615")));
  EXPECT_TRUE(window.messages.messages.empty());
  EXPECT_EQ(driver.LastBatch().converted, 1);
}

TEST_F(BatchTest, OneFileRejected) {
  synth::WriteFileBytes(source + "/x.r01", std::vector<std::uint8_t>(200, 'x'));
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  RunToEnd();
  EXPECT_EQ(window.texts[control::kCountLabel], "0 of 1 file(s) converted");
  EXPECT_EQ(window.position, 1);
  ASSERT_EQ(window.messages.Texts(), std::vector<std::string>{"Invalid Format!"});
  EXPECT_EQ(window.messages.messages[0].subject, source + "/x.r01");
}

TEST_F(BatchTest, StepsFollowTheStateTable) {
  for (const char* time : {"000001", "000002", "000003"})
    WriteRecorder(std::string(time) + ".r01", time);
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  EXPECT_EQ(window.texts[control::kCountLabel], "3 file(s) found!");
  EXPECT_EQ(window.range, std::make_pair(0, 3));
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(window.nPosted, 1);
    EXPECT_FALSE(window.bTimerStarted);
    DeliverOne();
    EXPECT_EQ(window.texts[control::kFileLabel],
              k < 2 ? driver.Files()[k] : "Conversion completed!");
    EXPECT_EQ(window.position, k + 1);
    EXPECT_EQ(window.nPosted, 0);
    // A tick, not a message, leads to the next file.
    EXPECT_EQ(window.bTimerStarted, k < 2);
    EXPECT_EQ(window.ShowsRunning(), k < 2);
    if (k < 2) DeliverOne();
  }
  EXPECT_EQ(window.texts[control::kCountLabel], "3 of 3 file(s) converted");
  EXPECT_TRUE(window.ShowsIdle());
  for (const char* time : {"000001", "000002", "000003"}) {
    EXPECT_TRUE(testing::FileExists(Output(time, 'E'))) << time;
  }
}

TEST_F(BatchTest, StopWhileAFileConvertsEndsBeforeTheNext) {
  const int nFiles = 4;
  for (int f = 0; f < nFiles; ++f) {
    WriteRecorder("f" + std::to_string(f) + ".r01", "00000" + std::to_string(f));
  }
  for (int k = 1; k < nFiles; ++k) {
    ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
    RunFiles(k - 1);
    // The click arrives while file k converts; the window handles it once that file is done.
    ASSERT_EQ(window.nPosted, 1);
    DeliverOne();
    driver.OnStop();
    driver.OnStop();  // Stopping stays Stopping
    EXPECT_TRUE(window.ShowsRunning());
    RunToEnd();
    EXPECT_EQ(window.texts[control::kCountLabel],
              std::to_string(k) + " of " + std::to_string(nFiles) + " file(s) converted");
    EXPECT_EQ(window.texts[control::kFileLabel], driver.Files()[k]);
    EXPECT_EQ(window.position, k);
    EXPECT_TRUE(driver.LastBatch().stopped);
  }
}

TEST_F(BatchTest, BatchesAfterAStoppedAndACompletedOneStartAfresh) {
  for (const char* time : {"000001", "000002"}) WriteRecorder(std::string(time) + ".r01", time);
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  driver.OnStop();
  RunToEnd();
  EXPECT_EQ(window.texts[control::kCountLabel], "0 of 2 file(s) converted");

  for (int batch = 0; batch < 2; ++batch) {
    ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
    // The bar starts empty again.
    EXPECT_EQ(window.position, 0);
    DeliverOne();
    EXPECT_EQ(window.position, 1);
    RunToEnd();
    EXPECT_EQ(window.position, 2);
    EXPECT_EQ(window.texts[control::kCountLabel], "2 of 2 file(s) converted");
    EXPECT_FALSE(driver.LastBatch().stopped);
  }
}

TEST_F(BatchTest, SourceChangedDuringABatchKeepsItRunningAndStoppable) {
  for (const char* time : {"000001", "000002", "000003"})
    WriteRecorder(std::string(time) + ".r01", time);
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  RunFiles(1);
  window.texts[control::kSourceFolder] = "/somewhere/else";
  driver.OnSourceChanged();
  EXPECT_EQ(window.texts[control::kCountLabel], "");
  EXPECT_EQ(window.texts[control::kFileLabel], "");
  EXPECT_EQ(window.position, 0);
  EXPECT_TRUE(window.ShowsRunning());
  // Start cannot replace the list a pending step reads.
  EXPECT_EQ(driver.OnStart(), StartResult::kRefused);
  DeliverOne();
  EXPECT_EQ(window.position, 2);  // the next step puts the bar back
  driver.OnStop();
  RunToEnd();
  EXPECT_EQ(window.texts[control::kCountLabel], "2 of 3 file(s) converted");

  driver.OnSourceChanged();
  EXPECT_TRUE(window.ShowsIdle());
  EXPECT_EQ(window.texts[control::kCountLabel], "");
}

TEST_F(BatchTest, FailedFilesAreReportedAndTheBatchGoesOn) {
  WriteRecorder("good.r01", "000001");
  synth::WriteFileBytes(source + "/bad.r02", std::vector<std::uint8_t>(300, 'x'));
  // Output not written: the day folder of this file is taken by a file.
  const std::string unwritable = source + "/unwritable.r03";
  auto z = synth::TypicalNoise(50, 2);
  synth::WriteFileBytes(unwritable,
                        synth::BuildRecorderFile({"ABC", "300805", "000000", 100}, z, z, z));
  synth::WriteFileBytes(destination + "/242", {1});
  // A file error: an old output that cannot be replaced.
  const std::string blocked = WriteRecorder("blocked.r04", "000004");
  ASSERT_EQ(::mkdir((destination + "/241").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir(Output("000004", 'N').c_str(), 0777), 0);
  synth::WriteFileBytes(Output("000004", 'N') + "/keep", {1});
  // A path longer than the workspace holds is never cut.
  std::string deep = source;
  for (int level = 0; level < 3; ++level) {
    deep += "/" + std::string(90, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0777), 0);
  }
  const std::string tooLong = deep + "/long.r05";
  synth::WriteFileBytes(tooLong,
                        synth::BuildRecorderFile({"ABC", "290805", "000005", 100}, z, z, z));

  // Every message arrives while the batch is Running, as a modal box over it.
  window.onMessage = [&] { EXPECT_TRUE(window.ShowsRunning()); };
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  RunToEnd();
  EXPECT_EQ(window.texts[control::kCountLabel], "1 of 5 file(s) converted");
  EXPECT_EQ(window.position, 5);

  std::map<std::string, testing::RecordedMessage> bySubject;
  for (const auto& m : window.messages.messages) bySubject[m.subject] = m;
  ASSERT_EQ(window.messages.messages.size(), 4u);
  EXPECT_EQ(bySubject[source + "/bad.r02"].text, "Invalid Format!");
  EXPECT_EQ(bySubject[tooLong].text, "File cannot be opened!");
  // An output's message names the recorder file, and the output with the system's reason.
  EXPECT_EQ(bySubject[unwritable].text, "File cannot be opened!");
  EXPECT_EQ(bySubject[unwritable].detail,
            destination + "/242/ABC_XY_050830_000000.HHZ.mseed: Not a directory.");
  const auto& fileError = bySubject[blocked];
  EXPECT_EQ(fileError.icon, MessageIcon::Error);
  EXPECT_EQ(fileError.text.rfind("Cannot replace " + Output("000004", 'N') + ": ", 0), 0u)
      << fileError.text;
  EXPECT_TRUE(testing::FileExists(Output("000001", 'E')));
  // The boxes: the file label already names the file, so a box adds only the output and the
  // system's reason.
  std::vector<std::string> boxTexts;
  for (const MessageBoxContent& box : window.boxes) {
    EXPECT_EQ(box.caption, "sismova");
    boxTexts.push_back(box.text);
  }
  EXPECT_EQ(std::count(boxTexts.begin(), boxTexts.end(),
                       "File cannot be opened!\n" + destination +
                           "/242/ABC_XY_050830_000000.HHZ.mseed: Not a directory."),
            1);
  EXPECT_EQ(std::count(boxTexts.begin(), boxTexts.end(), "File cannot be opened!"), 1);
  EXPECT_EQ(std::count(boxTexts.begin(), boxTexts.end(), "Invalid Format!"), 1);
}

TEST_F(BatchTest, StationCodeIsReadForEachFile) {
  for (const char* time : {"000001", "000002"}) WriteRecorder(std::string(time) + ".r01", time);
  window.bUseStationCode = true;
  window.texts[control::kStationCode] = "ONE";
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  RunFiles(1);
  window.texts[control::kStationCode] = "TWO";
  RunToEnd();
  const std::string first = driver.Files()[0].substr(source.size() + 1, 6);
  const std::string second = driver.Files()[1].substr(source.size() + 1, 6);
  EXPECT_TRUE(testing::FileExists(destination + "/241/ONE_XY_050829_" + first + ".HHZ.mseed"));
  EXPECT_TRUE(testing::FileExists(destination + "/241/TWO_XY_050829_" + second + ".HHZ.mseed"));
}

// A copy cut short beside the whole recording, in the order the file system lists them: the whole
// recording keeps the outputs, a box names both files, and the count leaves the copy out.
TEST_F(BatchTest, ACutCopyNeverReplacesTheWholeRecording) {
  const auto z = synth::TypicalNoise(900, 1);
  auto bytes = synth::BuildRecorderFile({"ABC", "290805", "092615", 100}, z, z, z);
  ASSERT_TRUE(synth::WriteFileBytes(source + "/whole.r01", bytes));
  bytes.resize(bytes.size() - 9 * 300);
  ASSERT_TRUE(synth::WriteFileBytes(source + "/copy.r01", bytes));
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  RunToEnd();
  const std::string whole = source + "/whole.r01", copy = source + "/copy.r01";
  const bool bWholeFirst = driver.Files()[0] == whole;
  ASSERT_EQ(window.messages.messages.size(), 1u);
  const auto& box = window.messages.messages[0];
  EXPECT_EQ(box.text, bWholeFirst ? kKeptByLongerText : kReplacedByLongerText);
  EXPECT_EQ(box.subject, copy);
  EXPECT_EQ(box.detail, whole);
  EXPECT_EQ(window.texts[control::kCountLabel], "1 of 2 file(s) converted");
  EXPECT_EQ(driver.LastBatch().converted, 1);
  const auto decoded = testing::ReadMseedFile(Output("092615"));
  EXPECT_TRUE(decoded.Clean()) << decoded.error;
  EXPECT_TRUE(decoded.samples == z);
}

// A station edit changed during a batch into a code Start would refuse refuses each file that
// meets it, with Start's text; the batch goes on, and a good code again converts the next file.
TEST_F(BatchTest, StationCodeChangedDuringABatchRefusesTheFilesThatMeetIt) {
  for (const char* time : {"000001", "000002", "000003", "000004"})
    WriteRecorder(std::string(time) + ".r01", time);
  const std::pair<std::string, std::string> cases[] = {
      {"", "The Station code cannot be empty!"},
      {"ABCDEF", "The Station code cannot be longer than 5 characters!"},
      {"A?", kStationCharacters},
      {"A|B", kStationCharacters},
      {"A\nB", kStationCharacters},
  };
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(code);
    std::filesystem::remove_all(destination);
    ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
    window.messages.messages.clear();
    window.bUseStationCode = true;
    window.texts[control::kStationCode] = "ABCDE";  // five characters: taken whole
    ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
    RunFiles(1);
    window.texts[control::kStationCode] = code;
    RunFiles(2);
    window.texts[control::kStationCode] = "XYZ";
    RunToEnd();
    EXPECT_EQ(window.texts[control::kCountLabel], "2 of 4 file(s) converted");
    EXPECT_EQ(window.position, 4);
    ASSERT_EQ(window.messages.messages.size(), 2u);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(window.messages.messages[k].text, text);
      EXPECT_EQ(window.messages.messages[k].icon, MessageIcon::Warning);
      EXPECT_EQ(window.messages.messages[k].subject, driver.Files()[1 + k]);
    }
    const auto stamp = [&](int k) { return driver.Files()[k].substr(source.size() + 1, 6); };
    std::vector<std::string> outputs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(destination)) {
      if (entry.is_regular_file()) outputs.push_back(entry.path().filename().string());
    }
    std::sort(outputs.begin(), outputs.end());
    std::vector<std::string> expected;
    for (const auto& [station, k] : {std::pair{"ABCDE", 0}, std::pair{"XYZ", 3}}) {
      for (char component : {'E', 'N', 'Z'}) {
        expected.push_back(std::string(station) + "_XY_050829_" + stamp(k) + ".HH" + component +
                           ".mseed");
      }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(outputs, expected);
  }
}

TEST_F(BatchTest, StepDoesNotReenterFromABoxItShows) {
  synth::WriteFileBytes(source + "/a.r01", std::vector<std::uint8_t>(200, 'x'));
  WriteRecorder("b.r02");
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  int nBoxes = 0;
  // The box's nested message loop delivers another WM_CONVERT_NEXT and a tick.
  window.onMessage = [&] {
    ++nBoxes;
    driver.OnConvertNext();
    EXPECT_EQ(window.texts[control::kFileLabel], driver.Files()[0]);
    EXPECT_EQ(window.position, 0);
    EXPECT_FALSE(testing::FileExists(Output("092615")));
    EXPECT_FALSE(window.StepPending());
  };
  RunToEnd();
  EXPECT_EQ(nBoxes, 1);
  EXPECT_EQ(window.texts[control::kCountLabel], "1 of 2 file(s) converted");
  EXPECT_EQ(window.texts[control::kFileLabel], "Conversion completed!");
  EXPECT_EQ(window.position, 2);
  EXPECT_TRUE(testing::FileExists(Output("092615")));
}

TEST_F(BatchTest, ClosingEndsEveryPendingStep) {
  for (const char* time : {"000001", "000002", "000003"})
    WriteRecorder(std::string(time) + ".r01", time);
  const std::string badFolder = temp / "bad";
  ASSERT_EQ(::mkdir(badFolder.c_str(), 0777), 0);
  synth::WriteFileBytes(badFolder + "/bad.r01", std::vector<std::uint8_t>(200, 'x'));
  auto nOutputs = [&] {
    int n = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(destination))
      n += entry.is_regular_file();
    return n;
  };
  const struct Case {
    const char* name;
    std::string folder;
    int nStepsBefore;      // steps run before the close
    bool bCloseUnderABox;  // closed from the box of the last step run
    int nPosted;           // WM_CONVERT_NEXT still in the queue once closed
  } cases[] = {
      {"a step posted", source, 0, false, 1},
      {"the timer running", source, 1, false, 0},
      {"a box open", badFolder, 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(destination);
    ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
    TestWindow fresh;
    fresh.texts = window.texts;
    fresh.texts[control::kSourceFolder] = c.folder;
    WindowHost closing(fresh, workspace);
    fresh.onMessage = [&] {
      if (c.bCloseUnderABox) closing.OnClose();
    };
    ASSERT_EQ(closing.OnStart(), StartResult::kBatchBegun);
    const std::string found = fresh.texts[control::kCountLabel];
    for (int k = 0; k < c.nStepsBefore; ++k) {
      if (fresh.bTimerStarted) closing.OnTimer();
      ASSERT_EQ(fresh.nPosted, 1);
      --fresh.nPosted;
      closing.OnConvertNext();
    }
    if (!c.bCloseUnderABox) closing.OnClose();
    EXPECT_FALSE(closing.IsRunning());
    EXPECT_FALSE(fresh.bTimerStarted);
    EXPECT_EQ(fresh.nPosted, c.nPosted);
    // Nothing more was shown: no count of converted files, no completion.
    EXPECT_EQ(fresh.texts[control::kCountLabel], found);
    // What the queue still holds, and a stray tick, do nothing.
    const auto texts = fresh.texts;
    const std::int32_t position = fresh.position;
    const int nBefore = nOutputs();
    closing.OnTimer();
    for (int k = 0; k < 2; ++k) closing.OnConvertNext();
    EXPECT_EQ(fresh.nPosted, c.nPosted);
    EXPECT_FALSE(fresh.bTimerStarted);
    EXPECT_EQ(fresh.texts, texts);
    EXPECT_EQ(fresh.position, position);
    EXPECT_EQ(nOutputs(), nBefore);
    EXPECT_EQ(nBefore, c.bCloseUnderABox ? 0 : 3 * c.nStepsBefore);
    EXPECT_EQ(closing.OnStart(), StartResult::kRefused);
    EXPECT_EQ(fresh.messages.Texts().size(), c.bCloseUnderABox ? 1u : 0u);
  }
}

TEST_F(BatchTest, StrayStepDoesNothingWhenIdle) {
  WriteRecorder("x.r01");
  driver.OnConvertNext();
  EXPECT_TRUE(window.texts[control::kFileLabel].empty());
  EXPECT_FALSE(testing::FileExists(Output("092615")));
}

using testing::Snapshot;

struct FileStep {
  bool bConverted = false;
  std::vector<std::string> messages;  // "<subject>: <text>", an error icon marked "(error) "
};

std::string Describe(const std::string& subject, const std::string& text, MessageIcon icon,
                     const std::string& detail = {}) {
  return (icon == MessageIcon::Error ? "(error) " : "") + subject + ": " + text +
         (detail.empty() ? "" : " " + detail);
}

// The messages with every mention of `destination` written "DESTINATION", so that batches into
// different folders compare.
std::vector<std::string> WithoutFolder(std::vector<std::string> messages,
                                       const std::string& destination) {
  for (std::string& message : messages) {
    for (std::size_t at; (at = message.find(destination)) != std::string::npos;) {
      message.replace(at, destination.size(), "DESTINATION");
    }
  }
  return messages;
}

// Records every event, checking that the batch tells them one at a time.
class RecordingHost : public BatchObserver {
 public:
  explicit RecordingHost(int nAllowedStarts = -1) : nAllowedStarts_(nAllowedStarts) {}

  bool StopRequested() {
    Enter();
    const bool bStop = nAllowedStarts_ >= 0 && nAsked++ >= nAllowedStarts_;
    Leave();
    return bStop;
  }
  void FileStarted(std::size_t index, const std::string&) override {
    Enter();
    started.push_back(index);
    Leave();
  }
  void FilesDone(std::int32_t nDone) override {
    Enter();
    done.push_back(nDone);
    Leave();
  }
  void FileFinished(const FinishedFile& file) override {
    Enter();
    reported.push_back(file.index);
    stems.push_back(file.outputStem);
    FileStep step{file.outcome == FileOutcome::kConverted, {}};
    for (const StoredMessage& m : file.messages) {
      step.messages.push_back(Describe(m.subject, m.text, m.icon, m.detail));
    }
    steps.push_back(step);
    Leave();
  }

  int nAsked = 0;
  std::vector<std::size_t> started, reported;
  std::vector<std::string> stems;
  std::vector<std::int32_t> done;
  std::vector<FileStep> steps;
  bool bOverlapped = false;

 private:
  void Enter() {
    if (bInside_) bOverlapped = true;
    bInside_ = true;
  }
  void Leave() { bInside_ = false; }

  int nAllowedStarts_;
  bool bInside_ = false;
};

class ParallelBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateWorkspace(workspace, sink));
    ASSERT_EQ(::mkdir(source.c_str(), 0777), 0);
  }

  std::string Write(const std::string& name, const synth::RecorderHeader& header,
                    std::size_t nSamples, std::uint32_t seed) {
    const std::string path = source + "/" + name;
    EXPECT_TRUE(synth::WriteFileBytes(
        path, synth::BuildRecorderFile(header, synth::TypicalNoise(nSamples, seed),
                                       synth::MixedDifferences(nSamples, seed),
                                       synth::Constant(nSamples, 9))));
    return path;
  }

  // A fresh destination folder, with the same obstacle in each: the N output of
  // "blocked.r05" is a folder with a file inside, so deleting the old output fails.
  std::string Destination(const std::string& name) {
    const std::string destination = temp / name;
    EXPECT_TRUE(
        std::filesystem::create_directories(destination + "/241/BLK_XY_050829_000005.HHN.mseed"));
    EXPECT_TRUE(
        synth::WriteFileBytes(destination + "/241/BLK_XY_050829_000005.HHN.mseed/keep", {1}));
    return destination;
  }

  struct Result {
    BatchSummary summary;
    std::size_t nStarted = 0;
  };
  // A batch of `files` into `destination` with `nJobs` workers, told to `host`.
  Result RunBatch(const SourceFileList& files, const std::string& destination, unsigned nJobs,
                  RecordingHost& host) {
    ConversionJob job;
    Batch batch(workspace, host, job);
    BatchConfig config;
    config.fields = {source, destination, "XY", "HH"};
    config.jobs = nJobs;
    config.files = files;
    EXPECT_EQ(batch.Start(config, sink), StartResult::kBatchBegun);
    batch.Run([&host] { return host.StopRequested(); });
    return {batch.LastBatch(), host.started.size()};
  }

  testing::TempDir temp;
  const std::string source = temp / "source";
  testing::RecordingSink sink;
  ConversionWorkspace workspace;
};

// Every kind of step a batch has, run by 2, 3 and 8 workers: the output folders, the reports and
// the counts are those of one workspace converting one file after the other.
TEST_F(ParallelBatchTest, OutputsMessagesAndCountsEqualAOneByOneBatch) {
  // Two different recordings whose outputs have the same names; the first is large, so the second
  // would begin while it converts. It must wait for the first to claim the names, and the first,
  // with more samples, keeps them.
  const std::string early = Write("early.r01", {"SAM", "290805", "000000", 100}, 600'000, 1);
  const std::string late = Write("late.r01", {"SAM", "290805", "000000", 100}, 4'000, 2);
  const std::string locked = Write("locked.r03", {"LCK", "290805", "000003", 100}, 2'000, 3);
  std::string deep = source;
  for (int level = 0; level < 3; ++level) {
    deep += "/" + std::string(90, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0777), 0);
  }
  ASSERT_TRUE(synth::WriteFileBytes(source + "/bad.r02", std::vector<std::uint8_t>(500, 7)));
  const SourceFileList files = {
      early,
      late,
      Write("other.r01", {"OTH", "300805", "120000", 200}, 30'000, 4),
      source + "/bad.r02",
      locked,
      source + "/missing.r04",
      Write("blocked.r05", {"BLK", "290805", "000005", 100}, 2'000, 5),
      Write(deep.substr(source.size() + 1) + "/long.r06", {"LNG", "290805", "000006", 100}, 2'000,
            6),
      Write("last.r07", {"LST", "311205", "235959", 50}, 9'000, 7),
  };
  const int holder = ::open(locked.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  // The one-by-one batch.
  const std::string reference = Destination("reference");
  StoreBatchSettings(workspace, reference, "XY", "HH");
  std::vector<FileStep> expected;
  int nConverted = 0;
  RecordingClaims claims;
  for (const std::string& path : files) {
    sink.messages.clear();
    const RecordingIdentity identity = ReadRecordingIdentity(workspace, path, {});
    const FileResult result = ConvertClaimedFile(workspace, sink, path, {}, identity, claims);
    const std::string& superseded = result.replaced;
    FileStep step{result.outcome == FileOutcome::kConverted, {}};
    for (const auto& m : sink.messages)
      step.messages.push_back(Describe(m.subject, m.text, m.icon, m.detail));
    nConverted += step.bConverted && superseded.empty();
    expected.push_back(step);
  }
  ASSERT_EQ(nConverted, 3);
  ASSERT_EQ(expected[1].messages,
            std::vector<std::string>{late + ": " + kKeptByLongerText + " " + early});
  const auto referenceTree = Snapshot(reference);
  const auto sam = testing::ReadMseedFile(reference + "/241/SAM_XY_050829_000000.HHZ.mseed");
  EXPECT_TRUE(sam.Clean()) << sam.error;
  EXPECT_TRUE(sam.samples == synth::TypicalNoise(600'000, 1));

  std::vector<std::size_t> allIndices(files.size());
  std::vector<std::int32_t> allCounts(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    allIndices[i] = i;
    allCounts[i] = static_cast<std::int32_t>(i + 1);
  }
  for (unsigned nJobs : {2u, 3u, 8u}) {
    SCOPED_TRACE("jobs " + std::to_string(nJobs));
    const std::string destination = Destination("jobs" + std::to_string(nJobs));
    RecordingHost host;
    const Result result = RunBatch(files, destination, nJobs, host);
    EXPECT_EQ(result.summary.files, static_cast<std::int32_t>(files.size()));
    EXPECT_EQ(result.summary.converted, nConverted);
    EXPECT_FALSE(result.summary.stopped);
    EXPECT_EQ(result.nStarted, files.size());
    EXPECT_EQ(host.started, allIndices);
    EXPECT_EQ(host.reported, allIndices);
    EXPECT_EQ(host.done, allCounts);
    EXPECT_FALSE(host.bOverlapped);
    ASSERT_EQ(host.steps.size(), expected.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(host.steps[i].bConverted, expected[i].bConverted) << files[i];
      EXPECT_EQ(WithoutFolder(host.steps[i].messages, destination),
                WithoutFolder(expected[i].messages, reference))
          << files[i];
    }
    EXPECT_TRUE(Snapshot(destination) == referenceTree);
  }
  ::close(holder);
}

// Two recorder files of one station, network and start: the recording with more samples keeps the
// output names in whichever order the search finds them (on a tie, the one found first), identical
// recordings are harmless, and the count leaves out the file whose outputs do not stand. The same
// with one, two and three workers.
TEST_F(ParallelBatchTest, DuplicateRecordingsKeepTheOneWithMoreSamples) {
  const synth::RecorderHeader header{"DUP", "290805", "120000", 100};
  const std::string full = Write("full.r01", header, 1'000, 1);
  const std::string other = Write("other.r01", header, 1'000, 2);
  // A copy cut short: 600 whole sample groups and four bytes of the next.
  std::ifstream in(full, std::ios::binary);
  const std::vector<std::uint8_t> whole{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::uint8_t> bytes = whole;
  bytes.resize(kRecorderHeaderSize + 600 * kSampleGroupSize + 4);
  const std::string cut = source + "/cut.r01";
  ASSERT_TRUE(synth::WriteFileBytes(cut, bytes));
  const std::string copy = source + "/copy.r01";
  ASSERT_TRUE(synth::WriteFileBytes(copy, whole));
  const std::string leftOut =
      cut + ": The last 4 byte(s), an incomplete sample group, are left out.";

  const struct Case {
    SourceFileList files;
    std::int32_t nConverted;
    std::vector<std::vector<std::string>> messages;  // of each file's step
    std::vector<std::int32_t> samples;               // the Z output's, as the batch leaves it
  } cases[] = {
      {{full, cut},
       1,
       {{}, {cut + ": " + kKeptByLongerText + " " + full}},
       synth::TypicalNoise(1'000, 1)},
      {{cut, full},
       1,
       {{leftOut}, {cut + ": " + kReplacedByLongerText + " " + full}},
       synth::TypicalNoise(1'000, 1)},
      {{full, copy}, 2, {{}, {}}, synth::TypicalNoise(1'000, 1)},
      {{full, other},
       1,
       {{}, {other + ": " + kKeptByFirstText + " " + full}},
       synth::TypicalNoise(1'000, 1)},
      {{other, full},
       1,
       {{}, {full + ": " + kKeptByFirstText + " " + other}},
       synth::TypicalNoise(1'000, 2)},
      {{cut, full, copy},
       2,
       {{leftOut}, {cut + ": " + kReplacedByLongerText + " " + full}, {}},
       synth::TypicalNoise(1'000, 1)},
  };
  int nCase = 0;
  for (const Case& c : cases) {
    for (unsigned nJobs : {1u, 2u, 3u}) {
      SCOPED_TRACE("case " + std::to_string(nCase) + ", jobs " + std::to_string(nJobs));
      const std::string destination =
          temp / ("dup" + std::to_string(nCase) + "_" + std::to_string(nJobs));
      ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
      RecordingHost host;
      const Result result = RunBatch(c.files, destination, nJobs, host);
      EXPECT_EQ(result.summary.converted, c.nConverted);
      ASSERT_EQ(host.steps.size(), c.files.size());
      for (std::size_t i = 0; i < c.files.size(); ++i) {
        EXPECT_EQ(host.steps[i].messages, c.messages[i]) << c.files[i];
      }
      const auto z = testing::ReadMseedFile(destination + "/241/DUP_XY_050829_120000.HHZ.mseed");
      EXPECT_TRUE(z.Clean()) << z.error;
      EXPECT_TRUE(z.samples == c.samples);
    }
    ++nCase;
  }
}

// Stop asked before file k starts: files 0 to k-1 convert and are reported, no other one starts,
// and Stop is not asked again.
TEST_F(ParallelBatchTest, StopEndsTheBatchBeforeTheNextFile) {
  SourceFileList files;
  for (int f = 0; f < 6; ++f) {
    const std::string digit = std::to_string(f);
    files.push_back(
        Write("f" + digit + ".r01", {"STP", "290805", "00000" + digit, 100}, 20'000, f));
  }
  const struct Case {
    unsigned nJobs;
    int nAllowed;  // files started before Stop is asked
  } cases[] = {{2, 0}, {2, 1}, {3, 2}, {2, 5}, {8, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("jobs " + std::to_string(c.nJobs) + ", started " + std::to_string(c.nAllowed));
    const std::string destination =
        temp / ("stop" + std::to_string(c.nJobs) + "_" + std::to_string(c.nAllowed));
    ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
    RecordingHost host(c.nAllowed);
    const Result result = RunBatch(files, destination, c.nJobs, host);
    EXPECT_TRUE(result.summary.stopped);
    EXPECT_EQ(result.summary.converted, c.nAllowed);
    EXPECT_EQ(result.nStarted, static_cast<std::size_t>(c.nAllowed));
    EXPECT_EQ(host.nAsked, c.nAllowed + 1);
    EXPECT_EQ(host.reported.size(), static_cast<std::size_t>(c.nAllowed));
    for (std::size_t i = 0; i < host.reported.size(); ++i) EXPECT_EQ(host.reported[i], i);
    std::size_t nOutputs = 0;
    for (const auto& [name, bytes] : Snapshot(destination)) nOutputs += name.back() != '/';
    EXPECT_EQ(nOutputs, 3u * c.nAllowed);
    for (int f = 0; f < 6; ++f) {
      EXPECT_EQ(testing::FileExists(destination + "/241/STP_XY_050829_00000" + std::to_string(f) +
                                    ".HHE.mseed"),
                f < c.nAllowed)
          << f;
    }
  }
}

// The names that decide whether two files may convert together.
TEST_F(ParallelBatchTest, OutputStemsComeFromTheHeader) {
  const std::string a = Write("a.r01", {"ABC", "290805", "092615", 100}, 100, 1);
  const std::string b = Write("b.r01", {"ABC", "290805", "092615", 200}, 300, 2);
  const std::string lower = Write("c.r01", {"abc", "290805", "092615", 100}, 100, 3);
  const std::string later = Write("d.r01", {"ABC", "290805", "092616", 100}, 100, 4);
  ASSERT_TRUE(synth::WriteFileBytes(source + "/short.r01", std::vector<std::uint8_t>(100, 'H')));
  StoreBatchSettings(workspace, "/out", "XY", "HH");
  const struct Case {
    std::string path;
    StationCodeChoice station;
    std::string stem;
  } cases[] = {
      {a, {}, "241/abc_xy_050829_092615"},
      {b, {}, "241/abc_xy_050829_092615"},
      {lower, {}, "241/abc_xy_050829_092615"},
      {later, {}, "241/abc_xy_050829_092616"},
      {a, {true, "Zz"}, "241/zz_xy_050829_092615"},
      // The output's name ends the code at its first space, and so does the stem.
      {a, {true, "A B"}, "241/a_xy_050829_092615"},
      {source + "/short.r01", {}, ""},
      {source + "/none.r01", {}, ""},
      {source, {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadOutputStem(workspace, c.path, c.station), c.stem) << c.path;
  }
}

// A job whose files finish in list order, logging what the batch asks of it beside the events
// the batch tells, in one log. Preparing every fifth file is slow, and so is completing every
// third, so that workers run ahead of the file completing and wait for one another.
class LoggingJob : public FileJob, public BatchObserver {
 public:
  explicit LoggingJob(std::size_t nFiles) : workspaces_(nFiles) {}

  Order order() const override { return Order::kListOrder; }
  std::string Prepare(const JobFile& file, ConversionWorkspace& workspace) override {
    const std::size_t index = file.index;
    if (index % 5 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard lock(mutex_);
    workspaces_[index] = &workspace;
    maxAhead = std::max(maxAhead, ++ahead_);
    // Names of its own: in list order they hold back nothing.
    return "names " + std::to_string(index);
  }
  FileResult Complete(const JobFile& file, ConversionWorkspace& workspace,
                      MessageSink& sink) override {
    const std::size_t index = file.index;
    const std::string& path = file.path;
    if (completing_.exchange(true)) bOverlapped = true;
    if (index % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
      std::lock_guard lock(mutex_);
      if (workspaces_[index] != &workspace) bOtherWorkspace = true;
      --ahead_;
      log.push_back("complete " + std::to_string(index));
    }
    sink.Show({"added", MessageIcon::Warning, path});
    completing_ = false;
    return {index % 2 == 0 ? FileOutcome::kConverted : FileOutcome::kInvalidFormat};
  }
  void Reported(std::size_t index, FileAmendments&) override {
    Log("reported " + std::to_string(index));
  }
  void Ending(FileAmendments& amendments) override {
    Log("ending");
    // What the end learns takes a file back from the converted, as a day file let go does.
    amendments.Amend(0, FileOutcome::kLetGo);
  }
  void FileAmended(std::size_t index, FileOutcome) override {
    Log("amended " + std::to_string(index));
  }

  void FileStarted(std::size_t index, const std::string&) override {
    Log("started " + std::to_string(index));
  }
  void FilesDone(std::int32_t nDone) override { Log("done " + std::to_string(nDone)); }
  void FileFinished(const FinishedFile& file) override {
    Log("finished " + std::to_string(file.index) + " " + file.messages.at(0).text);
  }
  void StoppedBefore(std::size_t index, const std::string&) override {
    Log("stopped before " + std::to_string(index));
  }
  void BatchEnded(const BatchSummary& summary) override {
    Log("ended " + std::to_string(summary.converted) + (summary.stopped ? " stopped" : ""));
  }

  std::vector<std::string> log;
  int maxAhead = 0;  // files prepared at once and not yet completed
  bool bOverlapped = false;
  bool bOtherWorkspace = false;

 private:
  void Log(std::string line) {
    std::lock_guard lock(mutex_);
    log.push_back(std::move(line));
  }

  std::mutex mutex_;
  std::atomic<bool> completing_ = false;
  std::vector<ConversionWorkspace*> workspaces_;
  int ahead_ = 0;
};

// What a batch of `nFiles` with `nJobs` workers, stopped before file `stopBefore` (-1: never),
// logs: each file completing one at a time in list order with the workspace that prepared it, its
// events around it, then the end.
TEST_F(ParallelBatchTest, OrderedJobCompletesFilesInListOrderWhilePreparingAhead) {
  constexpr std::size_t kFiles = 30;
  SourceFileList files;
  for (std::size_t f = 0; f < kFiles; ++f) files.push_back(source + "/f" + std::to_string(f));
  const struct Case {
    unsigned nJobs;
    int stopBefore;
  } cases[] = {{1, -1}, {2, -1}, {3, -1}, {8, -1}, {1, 4}, {3, 0}, {3, 17}, {8, 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE("jobs " + std::to_string(c.nJobs) + ", stop " + std::to_string(c.stopBefore));
    LoggingJob job(kFiles);
    Batch batch(workspace, job, job);
    BatchConfig config;
    config.fields = {source, source, "XY", "HH"};
    config.jobs = c.nJobs;
    config.files = files;
    ASSERT_EQ(batch.Start(config, sink), StartResult::kBatchBegun);
    int nAsked = 0;
    batch.Run([&] { return nAsked++ == c.stopBefore; });

    const std::size_t nCompleted = c.stopBefore < 0 ? kFiles : c.stopBefore;
    std::vector<std::string> expected;
    int nConverted = 0;
    for (std::size_t f = 0; f < nCompleted; ++f) {
      const std::string i = std::to_string(f);
      nConverted += f % 2 == 0;
      expected.insert(expected.end(), {"started " + i, "complete " + i, "finished " + i + " added",
                                       "reported " + i, "done " + std::to_string(f + 1)});
    }
    if (c.stopBefore >= 0) {
      const std::string i = std::to_string(c.stopBefore);
      expected.insert(expected.end(), {"started " + i, "stopped before " + i});
    }
    expected.insert(expected.end(), {"ending", "amended 0",
                                     "ended " + std::to_string(nConverted - 1) +
                                         (c.stopBefore >= 0 ? " stopped" : "")});
    EXPECT_EQ(job.log, expected);
    // Stop is asked once for each file whose turn came.
    EXPECT_EQ(nAsked, static_cast<int>(nCompleted) + (c.stopBefore >= 0));
    EXPECT_FALSE(job.bOverlapped);
    EXPECT_FALSE(job.bOtherWorkspace);
    // A worker keeps its workspace until its file completes: never more files ahead than workers.
    EXPECT_LE(job.maxAhead, static_cast<int>(c.nJobs));
    if (c.nJobs > 1 && c.stopBefore != 0) {
      EXPECT_GT(job.maxAhead, 1);
    }
    EXPECT_EQ(batch.LastBatch().converted, nConverted - 1);
    // The file taken back keeps its new outcome in the result.
    const BatchResult result = batch.Result();
    ASSERT_EQ(result.outcomes.size(), nCompleted);
    if (nCompleted > 0) {
      EXPECT_EQ(result.outcomes[0], FileOutcome::kLetGo);
    }
  }
}

}  // namespace
}  // namespace sismova
