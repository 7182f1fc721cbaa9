/*
 * Records and answers message boxes from inside a CBT hook on one thread. The hook procedure is
 * static and gets no user data, so it reaches the object through the thread-local
 * `currentWatcher`. An activation goes to OnActivate, which sorts message boxes from other
 * windows, stores a record, runs the test's action and posts the answering click. A destroyed
 * window leaves `answered_`, so that a later box given the same handle is answered too. A watcher
 * must be destroyed on the thread that made it, because the pointer belongs to that thread.
 */
#include "tests/windows/support/message_box_watcher.h"

#include <stdexcept>
#include <vector>

namespace sismova::testing {

namespace {

thread_local MessageBoxWatcher* currentWatcher = nullptr;

std::string ClassName(HWND window) {
  char szName[64];
  return std::string(szName, GetClassNameA(window, szName, sizeof szName));
}

std::string WindowText(HWND window) {
  // One character more than the length, because GetWindowTextA also writes a terminating null. The
  // resize then cuts the text to the count really copied.
  std::string text(GetWindowTextLengthA(window) + 1, '\0');
  text.resize(GetWindowTextA(window, text.data(), static_cast<int>(text.size())));
  return text;
}

std::vector<HWND> Children(HWND window) {
  std::vector<HWND> children;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

// Reads the window's own style bit. IsWindowVisible would also need the parent to be visible,
// which a box that is just being activated may not be yet.
bool IsVisibleStyle(HWND window) {
  return (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

// A message box is a dialog holding its text in static 0xFFFF and nothing but static texts and
// buttons: the program's own dialogs hold edits, the shell's browser a tree.
bool IsMessageBox(HWND window) {
  if (ClassName(window) != "#32770" || !GetDlgItem(window, 0xFFFF)) return false;
  for (HWND child : Children(window)) {
    const std::string name = ClassName(child);
    if (name != "Static" && name != "Button") return false;
  }
  return true;
}

BoxIcon IconOf(HWND box) {
  for (HWND child : Children(box)) {
    if (ClassName(child) != "Static" || (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
      continue;
    const auto icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    // LoadIcon with a null instance gives the shared system icon, so comparing handles is enough
    // to tell which one the box holds.
    if (icon == LoadIcon(nullptr, IDI_EXCLAMATION)) return BoxIcon::Warning;
    if (icon == LoadIcon(nullptr, IDI_HAND)) return BoxIcon::Error;
    if (icon == LoadIcon(nullptr, IDI_ASTERISK)) return BoxIcon::Information;
    if (icon == LoadIcon(nullptr, IDI_QUESTION)) return BoxIcon::Question;
  }
  return BoxIcon::None;
}

const char* IconName(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::None:
      return "no icon";
    case BoxIcon::Warning:
      return "warning icon";
    case BoxIcon::Error:
      return "error icon";
    case BoxIcon::Information:
      return "information icon";
    case BoxIcon::Question:
      return "question icon";
  }
  return "?";
}

}  // namespace

void PrintTo(const ShownMessageBox& box, std::ostream* out) {
  *out << "box \"" << box.caption << "\": \"" << box.text << "\", " << IconName(box.icon)
       << ", buttons";
  for (int nId : box.buttons) *out << ' ' << nId;
}

MessageBoxWatcher::MessageBoxWatcher(int nDefaultAnswer) : nDefaultAnswer_(nDefaultAnswer) {
  // Checked before the hook is set: a constructor that throws runs no destructor, so nothing would
  // remove a hook set earlier.
  if (currentWatcher) throw std::logic_error("a MessageBoxWatcher already watches this thread");
  hook_ = SetWindowsHookExA(WH_CBT, HookProc, nullptr, GetCurrentThreadId());
  if (!hook_) throw std::runtime_error("SetWindowsHookExA(WH_CBT) failed");
  currentWatcher = this;
}

MessageBoxWatcher::~MessageBoxWatcher() {
  UnhookWindowsHookEx(hook_);
  currentWatcher = nullptr;
}

LRESULT CALLBACK MessageBoxWatcher::HookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  if (currentWatcher && nCode == HCBT_ACTIVATE) {
    currentWatcher->OnActivate(reinterpret_cast<HWND>(wParam));
  } else if (currentWatcher && nCode == HCBT_DESTROYWND) {
    std::erase(currentWatcher->answered_, reinterpret_cast<HWND>(wParam));
  }
  return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

void MessageBoxWatcher::OnActivate(HWND window) {
  if (!IsMessageBox(window)) return;
  // A box is activated again when focus comes back to it; answer it once.
  for (HWND answered : answered_) {
    if (answered == window) return;
  }
  ShownMessageBox box{
      WindowText(window), WindowText(GetDlgItem(window, 0xFFFF)), IconOf(window), {}};
  for (HWND child : Children(window)) {
    if (ClassName(child) == "Button" && IsVisibleStyle(child)) {
      box.buttons.push_back(GetDlgCtrlID(child));
    }
  }
  boxes_.push_back(std::move(box));
  // Runs before the queue is looked at, so an answer that the action queues can still apply to
  // this very box. The reference it gets points into `boxes_` and is good only until that vector
  // changes.
  if (action_) action_(boxes_.back());
  int nAnswer = nDefaultAnswer_;
  if (!answers_.empty()) {
    nAnswer = answers_.front();
    answers_.pop_front();
  }
  answered_.push_back(window);
  // The box runs its own message loop once it is shown: the click waits there for it.
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(nAnswer, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, nAnswer)));
}

}  // namespace sismova::testing
