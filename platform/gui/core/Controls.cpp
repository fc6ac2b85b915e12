/*
 * Ties a control's canvas to a device context: the one handed over for a paint, or one fetched
 * from the window on demand. PaintWindow and WM_PAINT both go through PaintOn, which binds and
 * prepares the canvas, then runs Paint, which fires OnPaint. A control without a window draws in
 * its parent's window.
 */
#include "Controls.h"

#include "platform/rtl/ScopeExit.h"

// -------------------------------------------------------------- canvases

void TControlCanvas::FreeHandle() {
  if (!FDeviceContext) return;
  // Detached first, so the canvas does not hold a handle already released.
  SetHandle(nullptr);
  ReleaseDC(FWindowHandle, FDeviceContext);
  FDeviceContext = nullptr;
  FWindowHandle = nullptr;
}

void TControlCanvas::CreateHandle() {
  if (!FControl) return;
  FreeHandle();
  auto* w = dynamic_cast<TWinControl*>(FControl);
  TWinControl* host = w ? w : FControl->GetParent();
  if (!host) return;
  FWindowHandle = host->GetHandle();
  FDeviceContext = GetDCEx(FWindowHandle, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  if (!w) {
    // Drawing at (0, 0) lands on the control's corner: with Left 10 and Top 20, that is (10, 20)
    // in the parent. The clip is set after the shift because it uses the shifted coordinates.
    SetViewportOrgEx(FDeviceContext, FControl->GetLeft(), FControl->GetTop(), nullptr);
    IntersectClipRect(FDeviceContext, 0, 0, FControl->GetWidth(), FControl->GetHeight());
  }
  SetHandle(FDeviceContext);
}

void TControlCanvas::PaintOn(HDC DC, TFont* Font, TColor Color, const std::function<void()>& paint) {
  Lock();
  // Returns a DC fetched earlier before the paint DC takes its place; the paint DC belongs to the
  // caller and is only unbound afterwards.
  FreeHandle();
  SetHandle(DC);
  TScopeExit release([this] {
    SetHandle(nullptr);
    Unlock();
  });
  GetFont()->Assign(Font);
  GetBrush()->SetColor(Color);
  paint();
}

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>(this)) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomControl::PaintWindow(HDC DC) {
  FCanvas->PaintOn(DC, FFont.get(), FColor, [this] { Paint(); });
}

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner), FCanvas(std::make_unique<TControlCanvas>(this)) {}

TGraphicControl::~TGraphicControl() {
  // The parent repaints the area the control covered.
  if (FParent && FParent->HandleAllocated()) InvalidateControl(FVisible, false);
}

void TGraphicControl::Paint() {
  if (OnPaint) OnPaint(this);
}

void TGraphicControl::WndProc(TMessage& Message) {
  if (Message.Msg == WM_PAINT) {
    FCanvas->PaintOn(reinterpret_cast<HDC>(Message.WParam), FFont.get(), FColor, [this] { Paint(); });
    return;
  }
  TControl::WndProc(Message);
}
