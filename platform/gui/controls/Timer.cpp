/*
 * Turns the ticks of a system timer on a hidden window into OnTimer calls; the setters go through
 * UpdateTimer, which stops the timer and starts it afresh only when it is enabled and has an
 * interval and a handler.
 */
#include "Timer.h"

#include "Application.h"
#include "WndAlloc.h"

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  FWindowHandle = AllocateHWnd([this](TMessage& M) {
    if (M.Msg == WM_TIMER) {
      // A tick queued before the timer stopped is dropped.
      if (FRunning && M.WParam == 1) {
        try {
          Timer();
        } catch (...) {
          if (Application) Application->HandleException(this);
        }
      }
      return;
    }
    M.Result = DefWindowProcA(FWindowHandle, M.Msg, M.WParam, M.LParam);
  });
}

TTimer::~TTimer() {
  // With FEnabled false, UpdateTimer can only stop the timer, which must happen before its window
  // goes.
  FEnabled = false;
  UpdateTimer();
  DeallocateHWnd(FWindowHandle);
}

void TTimer::UpdateTimer() {
  if (FRunning) KillTimer(FWindowHandle, 1);
  FRunning = false;
  if (FEnabled && FInterval != 0 && FOnTimer && FWindowHandle)
    FRunning = SetTimer(FWindowHandle, 1, FInterval, nullptr) != 0;
}

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(Cardinal Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value) {
  FOnTimer = std::move(Value);
  UpdateTimer();
}

void TTimer::Timer() {
  if (FOnTimer) FOnTimer(this);
}
