// Finds the message boxes that the calling thread shows, records what each one says and answers it
// with a button the test chose, so that a test can drive code that shows real message boxes.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace sismova::testing {

enum class BoxIcon { None, Warning, Error, Information, Question };

struct ShownMessageBox {
  std::string caption;
  std::string text;
  BoxIcon icon = BoxIcon::None;
  std::vector<int> buttons;  // ids of its buttons (IDOK, IDYES ...), in window order

  bool operator==(const ShownMessageBox&) const = default;
};

// For GoogleTest's failure messages.
void PrintTo(const ShownMessageBox& box, std::ostream* out);

// While it lives, a thread hook on the thread that made it watches every window the thread
// activates. A message box (a dialog of static texts and buttons only) is recorded and closed by
// posting it a click on the answer's button; the box's caller then sees that button's id. One
// watcher per thread at a time.
class MessageBoxWatcher {
 public:
  // `nDefaultAnswer`: the button that answers every box for which no answer is queued.
  explicit MessageBoxWatcher(int nDefaultAnswer = IDOK);
  ~MessageBoxWatcher();
  MessageBoxWatcher(const MessageBoxWatcher&) = delete;
  MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

  // The next box not yet answered gets `nButtonId`; queued answers are used in order.
  void QueueAnswer(int nButtonId) { answers_.push_back(nButtonId); }
  // Runs `action` whenever a box shows, before the box is answered: a test acts at that moment
  // (a box shown during a conversion step runs inside the step).
  void OnEachBox(std::function<void(const ShownMessageBox&)> action) {
    action_ = std::move(action);
  }
  // The boxes shown so far, first to last.
  const std::vector<ShownMessageBox>& Boxes() const { return boxes_; }
  void Clear() { boxes_.clear(); }

 private:
  static LRESULT CALLBACK HookProc(int nCode, WPARAM wParam, LPARAM lParam);
  void OnActivate(HWND window);

  HHOOK hook_ = nullptr;
  int nDefaultAnswer_;
  std::deque<int> answers_;
  std::function<void(const ShownMessageBox&)> action_;
  std::vector<ShownMessageBox> boxes_;
  std::vector<HWND> answered_;  // boxes answered and not yet destroyed
};

}  // namespace sismova::testing
