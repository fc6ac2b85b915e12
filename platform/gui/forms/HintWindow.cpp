/*
 * Sizes, places and paints a popup window holding one hint text. CalcHintRect measures the text
 * first, a caller passes a rectangle of that size in screen coordinates to ActivateHint, and Paint
 * draws the stored text with the same font and wrapping flags. WndProc keeps the window out of
 * mouse handling.
 */
#include "HintWindow.h"

#include "Application.h"

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  FVisible = false;
  FParentColor = false;
  FParentFont = false;
  // Without an Application object the system's tooltip colour is used.
  FColor = Application ? Application->HintColor : clInfoBk;
  if (Screen) FFont->Assign(Screen->GetHintFont());
  FFont->SetColor(clInfoText);
}

void THintWindow::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style = WS_POPUP | WS_BORDER;
  Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  Params.WindowClass.style |= CS_SAVEBITS;
  Params.WndParent = Application ? Application->GetHandle() : nullptr;
}

TRect THintWindow::CalcHintRect(Integer MaxWidth, const String& AHint, void*) {
  TRect r = Rect(0, 0, MaxWidth, 0);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FFont->GetHandle());
  DrawTextA(dc, AHint.c_str(), -1, AsRECT(&r), DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Room for the offsets Paint adds: text measured as 120 by 13 gives a window of 126 by 15.
  r.Right += 6;
  r.Bottom += 2;
  return r;
}

void THintWindow::ActivateHint(const TRect& Rect, const String& AHint) {
  SetText(AHint);
  TRect r = Rect;
  // Keep the hint on the screen.
  Integer sw = GetSystemMetrics(SM_CXVIRTUALSCREEN), sh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // With a width of 1920, a hint from 1900 to 2000 moves to 1820. The left and top checks run
  // last, so an oversized hint keeps its top-left corner visible.
  if (r.Right > sw) r = Bounds(sw - r.Width(), r.Top, r.Width(), r.Height());
  if (r.Bottom > sh) r = Bounds(r.Left, sh - r.Height(), r.Width(), r.Height());
  if (r.Left < 0) r = Bounds(0, r.Top, r.Width(), r.Height());
  if (r.Top < 0) r = Bounds(r.Left, 0, r.Width(), r.Height());
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
  HWND h = GetHandle();
  SetWindowPos(h, HWND_TOPMOST, r.Left, r.Top, r.Width(), r.Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);
  FVisible = true;
  Invalidate();
}

void THintWindow::Paint() {
  TCanvas* c = GetCanvas();
  TRect r = GetClientRect();
  c->GetBrush()->SetColor(FColor);
  c->FillRect(r);
  r.Left += 2;
  r.Top += 1;
  c->GetFont()->Assign(FFont.get());
  SetBkMode(c->GetHandle(), TRANSPARENT);
  String text = GetText();
  DrawTextA(c->GetHandle(), text.c_str(), -1, AsRECT(&r), DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

bool THintWindow::IsHintMsg(const MSG& Msg) {
  return (Msg.message >= WM_KEYFIRST && Msg.message <= WM_KEYLAST) ||
         (Msg.message >= WM_LBUTTONDOWN && Msg.message <= WM_MOUSELAST) || Msg.message == WM_ACTIVATE ||
         Msg.message == WM_ACTIVATEAPP || Msg.message == WM_NCLBUTTONDOWN;
}

void THintWindow::WndProc(TMessage& Message) {
  if (Message.Msg == WM_NCHITTEST) {
    // The hit test goes on to the window below, so the hint does not block the control it covers.
    Message.Result = HTTRANSPARENT;
    return;
  }
  if (Message.Msg == WM_MOUSEACTIVATE) {
    Message.Result = MA_NOACTIVATE;
    return;
  }
  TCustomControl::WndProc(Message);
}
