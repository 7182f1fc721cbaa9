// Wrappers of the few controls the program's dialogs drive. Each holds the control's window, found
// by its id in a dialog; copies refer to the same control.
#pragma once

// windows.h first: commctrl.h builds on it.
#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <string>

namespace sismova::framework {

class Control {
 public:
  Control() = default;
  Control(HWND dialog, int nId) : hwnd_(GetDlgItem(dialog, nId)) {}
  HWND Handle() const { return hwnd_; }
  void Enable(bool bEnable) const { EnableWindow(hwnd_, bEnable); }
  // The whole text.
  std::string GetText() const;
  void SetText(const std::string& text) const { SetWindowTextA(hwnd_, text.c_str()); }

 protected:
  HWND hwnd_ = nullptr;
};

class Edit : public Control {
 public:
  using Control::Control;
  // At most nSize - 1 characters of the text into szBuffer, always terminated; returns the count.
  int GetText(char* szBuffer, int nSize) const { return GetWindowTextA(hwnd_, szBuffer, nSize); }
  using Control::GetText;
};

class Button : public Control {
 public:
  using Control::Control;
};

class CheckBox : public Button {
 public:
  using Button::Button;
  void SetCheck(bool bChecked) const {
    SendMessageA(hwnd_, BM_SETCHECK, bChecked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
};

// A progress bar with 32-bit bounds.
class ProgressBar : public Control {
 public:
  ProgressBar() = default;
  // Binds the wrapper to control `nId` of `dialog`.
  void Attach(HWND dialog, int nId) { hwnd_ = GetDlgItem(dialog, nId); }
  void SetRange(std::int32_t nLower, std::int32_t nUpper) const {
    SendMessageA(hwnd_, PBM_SETRANGE32, nLower, nUpper);
  }
  void SetPos(std::int32_t nPosition) const { SendMessageA(hwnd_, PBM_SETPOS, nPosition, 0); }
};

}  // namespace sismova::framework
