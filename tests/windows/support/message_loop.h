// A message loop for tests that drive a modeless dialog on their own thread.
#pragma once

#include <windows.h>

#include <functional>

namespace sismova::testing {

// Runs the thread's message loop, passing messages through IsDialogMessage for `dialog` (may be
// null) as a modal loop does, until `done` returns true. Returns false when `dwTimeoutMs` passed
// first: a safety net that turns a hang into a failed test, never a condition a test waits for.
bool PumpUntil(HWND dialog, const std::function<bool()>& done, DWORD dwTimeoutMs = 30000);

// Handles every message already waiting (posted messages, sent messages, due timers), then returns.
void PumpWaiting(HWND dialog);

}  // namespace sismova::testing
