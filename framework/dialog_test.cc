/*
 * Drives Dialog through real windows, modeless and modal. TestDialog records what reaches it, and
 * the tests compare that record with the state of the window and the message boxes seen. The
 * modeless tests need no message loop, because SendMessageA returns only after the dialog
 * procedure has run. The modal test has to arrange its key beforehand, because DoModal blocks
 * until the dialog ends.
 */
#include "framework/dialog.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/dialog_test_resource.h"
#include "framework/message_box.h"
#include "tests/windows/support/message_box_watcher.h"
#include "tests/windows/support/message_loop.h"

namespace sismova::framework {
namespace {

using testing::BoxIcon;
using testing::MessageBoxWatcher;
using testing::ShownMessageBox;

// Records what reaches it; a click on its button runs `onThrowClicked`.
class TestDialog : public Dialog {
 public:
  TestDialog() : Dialog(IDD_TEST_DIALOG) {}

  std::vector<UINT> messages;
  HWND handleAtInit = nullptr;
  int nDataExchanges = 0;
  int nThrowClicks = 0;
  void (*onThrowClicked)() = [] {};
  // A key posted to the edit as the window opens, for the modal tests.
  WPARAM keyAtInit = 0;

 protected:
  INT_PTR WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back(message);
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_TEST_THROW) {
      // Counted before the handler runs, since a throw skips whatever follows it.
      ++nThrowClicks;
      onThrowClicked();
      return TRUE;
    }
    return Dialog::WindowProc(message, wParam, lParam);
  }
  void DoDataExchange() override { ++nDataExchanges; }
  BOOL OnInitDialog() override {
    handleAtInit = Handle();
    // Posted, not sent: the key waits in the queue for the modal loop, whose dialog keyboard
    // handling turns Enter into IDOK and Esc into IDCANCEL. A sent key would go straight to the
    // edit.
    if (keyAtInit) PostMessageA(GetDlgItem(Handle(), IDC_TEST_EDIT), WM_KEYDOWN, keyAtInit, 0);
    return Dialog::OnInitDialog();
  }
};

void ClickThrow(HWND dialog) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_TEST_THROW, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_TEST_THROW)));
}

TEST(Dialog, StoresItselfAtInitAndGetsEveryMessageFromThere) {
  TestDialog dialog;
  const HWND window = dialog.Create();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(dialog.handleAtInit, window);
  EXPECT_EQ(dialog.nDataExchanges, 1);
  ASSERT_FALSE(dialog.messages.empty());
  EXPECT_EQ(dialog.messages.front(), static_cast<UINT>(WM_INITDIALOG));
  ClickThrow(window);
  EXPECT_EQ(dialog.nThrowClicks, 1);
}

TEST(Dialog, AThrowingHandlerIsShownWithTheErrorIconAndTheWindowLivesOn) {
  struct Case {
    void (*handler)();
    const char* text;
  };
  // One case for each catch of SafeWindowProc: a std::exception shows its own text, the thrown int
  // gets the fixed one.
  const Case cases[] = {
      {[] { throw std::runtime_error("Cannot write C:\\out\\a.mseed: disk full."); },
       "Cannot write C:\\out\\a.mseed: disk full."},
      {[] { throw 42; }, "An unexpected error occurred."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TestDialog dialog;
    dialog.onThrowClicked = c.handler;
    const HWND window = dialog.Create();
    ASSERT_NE(window, nullptr);
    // Has to be in place before the click: the box is modal and holds up SendMessageA until it
    // closes.
    MessageBoxWatcher watcher;
    ClickThrow(window);
    EXPECT_EQ(watcher.Boxes(),
              (std::vector<ShownMessageBox>{{ProgramTitle(), c.text, BoxIcon::Error, {IDOK}}}));
    EXPECT_TRUE(IsWindow(window));
    // Throws again; a count of 2 shows that messages still arrive after a failure.
    ClickThrow(window);
    EXPECT_EQ(dialog.nThrowClicks, 2);
  }
}

TEST(Dialog, EnterAndEscEndTheModalRunWithOkAndCancel) {
  struct Case {
    WPARAM key;
    INT_PTR result;
  };
  for (const Case& c : {Case{VK_RETURN, IDOK}, Case{VK_ESCAPE, IDCANCEL}}) {
    TestDialog dialog;
    dialog.keyAtInit = c.key;
    EXPECT_EQ(dialog.DoModal(), c.result) << "key " << c.key;
    // The window is gone once DoModal returns, and its WM_NCDESTROY cleared the handle.
    EXPECT_EQ(dialog.Handle(), nullptr);
  }
}

TEST(Dialog, CloseEndsTheModelessWindowAsCancel) {
  TestDialog dialog;
  const HWND window = dialog.Create();
  ASSERT_NE(window, nullptr);
  // Runs through OnCancel to EndDialog, which destroys a modeless window at once.
  SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(dialog.Handle(), nullptr);
}

TEST(Dialog, DestroyingTheObjectDestroysItsOpenWindow) {
  // Declared outside the block so that the handle can still be checked after the destructor has
  // run.
  HWND window;
  {
    TestDialog dialog;
    window = dialog.Create();
    ASSERT_NE(window, nullptr);
  }
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace sismova::framework
