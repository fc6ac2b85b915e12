/*
 * Shows bar hints in a layered window that the mouse passes through. ShowHintText obtains a view
 * info from the hint object, from the bar's painter, or from a default class, and that view info
 * then sets the window style, the bounds and the painting. The view info lives only while the hint
 * is up: WndProc drops it when the window hides, except while SetScreenTipStyle hides and rebuilds
 * the window on purpose.
 */
#include "gxBarHintWindow.h"

#include "gxBarControl.h"
#include "gxBarManager.h"
#include "gxBarPainterInterface.h"
#include "Application.h"
#include "Canvas.h"
#include "GraphicsTypes.h"
#include "platform/rtl/ScopeExit.h"
#include "uiWindowUtils.h"

namespace {

TPoint cursorPos() {
  POINT p{};
  GetCursorPos(&p);
  return TPoint{p.x, p.y};
}

}  // namespace

// ---------------------------------------------------------------- window

TgxBarHintWindow::TgxBarHintWindow(TComponent* AOwner) : TuiBaseHintWindow(AOwner) {
  SetColor(clInfoBk);
  ClearsBackground = true;
  AnimationKind = hanNone;
}

TgxBarHintWindow::~TgxBarHintWindow() = default;

void TgxBarHintWindow::CreateParams(TCreateParams& Params) {
  TuiBaseHintWindow::CreateParams(Params);
  // Layered and transparent: hit tests of the system pass through it.
  Params.ExStyle |= WS_EX_LAYERED | WS_EX_TRANSPARENT;
}

IgxBarHintProvider* TgxBarHintWindow::GetHintProvider(TgxBarManager* AManager) {
  return AManager != nullptr ? dynamic_cast<IgxBarHintProvider*>(AManager->GetHintObject()) : nullptr;
}

// Hiding the window normally makes WndProc drop FViewInfo, yet ShowHintText calls this in the
// middle of using it. FChangingStyle stays set until the scope ends, so the view info survives
// both the hide and the destroyed handle.
void TgxBarHintWindow::SetScreenTipStyle(bool Value) {
  if (FScreenTipStyle == Value) return;
  // The view info asking for the change stays.
  FChangingStyle = true;
  TScopeExit changed([this] { FChangingStyle = false; });
  if (HandleAllocated()) ShowWindow(GetHandle(), SW_HIDE);
  FScreenTipStyle = Value;
  RecreateHintWindow();
}

void TgxBarHintWindow::RecreateHintWindow() {
  if (!HandleAllocated()) return;
  // Destroyed and made again, so that the class is registered again with
  // the current class style.
  DestroyHandle();
  HandleNeeded();
}

// The old view info goes first, then the sources are tried in order: provider, bar painter,
// default view info. The style must be settled before the window handle and canvas are used,
// because a style change destroys and recreates the handle.
bool TgxBarHintWindow::ShowHintText(TgxBarManager* AManager, const String& Text, const String& ShortCut) {
  FViewInfo.reset();
  IgxBarHintProvider* provider = GetHintProvider(AManager);
  TCustomgxBarControl* bar =
      provider == nullptr && AManager != nullptr ? dynamic_cast<TCustomgxBarControl*>(AManager->GetHintObject())
                                                 : nullptr;
  const TPoint cursor = cursorPos();
  if (provider != nullptr)
    FViewInfo.reset(provider->CreateHintViewInfo(Text, ShortCut));
  else if (bar != nullptr)
    FViewInfo.reset(bar->GetPainter()->CreateHintViewInfo(AManager, Text, ShortCut));
  if (!FViewInfo) FViewInfo = std::make_unique<TgxBarHintViewInfo>(AManager, Text, ShortCut, cursor);
  SetScreenTipStyle(FViewInfo->IsScreenTipStyle());
  FViewInfo->InitializeWindow(this);
  // A layered window shows nothing until it has its opacity.
  SetLayeredWindowAttributes(GetHandle(), 0, 255, LWA_ALPHA);
  FViewInfo->CalcBounds(GetCanvas());
  const TRect bounds = FViewInfo->GetBounds();
  if (bounds.Right <= bounds.Left || bounds.Bottom <= bounds.Top) return false;
  TPoint position = cursor;
  if (provider != nullptr)
    position = provider->GetHintPosition(cursor, bounds.Height());
  else if (bar != nullptr)
    position = bar->GetPainter()->CalcHintPosition(bar, bar->GetClientRect(), bounds.Height(), cursor);
  SetWindowPos(GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  auto* plain = dynamic_cast<TgxBarHintViewInfo*>(FViewInfo.get());
  // The bounds supply only the size here; the origin comes from the position computed above. An 80
  // by 20 hint at (300, 200) is activated as (300, 200, 380, 220).
  ActivateHint(TRect{position.X, position.Y, position.X + bounds.Width(), position.Y + bounds.Height()},
               plain != nullptr ? plain->GetText() : Text);
  return true;
}

void TgxBarHintWindow::Paint() {
  if (FViewInfo)
    FViewInfo->Paint(GetCanvas());
  else
    TuiBaseHintWindow::Paint();
}

void TgxBarHintWindow::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SHOWWINDOW:
      if (Message.WParam == 0 && !FChangingStyle) FViewInfo.reset();
      break;
    case WM_WINDOWPOSCHANGED:
      // A window hidden through SetWindowPos reports it here, so both ways of hiding release the
      // view info.
      if ((reinterpret_cast<WINDOWPOS*>(Message.LParam)->flags & SWP_HIDEWINDOW) && !FChangingStyle) FViewInfo.reset();
      break;
    case WM_SIZE:
      // Regions leave out their right and bottom edges, hence the added 1: a client size of 100 by
      // 20 gives a region ending at 101 and 21. The system owns the region after SetWindowRgn, so
      // it is not deleted here.
      if (FScreenTipStyle)
        SetWindowRgn(GetHandle(), CreateRoundRectRgn(0, 0, LOWORD(Message.LParam) + 1, HIWORD(Message.LParam) + 1, 2, 2),
                     TRUE);
      break;
  }
  TuiBaseHintWindow::WndProc(Message);
}
