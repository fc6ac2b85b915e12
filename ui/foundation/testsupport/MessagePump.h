#pragma once
// Serving this thread's messages in window tests. What a test waits for (a window shown, a
// timer's effect, a posted close) is waited for by its condition, with a generous bound: under
// Wine on a busy machine the display's events may come late by seconds.
#include <windows.h>

#include <functional>

#include "Application.h"
#include "platform/os/testsupport/WaitUntil.h"

// Dispatches what is queued now.
inline void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Serves messages until Done holds; false when it still does not after the bound.
inline bool PumpUntil(const std::function<bool()>& Done, DWORD BoundMs = GenerousWaitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    PumpMessages();
    if (Done()) return true;
    if (GetTickCount() - start > BoundMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

// Serves messages for a while: for what must NOT happen within that time.
inline void PumpFor(DWORD Milliseconds) {
  PumpUntil([] { return false; }, Milliseconds);
}

// The same through the application's own loop, for what its key, hint or idle handling does.
inline bool ProcessUntil(const std::function<bool()>& Done, DWORD BoundMs = GenerousWaitMs) {
  return WaitUntil(
      [&] {
        Application->ProcessMessages();
        return Done();
      },
      static_cast<int>(BoundMs));
}
