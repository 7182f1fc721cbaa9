/*
 * Compares each box's caption, text, icon and buttons, and the id returned, with what was asked
 * for. Answers are queued before the call, because ShowMessageBox returns only when its box has
 * closed.
 */
#include "framework/message_box.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/windows/support/message_box_watcher.h"

namespace sismova::framework {
namespace {

using testing::BoxIcon;
using testing::MessageBoxWatcher;
using testing::ShownMessageBox;

TEST(ProgramTitle, IsTheExecutablesNameWithoutItsExtension) {
  // Taken from the running executable, so renaming the test program breaks this check.
  EXPECT_EQ(ProgramTitle(), "sismova_windows_tests");
}

TEST(ShowMessageBox, ShowsTheTextUnderTheProgramsTitleWithTheIconAskedFor) {
  struct Case {
    UINT type;
    int nAnswer;
    BoxIcon icon;
    std::vector<int> buttons;
  };
  // The last two rows differ only in the answer, which shows that the returned id follows the
  // button chosen.
  const Case cases[] = {
      {MB_OK | MB_ICONEXCLAMATION, IDOK, BoxIcon::Warning, {IDOK}},
      {MB_OK | MB_ICONERROR, IDOK, BoxIcon::Error, {IDOK}},
      {MB_OK | MB_ICONINFORMATION, IDOK, BoxIcon::Information, {IDOK}},
      {MB_YESNO | MB_ICONQUESTION, IDNO, BoxIcon::Question, {IDYES, IDNO}},
      {MB_YESNO | MB_ICONQUESTION, IDYES, BoxIcon::Question, {IDYES, IDNO}},
  };
  for (const Case& c : cases) {
    MessageBoxWatcher watcher;
    watcher.QueueAnswer(c.nAnswer);
    EXPECT_EQ(ShowMessageBox(nullptr, "Line one\nline two", c.type), c.nAnswer);
    EXPECT_EQ(
        watcher.Boxes(),
        (std::vector<ShownMessageBox>{{ProgramTitle(), "Line one\nline two", c.icon, c.buttons}}));
  }
}

}  // namespace
}  // namespace sismova::framework
