/*
 * Runs the calling thread's message queue by hand: both public functions take messages one at a
 * time through HandleOne, which offers them to a live dialog first.
 */
#include "tests/windows/support/message_loop.h"

namespace sismova::testing {

namespace {

bool HandleOne(HWND dialog) {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (!dialog || !IsWindow(dialog) || !IsDialogMessageA(dialog, &msg)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

}  // namespace

bool PumpUntil(HWND dialog, const std::function<bool()>& done, DWORD dwTimeoutMs) {
  const ULONGLONG qwDeadline = GetTickCount64() + dwTimeoutMs;
  while (!done()) {
    // `done` is asked again after each handled message; the thread sleeps only once the queue is
    // empty.
    if (HandleOne(dialog)) continue;
    const ULONGLONG qwNow = GetTickCount64();
    if (qwNow >= qwDeadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(qwDeadline - qwNow),
                              QS_ALLINPUT);
  }
  return true;
}

void PumpWaiting(HWND dialog) {
  while (HandleOne(dialog)) {
  }
}

}  // namespace sismova::testing
