// The painter's operations for item controls: placement of glyphs, captions,
// button parts and the parts of edits, spins and progress bars.
#include <algorithm>
#include <cmath>

#include "platform/gui/Colors.h"
#include "platform/gui/GraphicsTypes.h"
#include "ui/bars/gxBarHints.h"
#include "ui/bars/gxBarPainter.h"
#include "ui/bars/gxBarToolkit.h"
#include "ui/foundation/uiGeometry.h"

// Moves the contents of a pressed button right and down by 1 pixel, or by 2 when it is both down
// and looks pressed and the painter has no flat buttons. Flat painters never shift.
void TgxBarPainter::OffsetItemRect(bool Down, bool PressedLook, TRect& R) {
  if (IsFlat()) return;
  Integer shift = (Down || PressedLook) ? 1 : 0;
  if (Down && PressedLook && !UsesFlatButtons()) ++shift;
  R = RectOffset(R, shift, shift);
}

void TgxBarPainter::OffsetTextRect(bool Pressed, TRect& R) {
  if (Pressed && !IsFlat()) R = RectOffset(R, 1, 1);
}

// The two parts share an edge and together cover R: from 0 to 40 with a drop-down width of 11, the
// main part ends at 29 and the drop-down part runs from 29 to 40.
void TgxBarPainter::CalcButtonPartBounds(const TRect& R, bool HasDropDown, Integer DropDownWidth, TRect& MainPart,
                                         TRect& DropDownPart) {
  MainPart = R;
  DropDownPart = TRect{};
  if (!HasDropDown) return;
  MainPart.Right = R.Right - DropDownWidth;
  DropDownPart = R;
  DropDownPart.Left = MainPart.Right;
}

// Centres the glyph in both directions, then moves it to one side if a caption needs the rest.
// Example: a 16 by 16 glyph in an area of 100 by 22 with glLeft gets Left 4 and Top 3; without a
// caption it gets Left 42.
TRect TgxBarPainter::CalcLayoutGlyphRect(const TRect& Area, const TSize& Glyph, bool CaptionShown,
                                         TgxBarGlyphLayout Layout, bool Vertical) {
  TRect r;
  r.Left = Area.Left + (Area.Width() - Glyph.cx) / 2;
  r.Top = Area.Top + (Area.Height() - Glyph.cy) / 2;
  if (CaptionShown) {
    // The side the layout names, seen along the bar.
    enum { Left, Right, Top, Bottom } side;
    Integer gap;
    // On a vertical bar each side turns a quarter clockwise: left becomes top, top becomes right.
    // The gap stays with the layout, not with the resulting side.
    switch (Layout) {
      case glLeft:
        side = Vertical ? Top : Left;
        gap = 4;
        break;
      case glRight:
        side = Vertical ? Bottom : Right;
        gap = 4;
        break;
      case glTop:
        side = Vertical ? Right : Top;
        gap = 2;
        break;
      default:
        side = Vertical ? Left : Bottom;
        gap = 2;
        break;
    }
    switch (side) {
      case Left:
        r.Left = Area.Left + gap;
        break;
      case Right:
        r.Left = Area.Right - gap - Glyph.cx;
        break;
      case Top:
        r.Top = Area.Top + gap;
        break;
      case Bottom:
        r.Top = Area.Bottom - gap - Glyph.cy;
        break;
    }
  }
  r.Right = r.Left + Glyph.cx;
  r.Bottom = r.Top + Glyph.cy;
  return r;
}

TSize TgxBarPainter::ScaleMenuGlyph(const TSize& Glyph, double Ratio, const TSize& Area) {
  TSize s{static_cast<Integer>(std::lround(Glyph.cx * Ratio)), static_cast<Integer>(std::lround(Glyph.cy * Ratio))};
  // An odd remainder cannot be split evenly when centring. Example: 16 by 16 at ratio 1.5 gives 24
  // by 24, which leaves 7 in an area of 31 by 31; one pixel less leaves 8. Only glyphs enlarged in
  // both directions are trimmed, and only when both remainders are odd.
  if (s.cx > Glyph.cx && s.cy > Glyph.cy && (Area.cx - s.cx) % 2 != 0 && (Area.cy - s.cy) % 2 != 0) {
    --s.cx;
    --s.cy;
  }
  return s;
}

void TgxBarPainter::DrawCenteredTick(HDC DC, const TRect& R, Integer FontSize, bool Enabled) {
  // The tick grows in whole steps, 9 by 7 or 18 by 14, so its pixels stay even.
  const Integer scale = FontSize < 16 ? 1 : 2;
  const Integer w = 9 * scale, h = 7 * scale;
  const TRect box = Bounds(R.Left + (R.Width() - w) / 2, R.Top + (R.Height() - h) / 2, w, h);
  DrawGlyphTick(DC, box, scale, Enabled);
}

void TgxBarPainter::DrawItemFrame(HDC DC, HBRUSH Brush, const TRect& R) { FrameRect(DC, AsRECT(&R), Brush); }

void TgxBarPainter::DrawEmbossedDisabledRect(HDC DC, const TRect& R) {
  // The brush belongs to the system and must not be deleted.
  FillRect(DC, AsRECT(&R), GetSysColorBrush(COLOR_BTNSHADOW));
}

void TgxBarPainter::DrawSunkenFrame(HDC DC, TRect& R) {
  DrawEdge(DC, AsRECT(&R), BDR_SUNKENOUTER, BF_RECT);
  // R is handed back without the frame, so the caller can go on painting inside it.
  R = RectInflate(R, -1, -1);
}

void TgxBarPainter::DrawDropDownButton(HDC DC, const TRect& R, HBRUSH Brush, HBRUSH ParentBrush, bool InMenu,
                                       bool DroppedDown, bool Hot, bool Highlighted) {
  TRect r = R;
  // Outside menus a flat painter also covers the pixel column left of the part, and leaves the
  // background alone while the button is dropped down.
  if (IsFlat() && !InMenu) {
    --r.Left;
    if (DroppedDown) return;
  }
  FillItemRect(DC, Highlighted ? Brush : ParentBrush, r);
}

// Equal colours tell DrawItemCaption that one pass is enough. A style colour counts only for
// enabled items; disabled ones take the painter's grayed pair.
void TgxBarPainter::GetItemColors(TColor StyleColor, bool Enabled, bool Selected, bool Flat, TColor& Color1,
                                  TColor& Color2) {
  if (Enabled) {
    Color1 = StyleColor != clDefault ? StyleColor : GetItemTextColor(Selected, Flat);
    Color2 = Color1;
  } else {
    GetGrayedTextColors(Selected, Flat, Color1, Color2);
  }
}

void TgxBarPainter::DrawItemCaption(TuiCanvas* ACanvas, const TRect& R, const String& Text, UINT Format,
                                    bool Enabled, bool Selected, bool Flat, TColor StyleColor) {
  TColor c1, c2;
  GetItemColors(StyleColor, Enabled, Selected, Flat && IsFlat(), c1, c2);
  HDC dc = ACanvas->GetDeviceContext();
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor = GetTextColor(dc);
  // The rectangle is passed by value because DrawTextA may write to it, depending on the format.
  auto draw = [&](TRect r, TColor color) {
    SetTextColor(dc, ColorToRGB(color));
    DrawTextA(dc, Text.data(), static_cast<int>(Text.size()), AsRECT(&r), Format);
  };
  // The first colour goes one pixel right and down and is drawn first, so that the second lies on
  // top and the text looks embossed.
  if (c1 != c2) draw(RectOffset(R, 1, 1), c1);
  draw(R, c2);
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
}

// Example for the default case: R is 60 by 22 at the origin, ArrowSize 8, TextSize 14 and
// FontHeight -11. Size is 7 and half is -5 - 7 = -12, so the box starts at 48, 7 and ends at 55,
// 14. Type 2 places the box by the bottom edge instead, and type 1 takes the full arrow size and
// ignores the dropped-down shift.
void TgxBarPainter::CalcItemDropDownArrow(Integer PaintType, const TRect& R, Integer ArrowSize, Integer TextSize,
                                          Integer FontHeight, bool DroppedDown, bool& Down, TRect& Box,
                                          Integer& Size) {
  TRect r = R;
  if (PaintType != 1) OffsetItemRect(false, DroppedDown, r);
  Down = PaintType == 0;
  Size = PaintType == 1 ? ArrowSize : ArrowSize - 1;
  // Font heights are negative (character heights), so this goes back inside.
  const Integer half = FontHeight / 2 - TextSize / 2;
  switch (PaintType) {
    case 1:
      Box = Bounds(r.Right + Size - TextSize, r.Top + (r.Height() - Size) / 2, Size, Size);
      break;
    case 2:
      Box = Bounds(r.Left + (r.Width() - Size) / 2, r.Bottom + half, Size, Size);
      break;
    default:
      Box = Bounds(r.Right + half, r.Top + (r.Height() - Size) / 2, Size, Size);
      break;
  }
}

void TgxBarPainter::DrawItemDropDownArrow(HDC DC, Integer PaintType, const TRect& R, Integer ArrowSize,
                                          Integer TextSize, Integer FontHeight, bool DroppedDown, bool Enabled,
                                          bool Selected) {
  bool down;
  TRect box;
  Integer size;
  CalcItemDropDownArrow(PaintType, R, ArrowSize, TextSize, FontHeight, DroppedDown, down, box, size);
  DrawItemArrow(DC, box, down, clDefault, Enabled, Selected, IsFlat(), size);
}

Integer TgxBarPainter::GetEllipsisButtonWidth(Integer Height) {
  const TRect m = GetDropDownButtonMargins();
  // The integer division comes first on purpose: it rounds down to a multiple of 7. A height of 22
  // gives 18 / 7 * 7 = 14, and with zero margins a width of 18.
  return (Height - 4) / 7 * 7 - m.Left - m.Right + 4;
}

TRect TgxBarPainter::CalcEllipsisButtonRect(const TRect& R, bool HasButton) {
  const TRect m = GetDropDownButtonMargins();
  const Integer w = GetEllipsisButtonWidth(R.Height());
  // The button has to stay narrower than half the rectangle. With a width of 18, a rectangle 36
  // wide gets no button and one 38 wide does.
  if (!HasButton || w >= R.Width() / 2) return TRect{};
  return TRect{R.Right - w + m.Left, R.Top + m.Top, R.Right - m.Right, R.Bottom - m.Bottom};
}

TSize TgxBarPainter::CalcSpinArrowSize(Integer Height) {
  Integer a = Height / 2;
  // Example: a height of 22 gives halves of 11, then (11 - 2) / 2 = 4, so the arrow is 7 by 4. The
  // width 2 * a - 1 is odd, which leaves a single pixel in the middle for the tip.
  a = (a - 2) / 2;
  return TSize{2 * a - 1, a};
}

// Example: a horizontal bar of 100 by 12 with range 0 to 100 at position 35 fills 35 pixels.
// Blocks are 8 long with gaps of 2: 0-8, 10-18, 20-28 and a last one cut to 30-35. Vertical bars
// fill from the bottom up. An empty range or a position not above Min gives no blocks, and one
// above Max counts as Max.
std::vector<TRect> TgxBarPainter::CalcProgressBlocks(const TRect& R, bool Vertical, Integer Position, Integer Min,
                                                     Integer Max) {
  std::vector<TRect> blocks;
  if (Max <= Min || Position <= Min) return blocks;
  const Integer extent = Vertical ? R.Height() : R.Width();
  const Integer thickness = Vertical ? R.Width() : R.Height();
  const Integer end = MulDiv(extent, std::min(Position, Max) - Min, Max - Min);
  const Integer length = std::max<Integer>(MulDiv(thickness, 2, 3), 1);
  for (Integer at = 0; at < end; at += length + 2) {
    const Integer stop = std::min(at + length, end);
    blocks.push_back(Vertical ? TRect{R.Left, R.Bottom - stop, R.Right, R.Bottom - at}
                              : TRect{R.Left + at, R.Top, R.Left + stop, R.Bottom});
  }
  return blocks;
}

TgxBarCustomHintViewInfo* TgxBarPainter::CreateHintViewInfo(TgxBarManager* AManager, const String& Text,
                                                            const String& ShortCut) {
  // The hint gets the cursor position of this moment; it does not follow later moves.
  POINT p{};
  GetCursorPos(&p);
  return new TgxBarHintViewInfo(AManager, Text, ShortCut, TPoint{p.x, p.y});
}
