// The painter's operations for item controls: placement of glyphs, captions,
// button parts and the parts of edits, spins and progress bars.
#include <algorithm>
#include <cmath>

#include "gxBarCategories.h"
#include "gxBarControl.h"
#include "gxBarHintViewInfo.h"
#include "gxBarPainter.h"
#include "gxBarToolkit.h"
#include "Colors.h"
#include "GraphicsTypes.h"
#include "platform/rtl/ScopeExit.h"
#include "gxThemes.h"
#include "uiGeometry.h"
#include "uiImageBlending.h"

// Turns an item's draw parameters into rectangles and GDI calls. DrawButtonContent is the main
// path for buttons: it takes the state from GlyphStatesOf, has DrawItemGlyphArea place and paint
// the glyph, and passes the resulting rectangle to CalcGlyphLayoutRects, which leaves the rest to
// the caption. Several helpers take the rectangle by reference and hand it back shifted or shrunk,
// so later steps depend on the order of the calls. Paint type 2 is handled as a vertical bar and
// paint type 1 as a menu row. Text methods put back the background mode and text colour they
// change in the device context.
void TgxBarPainter::OffsetItemRect(bool Down, bool PressedLook, TRect& R) {
  if (IsFlat()) return;
  Integer shift = (Down || PressedLook) ? 1 : 0;
  // Both flags together move the content two pixels, but just one when the painter uses flat
  // buttons. Down alone or PressedLook alone gives one pixel either way.
  if (Down && PressedLook && !UsesFlatButtons()) ++shift;
  R = RectOffset(R, shift, shift);
}

void TgxBarPainter::OffsetTextRect(bool Pressed, TRect& R) {
  if (Pressed && !IsFlat()) R = RectOffset(R, 1, 1);
}

// Splits R into two parts that share one edge, so they neither overlap nor leave a gap. With R
// from 0 to 60 and a drop-down width of 12, the main part ends at 48 and the drop-down part runs
// from 48 to 60. The width is not clamped, so it must not exceed that of R. Without a drop-down
// its part is an empty rectangle.
void TgxBarPainter::CalcButtonPartBounds(const TRect& R, bool HasDropDown, Integer DropDownWidth, TRect& MainPart,
                                         TRect& DropDownPart) {
  MainPart = R;
  DropDownPart = TRect{};
  if (!HasDropDown) return;
  MainPart.Right = R.Right - DropDownWidth;
  DropDownPart = R;
  DropDownPart.Left = MainPart.Right;
}

// Centres the glyph on both axes first, then overrides one axis if a caption needs the room on the
// other side. A 16 by 16 glyph in a 40 by 30 area starts at 12, 7; with a caption and glLeft on a
// horizontal bar it starts at 4, 7.
TRect TgxBarPainter::CalcLayoutGlyphRect(const TRect& Area, const TSize& Glyph, bool CaptionShown,
                                         TgxBarGlyphLayout Layout, bool Vertical) {
  TRect r;
  r.Left = Area.Left + (Area.Width() - Glyph.cx) / 2;
  r.Top = Area.Top + (Area.Height() - Glyph.cy) / 2;
  if (CaptionShown) {
    // The side the layout names, seen along the bar.
    enum { Left, Right, Top, Bottom } side;
    Integer gap;
    // A vertical bar turns the layout a quarter clockwise: left becomes top, top becomes right,
    // right becomes bottom and bottom becomes left. The gap belongs to the layout, not to the
    // side, so glLeft keeps its 4 pixels when it ends up at the top.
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

// Scales a glyph for a menu and trims a pixel where that lets it sit exactly in the middle. A 16
// pixel glyph at ratio 1.5 becomes 24; in an area of 31 the 7 spare pixels can't be halved, so 23
// is used and leaves 4 on either side.
TSize TgxBarPainter::ScaleMenuGlyph(const TSize& Glyph, double Ratio, const TSize& Area) {
  TSize s{static_cast<Integer>(std::lround(Glyph.cx * Ratio)), static_cast<Integer>(std::lround(Glyph.cy * Ratio))};
  // The trim needs both sides to have grown and both remainders to be odd, since width and height
  // are reduced together. An unscaled glyph keeps its exact size.
  if (s.cx > Glyph.cx && s.cy > Glyph.cy && (Area.cx - s.cx) % 2 != 0 && (Area.cy - s.cy) % 2 != 0) {
    --s.cx;
    --s.cy;
  }
  return s;
}

// The tick has a 9 by 7 pixel design that is enlarged by whole steps: font sizes below 16 use it
// as it is, and from 16 on it is doubled to 18 by 14. The box is centred in R.
void TgxBarPainter::DrawCenteredTick(HDC DC, const TRect& R, Integer FontSize, bool Enabled) {
  const Integer scale = FontSize < 16 ? 1 : 2;
  const Integer w = 9 * scale, h = 7 * scale;
  const TRect box = Bounds(R.Left + (R.Width() - w) / 2, R.Top + (R.Height() - h) / 2, w, h);
  DrawGlyphTick(DC, box, scale, Enabled);
}

void TgxBarPainter::DrawItemFrame(HDC DC, HBRUSH Brush, const TRect& R) { FrameRect(DC, AsRECT(&R), Brush); }

void TgxBarPainter::DrawEmbossedDisabledRect(HDC DC, const TRect& R) {
  // System colour brushes belong to Windows, so this one is used directly and must not be deleted.
  FillRect(DC, AsRECT(&R), GetSysColorBrush(COLOR_BTNSHADOW));
}

void TgxBarPainter::DrawSunkenFrame(HDC DC, TRect& R) {
  DrawEdge(DC, AsRECT(&R), BDR_SUNKENOUTER, BF_RECT);
  // The outer sunken edge is one pixel thick, so the caller gets back the area inside it and can
  // go on drawing without covering the frame.
  R = RectInflate(R, -1, -1);
}

void TgxBarPainter::DrawDropDownButton(HDC DC, const TRect& R, HBRUSH Brush, HBRUSH ParentBrush,
                                       const TgxItemDrawState& State) {
  TRect r = R;
  if (IsFlat() && !State.InMenu) {
    // Outside menus a flat button reaches one pixel further left, over the last column of the main
    // part, so the two parts share a border.
    --r.Left;
    // A dropped-down flat button gets no fill here, so whatever was painted behind it stays
    // visible.
    if (State.DroppedDown) return;
  }
  FillItemRect(DC, State.Highlighted ? Brush : ParentBrush, r);
}

// Color1 is for the shadow pass and Color2 for the text itself. Equal colours tell the callers
// that no shadow is needed, which is how enabled text is drawn once. The style colour counts just
// for enabled items; a disabled item takes the grayed pair instead.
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
  // The flat colours need both the caller's wish and a flat painter, so menu captions, which pass
  // false, keep the ordinary colours even in a flat painter.
  GetItemColors(StyleColor, Enabled, Selected, Flat && IsFlat(), c1, c2);
  HDC dc = ACanvas->GetDeviceContext();
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor = GetTextColor(dc);
  // The rectangle is taken by value because DrawTextA wants a writable one and may change it,
  // while R is needed again for the second pass.
  auto draw = [&](TRect r, TColor color) {
    SetTextColor(dc, ColorToRGB(color));
    DrawTextA(dc, Text.data(), static_cast<int>(Text.size()), AsRECT(&r), Format);
  };
  // The shadow goes down first, one pixel right and down, so that the text drawn next lies on top
  // of it.
  if (c1 != c2) draw(RectOffset(R, 1, 1), c1);
  draw(R, c2);
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
}

void TgxBarPainter::CalcItemDropDownArrow(Integer PaintType, const TRect& R, Integer ArrowSize, Integer TextSize,
                                          Integer FontHeight, bool DroppedDown, bool& Down, TRect& Box,
                                          Integer& Size) {
  TRect r = R;
  // Menu arrows stay in place while the submenu is open; the others move with the pressed look,
  // which OffsetItemRect limits to painters that are not flat.
  if (PaintType != 1) OffsetItemRect(false, DroppedDown, r);
  Down = PaintType == 0;
  Size = PaintType == 1 ? ArrowSize : ArrowSize - 1;
  // Font heights are negative (character heights), so this goes back inside.
  const Integer half = FontHeight / 2 - TextSize / 2;
  switch (PaintType) {
    case 1:
      // In a menu the distance comes from the text size alone: with an arrow of 8 and a text size
      // of 20 the box begins 12 pixels before the right edge and ends 4 before it.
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

// Paint type 0 gets the downward arrow, direction 1; the other paint types share direction 3. The
// size used for drawing is the one that the box was calculated with, so both must come from the
// same call.
void TgxBarPainter::DrawItemDropDownArrow(HDC DC, Integer PaintType, const TRect& R, Integer ArrowSize,
                                          Integer TextSize, Integer FontHeight, bool DroppedDown, bool Enabled,
                                          bool Selected) {
  bool down;
  TRect box;
  Integer size;
  CalcItemDropDownArrow(PaintType, R, ArrowSize, TextSize, FontHeight, DroppedDown, down, box, size);
  DrawDirectedArrow(DC, box, down ? 1 : 3, size, clDefault, Enabled, Selected, IsFlat());
}

// Rounds the usable height down to a multiple of 7, because DrawEllipsisGlyph divides its width
// into seven units. With zero margins a height of 20 gives 16 / 7 * 7 = 14, and the 4 added back
// makes 18.
Integer TgxBarPainter::GetEllipsisButtonWidth(Integer Height) {
  const TRect m = GetDropDownButtonMargins();
  return (Height - 4) / 7 * 7 - m.Left - m.Right + 4;
}

TRect TgxBarPainter::CalcEllipsisButtonRect(const TRect& R, bool HasButton) {
  const TRect m = GetDropDownButtonMargins();
  const Integer w = GetEllipsisButtonWidth(R.Height());
  // A button that would take half of the item or more is dropped, so that a narrow edit keeps room
  // for its text. Callers recognise this by the empty rectangle.
  if (!HasButton || w >= R.Width() / 2) return TRect{};
  return TRect{R.Right - w + m.Left, R.Top + m.Top, R.Right - m.Right, R.Bottom - m.Bottom};
}

// The base is always odd, so the tip falls on a single centre pixel. A height of 22 gives 11 for
// each button, then (11 - 2) / 2 = 4 rows and a base of 7. Very small heights yield zero or
// negative sizes, which DrawSpinArrow skips.
TSize TgxBarPainter::CalcSpinArrowSize(Integer Height) {
  Integer a = Height / 2;
  a = (a - 2) / 2;
  return TSize{2 * a - 1, a};
}

// Cuts the filled length into blocks with gaps of 2 pixels. For a horizontal bar of 100 by 15 at
// half its range the fill ends at 50 and a block is 10 long, so blocks start at 0, 12, 24, 36 and
// 48, the last one cut to 2 pixels.
std::vector<TRect> TgxBarPainter::CalcProgressBlocks(const TRect& R, bool Vertical, Integer Position, Integer Min,
                                                     Integer Max) {
  std::vector<TRect> blocks;
  // An empty or reversed range is turned away before it can become a zero divisor below, and a
  // position at or under the minimum has nothing to show.
  if (Max <= Min || Position <= Min) return blocks;
  const Integer extent = Vertical ? R.Height() : R.Width();
  const Integer thickness = Vertical ? R.Width() : R.Height();
  // MulDiv keeps a 64-bit product and rounds to nearest, so large ranges don't overflow. Positions
  // above the maximum count as a full bar.
  const Integer end = MulDiv(extent, std::min(Position, Max) - Min, Max - Min);
  // A block is two thirds as long as the bar is thick, but at least one pixel, so a very thin bar
  // still shows something.
  const Integer length = std::max<Integer>(MulDiv(thickness, 2, 3), 1);
  for (Integer at = 0; at < end; at += length + 2) {
    const Integer stop = std::min(at + length, end);
    // Vertical bars fill from the bottom up, so the offsets are subtracted from the bottom edge
    // and stop becomes the upper one.
    blocks.push_back(Vertical ? TRect{R.Left, R.Bottom - stop, R.Right, R.Bottom - at}
                              : TRect{R.Left + at, R.Top, R.Left + stop, R.Bottom});
  }
  return blocks;
}

TgxBarCustomHintViewInfo* TgxBarPainter::CreateHintViewInfo(TgxBarManager* AManager, const String& Text,
                                                            const String& ShortCut) {
  // Starts at zero, so the hint gets the screen origin if the cursor position can't be read.
  // Otherwise the position is in screen coordinates.
  POINT p{};
  GetCursorPos(&p);
  return new TgxBarHintViewInfo(AManager, Text, ShortCut, TPoint{p.x, p.y});
}

// ---------------------------------------------------------------- drop-down parts and menu captions

void TgxBarPainter::DrawItemArrow(HDC DC, const TRect& R, const TgxItemDrawState& State, Integer MenuArrowSize,
                                  TColor Color) {
  TRect r = R;
  // The arrow moves with the pressed button, except in a part of 9 pixels or less outside a menu,
  // where a shift would push it against the edge.
  if (!UsesFlatButtons() && State.DroppedDown && (R.Width() > 9 || State.InMenu)) r = RectOffset(r, 1, 1);
  if (State.InMenu)
    DrawDirectedArrow(DC, r, 3, MenuArrowSize, Color, State.Enabled, State.PressedLook, UsesFlatButtons());
  else
    DrawArrowDown(DC, r, Color, State.Enabled, State.PressedLook, UsesFlatButtons());
}

// The background has to come first, since it fills the whole part and would otherwise cover the
// arrow. The part is measured from the right edge of R, matching CalcButtonPartBounds.
void TgxBarPainter::DrawDropDownPart(HDC DC, const TRect& R, Integer DropDownWidth, HBRUSH Brush,
                                     HBRUSH ParentBrush, const TgxItemDrawState& State, Integer MenuArrowSize) {
  const TRect part{R.Right - DropDownWidth, R.Top, R.Right, R.Bottom};
  DrawDropDownButton(DC, part, Brush, ParentBrush, State);
  DrawItemArrow(DC, part, State, MenuArrowSize);
}

// Breaks a description into at most two lines. If "Open a" fits the width but "Open a file"
// doesn't, the result is "Open a" and "file". Empty text gives no lines, so callers must use the
// size of the result and not assume two.
std::vector<String> TgxBarPainter::SplitDescription(HDC DC, const String& Text, Integer Width) {
  std::vector<String> lines;
  size_t at = 0;
  while (at < Text.size() && lines.size() < 2) {
    // The second line takes all the remaining text without being measured, so it can be wider than
    // Width.
    if (lines.size() == 1) {
      lines.push_back(Text.substr(at));
      break;
    }
    // The longest run of whole words that fits.
    size_t end = at, fit = at;
    while (end < Text.size()) {
      // The search begins one past end because end stands on the space that closed the previous
      // word; starting at end would find the same space again.
      size_t next = Text.find(' ', end + 1);
      if (next == String::npos) next = Text.size();
      SIZE extent{};
      GetTextExtentPoint32A(DC, Text.data() + at, static_cast<int>(next - at), &extent);
      // Stops before the word that no longer fits, provided at least one word was accepted. A
      // first word that is too wide by itself is still taken, which makes sure that the line is
      // not empty and the text advances.
      if (extent.cx > Width && fit > at) break;
      fit = next;
      end = next;
      if (extent.cx > Width) break;
    }
    lines.push_back(Text.substr(at, fit - at));
    // The spaces at the break are skipped, so the next line doesn't begin with a blank and
    // trailing spaces don't produce a line of their own.
    at = fit;
    while (at < Text.size() && Text[at] == ' ') ++at;
  }
  return lines;
}

void TgxBarPainter::DrawMenuItemCaption(TuiCanvas* ACanvas, const TRect& R, const String& Caption,
                                        const String& Description, const String& ShortCut, Integer TextSize,
                                        bool Enabled, bool Selected) {
  HDC dc = ACanvas->GetDeviceContext();
  TRect r = RectInflate(R, 0, GetMenuCaptionInflate());
  const UINT line = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
  HFONT boldFont = nullptr;
  HGDIOBJ oldFont = nullptr;
  if (!Description.empty()) {
    // Height and line breaks are measured with the font that is selected now. This must stay ahead
    // of the bold font, because the description is drawn in the normal one.
    const Integer lineHeight = ACanvas->MeasureTextHeight("Wg");
    const std::vector<String> lines = SplitDescription(dc, Description, r.Width() - TextSize);
    // Lines are stacked upwards from the bottom edge: with a bottom of 40, a line height of 13 and
    // two lines, the first starts at 14.
    Integer top = r.Bottom - lineHeight * static_cast<Integer>(lines.size());
    for (const String& text : lines) {
      DrawItemCaption(ACanvas, TRect{r.Left, top, r.Right, top + lineHeight}, text, line | DT_NOPREFIX, Enabled,
                      Selected, false);
      top += lineHeight;
    }
    // The caption and shortcut are centred in what remains above the description.
    r.Bottom -= lineHeight * static_cast<Integer>(lines.size());
    LOGFONTA font{};
    // The bold font is a copy of the current one with another weight, so it keeps the size and
    // face that the caller selected.
    GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof(font), &font);
    font.lfWeight = FW_BOLD;
    boldFont = CreateFontIndirectA(&font);
    oldFont = SelectObject(dc, boldFont);
  }
  DrawItemCaption(ACanvas, r, Caption, line, Enabled, Selected, false);
  // The shortcut shares the caption's rectangle and font, so it turns bold as well when there is a
  // description. DT_NOPREFIX keeps an ampersand in it literal.
  if (!ShortCut.empty()) {
    TRect s = r;
    s.Right -= TextSize + 5;
    DrawItemCaption(ACanvas, s, ShortCut, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX, Enabled, Selected,
                    false);
  }
  // The old font has to be selected again before the bold one is deleted, as a font must not be
  // deleted while a device context uses it.
  if (boldFont != nullptr) {
    SelectObject(dc, oldFont);
    DeleteObject(boldFont);
  }
}

// ---------------------------------------------------------------- edits, combos, spins

void TgxBarPainter::DrawEditBorder(HDC DC, TRect& R, const TgxItemDrawState& State, HBRUSH BarBrush,
                                   HBRUSH ParentBrush) {
  // The border consists of two rings of one pixel, and R comes back two pixels smaller on each
  // side. The outer ring is sunken for a selected edit and otherwise filled with the bar or parent
  // brush.
  if (State.DrawnSelected)
    DrawEdge(DC, AsRECT(&R), BDR_SUNKENOUTER, BF_RECT);
  else
    DrawItemFrame(DC, State.NonRecent ? BarBrush : ParentBrush, R);
  R = RectInflate(R, -1, -1);
  HBRUSH brush = State.Enabled || State.ParentFace ? ParentBrush : GetSysColorBrush(COLOR_BTNHIGHLIGHT);
  // In effect the inner ring gets the highlight colour exactly when the edit is disabled and
  // ParentFace is not set. In the other cases both choices lead to ParentBrush.
  const bool useBrush =
      State.NonRecent || ((State.DrawnSelected || !State.Enabled) && !State.ParentFace);
  DrawItemFrame(DC, useBrush ? brush : ParentBrush, R);
  R = RectInflate(R, -1, -1);
}

void TgxBarPainter::DrawComboButton(HDC DC, const TRect& R, HBRUSH Brush, HBRUSH ControlBrush, HBRUSH BarBrush,
                                    bool Hot, bool Enabled, bool DroppedDown) {
  TRect r = R;
  DrawComboArrowButton(DC, r, Brush, ControlBrush, BarBrush, Hot, Enabled, DroppedDown);
  // The arrow is a quarter of the button's width, made odd so that it has a centre column: 17 / 4
  // = 4 becomes 5. It is taken from R, not from r, so a change of r by the button drawing doesn't
  // alter the size.
  Integer size = R.Width() / 4;
  if (size % 2 == 0) ++size;
  DrawComboButtonArrow(DC, r, GetDropArrowColor(Hot, Enabled, DroppedDown), size, Enabled);
}

void TgxBarPainter::DrawComboButtonArrow(HDC DC, const TRect& R, TColor Color, Integer Size, bool Enabled) {
  // A disabled arrow in a painter that is not flat gets clDefault in place of the caller's colour;
  // flat painters keep the colour and suppress the shadow.
  const TColor color = !IsFlat() && !Enabled ? clDefault : Color;
  ::DrawItemArrow(DC, R, color, {.Enabled = Enabled, .NoShadow = IsFlat()}, Size);
}

// The order of the tests is the priority: disabled wins over pressed, and pressed over hot. A part
// that is both pressed and hot therefore returns 3.
Integer TgxBarPainter::GetSpinPartState(bool Enabled, Integer Part, Integer PressedPart, Integer HotPart) {
  if (!Enabled) return 4;
  if (Part == PressedPart) return 3;
  if (Part == HotPart) return 2;
  return 1;
}

// The point is the left end of the arrow's base, not the corner of a box. Part 3 points up from
// its base, so it starts at the lowest row. In a height of 10 with an arrow of 4 rows y is 3, or 6
// for part 3, and both arrows cover rows 3 to 6.
TPoint TgxBarPainter::CalcSpinArrowPos(const TRect& R, Integer Part, const TSize& ArrowSize) {
  Integer y = R.Top + (R.Height() - ArrowSize.cy) / 2;
  if (Part == 3) y += ArrowSize.cy - 1;
  return TPoint{R.Left + (R.Width() - ArrowSize.cx) / 2, y};
}

void TgxBarPainter::DrawSpinArrow(HDC DC, const TPoint& P, const TSize& ArrowSize, bool Up, bool Enabled) {
  if (ArrowSize.cx <= 0 || ArrowSize.cy <= 0) return;
  auto triangle = [&](Integer dx, Integer dy, TColor color) {
    const Integer x = P.X + dx, y = P.Y + dy, w = ArrowSize.cx, h = ArrowSize.cy;
    POINT p[3];
    if (Up) {
      p[0] = {x, y};
      p[1] = {x + w - 1, y};
      // The tip lies h - 1 rows from the base because the base row counts as one of the h rows.
      // With a width of 7 it is 3 columns in, which is the exact centre.
      p[2] = {x + (w - 1) / 2, y - (h - 1)};
    } else {
      p[0] = {x, y};
      p[1] = {x + w - 1, y};
      p[2] = {x + (w - 1) / 2, y + h - 1};
    }
    DrawFilledPolygon(DC, p, 2, color, color);
  };
  if (Enabled) {
    triangle(0, 0, clBtnText);
  } else {
    // The highlight copy is drawn one pixel right and down and then partly covered by the
    // shadow-coloured arrow, which gives the engraved look of a disabled control.
    triangle(1, 1, clBtnHighlight);
    triangle(0, 0, clBtnShadow);
  }
}

void TgxBarPainter::DrawSpinButton(HDC DC, const TRect& R, Integer Part, Integer PressedPart, bool DrawnSelected,
                                   bool Enabled, HBRUSH BarBrush, const TSize& ArrowSize) {
  TRect r = R;
  DrawButtonFrame(DC, Part == PressedPart, DrawnSelected, Enabled, BarBrush, r);
  // The arrow is placed in r after DrawButtonFrame has had the chance to change it, then moved by
  // a pixel if this part is the pressed one.
  TPoint p = CalcSpinArrowPos(r, Part, ArrowSize);
  if (Part == PressedPart) p = TPoint{p.X + 1, p.Y + 1};
  DrawSpinArrow(DC, p, ArrowSize, Part == 3, Enabled, DrawnSelected);
}

void TgxBarPainter::DrawEllipsisDot(HDC DC, const TRect& R, bool Enabled, bool Selected) {
  if (!Enabled) {
    DrawEmbossedDisabledRect(DC, R);
    return;
  }
  // With a white button face, a selected dot takes the face colour and so becomes white; otherwise
  // the dots use the button text colour.
  const bool whiteFace = ColorToRGB(clBtnFace) == RGB(255, 255, 255);
  FillRect(DC, AsRECT(&R), GetSysColorBrush(whiteFace && Selected ? COLOR_BTNFACE : COLOR_BTNTEXT));
}

// The width is seven units: three dots of one unit with gaps of two between them. A width of 16
// gives units of 2 pixels, 14 in use and a margin of 1, so the dots start at 1, 7 and 13. Below 7
// pixels nothing is drawn.
void TgxBarPainter::DrawEllipsisGlyph(HDC DC, const TRect& R, bool Enabled, bool Selected, bool Pressed) {
  const Integer w = R.Width() / 7;
  if (w <= 0) return;
  TRect dots{R.Left + (R.Width() - 7 * w) / 2, R.Bottom - GetEllipsisDotLift(w) - w, 0, 0};
  dots.Right = dots.Left + 7 * w;
  dots.Bottom = dots.Top + w;
  OffsetTextRect(Pressed, dots);
  for (Integer i = 0; i < 3; ++i)
    DrawEllipsisDot(DC, Bounds(dots.Left + i * 3 * w, dots.Top, w, w), Enabled, Selected);
}

// ---------------------------------------------------------------- progress, static, separators, expanders

void TgxBarPainter::DrawProgressBar(HDC DC, const TRect& R, bool Vertical, Integer Position, Integer Min,
                                    Integer Max, TColor Color, bool Solid, HBRUSH ParentBrush) {
  // The frame is painted even if there is no progress to show. The return that follows comes
  // before the brush is created, so nothing is left to release.
  DrawProgressFrame(DC, R, ParentBrush);
  if (Max <= Min || Position <= Min) return;
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Color));
  if (Solid) {
    const Integer extent = Vertical ? R.Height() : R.Width();
    // This is the same scaling as in CalcProgressBlocks, so both styles end at the same pixel.
    // Position 30 in a range of 20 to 60 on 200 pixels gives 10 / 40 * 200 = 50.
    const Integer end = MulDiv(extent, std::min(Position, Max) - Min, Max - Min);
    const TRect bar = Vertical ? TRect{R.Left, R.Bottom - end, R.Right, R.Bottom}
                               : TRect{R.Left, R.Top, R.Left + end, R.Bottom};
    FillCustomRect(DC, bar, brush);
  } else {
    DrawProgressBlocks(DC, R, Vertical, Position, Min, Max, brush);
  }
  // The brush lives for this call only, so DrawProgressBlocks must not keep it.
  DeleteObject(brush);
}

void TgxBarPainter::DrawCustomFrame(HDC DC, Integer Style, TRect& R) {
  switch (Style) {
    case 1: DrawEdge(DC, AsRECT(&R), BDR_SUNKENOUTER, BF_RECT); break;
    case 2: DrawEdge(DC, AsRECT(&R), BDR_RAISEDINNER, BF_RECT); break;
    case 3: DrawEdge(DC, AsRECT(&R), EDGE_ETCHED, BF_RECT); break;
    case 4: {
      DrawEdge(DC, AsRECT(&R), BDR_RAISEDINNER, BF_RECT);
      // The second edge is drawn on a copy. R must stay whole here, since the margins below
      // account for the complete frame of the style.
      TRect inner = RectInflate(R, -1, -1);
      DrawEdge(DC, AsRECT(&inner), BDR_SUNKENOUTER, BF_RECT);
      break;
    }
    default: break;
  }
  // The margins are applied for unknown styles too, so R is reduced by whatever
  // GetStaticBorderMargins returns even where no edge was drawn.
  const TRect m = GetStaticBorderMargins(Style);
  R = RectInflateSides(R, -m.Left, -m.Top, -m.Right, -m.Bottom);
}

void TgxBarPainter::DrawSeparatorItem(TuiCanvas* ACanvas, const TRect& R, const String& Caption, Integer PaintType,
                                      bool First, HBRUSH Brush) {
  HDC dc = ACanvas->GetDeviceContext();
  // Without a caption the separator is a plain line: a row in a menu, or a bar separator whose
  // first argument tells that the bar is vertical.
  if (Caption.empty()) {
    if (PaintType == 1)
      DrawMenuSeparatorRow(nullptr, dc, Brush, R);
    else
      DrawBarSeparator(PaintType == 2, dc, Brush, R);
    return;
  }
  const Integer h = GetSeparatorLineHeight();
  DrawSeparatorCaption(ACanvas, R, Caption, Brush);
  // The dividers follow the caption so that they lie on top of its background. The first item has
  // no upper line, as there is nothing above to separate it from.
  if (!First) DrawMenuDivider(dc, TRect{R.Left, R.Top, R.Right, R.Top + h});
  DrawMenuDivider(dc, TRect{R.Left, R.Bottom - h, R.Right, R.Bottom});
}

void TgxBarPainter::DrawExpanderHeader(TuiCanvas* ACanvas, const TRect& R, const String& Caption, bool Selected,
                                       bool Enabled, bool Expanded, HBRUSH BarBrush) {
  HDC dc = ACanvas->GetDeviceContext();
  DrawExpanderBackground(dc, R, Selected, BarBrush);
  // The background covers all of R, while text and arrow share a band without the bottom row, so
  // both are centred on the same height.
  const TRect band{R.Left, R.Top, R.Right, R.Bottom - 1};
  TRect text = band;
  text.Left += GetExpanderIndent();
  DrawItemCaption(ACanvas, text, Caption, DT_SINGLELINE | DT_VCENTER | DT_LEFT, Enabled, Selected, false);
  // A disabled header shows no arrow, whether it is expanded or not.
  if (Enabled) DrawExpanderArrow(dc, band, Expanded, Selected);
}

void TgxBarPainter::DrawCalendarButton(HDC DC, bool Pressed, const String& Caption, const TRect& R) {
  TRect r = R;
  if (Pressed) {
    DrawFrameControl(DC, AsRECT(&r), DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
  } else {
    // The raised look is built from two rings of one-pixel lines. Right and bottom edges of a
    // filled rectangle are exclusive, so the shortened ends leave the top right and bottom left
    // corners to the dark lines.
    auto line = [&](const TRect& l, Integer color) { FillRect(DC, AsRECT(&l), GetSysColorBrush(color)); };
    line(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, COLOR_BTNTEXT);
    line(TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, COLOR_BTNTEXT);
    line(TRect{r.Left, r.Top, r.Right - 1, r.Top + 1}, COLOR_BTNFACE);
    line(TRect{r.Left, r.Top, r.Left + 1, r.Bottom - 1}, COLOR_BTNFACE);
    line(TRect{r.Left + 1, r.Bottom - 2, r.Right - 1, r.Bottom - 1}, COLOR_BTNSHADOW);
    line(TRect{r.Right - 2, r.Top + 1, r.Right - 1, r.Bottom - 1}, COLOR_BTNSHADOW);
    line(TRect{r.Left + 1, r.Top + 1, r.Right - 2, r.Top + 2}, COLOR_BTNHIGHLIGHT);
    line(TRect{r.Left + 1, r.Top + 1, r.Left + 2, r.Bottom - 2}, COLOR_BTNHIGHLIGHT);
    // The inner shadow column starts at this pixel, where it meets the highlight row. It is
    // repainted in the face colour, so this must come after the lines.
    SetPixel(DC, r.Right - 2, r.Top + 1, GetSysColor(COLOR_BTNFACE));
  }
  // Both looks have a border of two pixels, so the same inner area is cleared for either of them
  // before the caption is drawn.
  const TRect text = RectInflate(R, -2, -2);
  FillRect(DC, AsRECT(&text), GetSysColorBrush(COLOR_BTNFACE));
  DrawSmallButtonCaption(DC, text, Caption, Pressed);
}

// ---------------------------------------------------------------- caption placement

void TgxBarPainter::DrawVerticalCaption(TuiCanvas* ACanvas, const TRect& R, const String& Text, Integer Alignment,
                                        bool Enabled, bool Selected, bool Flat, TColor StyleColor) {
  HDC dc = ACanvas->GetDeviceContext();
  String text = Text;
  // FindAccelChar works on the local copy, and that copy is what gets measured and drawn. Its
  // result is used as a one-based position, with zero meaning that nothing is underlined.
  const Integer accel = FindAccelChar(text, true);
  // No font is selected here: the caller must already have put the rotated one into the device
  // context. The extent is measured along the text, so cx is the length down the bar.
  SIZE extent{};
  GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &extent);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  // The rotated cell runs from x leftwards across and from y downwards.
  const Integer x = R.Left + (R.Width() + metrics.tmHeight) / 2;
  Integer y = R.Top;
  // Alignment 0 starts at the top, 1 centres and 2 ends at the bottom, the same numbers that
  // CalcGlyphLayoutRects hands out.
  if (Alignment == 1) y = R.Top + (R.Height() - extent.cx) / 2;
  if (Alignment == 2) y = R.Bottom - extent.cx;
  Integer underlineFrom = 0, underlineLength = 0;
  if (accel > 0) {
    SIZE prefix{}, ch{};
    GetTextExtentPoint32A(dc, text.data(), accel - 1, &prefix);
    GetTextExtentPoint32A(dc, text.data() + accel - 1, 1, &ch);
    underlineFrom = prefix.cx;
    underlineLength = ch.cx;
  }
  // The line the descent puts 2 pixels inside the text.
  const Integer underlineAcross = metrics.tmHeight - 2;
  TColor c1, c2;
  GetItemColors(StyleColor, Enabled, Selected, Flat && IsFlat(), c1, c2);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor = GetTextColor(dc);
  auto draw = [&](Integer dx, Integer dy, TColor color) {
    SetTextColor(dc, ColorToRGB(color));
    ExtTextOutA(dc, x + dx, y + dy, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
    if (underlineLength > 0) {
      // The underline is a column one pixel wide beside the letter, drawn by hand because
      // ExtTextOutA knows no accelerators. With x at 19 and a text height of 14 it is column 19 -
      // 12 - 1 = 6.
      const Integer column = x + dx - underlineAcross - 1;
      const TRect line{column, y + dy + underlineFrom, column + 1, y + dy + underlineFrom + underlineLength};
      // The brush is made in each pass so that the underline has the colour of its text, shadow
      // included.
      HBRUSH brush = CreateSolidBrush(ColorToRGB(color));
      FillRect(dc, AsRECT(&line), brush);
      DeleteObject(brush);
    }
  };
  if (c1 != c2) draw(1, 1, c1);
  draw(0, 0, c2);
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
}

void TgxBarPainter::CalcGlyphLayoutRects(const TgxCaptionLayout& Layout, const TgxItemDrawState& State,
                                         Integer& Alignment, TRect& Caption) {
  const TRect& Glyph = Layout.Glyph;
  // Caption comes in as the whole content area and is cut down on the glyph's side. Small items
  // depend on the fixed glyph area instead of the glyph itself, or on the text spacing if there is
  // no glyph.
  if (!Layout.Large) {
    Alignment = 0;
    const Integer shift = Layout.GlyphShown ? Layout.GlyphAreaWidth : Layout.TextSpacing;
    if (Layout.Vertical)
      Caption.Top += shift;
    else
      Caption.Left += shift;
    // Only small items are shifted here. For large ones DrawButtonContent has already offset the
    // content that Caption was copied from, and a second shift would move the text twice as far.
    OffsetItemRect(State.Down, State.PressedLook, Caption);
    return;
  }
  // Large items take the edge from the glyph's final rectangle, so the glyph has to be placed
  // first. The text leans towards a glyph at its side and is centred above or below it.
  if (!Layout.Vertical) {
    switch (Layout.GlyphLayout) {
      case glLeft: Caption.Left = Glyph.Right + 3; Alignment = 0; break;
      case glRight: Caption.Right = Glyph.Left - 3; Alignment = 2; break;
      case glTop: Caption.Top = Glyph.Bottom; Alignment = 1; break;
      case glBottom: Caption.Bottom = Glyph.Top; Alignment = 1; break;
    }
  } else {
    // The sides are turned in the same way as in CalcLayoutGlyphRect; the two switches must stay
    // in step, or the caption would be cut on the wrong side.
    switch (Layout.GlyphLayout) {
      case glLeft: Caption.Top = Glyph.Bottom + 3; Alignment = 0; break;
      case glRight: Caption.Bottom = Glyph.Top - 3; Alignment = 2; break;
      case glTop: Caption.Right = Glyph.Left; Alignment = 1; break;
      case glBottom: Caption.Left = Glyph.Right; Alignment = 1; break;
    }
  }
}

// ---------------------------------------------------------------- button content

TgxBarGlyphStates TgxBarPainter::GlyphStatesOf(TgxBarItemControl* AControl) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  TgxBarGlyphStates s;
  s.PaintType = p->PaintType;
  s.Enabled = p->Enabled;
  s.Split = p->Split;
  s.DroppedDown = p->DroppedDown;
  s.PressedLook = p->PressedLook;
  s.Down = p->Down;
  s.DrawnSelected = p->DrawnSelected;
  // An item whose view has no glyph part is treated as a place for a check mark, which
  // DrawItemGlyph then draws as a tick in menus.
  s.CheckMark = !p->ViewStructure.Contains(vsGlyph);
  s.NonRecent = p->NonRecent;
  s.Active = AControl->IsActive;
  s.JoinedMenuRect = JoinedMenuRectOf(AControl);
  return s;
}

// Gives the rectangle of the open submenu in the bar's client coordinates, so that the owner item
// can be drawn joined to it. An empty rectangle means no joining: not dropped down, a menu row, a
// window without a handle, a hidden owner rectangle or a painter that doesn't join.
TRect TgxBarPainter::JoinedMenuRectOf(TgxBarItemControl* AControl) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  TCustomgxBarControl* bar = AControl->GetParent();
  if (!p->DroppedDown || p->PaintType == 1 || bar == nullptr || !bar->HandleAllocated()) return TRect{};
  TCustomgxBarControl* menu = AControl->GetSubMenuControl();
  if (menu == nullptr || !menu->HandleAllocated() || !menu->IsOwnerRectVisible()) return TRect{};
  IgxBarPainter* painter = bar->GetPainter();
  if (painter == nullptr || !painter->JoinsMenuToOwner(false)) return TRect{};
  RECT r;
  GetWindowRect(menu->GetHandle(), &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  // GetWindowRect answers in screen coordinates, while the bar paints in its own client area, so
  // both corners are converted.
  MapWindowPoints(nullptr, bar->GetHandle(), corners, 2);
  return TRect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

TRect TgxBarPainter::DrawItemGlyphArea(TgxBarItemControl* AControl, HDC DC, const TRect& Area,
                                       const TgxBarGlyphStates& States, HBRUSH ItemBrush) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  TSize size = AControl->GetGlyphSize(p->ViewSize);
  TgxBarManager* manager = AControl->GetParent() != nullptr ? AControl->GetParent()->GetBarManager() : nullptr;
  TgxBarImageOptions* options = manager != nullptr ? manager->GetImageOptions() : nullptr;
  // Options can be non-null only if there is a parent, so the parent may be used in this branch
  // without another check.
  if (States.InMenu() && options != nullptr && options->StretchGlyphs)
    size = ScaleMenuGlyph(size, AControl->GetParent()->GetRatio(), TSize{Area.Width(), Area.Height()});
  TRect glyph;
  // Large items outside menus follow the item's glyph layout; in the other cases the glyph is
  // simply centred in its area.
  if (p->ViewSize != 0 && !States.InMenu())
    glyph = CalcLayoutGlyphRect(Area, size, p->ViewStructure.Contains(vsCaption), AControl->GetGlyphLayout(),
                                States.PaintType == 2);
  else
    glyph = Bounds(Area.Left + (Area.Width() - size.cx) / 2, Area.Top + (Area.Height() - size.cy) / 2, size.cx,
                   size.cy);
  // The shifts for down and pressed add up, and either may come from a painter's own rule.
  Integer shift = States.Down ? GetDownGlyphShift() : 0;
  if (States.PressedLook) shift += GetPressedGlyphShift();
  glyph = RectOffset(glyph, shift, shift);
  // The recorded bounds include the shift, so they match the place where the glyph is painted and
  // the rectangle returned for the caption.
  if (AControl->GetViewInfo() != nullptr) AControl->GetViewInfo()->ImageBounds = glyph;
  DrawItemGlyph(AControl, DC, States, glyph, Area, ItemBrush);
  return glyph;
}

void TgxBarPainter::DrawItemGlyph(TgxBarItemControl* AControl, HDC DC, const TgxBarGlyphStates& States,
                                  const TRect& Glyph, const TRect& Area, HBRUSH ItemBrush) {
  // A frame needs a free pixel on every side: a 16 pixel glyph asks for one in an area of 18 but
  // not in 17. When there is room the background shrinks by that pixel, so the fill doesn't cover
  // the frame.
  const bool frameAsked = Area.Width() >= Glyph.Width() + 2 && Area.Height() >= Glyph.Height() + 2;
  const TRect background = frameAsked ? RectInflate(Area, -1, -1) : Area;
  HBRUSH brush = GetGlyphBackgroundBrush(ItemBrush, States);
  const bool transparent = IsItemTransparent(AControl);
  // With a theme background the highlight lies underneath the glyph and must be drawn now. Without
  // one it is drawn at the end of the method, on top of what was painted.
  if (UsesThemeBackground()) DrawGlyphHighlight(DC, background, States, frameAsked, brush);
  // Check marks and transparent glyphs don't fill the place behind them, so it is filled
  // beforehand.
  if (!UsesThemeBackground() && (States.CheckMark || transparent)) {
    const bool own = GetItemStateIndex(AControl, {.PressedLook = States.PressedLook,
                                                  .Down = States.Down,
                                                  .CheckMark = States.CheckMark,
                                                  .DrawnSelected = States.DrawnSelected}) == 1;
    FillItemRect(AControl, DC, own, brush, background);
  }
  if (States.CheckMark) {
    if (States.Down && States.InMenu()) {
      TCustomgxBarControl* bar = AControl->GetParent();
      // Without a parent bar a size of 8 is assumed, which gives the tick its single scale.
      DrawCenteredTick(DC, Area, bar != nullptr ? bar->GetFont()->GetSize() : 8, States.Enabled);
    }
  } else {
    const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
    Integer index = -1;
    TCustomImageList* list = nullptr;
    TBitmap* bitmap = nullptr;
    const bool available = AControl->GetGlyphSource(p->ViewSize, index, list, bitmap);
    TCustomgxBarControl* bar = AControl->GetParent();
    TgxBarManager* manager = bar != nullptr ? bar->GetBarManager() : nullptr;
    TgxBarImageOptions* options = manager != nullptr ? manager->GetImageOptions() : nullptr;
    const bool faded = UsesFadedDisabledGlyphs(bar);
    // The mode combines the item's state with the painter's style. It decides how the image is
    // rendered and is also part of the cache key below.
    const Integer mode = GetGlyphDrawMode({.GlyphAvailable = available && AControl->IsGlyphAvailable(p->ViewSize),
                                           .UsesFadedDisabledGlyphs = faded,
                                           .UsesFlatGlyphs = UsesFlatGlyphs(),
                                           .UsesFlatDisabledGlyphs = UsesFlatDisabledGlyphs(),
                                           .GrayScale = p->GrayScaleGlyph,
                                           .Selected = States.DrawnSelected,
                                           .Down = States.Down,
                                           .PressedLook = States.PressedLook});
    const bool smooth = options != nullptr && options->SmoothGlyphs;
    const TColor bkColor = options != nullptr ? options->GetImageListBkColor() : clNone;
    // A transparent glyph shows what lies behind it, so only opaque ones
    // are kept; mode 5 follows the pixels behind too.
    const bool cache = options != nullptr && options->CacheGlyphs && mode != 5 && !transparent;
    if ((available || bitmap != nullptr) && cache) {
      TgxCachedImageOptions* copy = AControl->GetCachedImageOptions();
      const TSize size{background.Width(), background.Height()};
      // The stored picture is reused as long as mode, image source, index, size and brush are
      // unchanged; otherwise it is rendered again before being copied to the screen.
      if (!copy->IsValidFor(mode, bitmap, list, index, size, brush))
        copy->Store(
            size,
            [&](HDC mem) {
              // The cached bitmap begins at the background's corner, so the glyph is moved by that
              // amount: a glyph at 25 over a background at 22 is drawn at 3.
              DrawGlyphOrImage(mem, RectOffset(Glyph, -background.Left, -background.Top),
                               TRect{0, 0, size.cx, size.cy}, bitmap, list, index,
                               static_cast<TuiGlyphDrawState>(mode), smooth, brush, bkColor);
            },
            mode, bitmap, list, index, brush);
      copy->DrawTo(DC, TPoint{background.Left, background.Top});
    } else if (available || bitmap != nullptr)
      DrawGlyphOrImage(DC, Glyph, background, bitmap, list, index, static_cast<TuiGlyphDrawState>(mode), smooth,
                       transparent ? nullptr : brush, bkColor);
    else if (!transparent)
      // Nothing else paints the empty glyph place (a menu draws through a fresh bitmap).
      FillItemRect(DC, brush, Area);
  }
  if (!UsesThemeBackground()) DrawGlyphHighlight(DC, background, States, frameAsked, brush);
}

void TgxBarPainter::DrawButtonContent(TgxBarItemControl* AControl, const TRect& Bounds) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  // A canvas in the draw parameters takes precedence, which lets the item be painted somewhere
  // other than on its own canvas.
  TuiCanvas* canvas = p->Canvas != nullptr ? p->Canvas : AControl->GetCanvas();
  HDC dc = canvas->GetDeviceContext();
  TCustomgxBarControl* bar = AControl->GetParent();
  HBRUSH itemBrush = GetItemBrush(AControl);
  const TgxBarGlyphStates states = GlyphStatesOf(AControl);
  const bool showsCaption = p->ViewStructure.Contains(vsCaption);
  TRect R = Bounds;
  // The frame shrinks R, so everything that follows, drop-down part included, is laid out inside
  // it.
  if (p->SunkenFrame) DrawSunkenFrame(dc, R);
  if (states.InMenu()) {
    const Integer iconArea = bar != nullptr ? GetMenuIconAreaSize(bar) : R.Height();
    const TRect column = GetMenuItemGlyphRect(R, iconArea);
    // Background, glyph and caption must keep this order, as the background covers the whole row
    // including the icon column.
    DrawButtonBackground(dc, R, column, iconArea, itemBrush, p->DrawnSelected, p->Enabled, p->PressedLook);
    DrawItemGlyphArea(AControl, dc, column, states, itemBrush);
    const TRect caption = GetMenuItemCaptionRect(AControl, R);
    DrawMenuItemCaption(canvas, caption, p->Caption, p->Description, p->ShortCut,
                        bar != nullptr ? bar->GetTextSize() : GetDefaultTextSize(), p->Enabled, p->DrawnSelected);
  } else {
    // The joined look is painted first because the content belongs on top of it.
    if (!IsRectEmptyOrInverted(states.JoinedMenuRect)) DrawJoinedOwner(dc, R, states.JoinedMenuRect, states.PaintType == 2);
    TRect content = R;
    // Only a split button gives up space to its drop-down part. Otherwise the arrow is drawn
    // within the same area as the content.
    if (p->HasDropDown && p->Split) content.Right -= p->DropDownWidth;
    if (p->ViewSize != 0) {
      content = RectInflate(content, -1, -1);
      // The content of a large item is shifted as a whole, so the glyph area and the caption
      // derived from it move together.
      OffsetItemRect(p->Down, p->PressedLook, content);
    }
    const bool vertical = states.PaintType == 2;
    const Integer areaWidth = vertical ? p->VertGlyphAreaSize : p->HorzGlyphAreaSize;
    TRect area = content;
    // A small item has its glyph in a strip at the start of the content; a large one offers the
    // whole content and leaves the position to the glyph layout.
    if (p->ViewSize == 0) {
      if (vertical)
        area.Bottom = area.Top + areaWidth;
      else
        area.Right = area.Left + areaWidth;
    }
    TRect glyph{};
    if (p->ViewStructure.Contains(vsGlyph)) glyph = DrawItemGlyphArea(AControl, dc, area, states, itemBrush);
    if (showsCaption) {
      Integer alignment = 0;
      TRect caption = content;
      // A hot menu bar item keeps its caption still: both flags are withheld from the layout, so
      // the text doesn't jump when the menu opens.
      const bool menuBarHot = IsMenuBarHotItem(AControl);
      CalcGlyphLayoutRects({.Large = p->ViewSize != 0,
                            .Vertical = vertical,
                            .GlyphLayout = AControl->GetGlyphLayout(),
                            .Glyph = glyph,
                            .GlyphShown = p->ViewStructure.Contains(vsGlyph),
                            .GlyphAreaWidth = areaWidth,
                            .TextSpacing = AControl->GetTextSpacing()},
                           {.PressedLook = !menuBarHot && p->PressedLook, .Down = !menuBarHot && p->Down}, alignment,
                           caption);
      if (vertical) {
        DrawVerticalCaption(canvas, caption, p->Caption, alignment, p->Enabled, p->DrawnSelected, true);
      } else {
        // Indexed by the alignment from CalcGlyphLayoutRects, which must therefore stay between 0
        // and 2.
        static const UINT aligns[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
        DrawItemCaption(canvas, caption, p->Caption, DT_SINGLELINE | DT_VCENTER | aligns[alignment], p->Enabled,
                        p->DrawnSelected, true);
      }
    }
  }
  // While customizing, neither a drop-down part nor an arrow is drawn, though a split button still
  // keeps the space free.
  if (p->HasDropDown && !p->Customizing) {
    if (p->Split && !states.InMenu()) {
      DrawDropDownPart(dc, R, p->DropDownWidth, itemBrush, itemBrush,
                       {.Enabled = p->Enabled,
                        .Hot = p->HotPartIndex == 1,
                        .Highlighted = IsItemHighlighted(AControl),
                        .DroppedDown = p->DroppedDown,
                        .PressedLook = IsItemPressedLook(AControl)},
                       p->ArrowSize);
    } else {
      const bool selected = states.InMenu() ? p->DrawnSelected && !IsFlatOnColoredFace() : p->CaptionSelected;
      DrawItemDropDownArrow(dc, states.PaintType, R, p->ArrowSize, bar != nullptr ? bar->GetTextSize() : 0,
                            bar != nullptr ? bar->GetFont()->GetHeight() : 0, p->DroppedDown, p->Enabled,
                            selected);
    }
  }
}

// ---------------------------------------------------------------- spin edits and edit windows

Integer TgxBarPainter::GetSpinButtonWidth(const TRect& R) {
  // The width follows from the arrow: its base plus its height on both sides. A height of 22 has
  // an arrow of 7 by 4, so 7 + 8 + 4 = 19 with zero margins.
  const TSize arrow = CalcSpinArrowSize(R.Height());
  const TRect m = GetSpinButtonMargins();
  return arrow.cx + 2 * arrow.cy - m.Left - m.Right + 4;
}

TRect TgxBarPainter::CalcSpinButtonRect(const TRect& R, Integer Half) {
  const Integer w = GetSpinButtonWidth(R);
  // As with the ellipsis button, buttons needing half the width or more are left out, and the
  // empty rectangle says so.
  if (w >= R.Width() / 2) return TRect{};
  const TRect m = GetSpinButtonMargins();
  TRect r{R.Right - w + m.Left, R.Top + m.Top, R.Right - m.Right, R.Bottom - m.Bottom};
  // Both halves use the same middle, so they meet without gap or overlap. An odd height gives its
  // extra row to the lower one: 21 rows are split into 10 and 11.
  const Integer middle = r.Top + r.Height() / 2;
  if (Half == 1)
    r.Bottom = middle;
  else
    r.Top = middle;
  return r;
}

void TgxBarPainter::CalcSpinEditPartRects(const TRect& R, TRect& EditPart, TRect& UpPart, TRect& DownPart) {
  UpPart = CalcSpinButtonRect(R, 1);
  DownPart = CalcSpinButtonRect(R, 2);
  EditPart = R;
  // The edit part gives up space only if the buttons exist. Taking the left margin off again leads
  // back to the outer edge of the button area, and the edit's own right margin is then kept free.
  if (UpPart.Right > UpPart.Left)
    EditPart.Right = UpPart.Left - GetSpinButtonMargins().Left - GetEditBorderMargins().Right;
}

void TgxBarPainter::SendEditMessage(HWND EditWindow, bool Notify) {
  // The change notification goes to the edit window itself, carrying its own id and handle.
  // SendMessageA waits until it is handled, so the selection that follows applies to the text as
  // it is afterwards.
  if (Notify)
    SendMessageA(EditWindow, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(EditWindow), EN_CHANGE),
                 reinterpret_cast<LPARAM>(EditWindow));
  // A range from 0 to -1 selects the entire text.
  SendMessageA(EditWindow, EM_SETSEL, 0, -1);
}

void TgxBarPainter::DrawEditText(TuiCanvas* ACanvas, const TRect& R, const String& Text) {
  HDC dc = ACanvas->GetDeviceContext();
  // Background and text colour are taken from the device context, so the caller has to select its
  // brush, font and colour beforehand.
  FillRect(dc, AsRECT(&R), static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, R.Left + 2, R.Top, Text.data(), static_cast<int>(Text.size()));
  SetBkMode(dc, oldMode);
}

// ---------------------------------------------------------------- static and window items

void TgxBarPainter::DrawStaticItem(TgxBarItemControl* AControl, const TRect& R, bool Centered) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  TuiCanvas* canvas = p->Canvas != nullptr ? p->Canvas : AControl->GetCanvas();
  HDC dc = canvas->GetDeviceContext();
  TCustomgxBarControl* bar = AControl->GetParent();
  HBRUSH brush = GetItemBrush(AControl);
  // The background goes first, since glyph and caption are drawn over it.
  DrawStaticBackground(AControl, R);
  const TgxBarGlyphStates states = GlyphStatesOf(AControl);
  Integer areaWidth = 0;
  if (p->ViewStructure.Contains(vsGlyph)) {
    areaWidth = states.InMenu() && bar != nullptr ? GetMenuIconAreaSize(bar)
                : states.PaintType == 2         ? p->VertGlyphAreaSize
                                                : p->HorzGlyphAreaSize;
    DrawItemGlyphArea(AControl, dc, TRect{R.Left, R.Top, R.Left + areaWidth, R.Bottom}, states, brush);
  }
  if (!p->ViewStructure.Contains(vsCaption)) return;
  TRect caption = R;
  // After a glyph the caption starts 2 pixels further on. Without one, left-aligned text is
  // indented by a quarter of the text size, 5 pixels for a size of 20, while centred text uses the
  // full width so that it stays in the middle.
  if (areaWidth > 0)
    caption.Left += areaWidth + 2;
  else if (!Centered)
    caption.Left += (bar != nullptr ? bar->GetTextSize() : GetDefaultTextSize()) / 4;
  DrawItemCaption(canvas, caption, p->Caption, DT_SINGLELINE | DT_VCENTER | (Centered ? DT_CENTER : DT_LEFT),
                  p->Enabled, false, true);
}

void TgxBarPainter::DrawWindowItemBackground(TuiCanvas* ACanvas, const TRect& R, const String& Text) {
  HDC dc = ACanvas->GetDeviceContext();
  FillRect(dc, AsRECT(&R), static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
  TRect r = R;
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  // DrawTextA gets a copy of the rectangle, and without DT_SINGLELINE line breaks in the text are
  // honoured from the top left corner.
  DrawTextA(dc, Text.data(), static_cast<int>(Text.size()), AsRECT(&r), DT_NOPREFIX);
  SetBkMode(dc, oldMode);
}

// ---------------------------------------------------------------- edit colours

TColor TgxBarPainter::GetEditBrushColor(TCustomgxBarControl* ABarControl) {
  HBRUSH brush = ABarControl != nullptr ? ABarControl->GetToolbarBrush() : GetToolbarBrush();
  // Zeroed first, so a brush that can't be read yields black and not a random value. The colour
  // field describes the brush fully only if it is a solid one.
  LOGBRUSH info{};
  GetObjectA(brush, sizeof(info), &info);
  return static_cast<TColor>(info.lbColor);
}

TColor TgxBarPainter::GetEditBackColor(TCustomgxBarControl* ABarControl, bool Enabled, TColor StyleColor) {
  // A disabled edit takes the colour of the bar around it and ignores the style, so it blends into
  // the toolbar.
  if (!Enabled) return GetEditBrushColor(ABarControl);
  return StyleColor != clDefault ? StyleColor : GetEditBackgroundColor();
}

// The style's colour is used for enabled edits unless it is clDefault, the value that stands for
// no choice.
TColor TgxBarPainter::GetEditForeColor(bool Enabled, TColor StyleColor) {
  if (!Enabled) return GetEditDisabledTextColor();
  return StyleColor != clDefault ? StyleColor : GetEditTextColor();
}

void TgxBarPainter::CalcEditColors(TCustomgxBarControl* ABarControl, bool Enabled, TColor StyleTextColor,
                                   TColor StyleBackColor, TColor& TextColor, TColor& BackColor) {
  TextColor = GetEditForeColor(Enabled, StyleTextColor);
  BackColor = GetEditBackColor(ABarControl, Enabled, StyleBackColor);
}

// Without a glyph the caption is indented by the button border. With one, a menu adds the edit
// border size and a bar adds nothing.
Integer TgxBarPainter::GetEditCaptionIndent(bool GlyphShown, bool InMenu) {
  if (!GlyphShown) return GetEditButtonBorder();
  return InMenu ? GetEditBorderSize() : 0;
}
