#include "ui/sismova.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "ui/resource.h"

namespace sismova {
namespace {

// Clicks Exit in the "Data Converter" window as soon as it shows on this thread, noting whether
// the application had made it its main window by then.
class ExitWhenShown {
 public:
  ExitWhenShown() : hook_(SetWindowsHookExA(WH_CBT, HookProc, nullptr, GetCurrentThreadId())) {
    current_ = this;
  }
  ~ExitWhenShown() {
    UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }
  int nShown = 0;
  bool bWasMainWindow = false;

 private:
  static LRESULT CALLBACK HookProc(int nCode, WPARAM wParam, LPARAM lParam) {
    const auto window = reinterpret_cast<HWND>(wParam);
    char szCaption[64] = {};
    if (nCode == HCBT_ACTIVATE && current_ && GetWindowTextA(window, szCaption, sizeof szCaption) &&
        std::string(szCaption) == "Data Converter") {
      ++current_->nShown;
      const framework::Dialog* main = theApp.MainWindow();
      current_->bWasMainWindow = main && main->Handle() == window;
      PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_EXIT, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(window, IDC_EXIT)));
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
  }

  static inline ExitWhenShown* current_ = nullptr;
  HHOOK hook_;
};

TEST(CSismovaApp, RunsTheWindowModallyAndEndsWhenItCloses) {
  ExitWhenShown exit;
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_EQ(exit.nShown, 1);
  EXPECT_TRUE(exit.bWasMainWindow);
  EXPECT_EQ(theApp.MainWindow(), nullptr);
  EXPECT_EQ(framework::Application::Current(), &theApp);
}

}  // namespace
}  // namespace sismova
