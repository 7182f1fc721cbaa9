/*
 * Drives the batch with a fake window and real recorder files in a temporary folder, so that
 * searches, conversions and outputs are real while the message loop is not. The fake only records
 * what is posted or started; each test hands those events back to the driver itself, which lets it
 * stop, close or change a field between two exact steps. What the user would see is then compared
 * with the outputs on disk. A batch must be begun by Start before steps have an effect, and each
 * file but the last is followed by a timer tick that posts the next step.
 */
#include "batch/batch_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>

#include "batch/control_ids.h"
#include "tests/support/mseed_reader.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova {
namespace {

// The window as the batch sees it: fields to type into, and everything the batch shows.
class FakeWindow : public BatchWindow {
 public:
  // Records the message before running the hook, so a hook sees its own box already recorded. The
  // hook runs inside the driver's step, just as a modal box's nested message loop would.
  void Show(const Message& message) override {
    messages.Show(message);
    if (onMessage) onMessage();
  }
  // Labels and edits share one map, so a test reads back a label the same way as it types into a
  // field. Looking up an identifier that was never set adds an empty text, so an untouched edit
  // reads as empty.
  std::string GetControlText(int nControlId) override { return texts[nControlId]; }
  void SetLabelText(int nControlId, const std::string& text) override { texts[nControlId] = text; }
  void EnableButton(int nControlId, bool bEnable) override { enabled[nControlId] = bEnable; }
  void SetProgressRange(std::int32_t nLower, std::int32_t nUpper) override {
    range = {nLower, nUpper};
  }
  void SetProgressPosition(std::int32_t nPosition) override { position = nPosition; }
  // Counts posts instead of calling the driver: a direct call would nest every step in the one
  // before and leave a test no moment to act between them.
  void PostConvertNext() override { ++nPosted; }
  void StartStepTimer() override { bTimerStarted = true; }
  void StopStepTimer() override { bTimerStarted = false; }

  // A batch goes on only through a posted message or the timer, so when neither is there nothing
  // more will happen unless the user acts.
  bool StepPending() const { return nPosted > 0 || bTimerStarted; }
  // Both buttons are checked, so a half-switched window, with both enabled or both disabled,
  // counts neither as running nor as idle.
  bool ShowsRunning() const { return !enabled.at(control::kStart) && enabled.at(control::kStop); }
  bool ShowsIdle() const { return enabled.at(control::kStart) && !enabled.at(control::kStop); }

  std::map<int, std::string> texts;
  // Starts in the Idle state because the driver's constructor touches no button, and at() in the
  // two checks above throws for a button without an entry.
  std::map<int, bool> enabled = {{control::kStart, true}, {control::kStop, false}};
  // The -1 values here and in the position are ones no batch sets, so a test can tell an untouched
  // bar from one set to 0.
  std::pair<std::int32_t, std::int32_t> range = {-1, -1};
  std::int32_t position = -1;
  int nPosted = 0;
  bool bTimerStarted = false;
  testing::RecordingSink messages;
  std::function<void()> onMessage;
};

// Gives each test an allocated workspace, existing source and destination folders and fields that
// pass Start's checks, so a test changes only what it is about. The helpers write recorder files,
// predict output paths and play the message loop.
class BatchDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver member already exists here, but its constructor only keeps references, so
    // allocating now is early enough for the first step. The ASSERT ends the setup when allocation
    // fails.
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
    // The same samples serve all three components. Tests that need several recordings give each
    // its own start time, since station, network, date and time form the output name and equal
    // names would make the files compete for the same outputs.
    auto z = synth::TypicalNoise(500, 1);
    EXPECT_TRUE(synth::WriteFileBytes(
        path, synth::BuildRecorderFile({"ABC", "290805", time, 100}, z, z, z)));
    return path;
  }

  std::string Output(const std::string& time, char component = 'Z') const {
    // The folder is the day of the year: 29 August 2005 is 212 days to the end of July plus 29, so
    // 241. The name turns the recorder's day-first 290805 into 050829. With the default time the Z
    // output is 241/ABC_XY_050829_092615.HHZ.mseed.
    return destination + "/241/ABC_XY_050829_" + time + ".HH" + component + ".mseed";
  }

  // Delivers one pending event as the window's message loop would: a tick, or a posted step.
  bool DeliverOne() {
    // A tick converts nothing; it stops the timer and posts the step, which the next call
    // delivers. The count of exactly 1 also shows that no message was waiting while the timer ran.
    if (window.bTimerStarted) {
      driver.OnTimer();
      EXPECT_FALSE(window.bTimerStarted);
      EXPECT_EQ(window.nPosted, 1);
      return true;
    }
    if (window.nPosted == 0) return false;
    // The message leaves the queue before it is handled, as in a real loop. Were it counted down
    // afterwards, a check made under a box during the step would still see a pending step.
    --window.nPosted;
    driver.OnConvertNext();
    return true;
  }

  // Runs the batch to its end; buttons must look Idle once no step is pending.
  void RunToEnd() {
    // Ticks and steps alternate until the driver leaves neither behind, which is how both a
    // completed and a stopped batch end.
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
      // Takes the tick as well, so that the next file's step is already posted on return and a
      // test can change a field or click Stop just before it. After the last file there is no
      // timer and nothing is delivered here.
      if (window.bTimerStarted) DeliverOne();
    }
  }

  testing::TempDir temp;
  const std::string source = temp / "source";
  const std::string destination = temp / "destination";
  // Members are built in this order and destroyed in reverse: the folders need the temporary
  // directory first, and the driver holds references to the window and the workspace, so it must
  // come after both.
  FakeWindow window;
  ConversionWorkspace workspace;
  BatchDriver driver{window, workspace};
};

const std::string kStationCharacters =
    "The Station code cannot contain < > : \" / \\ | ? * or control characters!";

// Each case breaks one or more fields and expects exactly one box. Where two fields are bad, the
// text expected is that of the earlier check, which is what fixes the order: an empty network code
// beside a three-letter channel must report the network code.
TEST_F(BatchDriverTest, StartChecksInTheirOrder) {
  struct Case {
    std::map<int, std::string> fields;
    std::string text;
    MessageIcon icon;
  };
  // The slash and 259 letters make 260 characters, one more than a path may have. The slash is
  // needed because a text without a separator is refused earlier as invalid.
  const std::string longFolder = "/" + std::string(259, 'a');
  const auto kWarning = MessageIcon::Warning;
  const std::string kNetworkCharacters =
      "The Network code cannot contain < > : \" / \\ | ? * or control characters!";
  const std::string kChannelCharacters =
      "The Channel Identifier cannot contain < > : \" / \\ | ? * or control characters!";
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
    // The leading letter makes a two-character code, which passes the empty and the length checks,
    // so only the character check can refuse it. Twelve characters in three codes add 36 cases.
    const std::string code = std::string("A") + bad;
    additional.push_back({{{control::kNetworkCode, code}}, kNetworkCharacters, kWarning});
    additional.push_back({{{control::kChannelId, code}}, kChannelCharacters, kWarning});
    additional.push_back({{{control::kStationCode, code}}, kStationCharacters, kWarning});
  }
  // With a recorder file in the source folder, a Start that slipped past its checks would begin a
  // batch and fail the case, rather than end as one that found no files.
  WriteRecorder("x.r01");
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), additional.begin(), additional.end());
  for (const Case& c : all) {
    // A new window and driver for each case keep one refusal from hiding another's effects; the
    // workspace can be shared because a refused Start stores nothing in it.
    FakeWindow fresh;
    fresh.texts = window.texts;
    for (const auto& [id, text] : c.fields) fresh.texts[id] = text;
    // The search writes its count into this label, so finding the text unchanged shows that the
    // refusal came before any search.
    fresh.texts[control::kCountLabel] = "before";
    BatchDriver checked(fresh, workspace);
    // The switch is set just for the cases that give a station code. The others leave that edit
    // empty, and would be refused for it if the switch were on.
    checked.bUseStationCode = c.fields.count(control::kStationCode) > 0;
    EXPECT_EQ(checked.OnStart(), StartResult::kRefused) << c.text;
    ASSERT_EQ(fresh.messages.messages.size(), 1u) << c.text;
    EXPECT_EQ(fresh.messages.messages[0].text, c.text);
    EXPECT_EQ(fresh.messages.messages[0].icon, c.icon) << c.text;
    // Nothing else changed.
    EXPECT_EQ(fresh.texts[control::kCountLabel], "before") << c.text;
    EXPECT_TRUE(fresh.ShowsIdle()) << c.text;
    EXPECT_EQ(fresh.position, -1) << c.text;
    EXPECT_FALSE(fresh.StepPending()) << c.text;
    EXPECT_TRUE(checked.Files().empty()) << c.text;
  }
}

// The longest output path under the destination, with these codes, just fits 255 characters; a
// station code is checked only while Use Station Code is set.
TEST_F(BatchDriverTest, StartTakesTheLongestDestinationWhoseOutputsFit) {
  const std::string strStationCode = "A/B";
  // Below the destination the longest path adds 37 characters with two-letter codes: 5 for the day
  // folder and its slashes, 5 for the station, 21 for the codes, date and time with their
  // separators, and 6 for the extension. 218 and 37 make 255. One-letter codes save two
  // characters, hence 220.
  for (const auto& [network, channel, longest] :
       {std::tuple{"XY", "HH", 218u}, std::tuple{"X", "H", 220u}}) {
    // The slash is one of the counted characters, so the path is exactly as long as the limit for
    // these codes. It need not exist, since CheckStartFields leaves that to
    // CheckDestinationFolder.
    StartFields fields{source, "/" + std::string(longest - 1, 'a'), network, channel};
    EXPECT_TRUE(CheckStartFields(fields, window.messages)) << longest;
    EXPECT_FALSE(CheckStartFields(fields, window.messages, &strStationCode)) << longest;
    // One more character takes the longest output path to 256, the first length refused.
    fields.strDestination += "a";
    EXPECT_FALSE(CheckStartFields(fields, window.messages)) << longest;
  }
  // Two messages for each pair of codes, in the order of the calls; the first call of each round
  // passes and adds none.
  EXPECT_EQ(window.messages.Texts(),
            (std::vector<std::string>{kStationCharacters, "The destination path is too long.",
                                      kStationCharacters, "The destination path is too long."}));
}

TEST_F(BatchDriverTest, CodesAreStoredPaddedToTwoCharacters) {
  // A single space is not empty, so it passes and is stored as two spaces. Just the network code
  // is padded: the one-letter channel identifier is expected back as it was typed.
  for (const auto& [typed, stored] :
       std::map<std::string, std::string>{{"X", "X "}, {" ", "  "}, {"XY", "XY"}}) {
    window.texts[control::kNetworkCode] = typed;
    // Not assigned from a literal: GCC 12 warns falsely (-Wrestrict) on that inlined copy here.
    window.texts[control::kChannelId] = std::string(1, 'B');
    // The settings are stored before the search, so the workspace can be checked although no batch
    // begins.
    EXPECT_EQ(driver.OnStart(), StartResult::kNoFiles);  // the source folder is empty
    EXPECT_STREQ(workspace.szNetworkCode, stored.c_str());
    EXPECT_STREQ(workspace.szChannelId, "B");
  }
  EXPECT_TRUE(window.messages.messages.empty());
}

TEST_F(BatchDriverTest, NoFolderOrNoFileFoundLeavesTheWindowIdle) {
  synth::WriteFileBytes(source + "/notes.txt", {1});
  WriteRecorder("x.r01");
  // A folder that does not exist, a path that names a file, and an existing folder with nothing in
  // it all end alike: a count of zero, no box and no pending step.
  for (const std::string& folder : {source + "/missing", source + "/x.r01", destination}) {
    window.texts[control::kSourceFolder] = folder;
    EXPECT_EQ(driver.OnStart(), StartResult::kNoFiles) << folder;
    EXPECT_EQ(window.texts[control::kCountLabel], "0 file(s) found!");
    EXPECT_TRUE(window.ShowsIdle());
    EXPECT_FALSE(window.StepPending());
  }
  EXPECT_TRUE(window.messages.messages.empty());
}

TEST_F(BatchDriverTest, OneFileConverted) {
  WriteRecorder("x.r01");
  // The search joins folder and name with a slash of its own and keeps the typed one, which is why
  // the path checked below holds two in a row. The file still opens, as repeated slashes count as
  // one.
  window.texts[control::kSourceFolder] = source + "/";
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  EXPECT_EQ(window.texts[control::kCountLabel], "1 file(s) found!");
  // The upper end is the number of files less one, because the bar shows the index of the last
  // finished file. One file gives 0 to 0, three give 0 to 2.
  EXPECT_EQ(window.range, std::make_pair(0, 0));
  EXPECT_TRUE(window.ShowsRunning());
  EXPECT_EQ(window.nPosted, 1);

  DeliverOne();
  EXPECT_EQ(window.position, 0);
  EXPECT_FALSE(window.StepPending());
  EXPECT_EQ(window.texts[control::kCountLabel], "1 of 1 file(s) converted");
  EXPECT_EQ(window.texts[control::kFileLabel], "Conversion completed!");
  EXPECT_STREQ(workspace.szFilePath, (source + "//x.r01").c_str());
  EXPECT_TRUE(window.ShowsIdle());
  EXPECT_TRUE(testing::FileExists(Output("092615")));
  EXPECT_TRUE(window.messages.messages.empty());
  EXPECT_EQ(driver.LastBatch().nConvertedFiles, 1);
}

TEST_F(BatchDriverTest, OneFileRejected) {
  synth::WriteFileBytes(source + "/x.r01", std::vector<std::uint8_t>(200, 'x'));
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  RunToEnd();
  EXPECT_EQ(window.texts[control::kCountLabel], "0 of 1 file(s) converted");
  // The bar counts files whose step has finished, whether converted or not, so a rejected file
  // moves it just as a good one does.
  EXPECT_EQ(window.position, 0);
  ASSERT_EQ(window.messages.Texts(), std::vector<std::string>{"Invalid Format!"});
  EXPECT_EQ(window.messages.messages[0].subject, source + "/x.r01");
}

TEST_F(BatchDriverTest, StepsFollowTheStateTable) {
  for (const char* time : {"000001", "000002", "000003"})
    WriteRecorder(std::string(time) + ".r01", time);
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  EXPECT_EQ(window.texts[control::kCountLabel], "3 file(s) found!");
  EXPECT_EQ(window.range, std::make_pair(0, 2));
  // For each file the posted step is delivered and its effects checked, then the tick that posts
  // the next one. After the third file there must be no tick left and the window must be idle.
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(window.nPosted, 1);
    EXPECT_FALSE(window.bTimerStarted);
    DeliverOne();
    // The label still names the file just converted while the tick is awaited; the last step
    // replaces it at once, as the batch ends within that step.
    EXPECT_EQ(window.texts[control::kFileLabel],
              k < 2 ? driver.Files()[k] : "Conversion completed!");
    EXPECT_EQ(window.position, k);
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

TEST_F(BatchDriverTest, StopWhileAFileConvertsEndsBeforeTheNext) {
  const int nFiles = 4;
  for (int f = 0; f < nFiles; ++f) {
    WriteRecorder("f" + std::to_string(f) + ".r01", "00000" + std::to_string(f));
  }
  // Stops once after each file but the last. The later rounds convert files whose outputs are
  // already there from earlier rounds, and these count as converted again.
  for (int k = 1; k < nFiles; ++k) {
    ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
    RunFiles(k - 1);
    // The click arrives while file k converts; the window handles it once that file is done.
    ASSERT_EQ(window.nPosted, 1);
    DeliverOne();
    // The timer is running now, so Stop has no step to interrupt. The window keeps showing a
    // running batch until the tick and one more step have been delivered, and that step ends the
    // batch instead of converting.
    driver.OnStop();
    driver.OnStop();  // Stopping stays Stopping
    EXPECT_TRUE(window.ShowsRunning());
    RunToEnd();
    EXPECT_EQ(window.texts[control::kCountLabel],
              std::to_string(k) + " of " + std::to_string(nFiles) + " file(s) converted");
    // The index k is the file after the k converted ones: the ending step puts its name in the
    // label without converting it, while the bar stays at k - 1. Stopping after two of four files
    // shows the third file's name and position 1.
    EXPECT_EQ(window.texts[control::kFileLabel], driver.Files()[k]);
    EXPECT_EQ(window.position, k - 1);
    EXPECT_TRUE(driver.LastBatch().bStopped);
  }
}

TEST_F(BatchDriverTest, BatchesAfterAStoppedAndACompletedOneStartAfresh) {
  for (const char* time : {"000001", "000002"}) WriteRecorder(std::string(time) + ".r01", time);
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  // Stop comes before the first step has run, so the batch ends with no file converted.
  driver.OnStop();
  RunToEnd();
  EXPECT_EQ(window.texts[control::kCountLabel], "0 of 2 file(s) converted");

  // Runs twice so that a batch follows a stopped one and then a completed one. A stop request,
  // cursor or count carried over would show as an early end or a wrong total.
  for (int batch = 0; batch < 2; ++batch) {
    ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
    DeliverOne();
    EXPECT_EQ(window.position, 0);
    RunToEnd();
    EXPECT_EQ(window.position, 1);
    EXPECT_EQ(window.texts[control::kCountLabel], "2 of 2 file(s) converted");
    EXPECT_FALSE(driver.LastBatch().bStopped);
  }
}

TEST_F(BatchDriverTest, SourceChangedDuringABatchKeepsItRunningAndStoppable) {
  for (const char* time : {"000001", "000002", "000003"})
    WriteRecorder(std::string(time) + ".r01", time);
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  RunFiles(1);
  // The running batch works from the list made at Start, so the new text has no effect on it: the
  // final count is still out of three files.
  window.texts[control::kSourceFolder] = "/somewhere/else";
  driver.OnSourceChanged();
  EXPECT_EQ(window.texts[control::kCountLabel], "");
  EXPECT_EQ(window.texts[control::kFileLabel], "");
  // One finished file leaves the bar at 0 anyway. The next step's position 1 is what shows that
  // emptying the bar did not reset the driver's own count.
  EXPECT_EQ(window.position, 0);
  EXPECT_TRUE(window.ShowsRunning());
  // Start cannot replace the list a pending step reads.
  EXPECT_EQ(driver.OnStart(), StartResult::kRefused);
  DeliverOne();
  EXPECT_EQ(window.position, 1);  // the next step puts the bar back
  driver.OnStop();
  RunToEnd();
  EXPECT_EQ(window.texts[control::kCountLabel], "2 of 3 file(s) converted");

  driver.OnSourceChanged();
  // With no batch running, the same change clears the labels and leaves the buttons idle.
  EXPECT_TRUE(window.ShowsIdle());
  EXPECT_EQ(window.texts[control::kCountLabel], "");
}

TEST_F(BatchDriverTest, FailedFilesAreReportedAndTheBatchGoesOn) {
  WriteRecorder("good.r01", "000001");
  synth::WriteFileBytes(source + "/bad.r02", std::vector<std::uint8_t>(300, 'x'));
  // Output not written: the day folder of this file is taken by a file.
  const std::string unwritable = source + "/unwritable.r03";
  // 30 August is day 242, so the plain file put in place of that day folder blocks this recording
  // alone; the others belong in folder 241.
  auto z = synth::TypicalNoise(50, 2);
  synth::WriteFileBytes(unwritable,
                        synth::BuildRecorderFile({"ABC", "300805", "000000", 100}, z, z, z));
  synth::WriteFileBytes(destination + "/242", {1});
  // A file error: an old output that cannot be replaced.
  const std::string blocked = WriteRecorder("blocked.r04", "000004");
  // The day folder must be made by hand, since a conversion would create it only later and the
  // directory that blocks the output goes inside it.
  ASSERT_EQ(::mkdir((destination + "/241").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir(Output("000004", 'N').c_str(), 0777), 0);
  // The file inside keeps the directory from being removed as an empty one, so the N output can
  // neither overwrite nor clear away what stands in its place.
  synth::WriteFileBytes(Output("000004", 'N') + "/keep", {1});
  // A path longer than the workspace holds is never cut.
  std::string deep = source;
  for (int level = 0; level < 3; ++level) {
    // Three levels of 91 characters each add 273 to the source path. No single name is near the
    // usual limit of 255, so the folders can be created although the whole path is too long for
    // the workspace.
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
  EXPECT_EQ(window.position, 4);

  // Messages are looked up by the file they concern, so the checks do not depend on the order in
  // which the search lists the files.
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
  // Searching backwards from position 0 can only match at the very start, so this tests a prefix.
  // The system's own reason follows it and is left unchecked.
  EXPECT_EQ(fileError.text.rfind("Cannot replace " + Output("000004", 'N') + ": ", 0), 0u)
      << fileError.text;
  EXPECT_TRUE(testing::FileExists(Output("000001", 'E')));
}

TEST_F(BatchDriverTest, StationCodeIsReadForEachFile) {
  for (const char* time : {"000001", "000002"}) WriteRecorder(std::string(time) + ".r01", time);
  driver.bUseStationCode = true;
  window.texts[control::kStationCode] = "ONE";
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  RunFiles(1);
  // Changed between two steps, the new code must apply to the second file only. A code read once
  // at Start would name both outputs ONE.
  window.texts[control::kStationCode] = "TWO";
  RunToEnd();
  // Each file is named after its start time, so the six characters after the folder and its slash
  // are the time in its output's name. This finds the right output whichever file was listed
  // first.
  const std::string first = driver.Files()[0].substr(source.size() + 1, 6);
  const std::string second = driver.Files()[1].substr(source.size() + 1, 6);
  EXPECT_TRUE(testing::FileExists(destination + "/241/ONE_XY_050829_" + first + ".HHZ.mseed"));
  EXPECT_TRUE(testing::FileExists(destination + "/241/TWO_XY_050829_" + second + ".HHZ.mseed"));
}

// A copy cut short beside the whole recording, in the order the file system lists them: the whole
// recording keeps the outputs, a box names both files, and the count leaves the copy out.
TEST_F(BatchDriverTest, ACutCopyNeverReplacesTheWholeRecording) {
  const auto z = synth::TypicalNoise(900, 1);
  // Both files are built from the same station, date and time, so their outputs would have the
  // same names and the lengths must decide which one keeps them.
  auto bytes = synth::BuildRecorderFile({"ABC", "290805", "092615", 100}, z, z, z);
  ASSERT_TRUE(synth::WriteFileBytes(source + "/whole.r01", bytes));
  bytes.resize(bytes.size() - 9 * 300);
  ASSERT_TRUE(synth::WriteFileBytes(source + "/copy.r01", bytes));
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  RunToEnd();
  const std::string whole = source + "/whole.r01", copy = source + "/copy.r01";
  // The order is the file system's, so both outcomes are accepted. With the whole recording first,
  // the copy is refused and never counted. With the copy first, it converts and counts, then loses
  // its place to the whole one, so the count is 1 either way.
  const bool bWholeFirst = driver.Files()[0] == whole;
  ASSERT_EQ(window.messages.messages.size(), 1u);
  const auto& box = window.messages.messages[0];
  EXPECT_EQ(box.text, bWholeFirst ? kKeptByLongerText : kReplacedByLongerText);
  EXPECT_EQ(box.subject, copy);
  EXPECT_EQ(box.detail, whole);
  EXPECT_EQ(window.texts[control::kCountLabel], "1 of 2 file(s) converted");
  EXPECT_EQ(driver.LastBatch().nConvertedFiles, 1);
  const auto decoded = testing::ReadMseedFile(Output("092615"));
  EXPECT_TRUE(decoded.Clean()) << decoded.error;
  // Compares all 900 samples, so outputs left over from the shorter copy would fail here.
  EXPECT_TRUE(decoded.samples == z);
}

// A station edit changed during a batch into a code Start would refuse refuses each file that
// meets it, with Start's text; the batch goes on, and a good code again converts the next file.
TEST_F(BatchDriverTest, StationCodeChangedDuringABatchRefusesTheFilesThatMeetIt) {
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
    // Outputs of the previous code would otherwise turn up in the listing that is compared in full
    // below.
    std::filesystem::remove_all(destination);
    ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
    window.messages.messages.clear();
    driver.bUseStationCode = true;
    window.texts[control::kStationCode] = "ABCDE";  // five characters: taken whole
    ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
    RunFiles(1);
    window.texts[control::kStationCode] = code;
    // Two files meet the bad code and each shows its own box. The batch does not stop, so the
    // fourth file's step is posted when the good code is typed.
    RunFiles(2);
    window.texts[control::kStationCode] = "XYZ";
    RunToEnd();
    EXPECT_EQ(window.texts[control::kCountLabel], "2 of 4 file(s) converted");
    // Refused files move the bar although they are not counted, so it ends at 3 with two of four
    // files converted.
    EXPECT_EQ(window.position, 3);
    ASSERT_EQ(window.messages.messages.size(), 2u);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(window.messages.messages[k].text, text);
      EXPECT_EQ(window.messages.messages[k].icon, MessageIcon::Warning);
      // The first file was converted with the good code, so the boxes belong to the files at index
      // 1 and 2.
      EXPECT_EQ(window.messages.messages[k].subject, driver.Files()[1 + k]);
    }
    const auto stamp = [&](int k) { return driver.Files()[k].substr(source.size() + 1, 6); };
    std::vector<std::string> outputs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(destination)) {
      if (entry.is_regular_file()) outputs.push_back(entry.path().filename().string());
    }
    std::sort(outputs.begin(), outputs.end());
    std::vector<std::string> expected;
    // The first and the last file are the only ones expected to have outputs, three components
    // each. Comparing the complete list of six names also shows that the refused files left
    // nothing behind.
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

TEST_F(BatchDriverTest, StepDoesNotReenterFromABoxItShows) {
  synth::WriteFileBytes(source + "/a.r01", std::vector<std::uint8_t>(200, 'x'));
  WriteRecorder("b.r02");
  ASSERT_EQ(driver.OnStart(), StartResult::kBatchBegun);
  int nBoxes = 0;
  // The box's nested message loop delivers another WM_CONVERT_NEXT and a tick.
  window.onMessage = [&] {
    ++nBoxes;
    // The outer step is still converting, so this call must return at once. If it ran a step, the
    // label, the bar or the outputs checked below would change under the open box.
    driver.OnConvertNext();
    EXPECT_EQ(window.texts[control::kFileLabel], driver.Files()[0]);
    EXPECT_EQ(window.position, -1);
    EXPECT_FALSE(testing::FileExists(Output("092615")));
    // The next step is scheduled only after the current file is done, so nothing is pending while
    // its box is open.
    EXPECT_FALSE(window.StepPending());
  };
  RunToEnd();
  EXPECT_EQ(nBoxes, 1);
  EXPECT_EQ(window.texts[control::kCountLabel], "1 of 2 file(s) converted");
  EXPECT_EQ(window.texts[control::kFileLabel], "Conversion completed!");
  EXPECT_EQ(window.position, 1);
  EXPECT_TRUE(testing::FileExists(Output("092615")));
}

TEST_F(BatchDriverTest, ClosingEndsEveryPendingStep) {
  for (const char* time : {"000001", "000002", "000003"})
    WriteRecorder(std::string(time) + ".r01", time);
  const std::string badFolder = temp / "bad";
  ASSERT_EQ(::mkdir(badFolder.c_str(), 0777), 0);
  synth::WriteFileBytes(badFolder + "/bad.r01", std::vector<std::uint8_t>(200, 'x'));
  // Counts regular files only, because the day folders are listed as well. Each converted recorder
  // file gives three.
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
    FakeWindow fresh;
    fresh.texts = window.texts;
    fresh.texts[control::kSourceFolder] = c.folder;
    BatchDriver closing(fresh, workspace);
    // The hook closes the window from within the driver's own step, so the step returns into a
    // driver that is already closed and must neither schedule another nor show the batch's end.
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
    // Closing stops the timer but cannot take back a message already posted. In the first case one
    // is still queued, and the driver itself has to ignore it.
    EXPECT_EQ(fresh.nPosted, c.nPosted);
    // Nothing more was shown: no count of converted files, no completion.
    EXPECT_EQ(fresh.texts[control::kCountLabel], found);
    // What the queue still holds, and a stray tick, do nothing.
    const auto texts = fresh.texts;
    const std::int32_t position = fresh.position;
    const int nBefore = nOutputs();
    closing.OnTimer();
    // Two calls are more than the queue can still hold, so a step that ran just once after closing
    // would be noticed too.
    for (int k = 0; k < 2; ++k) closing.OnConvertNext();
    EXPECT_EQ(fresh.nPosted, c.nPosted);
    EXPECT_FALSE(fresh.bTimerStarted);
    EXPECT_EQ(fresh.texts, texts);
    EXPECT_EQ(fresh.position, position);
    EXPECT_EQ(nOutputs(), nBefore);
    // One step run before the close gives three outputs, none run gives none, and the file that
    // opens the box is rejected, so it leaves none.
    EXPECT_EQ(nBefore, c.bCloseUnderABox ? 0 : 3 * c.nStepsBefore);
    // The fields would still pass the checks, but a closed driver refuses without a box: the
    // message count below stays at the one box of the rejected file, or at zero.
    EXPECT_EQ(closing.OnStart(), StartResult::kRefused);
    EXPECT_EQ(fresh.messages.Texts().size(), c.bCloseUnderABox ? 1u : 0u);
  }
}

TEST_F(BatchDriverTest, StrayStepDoesNothingWhenIdle) {
  WriteRecorder("x.r01");
  // No Start has searched the folder, so the file lying there is unknown to the driver and must
  // stay unconverted.
  driver.OnConvertNext();
  EXPECT_TRUE(window.texts[control::kFileLabel].empty());
  EXPECT_FALSE(testing::FileExists(Output("092615")));
}

}  // namespace
}  // namespace sismova
