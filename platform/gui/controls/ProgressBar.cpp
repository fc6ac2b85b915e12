#include "ProgressBar.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/rtl/Assert.h"

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) {
  FWidth = 150;
  FHeight = 16;
}

void TProgressBar::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, PROGRESS_CLASSA);
}

void TProgressBar::CreateWnd() {
  TWinControl::CreateWnd();
  SendRange();
}

void TProgressBar::SendRange() {
  if (!HandleAllocated()) return;
  SendMessageA(FHandle, PBM_SETRANGE32, WPARAM(FMin), LPARAM(FMax));
  SendMessageA(FHandle, PBM_SETPOS, WPARAM(FPosition), 0);
}

void TProgressBar::SetMin(Integer Value) {
  ZDB_ASSERT(Value <= FMax);
  FMin = Value;
  FPosition = std::max(FPosition, FMin);
  SendRange();
}

void TProgressBar::SetMax(Integer Value) {
  ZDB_ASSERT(Value >= FMin);
  FMax = Value;
  FPosition = std::min(FPosition, FMax);
  SendRange();
}

void TProgressBar::SetPosition(Integer Value) {
  FPosition = std::clamp(Value, FMin, FMax);
  if (HandleAllocated()) SendMessageA(FHandle, PBM_SETPOS, WPARAM(FPosition), 0);
}
