/*
 * Measures and draws a text with one shared set of flags, so the size it takes matches what is
 * painted. Changes of text, font or wrapping pass through AdjustBounds, which measures on a screen
 * DC and resizes the control. A dialog character that matches the accelerator moves the focus to a
 * linked control, held as a plain pointer and dropped on its removal notice.
 */
#include "Label.h"

#include "Messages.h"

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle.Include(csOpaque);
  FControlStyle.Include(csReplicatable);
  FWidth = 65;
  FHeight = 17;
}

void TCustomLabel::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  AdjustBounds();
}

void TCustomLabel::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}

// Transparency has no field of its own: it is the absence of csOpaque, which Paint reads through
// GetTransparent before it fills the background.
void TCustomLabel::SetTransparent(bool Value) {
  if (GetTransparent() == Value) return;
  if (Value)
    FControlStyle.Exclude(csOpaque);
  else
    FControlStyle.Include(csOpaque);
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  if (FShowAccelChar == Value) return;
  FShowAccelChar = Value;
  AdjustBounds();
  Invalidate();
}

UINT TCustomLabel::DrawFlags() const {
  UINT flags = DT_EXPANDTABS;
  if (!FShowAccelChar) flags |= DT_NOPREFIX;
  if (FWordWrap) flags |= DT_WORDBREAK;
  if (FAlignment == taCenter) flags |= DT_CENTER;
  if (FAlignment == taRightJustify) flags |= DT_RIGHT;
  return flags;
}

TSize TCustomLabel::MeasureText(Integer MaxWidth) const {
  // An empty label keeps the height of one line.
  String text = FText.empty() ? String(" ") : FText;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetFont()->GetHandle());
  // DT_CALCRECT draws nothing and only resizes r. With MaxWidth 0 and no wrapping, r widens to the
  // longest line.
  RECT r{0, 0, MaxWidth, 0};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DrawFlags() | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return {r.right - r.left, r.bottom - r.top};
}

void TCustomLabel::AdjustBounds() {
  // Nothing is fitted while loading; Loaded makes up for it once. A wrapping label 65 wide whose
  // text breaks into three 13-pixel lines becomes 65 by 39.
  if (!FAutoSize || IsLoading()) return;
  TSize s = MeasureText(FWordWrap ? FWidth : 0);
  SetBounds(FLeft, FTop, FWordWrap ? FWidth : s.cx, s.cy);
}

void TCustomLabel::CMTextChanged(TMessage&) {
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::CMFontChanged(TMessage&) {
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustBounds();
}

void TCustomLabel::Paint() {
  TCanvas* canvas = GetCanvas();
  if (!GetTransparent()) {
    canvas->GetBrush()->SetColor(GetColor());
    canvas->FillRect(GetClientRect());
  }
  canvas->SetFont(GetFont());
  HDC dc = canvas->GetHandle();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(FEnabled ? GetFont()->GetColor() : clGrayText));
  RECT r{0, 0, FWidth, FHeight};
  DrawTextA(dc, FText.c_str(), static_cast<int>(FText.size()), &r, DrawFlags());
  if (OnPaint) OnPaint(this);
}

void TCustomLabel::SetFocusControl(TWinControl* Value) {
  if (FFocusControl == Value) return;
  // The free notification moves from the old control to the new one, so that Notification can
  // clear the pointer before it dangles.
  if (FFocusControl != nullptr) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TCustomLabel::WndProc(TMessage& Message) {
  if (Message.Msg == CM_DIALOGCHAR) {
    // The result stays 0 unless the focus is really handed over; 1 reports the character as used.
    Message.Result = 0;
    if (FFocusControl != nullptr && GetEnabled() && FShowAccelChar &&
        IsCaptionAccel(static_cast<char>(Message.WParam), FText) && FFocusControl->CanFocus()) {
      FFocusControl->SetFocus();
      Message.Result = 1;
    }
    return;
  }
  TGraphicControl::WndProc(Message);
}
