/*
 * Paints an etched frame with the caption set into its top edge, and keeps child controls clear of
 * both. AdjustClientRect and Paint each measure "0" in the control's font, so the strip kept for
 * the caption follows the font.
 */
#include "GroupBox.h"

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks,
                   csReplicatable};
  FWidth = 185;
  FHeight = 105;
}

void TCustomGroupBox::AdjustClientRect(TRect& Rect) {
  TSize s{};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetFont()->GetHandle());
  GetTextExtentPoint32A(dc, "0", 1, reinterpret_cast<SIZE*>(&s));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  Rect = {Rect.Left + 1, Rect.Top + s.cy, Rect.Right - 1, Rect.Bottom - 1};
}

void TCustomGroupBox::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->SetFont(GetFont());
  HDC dc = canvas->GetHandle();
  const Integer h = canvas->TextHeight("0");
  TRect r = GetClientRect();
  canvas->GetBrush()->SetColor(GetColor());
  canvas->FillRect(r);
  // With h = 16 the frame's top edge lies at 8, level with the middle of the caption.
  RECT frame{r.Left, r.Top + h / 2, r.Right, r.Bottom};
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (!FText.empty()) {
    RECT tr{8, 0, r.Right - 8, h};
    // The opaque text background covers the etched line behind the caption.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, ColorToRGB(GetColor()));
    SetTextColor(dc, ColorToRGB(FEnabled ? GetFont()->GetColor() : clGrayText));
    DrawTextA(dc, (" " + FText + " ").c_str(), -1, &tr, DT_SINGLELINE | DT_LEFT);
  }
  if (OnPaint) OnPaint(this);
}
