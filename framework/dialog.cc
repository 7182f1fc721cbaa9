#include "framework/dialog.h"

#include <algorithm>
#include <exception>

#include "framework/message_box.h"

namespace sismova::framework {

namespace {

// Centres `window` on its owner, or on the work area of its screen when it has none, keeping it
// inside that work area.
void CenterOnOwner(HWND window) {
  RECT frame;
  GetWindowRect(window, &frame);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  RECT area = monitor.rcWork;
  if (HWND owner = GetWindow(window, GW_OWNER); owner && IsWindowVisible(owner)) {
    GetWindowRect(owner, &area);
  }
  const LONG width = frame.right - frame.left;
  const LONG height = frame.bottom - frame.top;
  LONG left = area.left + (area.right - area.left - width) / 2;
  LONG top = area.top + (area.bottom - area.top - height) / 2;
  left = std::max(monitor.rcWork.left, std::min(left, monitor.rcWork.right - width));
  top = std::max(monitor.rcWork.top, std::min(top, monitor.rcWork.bottom - height));
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

Dialog::~Dialog() {
  if (hwnd_) {
    // No message may reach an object that is gone.
    SetWindowLongPtrA(hwnd_, DWLP_USER, 0);
    DestroyWindow(hwnd_);
  }
}

INT_PTR Dialog::DoModal(HWND parent) {
  bModal_ = true;
  return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(nTemplateId_), parent,
                         DialogProc, reinterpret_cast<LPARAM>(this));
}

HWND Dialog::Create(HWND parent) {
  bModal_ = false;
  return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(nTemplateId_), parent,
                            DialogProc, reinterpret_cast<LPARAM>(this));
}

void Dialog::EndDialog(int nResult) {
  if (bModal_) {
    ::EndDialog(hwnd_, nResult);
  } else {
    DestroyWindow(hwnd_);
  }
}

INT_PTR Dialog::WindowProc(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        OnOK();
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      OnCancel();
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL Dialog::OnInitDialog() {
  DoDataExchange();
  return TRUE;
}

void Dialog::OnOK() {
  EndDialog(IDOK);
}

void Dialog::OnCancel() {
  EndDialog(IDCANCEL);
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<Dialog*>(lParam);
    dialog->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    const INT_PTR result = dialog->SafeWindowProc(message, wParam, lParam);
    // Before the window shows, so that it opens in its place.
    CenterOnOwner(hwnd);
    return result;
  }
  // Messages before WM_INITDIALOG (WM_SETFONT) and after the object let go of the window get the
  // system's handling alone.
  auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  if (!dialog) return FALSE;
  const INT_PTR result = dialog->SafeWindowProc(message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, DWLP_USER, 0);
    dialog->hwnd_ = nullptr;
  }
  return result;
}

INT_PTR Dialog::SafeWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return WindowProc(message, wParam, lParam);
  } catch (const std::exception& error) {
    ShowMessageBox(hwnd_, error.what(), MB_OK | MB_ICONERROR);
  } catch (...) {
    ShowMessageBox(hwnd_, "An unexpected error occurred.", MB_OK | MB_ICONERROR);
  }
  // The failed handler counts as handled: the system adds nothing of its own.
  return TRUE;
}

}  // namespace sismova::framework
