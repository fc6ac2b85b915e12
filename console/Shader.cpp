/*
 * Paints a panel's background as a colour gradient made of plain rectangles. Paint hands the
 * client area to PaintGradient, which draws one run of colours, or two when a mirror start colour
 * is set, each through PaintGradientBands. OnPaint runs last, so a handler draws over the
 * gradient.
 */
#include "console/Shader.h"

#include <algorithm>
#include <cmath>


void PaintGradientBands(TCanvas* Canvas, TColor FromColor, TColor ToColor, bool Horizontal, const TRect& Rect,
                        Integer Bands) {
  if (Bands <= 0) Bands = 1;
  const Cardinal from = ColorToRGB(FromColor), to = ColorToRGB(ToColor);
  const double fr = GetRValue(from), fg = GetGValue(from), fb = GetBValue(from);
  const double dr = (GetRValue(to) - fr) / Bands, dg = (GetGValue(to) - fg) / Bands,
               db = (GetBValue(to) - fb) / Bands;
  const Integer extent = Horizontal ? Rect.Width() : Rect.Height();
  const double bandLength = static_cast<double>(extent) / Bands;
  // One pixel more than the truncated length, so that rounded starts leave no gaps: 300 pixels in
  // 128 bands give 2.34, hence size 3. The next band covers the overlap.
  const Integer bandSize = static_cast<Integer>(bandLength) + 1;
  const Integer farEdge = Horizontal ? Rect.Right : Rect.Bottom;
  for (Integer i = 0; i < Bands; ++i) {
    auto channel = [i](double start, double step) {
      // Band i is i steps away from the start, so the last one stops short of ToColor: 0 to 255 in
      // 128 bands ends at 253.
      return static_cast<Byte>(std::clamp<Int64>(static_cast<Int64>(start) + static_cast<Int64>(std::nearbyint(i * step)), 0, 255));
    };
    const TColor c = static_cast<TColor>(RGB(channel(fr, dr), channel(fg, dg), channel(fb, db)));
    Canvas->GetPen()->SetColor(c);
    Canvas->GetBrush()->SetColor(c);
    const Integer start = (Horizontal ? Rect.Left : Rect.Top) + static_cast<Integer>(std::nearbyint(i * bandLength));
    const Integer end = std::min(start + bandSize, farEdge);
    if (end <= start) continue;
    if (Horizontal)
      Canvas->Rectangle(start, Rect.Top, end, Rect.Bottom);
    else
      Canvas->Rectangle(Rect.Left, start, Rect.Right, end);
  }
}

TShader::TShader(TComponent* AOwner) : TCustomPanel(AOwner) {}

void TShader::PaintGradient(TCanvas* Canvas, const TRect& Rect) const {
  if (FFromColor == clNone) return;
  if (FFromColorMirror == clNone) {
    PaintGradientBands(Canvas, FFromColor, FToColor, FDirection, Rect, PaintBands);
    return;
  }
  TRect first = Rect, second = Rect;
  if (FDirection) {
    // An odd size gives the second half the extra pixel: 101 wide splits into 50 and 51.
    const Integer middle = Rect.Left + (Rect.Right - Rect.Left) / 2;
    first.Right = middle;
    second.Left = middle;
  } else {
    const Integer middle = Rect.Top + (Rect.Bottom - Rect.Top) / 2;
    first.Bottom = middle;
    second.Top = middle;
  }
  PaintGradientBands(Canvas, FFromColor, FToColor, FDirection, first, PaintBands);
  PaintGradientBands(Canvas, FFromColorMirror, FToColorMirror, FDirection, second, PaintBands);
}

void TShader::Paint() {
  PaintGradient(GetCanvas(), GetClientRect());
  if (OnPaint) OnPaint(this);
}
