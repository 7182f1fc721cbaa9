#include "batch/window_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace sismova {
namespace {

// Controls that keep what the view gives them and log each call in order.
class LoggingControls : public WindowControls {
 public:
  void SetLabel(WindowLabel label, const std::string& text) override {
    (label == WindowLabel::kCount ? shown.countLabel : shown.fileLabel) = text;
    log.push_back((label == WindowLabel::kCount ? "count " : "file ") + text);
  }
  void EnableButton(WindowButton button, bool enabled) override {
    (button == WindowButton::kStart ? shown.startEnabled : shown.stopEnabled) = enabled;
    log.push_back(std::string(button == WindowButton::kStart ? "start " : "stop ") +
                  (enabled ? "on" : "off"));
  }
  void SetBarRange(std::int32_t lower, std::int32_t upper) override {
    shown.barLower = lower;
    shown.barUpper = upper;
    // A position outside the new range is moved into it, as a progress control does.
    shown.barPosition = std::clamp(shown.barPosition, lower, upper);
    log.push_back("range " + std::to_string(lower) + " " + std::to_string(upper));
  }
  void SetBarPosition(std::int32_t position) override {
    shown.barPosition = position;
    log.push_back("bar " + std::to_string(position));
  }
  void ShowBox(const MessageBoxContent& box) override {
    boxes.push_back(box);
    log.push_back("box " + box.text);
    if (onBox) onBox();
  }

  // Garbage until the view shows everything: the template's texts.
  WindowState shown{"Static", "x0001143.m05", 7, 9, 8, false, true};
  std::vector<std::string> log;
  std::vector<MessageBoxContent> boxes;
  std::function<void()> onBox;
};

std::vector<std::string> Paths(int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.push_back("C:\\in\\f" + std::to_string(i) + ".r01");
  return paths;
}

class WindowViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.ShowAll();
    controls.log.clear();
  }

  // The controls show what the view holds.
  void ExpectShown() { EXPECT_EQ(controls.shown, view.State()); }

  // One file's events as the batch tells them: started, finished (its messages), done.
  void RunFile(std::size_t index, const std::string& path, std::int32_t done,
               const std::vector<StoredMessage>& messages = {}) {
    view.FileStarted(index, path);
    view.FileFinished({index, path, FileOutcome::kConverted, messages});
    view.FilesDone(done);
  }

  LoggingControls controls;
  WindowView view{controls, "sismova"};
};

TEST_F(WindowViewTest, ShowAllSetsEveryControlToTheIdleWindow) {
  ExpectShown();
  const WindowState& state = view.State();
  EXPECT_EQ(state.countLabel, "");
  EXPECT_EQ(state.fileLabel, "");
  EXPECT_TRUE(state.startEnabled);
  EXPECT_FALSE(state.stopEnabled);
  EXPECT_EQ(state.barPosition, 0);
  EXPECT_FALSE(view.BatchShown());
}

// For any number of files the bar starts empty and is full once the last file is done, one step
// per file; the labels and buttons follow the batch.
TEST_F(WindowViewTest, TheBarFillsOneStepPerFileAndEndsFull) {
  for (const int count : {1, 2, 3, 7, 70'000}) {
    SCOPED_TRACE(count);
    const std::vector<std::string> files = Paths(count);
    view.BatchBegun(files);
    ExpectShown();
    EXPECT_EQ(view.State().countLabel, std::to_string(count) + " file(s) found!");
    EXPECT_EQ(view.State().barLower, 0);
    EXPECT_EQ(view.State().barUpper, count);
    EXPECT_EQ(view.State().barPosition, 0);
    EXPECT_FALSE(view.State().startEnabled);
    EXPECT_TRUE(view.State().stopEnabled);
    EXPECT_TRUE(view.BatchShown());
    for (int i = 0; i < count; ++i) {
      RunFile(i, files[i], i + 1);
      if (i < 3 || i == count - 1) {
        ExpectShown();
        EXPECT_EQ(view.State().fileLabel, files[i]);
        EXPECT_EQ(view.State().barPosition, i + 1);
        EXPECT_FALSE(view.State().startEnabled);
      }
    }
    EXPECT_EQ(controls.shown.barPosition, controls.shown.barUpper);
    EXPECT_GT(controls.shown.barUpper, controls.shown.barLower);
    view.BatchEnded({count, count - 1, false});
    ExpectShown();
    EXPECT_EQ(view.State().countLabel,
              std::to_string(count - 1) + " of " + std::to_string(count) + " file(s) converted");
    EXPECT_EQ(view.State().fileLabel, "Conversion completed!");
    EXPECT_EQ(view.State().barPosition, count);
    EXPECT_TRUE(view.State().startEnabled);
    EXPECT_FALSE(view.State().stopEnabled);
    EXPECT_FALSE(view.BatchShown());
  }
}

// Each event changes only what it shows, in the order the window applies it.
TEST_F(WindowViewTest, EachEventTellsOnlyWhatChanges) {
  const std::vector<std::string> files = Paths(2);
  view.BatchBegun(files);
  RunFile(0, files[0], 1);
  RunFile(1, files[1], 2);
  view.BatchEnded({2, 2, false});
  EXPECT_EQ(controls.log,
            (std::vector<std::string>{"count 2 file(s) found!", "start off", "stop on", "range 0 2",
                                      "file " + files[0], "bar 1", "file " + files[1], "bar 2",
                                      "count 2 of 2 file(s) converted", "start on", "stop off",
                                      "file Conversion completed!"}));
  // The same batch again: the range stands, the bar goes back to 0.
  controls.log.clear();
  view.BatchBegun(files);
  EXPECT_EQ(controls.log,
            (std::vector<std::string>{"count 2 file(s) found!", "start off", "stop on", "bar 0"}));
  ExpectShown();
}

TEST_F(WindowViewTest, NoFileFoundChangesOnlyTheCountLabel) {
  view.BatchBegun({});
  EXPECT_EQ(controls.log, std::vector<std::string>{"count 0 file(s) found!"});
  EXPECT_FALSE(view.BatchShown());
  ExpectShown();
}

// Stop during file k of n: the count of the files converted, the label keeps the file the batch
// stopped before, the bar the files done.
TEST_F(WindowViewTest, AStoppedBatchKeepsTheFileItStoppedBefore) {
  const std::vector<std::string> files = Paths(4);
  view.BatchBegun(files);
  RunFile(0, files[0], 1);
  RunFile(1, files[1], 2);
  view.FileStarted(2, files[2]);
  view.StoppedBefore(2, files[2]);
  view.BatchEnded({4, 1, true});
  ExpectShown();
  EXPECT_EQ(view.State().countLabel, "1 of 4 file(s) converted");
  EXPECT_EQ(view.State().fileLabel, files[2]);
  EXPECT_EQ(view.State().barPosition, 2);
  EXPECT_TRUE(view.State().startEnabled);
  EXPECT_FALSE(view.State().stopEnabled);
}

// A change of the source folder empties the labels and the bar; during a batch the buttons stay
// as they are, so that Stop still works, and the next file puts the bar back.
TEST_F(WindowViewTest, SourceChangedEmptiesLabelsAndBarAndKeepsARunningBatchStoppable) {
  const std::vector<std::string> files = Paths(3);
  view.BatchBegun(files);
  RunFile(0, files[0], 1);
  view.SourceChanged();
  ExpectShown();
  EXPECT_EQ(view.State().countLabel, "");
  EXPECT_EQ(view.State().fileLabel, "");
  EXPECT_EQ(view.State().barPosition, 0);
  EXPECT_FALSE(view.State().startEnabled);
  EXPECT_TRUE(view.State().stopEnabled);
  RunFile(1, files[1], 2);
  EXPECT_EQ(view.State().barPosition, 2);
  view.BatchEnded({3, 2, true});
  view.SourceChanged();
  ExpectShown();
  EXPECT_EQ(view.State().countLabel, "");
  EXPECT_TRUE(view.State().startEnabled);
  EXPECT_FALSE(view.State().stopEnabled);
}

TEST_F(WindowViewTest, WithoutConversionStartStaysDisabled) {
  view.ConversionUnavailable();
  ExpectShown();
  EXPECT_FALSE(view.State().startEnabled);
  view.SourceChanged();
  view.BatchEnded({1, 1, false});
  ExpectShown();
  EXPECT_FALSE(view.State().startEnabled);
  EXPECT_FALSE(view.State().stopEnabled);
}

// What each message's box says, beside the file label.
TEST_F(WindowViewTest, BoxesNameWhatTheFileLabelDoesNot) {
  const std::string file = "C:\\in\\a.r01";
  const struct Case {
    Message message;
    std::string fileLabel;
    std::vector<MessageBoxContent> boxes;
  } cases[] = {
      {{"Invalid Format!", MessageIcon::Warning, file},
       file,
       {{"sismova", "Invalid Format!", MessageIcon::Warning}}},
      {{"Invalid Format!", MessageIcon::Warning, file},
       "C:\\in\\other.r01",
       {{"sismova", "Invalid Format!\n" + file, MessageIcon::Warning}}},
      {{"Cannot replace X", MessageIcon::Error, file, "X: Access is denied."},
       file,
       {{"sismova", "Cannot replace X\nX: Access is denied.", MessageIcon::Error}}},
      {{"File cannot be opened!", MessageIcon::Warning, file, "C:\\out: Not a directory."},
       "",
       {{"sismova", "File cannot be opened!\n" + file + "\nC:\\out: Not a directory.",
         MessageIcon::Warning}}},
      {{"Out of memory!", MessageIcon::Warning},
       "",
       {{"sismova", "Out of memory!", MessageIcon::Warning}}},
      {{"You must have administrator privilidges", MessageIcon::Information},
       file,
       {{"sismova", "You must have administrator privilidges", MessageIcon::Information}}},
      // A remark on a file that converts all the same is not shown.
      {{"The last 4 byte(s) are left out.", MessageIcon::Note, file}, file, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.message.text));
    controls.boxes.clear();
    view.SourceChanged();
    if (!c.fileLabel.empty()) view.FileStarted(0, c.fileLabel);
    view.Show(c.message);
    EXPECT_EQ(controls.boxes, c.boxes);
  }
}

// A file's messages show as boxes in order while the batch still shows it running, before the
// bar counts the file.
TEST_F(WindowViewTest, AFilesBoxesShowBeforeTheBarCountsIt) {
  const std::vector<std::string> files = Paths(2);
  view.BatchBegun(files);
  std::vector<std::int32_t> barUnderBoxes;
  controls.onBox = [&] {
    EXPECT_FALSE(controls.shown.startEnabled);
    EXPECT_TRUE(controls.shown.stopEnabled);
    EXPECT_EQ(controls.shown.fileLabel, files[1]);
    barUnderBoxes.push_back(controls.shown.barPosition);
  };
  RunFile(0, files[0], 1);
  const Message first{"Invalid Format!", MessageIcon::Warning, files[1]};
  const Message second{"Cannot replace X", MessageIcon::Error, files[1], "X: Access is denied."};
  RunFile(1, files[1], 2, {StoredMessage::From(first), StoredMessage::From(second)});
  EXPECT_EQ(barUnderBoxes, (std::vector<std::int32_t>{1, 1}));
  ASSERT_EQ(controls.boxes.size(), 2u);
  EXPECT_EQ(controls.boxes[0].text, "Invalid Format!");
  EXPECT_EQ(controls.boxes[1].text, "Cannot replace X\nX: Access is denied.");
  // A message outside any file's step is shown too, naming its file.
  view.Shown({"A day file could not be written.", MessageIcon::Error, "C:\\in\\f0.r01"});
  ASSERT_EQ(controls.boxes.size(), 3u);
  EXPECT_EQ(controls.boxes[2].text, "A day file could not be written.\nC:\\in\\f0.r01");
}

}  // namespace
}  // namespace sismova
