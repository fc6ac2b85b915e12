/*
 * Draws the parts of classic controls (buttons, arrows, check boxes, headers, footers, navigators,
 * clock, track bars, splitters) on a TuiCanvas. Larger parts are composed from smaller methods: a
 * frame or edge comes first, then the interior fill, then text or glyph, and that order matters
 * because later steps cover earlier ones. Sizes and colours come from small query methods such as
 * GetButtonBorderWidth and GetButtonGlyphColor, so layout and painting agree as long as both ask
 * the same one. Text is written with a clear brush that is set back to solid afterwards, a state
 * PaintCheckGlyph reads. The painting methods are const; what this code itself remembers between
 * calls is the shared check-box size.
 */
#include "uiPainters.h"

#include <algorithm>
#include <cmath>

#include "ImageList.h"
#include "platform/rtl/ScopeExit.h"
#include "gxOffice11.h"
#include "gxPlatform.h"
#include "uiPainterImages.h"

namespace detail {
namespace {

RECT ToRECT(const TRect& R) { return RECT{R.Left, R.Top, R.Right, R.Bottom}; }

// The result is not clamped: a rectangle 6 wide deflated by 4 comes out with width -2, so callers
// that can meet small rectangles have to test for that, as CalcButtonFocusRect does.
TRect Deflated(const TRect& R, Integer D) { return TRect{R.Left + D, R.Top + D, R.Right - D, R.Bottom - D}; }

// Round half to even, as the classic drawing code rounded.
Integer RoundHalf(Integer Twice) { return static_cast<Integer>(std::nearbyint(Twice / 2.0)); }

// Pen and brush get the same colour so that the outline pixels belong to the shape; with another
// pen colour a small arrow would show a visible border. Both colours stay set on the canvas
// afterwards.
void FillPolygon(TuiCanvas* ACanvas, const TuiArrowPoints& Points, TColor Color) {
  ACanvas->GetBrush()->SetStyle(bsSolid);
  ACanvas->GetBrush()->SetColor(Color);
  ACanvas->GetPen()->SetColor(Color);
  ACanvas->Polygon(Points.data(), static_cast<Integer>(Points.size()));
}

// Points is taken by value, so the caller's array keeps its place and can still be drawn
// unshifted, as the disabled arrow in PaintArrowSymbol needs.
TuiArrowPoints Offset(TuiArrowPoints Points, Integer D) {
  for (TPoint& p : Points) {
    p.X += D;
    p.Y += D;
  }
  return Points;
}

// Holds the system's size once gCheckBoxSizeRead is true; before that its content means nothing.
TSize gCheckBoxSize;
bool gCheckBoxSizeRead = false;
// In force only while both components are positive; it is kept apart from the cached size so that
// switching it off brings the system's size back without reading it again.
TSize gCheckBoxSizeOverride;

TSize ReadSystemCheckBoxSize() {
  // The predefined bitmap holds 4 by 3 check-box images.
  HBITMAP bmp = LoadBitmapA(nullptr, MAKEINTRESOURCEA(32759));
  if (bmp != nullptr) {
    BITMAP info{};
    const bool ok = GetObjectA(bmp, sizeof(info), &info) != 0;
    // The bitmap is released before the result is tested, so the failure path frees it too; the
    // dimensions needed below are already copied into info.
    DeleteObject(bmp);
    // One image is a quarter of the width and a third of the height: a bitmap of 52 by 39 gives 13
    // by 13. Anything below 4 by 3 would divide down to zero and takes the fallback instead.
    if (ok && info.bmWidth >= 4 && info.bmHeight >= 3) return TSize{info.bmWidth / 4, info.bmHeight / 3};
  }
  // Without the bitmap, the menu check mark is the classic box's size.
  const Integer cx = GetSystemMetrics(SM_CXMENUCHECK), cy = GetSystemMetrics(SM_CYMENUCHECK);
  // Both metrics have to be positive, otherwise the fixed 13 by 13 is used, so the function never
  // returns an empty size.
  return cx > 0 && cy > 0 ? TSize{cx, cy} : TSize{13, 13};
}

}  // namespace
}  // namespace detail

// Any style other than the three named ones, including values unknown here, maps to lfStandard, so
// a radio button always has a kind to be drawn with.
TuiLookAndFeelKind PainterStyleToKind(Integer Style) {
  switch (Style) {
    case uipsFlat: return lfFlat;
    case uipsUltraFlat: return lfUltraFlat;
    case uipsOffice11: return lfOffice11;
    default: return lfStandard;
  }
}

// The override is looked at on each call and wins over the cached value. The system is asked once,
// on the first call without an override, and that answer is kept for the rest of the process even
// if the metrics change.
TSize GetSharedCheckBoxSize() {
  if (detail::gCheckBoxSizeOverride.cx > 0 && detail::gCheckBoxSizeOverride.cy > 0)
    return detail::gCheckBoxSizeOverride;
  if (!detail::gCheckBoxSizeRead) {
    detail::gCheckBoxSize = detail::ReadSystemCheckBoxSize();
    detail::gCheckBoxSizeRead = true;
  }
  return detail::gCheckBoxSize;
}

// Passing a size with a zero or negative component turns the override off, after which
// GetSharedCheckBoxSize answers with the system's size again.
void SetSharedCheckBoxSize(const TSize& Size) { detail::gCheckBoxSizeOverride = Size; }

// The painter is built on the first call and shared by all callers; they get a const pointer to a
// static object and must not delete it.
const TuiCustomLookAndFeelPainter* TuiCustomLookAndFeelPainter::Instance() {
  static const TuiCustomLookAndFeelPainter instance;
  return &instance;
}

// ---------------------------------------------------------------- colours

TColor TuiCustomLookAndFeelPainter::GetHotTextColor() const {
  // TColor keeps blue in the high byte and red in the low one, so 0xCC6600 is a blue with no red
  // in it.
  return IsWinVistaOrLater ? static_cast<TColor>(0xCC6600) : clHighlightText;
}

TColor TuiCustomLookAndFeelPainter::GetEditColorOrContent() const {
  // clDefault serves as "no edit colour of its own" and is replaced by the content colour, so
  // callers get clDefault only if GetContentColor itself returns it.
  const TColor c = GetEditColorForFlag(false, clDefault);
  return c == clDefault ? GetContentColor() : c;
}

// ---------------------------------------------------------------- arrows

void TuiCustomLookAndFeelPainter::CalcArrowPoints(const TRect& Rect, TuiArrowPoints& Points, Integer ArrowSize,
                                                  bool Proportional, TuiArrowDirection Direction) {
  // Gives the three corners of a triangle centred in Rect, as inclusive pixel positions. For a 17
  // by 17 rectangle at the origin, pointing down with ArrowSize 0, s is 5, the base is 9 wide, and
  // the points are (4,6), (12,6) and (8,10).
  TRect r = Rect;
  // Trims the longer side evenly so the arrow sits in a centred, roughly square area. An odd
  // difference leaves one pixel over: 20 by 15 has d = 5, loses 2 on each side and ends 16 wide.
  if (Proportional) {
    const Integer d = r.Width() - r.Height();
    if (d > 0) {
      r.Left += d / 2;
      r.Right -= d / 2;
    } else if (d < 0) {
      r.Top += -d / 2;
      r.Bottom -= -d / 2;
    }
  }
  const bool vertical = Direction == adUp || Direction == adDown;
  Integer s = ArrowSize;
  // A size of 0 means "derive it": about a quarter of the side the base lies along, at least 1 for
  // a side of one pixel or more. A side of 9 gives 3, a side of 17 gives 5.
  if (s == 0) s = (vertical ? r.Width() - 1 : r.Height() - 1) / 4 + 1;
  const Integer l = r.Left, t = r.Top, rt = r.Right, b = r.Bottom;
  if (vertical) {
    // The base is 2s - 1 pixels, always odd, so the apex has one exact middle pixel and both
    // slopes run at 45 degrees over s rows.
    const Integer w = 2 * s - 1, h = s;
    // The position across the point's direction rounds halves to even: a sum of 11 gives 6 (from
    // 5.5), and 13 also gives 6 (from 6.5). The base start and the apex use matching divisions, so
    // for non-negative coordinates apexX is x0 + s - 1.
    const Integer y0 = detail::RoundHalf(t + b - h), x0 = (l + rt - w) / 2, apexX = (l + rt - 1) / 2;
    if (Direction == adUp)
      Points = {TPoint{apexX, y0}, TPoint{x0, y0 + h - 1}, TPoint{x0 + w - 1, y0 + h - 1}};
    else
      Points = {TPoint{x0, y0}, TPoint{x0 + w - 1, y0}, TPoint{apexX, y0 + h - 1}};
  } else {
    const Integer w = s, h = 2 * s - 1;
    // The same construction with the axes exchanged: x0 takes the half-to-even rounding, and the
    // corners lie s - 1 rows above and below the centre row yc.
    const Integer x0 = detail::RoundHalf(l + rt - w), yc = (t + b) / 2;
    if (Direction == adLeft)
      Points = {TPoint{x0, yc}, TPoint{x0 + w - 1, yc - (s - 1)}, TPoint{x0 + w - 1, yc + (s - 1)}};
    else
      Points = {TPoint{x0, yc - (s - 1)}, TPoint{x0, yc + (s - 1)}, TPoint{x0 + w - 1, yc}};
    (void)h;
  }
}

void TuiCustomLookAndFeelPainter::PaintFilledArrow(TuiCanvas* ACanvas, const TRect& R, TuiArrowDirection Direction,
                                                   TColor Color) const {
  TuiArrowPoints points;
  CalcArrowPoints(R, points, 0, true, Direction);
  detail::FillPolygon(ACanvas, points, Color);
}

void TuiCustomLookAndFeelPainter::PaintArrowButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                   TuiArrowDirection Direction, bool DrawFace) const {
  // The arrow is sized from the full rectangle, not from a centred square: an up or down arrow
  // takes its size from the width alone, however low the button is. Without DrawFace the area
  // still gets the face colour, but no frame.
  TuiArrowPoints points;
  CalcArrowPoints(R, points, 0, false, Direction);
  if (DrawFace)
    PaintButtonFace(ACanvas, R, State);
  else
    ACanvas->FillRectColor(R, GetButtonFaceColor(State));
  detail::FillPolygon(ACanvas, points, GetButtonGlyphColor(State, clDefault));
}

void TuiCustomLookAndFeelPainter::PaintButtonFace(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const {
  // Filling covers all of R, including the pixels of the frame, so the frame has to be painted
  // second.
  ACanvas->FillRectColor(R, GetButtonFaceColor(State));
  PaintButtonFrame(ACanvas, R, State);
}

void TuiCustomLookAndFeelPainter::PaintArrowSymbol(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                   TuiArrowDirection Direction) const {
  TRect r = R;
  // Moving the whole rectangle before the points are computed shifts the arrow without changing
  // its size, because the size depends on width and height only.
  if (State == uibsPressed) {
    const Integer shift = GetButtonPressedShift();
    r = TRect{r.Left + shift, r.Top + shift, r.Right + shift, r.Bottom + shift};
  }
  TuiArrowPoints points;
  CalcArrowPoints(r, points, 0, true, Direction);
  if (State == uibsDisabled) {
    // The disabled look is etched: a highlight copy one pixel down and to the right goes first,
    // and the shadow-coloured arrow then covers all but its lower-right rim. In the reverse order
    // the highlight would hide the arrow.
    detail::FillPolygon(ACanvas, detail::Offset(points, 1), clBtnHighlight);
    detail::FillPolygon(ACanvas, points, clBtnShadow);
  } else {
    detail::FillPolygon(ACanvas, points, GetButtonGlyphColor(State, clDefault));
  }
}

void TuiCustomLookAndFeelPainter::PaintButtonArrowGlyph(TuiCanvas* ACanvas, const TRect& R, TColor Color) const {
  // Always points down. The base is half the width, raised to an odd number so that the tip has a
  // centre column: in a 17 by 17 rectangle at the origin x goes from 8 to 9, y is 5, and the
  // points are (4,6), (12,6) and (8,10).
  Integer x = R.Width() / 2;
  if (x % 2 == 0) ++x;
  const Integer y = x / 2 + 1;
  const Integer left = (R.Left + R.Right - x) / 2, top = detail::RoundHalf(R.Top + R.Bottom - y);
  const TuiArrowPoints points = {TPoint{left, top}, TPoint{left + x - 1, top}, TPoint{left + x / 2, top + y - 1}};
  detail::FillPolygon(ACanvas, points, Color);
}

// ---------------------------------------------------------------- borders and buttons

void TuiCustomLookAndFeelPainter::PaintControlBorderCopy(TuiCanvas* ACanvas, const TRect& R) const {
  const TRect copy = R;
  PaintControlBorder(ACanvas, copy);
}

TRect TuiCustomLookAndFeelPainter::CalcButtonFocusRect(TuiCanvas* ACanvas, const TRect& R) const {
  // When 4 pixels off each side leave nothing, the full rectangle is returned rather than an
  // inverted one: a width of 8 falls back to R, a width of 9 gives a focus rectangle 1 wide.
  const TRect r = detail::Deflated(R, 4);
  return r.Width() <= 0 || r.Height() <= 0 ? R : r;
}

TRect TuiCustomLookAndFeelPainter::GetButtonGroupBorders(Integer ButtonCount, Integer ButtonIndex) const {
  // The result is four border widths packed in a TRect, not a position. Here each button of a
  // group has the same borders, whatever its index or the count.
  const Integer w = GetButtonBorderWidth(uibsNormal);
  return TRect{w, w, w, w};
}

TColor TuiCustomLookAndFeelPainter::GetButtonGlyphColor(TuiButtonState State, TColor Default) const {
  // The disabled state wins over a colour passed in Default; for the other states clDefault asks
  // for the normal button text colour.
  if (State == uibsDisabled) return clBtnShadow;
  return Default == clDefault ? clBtnText : Default;
}

TRect TuiCustomLookAndFeelPainter::CalcButtonCaptionRect(const TRect& R, TuiButtonState State,
                                                         bool DrawBorder) const {
  // The adjustments depend on their order: first the border, then an odd height loses its last
  // row, then a height under 18 gains a row at the top. With a border of 2, {0,0,75,21} becomes
  // {2,2,73,19}, then {2,2,73,18}, then {2,1,73,18}. The pressed shift comes last and keeps the
  // size.
  TRect r = R;
  if (DrawBorder) r = detail::Deflated(r, GetButtonBorderWidth(State));
  if (r.Height() % 2 != 0) --r.Bottom;
  if (r.Height() < 18) --r.Top;
  if (State == uibsPressed) {
    const Integer shift = GetButtonPressedShift();
    r = TRect{r.Left + shift, r.Top + shift, r.Right + shift, r.Bottom + shift};
  }
  return r;
}

void TuiCustomLookAndFeelPainter::PaintButton(TuiCanvas* ACanvas, const TRect& R, const String& Caption,
                                              TuiButtonState State, bool DrawBorder, TColor FaceColor,
                                              TColor TextColor, bool WordWrap, bool IsToolButton) const {
  // FaceColor and TextColor accept clDefault, meaning the colour that belongs to State. A colour
  // given explicitly is used in the disabled state as well.
  TRect r = R;
  if (DrawBorder) {
    PaintButtonFrame(ACanvas, r, State);
    r = detail::Deflated(r, GetButtonBorderWidth(State));
  }
  ACanvas->FillRectColor(r, FaceColor == clDefault ? GetButtonFaceColor(State) : FaceColor);
  ACanvas->GetFont()->SetColor(TextColor == clDefault ? GetButtonGlyphColor(State, clDefault) : TextColor);
  ACanvas->GetBrush()->SetStyle(bsClear);
  // Starts again from R and not from the deflated r, because CalcButtonCaptionRect takes the
  // border off itself; passing r would subtract it twice.
  r = CalcButtonCaptionRect(R, State, DrawBorder);
  if (!Caption.empty()) {
    const Integer flags = ctfShowPrefix | ctfHorzCenter | ctfVertCenter | (WordWrap ? ctfWordBreak : ctfSingleLine);
    // The last argument tells the canvas whether to draw the text as enabled, so the disabled
    // caption is handled there and not by a second drawing here.
    ACanvas->DrawTextState(Caption, r, flags, State != uibsDisabled);
  }
  // Put back even when there was no caption, since the brush was made clear above in either case.
  // PaintCheckGlyph fills its background only when it finds a solid brush.
  ACanvas->GetBrush()->SetStyle(bsSolid);
}

void TuiCustomLookAndFeelPainter::PaintGroupedButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                     Integer ButtonCount, Integer ButtonIndex,
                                                     TColor FrameColor) const {
  // A grouped button is drawn here as a plain framed button without caption; its place in the
  // group and FrameColor have no influence on the result.
  PaintButton(ACanvas, R, String(), State, true, clDefault, clDefault, false, false);
}

// ---------------------------------------------------------------- expand and toggle buttons

void TuiCustomLookAndFeelPainter::PaintPlusMinus(TuiCanvas* ACanvas, const TRect& R, bool Expanded, TColor Color) {
  // Both bars take their half length from the width, so plus and minus match. In a 9 by 9 box at
  // the origin the centre is (4,4) and h is 2: the bar covers columns 2 to 6, which leaves a free
  // pixel between it and the border.
  const Integer cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2, h = (R.Width() - 4) / 2;
  ACanvas->FillRectColor(TRect{cx - h, cy, cx + h + 1, cy + 1}, Color);
  if (!Expanded) ACanvas->FillRectColor(TRect{cx, cy - h, cx + 1, cy + h + 1}, Color);
}

void TuiCustomLookAndFeelPainter::PaintSmallTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                                                             TColor BorderColor, TColor FillColor) const {
  // The border is one pixel wide, hence the interior deflated by 1. A FillColor of clDefault
  // leaves what is already on the canvas inside the box, and only border and sign are painted.
  ACanvas->FrameRect(R, BorderColor);
  if (FillColor != clDefault) ACanvas->FillRectColor(detail::Deflated(R, 1), FillColor);
  PaintPlusMinus(ACanvas, R, Expanded, clBtnText);
}

void TuiCustomLookAndFeelPainter::PaintGroupChevrons(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                                                     TuiButtonState State) const {
  constexpr Integer arm = 3;
  // Two double-stroked chevrons: strokes at 0 and 1, then 2 pixels further at 4 and 5.
  constexpr Integer offsets[4] = {0, 1, 4, 5};
  // Rows from the first stroke's top to the last stroke's end: the last offset 5, plus the arm of
  // 3, plus 1, makes 9. It has to follow the offsets, or the glyph is no longer centred.
  constexpr Integer height = 5 + arm + 1;
  const TColor color = GetButtonGlyphColor(State, clDefault);
  const Integer cx = (R.Left + R.Right) / 2, top = (R.Top + R.Bottom - height) / 2;
  for (Integer offset : offsets) {
    // Each stroke grows from its middle column outwards, one row per step, and both halves share
    // the pixel at k = 0. In a 21 by 21 rectangle at the origin cx is 10 and top is 6, so the
    // strokes start at rows 6, 7, 10 and 11 and the last one ends at row 14.
    for (Integer k = 0; k <= arm; ++k) {
      // Pointing up: the apex row is the top one.
      const Integer y = top + offset + (Expanded ? k : arm - k);
      ACanvas->SetPixel(cx - k, y, color);
      ACanvas->SetPixel(cx + k, y, color);
    }
  }
}

void TuiCustomLookAndFeelPainter::PaintGroupToggleButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                                                         TuiButtonState State) const {
  // The button fills its interior, so the chevrons have to follow it.
  PaintButton(ACanvas, R, String(), State, true, clDefault, clDefault, false, false);
  PaintGroupChevrons(ACanvas, R, Expanded, State);
}

void TuiCustomLookAndFeelPainter::PaintGroupToggleButtonAlt(TuiCanvas* ACanvas, const TRect& R,
                                                            TuiButtonState State, bool Expanded) const {
  PaintButton(ACanvas, R, String(), State, true, clDefault, clDefault, false, false);
  PaintGroupChevrons(ACanvas, R, Expanded, State);
}

bool TuiCustomLookAndFeelPainter::IsPointOnGroupToggleButton(const TRect& R, const TPoint& P) const {
  // Right and Bottom are outside, as with Windows rectangles: a point on the shared edge of two
  // adjoining buttons belongs to one of them only, and an empty rectangle contains no point.
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

// ---------------------------------------------------------------- check boxes, radio buttons, etched lines

TColor TuiCustomLookAndFeelPainter::GetCheckColor(TuiButtonState State) const {
  return State == uibsPressed || State == uibsDisabled ? clBtnFace : clWindow;
}

TSize TuiCustomLookAndFeelPainter::GetCheckBoxSize() const { return GetSharedCheckBoxSize(); }

void TuiCustomLookAndFeelPainter::PaintCheckGlyph(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                  bool Checked, TColor Color) const {
  // The caller decides about the background through the brush: solid means fill it with the colour
  // for State, a clear brush keeps what is there. This happens before the Checked test, so an
  // unchecked box is still cleared.
  if (ACanvas->GetBrush()->GetStyle() == bsSolid) ACanvas->FillRectColor(R, GetCheckColor(State));
  if (!Checked) return;
  const Integer w = R.Width() - 2, h = R.Height() - 4, xc = (R.Left + R.Right) / 2 - 1;
  ACanvas->GetPen()->SetColor(Color);
  // Three copies of the same two-segment line, each one row lower, give the tick its thickness.
  // For R = {0,0,9,9}, w is 7, h is 5 and xc is 3; the first copy runs from (1,3) down to (3,5)
  // and up to (8,0).
  for (Integer k = 0; k < 3; ++k) {
    const Integer yb = (R.Top + R.Bottom + h) / 2 - 2 + k;
    const TPoint points[3] = {TPoint{xc - (w / 2 - 1), yb - h / 2}, TPoint{xc, yb}, TPoint{xc + w / 2 + 2, yb - h}};
    ACanvas->Polyline(points, 3);
  }
}

void TuiCustomLookAndFeelPainter::PaintCheckBox(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                TuiCheckBoxState CheckState) const {
  // The frame is painted over all of R; the glyph gets only the part inside the check border, so
  // its background fill cannot erase the frame.
  PaintCheckFrame(ACanvas, R, State);
  const TRect r = detail::Deflated(R, GetCheckBorderWidth());
  const TColor tick = State == uibsDisabled || CheckState == cbsGrayed ? clGrayText : clBtnText;
  PaintCheckGlyph(ACanvas, r, State, CheckState == cbsChecked, tick);
}

void TuiCustomLookAndFeelPainter::PaintCheckBoxForState(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                        bool Checked) const {
  PaintCheckBox(ACanvas, R, State, Checked ? cbsChecked : cbsUnchecked);
}

void TuiCustomLookAndFeelPainter::PaintCheckBoxPlain(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                     bool Checked) const {
  const TRect copy = R;
  PaintCheckBoxForState(ACanvas, copy, State, Checked);
}

void TuiCustomLookAndFeelPainter::PaintRadioButton(TuiCanvas* ACanvas, Integer X, Integer Y, TuiButtonState State,
                                                   bool Checked, bool Highlighted, TColor BackgroundColor,
                                                   bool Emphasized) const {
  // The shape is not drawn here: the painter's style selects one of the four looks, and the shared
  // image list supplies the ready image for that look and state.
  PaintRadioButtonImage(ACanvas, X, Y, BackgroundColor, PainterStyleToKind(GetPainterStyle()), State, Checked,
                        Highlighted, Emphasized);
}

TSize TuiCustomLookAndFeelPainter::GetRadioButtonExtent() const { return GetRadioButtonImageSize(); }

void TuiCustomLookAndFeelPainter::PaintEtchedLine(TuiCanvas* ACanvas, const TRect& R, TColor OuterColor,
                                                  TColor InnerColor, bool IsVertical) const {
  // Paints only the first and the last pixel line of R. With a thickness of 2 they touch and form
  // the groove; a thicker R keeps its middle untouched, and with a thickness of 1 the inner colour
  // overwrites the outer.
  const TColor outer = OuterColor == clDefault ? clBtnShadow : OuterColor;
  const TColor inner = InnerColor == clDefault ? clBtnHighlight : InnerColor;
  if (IsVertical) {
    ACanvas->FillRectColor(TRect{R.Left, R.Top, R.Left + 1, R.Bottom}, outer);
    ACanvas->FillRectColor(TRect{R.Right - 1, R.Top, R.Right, R.Bottom}, inner);
  } else {
    ACanvas->FillRectColor(TRect{R.Left, R.Top, R.Right, R.Top + 1}, outer);
    ACanvas->FillRectColor(TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}, inner);
  }
}

// ---------------------------------------------------------------- scroll bar and size grip

TSize TuiCustomLookAndFeelPainter::GetSizeGripExtent() const {
  // The grip takes the corner where both scroll bars meet, so it is as wide as a vertical bar and
  // as high as a horizontal one.
  return TSize{GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL)};
}

void TuiCustomLookAndFeelPainter::PaintSizeGripGlyph(TuiCanvas* ACanvas, const TRect& R,
                                                     TColor BackgroundColor) const {
  ACanvas->FillRectColor(R, BackgroundColor);
  RECT rc = detail::ToRECT(R);
  DrawFrameControl(ACanvas->GetDeviceContext(), &rc, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}

// ---------------------------------------------------------------- editor buttons, frames, windows

void TuiCustomLookAndFeelPainter::PaintWindowFrame(TuiCanvas* ACanvas, TRect& R) const {
  // R goes in as the outer rectangle and comes back one pixel smaller on each side, ready for the
  // content. The fill covers the border pixels too, so the edge has to be drawn after it.
  ACanvas->FillRectColor(R, GetFrameFillColor());
  RECT rc = detail::ToRECT(R);
  DrawEdge(ACanvas->GetDeviceContext(), &rc, BDR_SUNKENOUTER, BF_RECT | BF_FLAT);
  R = detail::Deflated(R, 1);
}

void TuiCustomLookAndFeelPainter::PaintImageListGlyph(TuiCanvas* ACanvas, TCustomImageList* ImageList,
                                                      Integer ImageIndex, Integer Unused1, const TPoint& P,
                                                      bool Enabled, Integer Unused2) const {
  if (ImageList != nullptr) ACanvas->DrawImage(ImageList, P.X, P.Y, ImageIndex, Enabled);
}

// ---------------------------------------------------------------- shared helpers of the view elements

namespace detail {
namespace {

// A usable bitmap takes precedence over the colour; a null or empty one counts as no bitmap, so
// the area is painted in both cases.
void FillFromParams(TuiCanvas* ACanvas, const TRect& R, const TuiPaintParams& Params) {
  if (Params.Bitmap != nullptr && !Params.Bitmap->GetEmpty())
    ACanvas->FillRectWithBitmap(R, Params.Bitmap);
  else
    ACanvas->FillRectColor(R, Params.Color);
}

TRect OffsetBy(const TRect& R, Integer DX, Integer DY) {
  return TRect{R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY};
}

// Inverted rectangles count as empty as well, which matters because Deflated and the intersection
// in PaintRotatedCaption can produce them.
bool IsEmptyRect(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// The font is selected before the colour is set, so that the colour lands on the new font and not
// on the previous one. A null Font keeps the current font, and both clDefault and clNone keep the
// font's own colour.
void SetTextFont(TuiCanvas* ACanvas, TFont* Font, TColor TextColor) {
  if (Font != nullptr) ACanvas->SetFont(Font);
  if (TextColor != clDefault && TextColor != clNone) ACanvas->GetFont()->SetColor(TextColor);
}

// The counterpart of FillPolygon for any number of points; the outline again has the fill's colour
// so the edge pixels belong to the shape.
void FillPoints(TuiCanvas* ACanvas, const TPointArray& Points, TColor Color) {
  ACanvas->GetBrush()->SetStyle(bsSolid);
  ACanvas->GetBrush()->SetColor(Color);
  ACanvas->GetPen()->SetColor(Color);
  ACanvas->Polygon(Points.data(), static_cast<Integer>(Points.size()));
}

}  // namespace
}  // namespace detail

// Combines one horizontal flag, one vertical flag and one line mode. Centred both ways,
// single-line and with ellipsis gives ctfHorzCenter, ctfVertCenter, ctfSingleLine and
// ctfEndEllipsis together.
Integer PainterTextFlags(TAlignment AlignHorz, TuiAlignmentVert AlignVert, bool MultiLine, bool ShowEndEllipsis) {
  Integer flags = 0;
  switch (AlignHorz) {
    case taLeftJustify: flags |= ctfLeft; break;
    case taRightJustify: flags |= ctfRight; break;
    case taCenter: flags |= ctfHorzCenter; break;
  }
  switch (AlignVert) {
    case vaTop: flags |= ctfTop; break;
    case vaBottom: flags |= ctfBottom; break;
    case vaCenter: flags |= ctfVertCenter; break;
  }
  flags |= MultiLine ? ctfWordBreak : ctfSingleLine;
  if (ShowEndEllipsis) flags |= ctfEndEllipsis;
  return flags;
}

// ---------------------------------------------------------------- background and text

void TuiCustomLookAndFeelPainter::FillBackground(TuiCanvas* ACanvas, const TRect& R, bool Transparent, TColor Color,
                                                 TBitmap* Bitmap) const {
  // An opaque background uses the colour and ignores Bitmap. A transparent one paints only when
  // there is a non-empty bitmap; otherwise the canvas keeps what is already there.
  if (!Transparent)
    ACanvas->FillRectColor(R, Color);
  else if (Bitmap != nullptr && !Bitmap->GetEmpty())
    ACanvas->FillRectWithBitmap(R, Bitmap);
}

TRect TuiCustomLookAndFeelPainter::GetCenteredBand(const TRect& R, Integer Thickness, bool Vertical) const {
  // The centre and half the thickness are rounded down separately for non-negative values: in a
  // width of 17, a thickness of 3 gives columns 7 to 9 and a thickness of 4 gives 6 to 9. A band
  // thicker than R is not cut off and extends beyond it.
  if (Vertical) {
    const Integer left = (R.Left + R.Right) / 2 - Thickness / 2;
    return TRect{left, R.Top, left + Thickness, R.Bottom};
  }
  const Integer top = (R.Top + R.Bottom) / 2 - Thickness / 2;
  return TRect{R.Left, top, R.Right, top + Thickness};
}

void TuiCustomLookAndFeelPainter::PaintTextContent(TuiCanvas* ACanvas, const TRect& R, const TRect& TextRect,
                                                   TuiButtonState State, TAlignment AlignHorz,
                                                   TuiAlignmentVert AlignVert, bool MultiLine, bool ShowEndEllipsis,
                                                   const String& Text, TFont* Font, TColor TextColor, TColor BkColor,
                                                   const TuiDrawBackgroundEvent& OnDrawBackground, bool Flag) const {
  // The handler returns true when it has painted the background itself; when it is missing or
  // returns false, R is filled with BkColor. A handler that paints and still returns false has its
  // work covered.
  if (!OnDrawBackground || !OnDrawBackground(ACanvas, R)) ACanvas->FillRectColor(R, BkColor);
  // Leaves after the background is done, so an empty cell is still cleared, and before font and
  // brush are touched.
  if (Text.empty()) return;
  ACanvas->GetBrush()->SetStyle(bsClear);
  detail::SetTextFont(ACanvas, Font, TextColor);
  ACanvas->DrawTextState(Text, TextRect, PainterTextFlags(AlignHorz, AlignVert, MultiLine, ShowEndEllipsis), true);
  ACanvas->GetBrush()->SetStyle(bsSolid);
}

// ---------------------------------------------------------------- header cells and sections

void TuiCustomLookAndFeelPainter::PaintHeaderCell(TuiCanvas* ACanvas, const TRect& Bounds,
                                                  const TRect& TextAreaBounds, TuiNeighbors Neighbors,
                                                  TuiBorders Borders, const TuiHeaderCellState& Cell,
                                                  const String& Text, TFont* Font, TColor TextColor, TColor BkColor,
                                                  const TuiDrawBackgroundEvent& OnDrawBackground) const {
  // Bounds carries the frame, and the content rectangle is Bounds less the sides named in Borders,
  // so a cell without, say, a right border is filled up to its right edge. TextAreaBounds is used
  // as given and is not cut to that content.
  PaintHeaderCellFrame(ACanvas, Bounds, Neighbors, Borders);
  const TRect content = GetHeaderContentRect(Bounds, Borders);
  PaintTextContent(ACanvas, content, TextAreaBounds, Cell.State, Cell.AlignHorz, Cell.AlignVert, Cell.MultiLine,
                   Cell.ShowEndEllipsis, Text, Font, TextColor, BkColor, OnDrawBackground, false);
}

void TuiCustomLookAndFeelPainter::PaintHeaderCellPlain(TuiCanvas* ACanvas, const TRect& Bounds,
                                                       const TRect& TextAreaBounds, TuiNeighbors Neighbors,
                                                       TuiBorders Borders, TuiButtonState State, TAlignment AlignHorz,
                                                       TuiAlignmentVert AlignVert, bool MultiLine,
                                                       bool ShowEndEllipsis, const String& Text, TFont* Font,
                                                       TColor TextColor, TColor BkColor,
                                                       const TuiDrawBackgroundEvent& OnDrawBackground) const {
  // Same drawing as PaintHeaderCell, for callers that hold the cell's attributes as separate
  // arguments.
  PaintHeaderCell(ACanvas, Bounds, TextAreaBounds, Neighbors, Borders,
                  {.State = State,
                   .AlignHorz = AlignHorz,
                   .AlignVert = AlignVert,
                   .MultiLine = MultiLine,
                   .ShowEndEllipsis = ShowEndEllipsis},
                  Text, Font, TextColor, BkColor, OnDrawBackground);
}

TRect TuiCustomLookAndFeelPainter::GetHeaderRectForNeighbors(const TRect& R, TuiNeighbors Neighbors,
                                                             TuiBorders Borders) const {
  const Integer w = GetHeaderBorderWidth();
  const TuiBorders sides = GetHeaderCellSides(Neighbors);
  TRect r = R;
  // A side moves outwards when its border is requested but the neighbours leave it out, which puts
  // that border outside R. With a width of 1, left and top requested and only top among the sides,
  // {10,0,50,20} becomes {9,0,50,20}.
  auto grows = [&](TuiBorder side) { return Borders.Contains(side) && !sides.Contains(side); };
  if (grows(bLeft)) r.Left -= w;
  if (grows(bTop)) r.Top -= w;
  if (grows(bRight)) r.Right += w;
  if (grows(bBottom)) r.Bottom += w;
  return r;
}

TRect TuiCustomLookAndFeelPainter::GetHeaderContentRect(const TRect& R, TuiBorders Borders) const {
  // Takes the border width off only on the sides that have a border: with a width of 2 and borders
  // at left and top, {0,0,50,20} gives {2,2,50,20}.
  const Integer w = GetHeaderBorderWidth();
  TRect r = R;
  if (Borders.Contains(bLeft)) r.Left += w;
  if (Borders.Contains(bTop)) r.Top += w;
  if (Borders.Contains(bRight)) r.Right -= w;
  if (Borders.Contains(bBottom)) r.Bottom -= w;
  return r;
}

TRect TuiCustomLookAndFeelPainter::GetHeaderSectionTextRect(const TRect& Bounds, TuiButtonState State) const {
  // The pressed look moves the text only; the rectangle keeps its size, and the background is
  // filled from another rectangle that stays in place.
  return State == uibsPressed ? detail::OffsetBy(Bounds, 1, 1) : Bounds;
}

TRect TuiCustomLookAndFeelPainter::GetHeaderSectionContentRect(const TRect& R, TuiButtonState State) const {
  return detail::Deflated(R, GetHeaderSectionBorderWidth(State));
}

Integer TuiCustomLookAndFeelPainter::GetHeaderWidthForText(TuiCanvas* ACanvas, TuiBorders Borders,
                                                           const String& Text, TFont* Font) const {
  // Measuring needs the font on the canvas, and it stays selected after the call. The width is the
  // text plus 4 pixels plus one border width per vertical side present: 40 pixels of text with two
  // borders of 2 give 48.
  if (Font != nullptr) ACanvas->SetFont(Font);
  Integer width = ACanvas->MeasureTextWidth(Text) + 4;
  if (Borders.Contains(bLeft)) width += GetHeaderBorderWidth();
  if (Borders.Contains(bRight)) width += GetHeaderBorderWidth();
  return width;
}

void TuiCustomLookAndFeelPainter::PaintHeaderArrows(TuiCanvas* ACanvas, const TRect& R, Integer Arrows,
                                                    Integer ArrowIndent) const {
  TRect area = R;
  // The free area loses the border and one more row at the top, but a single row at the bottom.
  // With a height of 20 and a border of 1 it runs from row 2 to 18, 17 rows high; h becomes 8,
  // then 9, and the centre row cy is 10.
  area.Top += GetBorderWidth();
  ++area.Top;
  --area.Bottom;
  Integer h = area.Height() / 2;
  // An odd height puts the tip on a real centre row, with half rows above and below it. An area of
  // zero height is raised to 1 here, so the test below stops only for clearly negative heights.
  if (h % 2 == 0) ++h;
  if (h <= 0) return;
  const Integer half = h / 2, cy = area.Top + (area.Height() - h) / 2 + half;
  // Arrows is a set of bits, so both arrows can appear in one header. Each flat side lies
  // ArrowIndent - 1 pixels in from its edge with the tip pointing outwards: with an indent of 8
  // and half = 4 the left arrow has its base at Left + 7 and its tip at Left + 3.
  if (Arrows & uihaLeft) {
    const Integer base = area.Left + ArrowIndent - 1;
    detail::FillPoints(ACanvas, {TPoint{base, cy - half}, TPoint{base, cy + half}, TPoint{base - half, cy}},
                       clWindowText);
  }
  if (Arrows & uihaRight) {
    const Integer base = area.Right - 1 - (ArrowIndent - 1);
    detail::FillPoints(ACanvas, {TPoint{base, cy - half}, TPoint{base, cy + half}, TPoint{base + half, cy}},
                       clWindowText);
  }
}

void TuiCustomLookAndFeelPainter::PaintHeaderWithArrows(TuiCanvas* ACanvas, const TRect& R, const String& Text,
                                                        TuiNeighbors Neighbors, const TuiPaintParams& Params,
                                                        Integer Arrows, Integer ArrowIndent,
                                                        const TuiDrawBackgroundEvent& OnDrawBackground) const {
  // The whole rectangle serves as cell and as text area, centred both ways. The cell fills its
  // background, so the arrows can only be added after it.
  PaintHeaderCell(ACanvas, R, R, Neighbors, GetHeaderCellSides(Neighbors), {.AlignHorz = taCenter, .AlignVert = vaCenter},
                  Text, Params.Font, Params.TextColor, Params.Color, OnDrawBackground);
  PaintHeaderArrows(ACanvas, R, Arrows, ArrowIndent);
}

void TuiCustomLookAndFeelPainter::PaintHeaderSection(TuiCanvas* ACanvas, const TRect& Bounds,
                                                     const TRect& TextAreaBounds, TuiNeighbors Neighbors,
                                                     TuiBorders Borders, TuiButtonState State, TAlignment AlignHorz,
                                                     TuiAlignmentVert AlignVert, bool MultiLine, bool ShowEndEllipsis,
                                                     const String& Text, TFont* Font, TColor TextColor,
                                                     TColor BkColor) const {
  PaintHeaderSectionFrame(ACanvas, Bounds, Borders, State);
  // The content rectangle depends on State through the section's border width, so frame and body
  // have to be given the same state.
  PaintHeaderSectionBody(ACanvas, GetHeaderSectionContentRect(Bounds, State), TextAreaBounds, State, AlignHorz,
                         AlignVert, MultiLine, ShowEndEllipsis, Text, Font, TextColor, BkColor);
}

void TuiCustomLookAndFeelPainter::PaintHeaderSectionBody(TuiCanvas* ACanvas, const TRect& R,
                                                         const TRect& TextAreaBounds, TuiButtonState State,
                                                         TAlignment AlignHorz, TuiAlignmentVert AlignVert,
                                                         bool MultiLine, bool ShowEndEllipsis, const String& Text,
                                                         TFont* Font, TColor TextColor, TColor BkColor) const {
  ACanvas->FillRectColor(R, BkColor);
  // The fill above uses R unshifted, while the caption gets the shifted text rectangle; a pressed
  // section therefore moves its text but leaves no unpainted strip.
  PaintHeaderSectionCaption(ACanvas, GetHeaderSectionTextRect(TextAreaBounds, State), State, AlignHorz, AlignVert,
                            MultiLine, ShowEndEllipsis, Text, Font, TextColor);
}

void TuiCustomLookAndFeelPainter::PaintHeaderSectionCaption(TuiCanvas* ACanvas, const TRect& TextAreaBounds,
                                                            TuiButtonState State, TAlignment AlignHorz,
                                                            TuiAlignmentVert AlignVert, bool MultiLine,
                                                            bool ShowEndEllipsis, const String& Text, TFont* Font,
                                                            TColor TextColor) const {
  const Integer flags = PainterTextFlags(AlignHorz, AlignVert, MultiLine, ShowEndEllipsis);
  ACanvas->GetBrush()->SetStyle(bsClear);
  if (Font != nullptr) ACanvas->SetFont(Font);
  // Disabled text is etched by drawing it twice, a highlight copy one pixel down and right and
  // then the shadow copy on top; TextColor is not used. Both calls ask the canvas for enabled text
  // because the effect is made here.
  if (State == uibsDisabled) {
    ACanvas->GetFont()->SetColor(clBtnHighlight);
    ACanvas->DrawTextState(Text, detail::OffsetBy(TextAreaBounds, 1, 1), flags, true);
    ACanvas->GetFont()->SetColor(clBtnShadow);
  } else {
    // The font is already selected above, so null is passed and only the colour is applied.
    detail::SetTextFont(ACanvas, nullptr, TextColor);
  }
  ACanvas->DrawTextState(Text, TextAreaBounds, flags, true);
  ACanvas->GetBrush()->SetStyle(bsSolid);
}

void TuiCustomLookAndFeelPainter::PaintHeaderDivider(TuiCanvas* ACanvas, const TRect& Bounds, Integer IndentSize,
                                                     TColor Color, const TuiPaintParams& Params) const {
  // The indent is held between 0 and half the width so that the two ends cannot overlap: a width
  // of 11 with an indent of 8 gives 5 at each end and 1 pixel in the middle, and a negative indent
  // gives no ends at all.
  const Integer indent = std::max<Integer>(0, std::min<Integer>(IndentSize, Bounds.Width() / 2));
  detail::FillFromParams(ACanvas, TRect{Bounds.Left, Bounds.Top, Bounds.Left + indent, Bounds.Bottom}, Params);
  detail::FillFromParams(ACanvas, TRect{Bounds.Right - indent, Bounds.Top, Bounds.Right, Bounds.Bottom}, Params);
  ACanvas->FillRectColor(TRect{Bounds.Left + indent, Bounds.Top, Bounds.Right - indent, Bounds.Bottom}, Color);
}

void TuiCustomLookAndFeelPainter::PaintEtchedSortArrow(TuiCanvas* ACanvas, const TRect& R, bool Ascending,
                                                       const TSize& Extent, TColor Light, TColor Dark) {
  // Extent is the arrow's size, and an empty one draws nothing. For 9 by 5 in {0,0,20,15},
  // ascending, xc is 10, the apex lies in row 5, the base in row 9 and half is 4.
  const Integer w = Extent.cx, h = Extent.cy;
  if (w <= 0 || h <= 0) return;
  Integer xc = (R.Left + R.Right) / 2;
  // An even width has no middle column, so the centre moves one pixel to the left.
  if (w % 2 == 0) --xc;
  const Integer top = (R.Top + R.Bottom - h) / 2, half = (w - 1) / 2;
  const Integer apexY = Ascending ? top : top + h - 1, baseY = Ascending ? top + h - 1 : top;
  const Integer dir = Ascending ? 1 : -1;
  // Both slanted edges run from the apex to the base corners, two pixels thick.
  for (Integer k = 0; k < h; ++k) {
    // The distance from the centre grows linearly from 0 at the apex to half at the base. A height
    // of 1 would divide by zero, so it keeps dx at 0.
    const Integer y = apexY + dir * k, dx = h > 1 ? k * half / (h - 1) : 0;
    ACanvas->FillRectColor(TRect{xc - dx - 1, y, xc - dx + 1, y + 1}, Dark);
    // Drawn after the dark edge, so where the two overlap at the apex the light colour remains.
    ACanvas->FillRectColor(TRect{xc + dx, y, xc + dx + 2, y + 1}, Light);
  }
  // The base comes last and covers the lower ends of both edges. Its colour depends on the
  // direction: it is the bottom side when ascending and takes Light, the top side when descending
  // and takes Dark.
  ACanvas->FillRectColor(TRect{xc - half, baseY, xc + half + 1, baseY + 1}, Ascending ? Light : Dark);
}

// ---------------------------------------------------------------- footers

TColor TuiCustomLookAndFeelPainter::GetFooterColorForFlag(bool Flag) const {
  return Flag ? clWindow : Office11Palette().SchemeBackgroundColor;
}

TColor TuiCustomLookAndFeelPainter::GetFooterPaletteColorA() const { return Office11Palette().SchemeAltShadowColor; }

TColor TuiCustomLookAndFeelPainter::GetFooterPaletteColorB() const { return Office11Color(36); }

TRect TuiCustomLookAndFeelPainter::GetFooterCellContentRect(const TRect& R) const {
  return detail::Deflated(R, GetFooterCellBorderWidth());
}

TRect TuiCustomLookAndFeelPainter::GetFooterCellTextRect(const TRect& R) const {
  // The text keeps 2 pixels of distance from the cell's border on each side, while the background
  // is filled right up to it.
  return detail::Deflated(GetFooterCellContentRect(R), 2);
}

void TuiCustomLookAndFeelPainter::PaintFooterFrame(TuiCanvas* ACanvas, const TRect& R) const {
  // The separator takes the top rows of R and the edge the rest, without overlap; a separator
  // width of 0 hands all of R to the edge.
  const Integer w = GetFooterSeparatorWidth();
  PaintFooterSeparator(ACanvas, TRect{R.Left, R.Top, R.Right, R.Top + w});
  PaintFooterEdge(ACanvas, TRect{R.Left, R.Top + w, R.Right, R.Bottom});
}

void TuiCustomLookAndFeelPainter::PaintFooterCell(TuiCanvas* ACanvas, const TRect& R, TAlignment AlignHorz,
                                                  TuiAlignmentVert AlignVert, bool MultiLine, const String& Text,
                                                  TFont* Font, TColor TextColor, TColor BkColor,
                                                  const TuiDrawBackgroundEvent& OnDrawBackground) const {
  PaintFooterCellEdge(ACanvas, R);
  PaintFooterCellContent(ACanvas, R, AlignHorz, AlignVert, MultiLine, Text, Font, TextColor, BkColor,
                         OnDrawBackground);
}

void TuiCustomLookAndFeelPainter::PaintFooterCellContent(TuiCanvas* ACanvas, const TRect& R, TAlignment AlignHorz,
                                                         TuiAlignmentVert AlignVert, bool MultiLine,
                                                         const String& Text, TFont* Font, TColor TextColor,
                                                         TColor BkColor,
                                                         const TuiDrawBackgroundEvent& OnDrawBackground) const {
  // Footer text has no pressed or disabled form and no ellipsis, so fixed values go to the shared
  // text routine.
  PaintTextContent(ACanvas, GetFooterCellContentRect(R), GetFooterCellTextRect(R), uibsNormal, AlignHorz, AlignVert,
                   MultiLine, false, Text, Font, TextColor, BkColor, OnDrawBackground, true);
}

void TuiCustomLookAndFeelPainter::FillFooterContent(TuiCanvas* ACanvas, const TRect& R,
                                                    const TuiPaintParams& Params) const {
  // The test comes first because callers may pass what remains of a row, which can be empty or
  // inverted.
  if (!detail::IsEmptyRect(R)) detail::FillFromParams(ACanvas, R, Params);
}

// ---------------------------------------------------------------- small buttons, row indicators

void TuiCustomLookAndFeelPainter::PaintCloseButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const {
  TRect r = R;
  PaintButtonFrame(ACanvas, r, State);
  // The width for the normal state is used whatever State is, so the interior keeps its place when
  // the button is pressed.
  r = detail::Deflated(r, GetButtonBorderWidth(uibsNormal));
  ACanvas->FillRectColor(r, GetButtonFaceColor(State));
  // The cross measures about half the button and is lowered to an odd number, so its two diagonals
  // meet in one pixel: a button width of 16 gives 8, then 7.
  Integer a = GetCloseButtonSize().cx / 2;
  if (a % 2 == 0) --a;
  // Whether the cross moves depends on the glyph state derived from State, not on State itself, so
  // the two can differ.
  const Integer shift = GetButtonGlyphState(State) == uibsPressed ? 1 : 0;
  ACanvas->GetPen()->SetColor(GetButtonGlyphColor(State, clDefault));
  // The cross is drawn twice, one column apart, which makes its strokes two pixels wide. The end
  // points lie one step past the last pixel because GDI lines leave their end point out.
  for (Integer i = 0; i < 2; ++i) {
    const Integer x = i + (r.Left + r.Right - a) / 2 + shift, y = (r.Top + r.Bottom - a) / 2 + shift;
    ACanvas->MoveTo(x, y);
    ACanvas->LineTo(x + a, y + a);
    ACanvas->MoveTo(x, y + a - 1);
    ACanvas->LineTo(x + a, y - 1);
  }
}

void TuiCustomLookAndFeelPainter::PaintRowIndicatorDashes(TuiCanvas* ACanvas, const TRect& R, TColor Color) const {
  // Five dashes on every second row span 9 rows, and right works out to R.Right - 3. In
  // {0,0,17,17} the dashes lie in rows 4, 6, 8, 10 and 12, columns 5 to 13, with dots in column 3
  // at rows 4, 8 and 12.
  const Integer top = (R.Top + R.Bottom - 9) / 2, right = R.Left + 3 + (R.Width() - 6);
  for (Integer k = 0; k < 5; ++k) {
    const Integer y = top + 2 * k;
    ACanvas->FillRectColor(TRect{R.Left + 5, y, right, y + 1}, Color);
    if (k % 2 == 0) ACanvas->SetPixel(R.Left + 3, y, Color);
  }
}

void TuiCustomLookAndFeelPainter::PaintRowIndicatorGlyph(TuiCanvas* ACanvas, const TRect& R, Integer Kind) const {
  // Kinds count from 1 and images from 0, so kind 0 means "no indicator". Kinds beyond the list,
  // and a list that does not exist, also draw nothing instead of failing.
  if (Kind <= 0) return;
  TImageList* images = GetIndicatorImages();
  if (images == nullptr || Kind - 1 >= images->GetCount()) return;
  const Integer x = (R.Left + R.Right - images->GetWidth()) / 2, y = (R.Top + R.Bottom - images->GetHeight()) / 2;
  ACanvas->DrawImage(images, x, y, Kind - 1);
}

void TuiCustomLookAndFeelPainter::PaintRowIndicatorCell(TuiCanvas* ACanvas, const TRect& R, Integer Kind,
                                                        TColor BkColor,
                                                        const TuiDrawBackgroundEvent& OnDrawBackground) const {
  // The cell has no neighbours of its own, but its sides are those of a cell with neighbours above
  // and below. The text is empty, so font and text colour have no effect; the glyph follows once
  // the background is painted.
  PaintHeaderCell(ACanvas, R, R, TuiNeighbors{}, GetHeaderCellSides(TuiNeighbors{bTop, bBottom}), {}, String(), nullptr,
                  clNone, BkColor, OnDrawBackground);
  PaintRowIndicatorGlyph(ACanvas, R, Kind);
}

void TuiCustomLookAndFeelPainter::PaintRowIndicatorCellPlain(TuiCanvas* ACanvas, const TRect& R, Integer Kind,
                                                             TColor BkColor,
                                                             const TuiDrawBackgroundEvent& OnDrawBackground) const {
  PaintHeaderCellPlain(ACanvas, R, R, TuiNeighbors{}, GetHeaderCellSides(TuiNeighbors{bTop, bBottom}), uibsNormal,
                       taLeftJustify, vaTop, false, false, String(), nullptr, clNone, BkColor, OnDrawBackground);
  PaintRowIndicatorGlyph(ACanvas, R, Kind);
}

// ---------------------------------------------------------------- navigation buttons, progress, clock

void TuiCustomLookAndFeelPainter::GetNavigatorButtonSizes(bool IsNext, TRect& Borders, TSize& GlyphSize,
                                                          bool& HasTextArea) const {
  // Borders holds four margins, not a position. The 2-pixel margin is at the left of a "next"
  // button and at the right of a "previous" one, and the opposite side has none.
  Borders = IsNext ? TRect{2, 6, 0, 6} : TRect{0, 6, 2, 6};
  GlyphSize = TSize{7, 7};
  HasTextArea = true;
}

void TuiCustomLookAndFeelPainter::CalcNavigatorLayout(bool IsNext, bool NoText, const TSize& TextSize1,
                                                      const TSize& TextSize2, TRect& ButtonRect, TRect& TextRect,
                                                      TRect& GlyphRect) const {
  // ButtonRect is both input and output: it may grow downwards to make room for the text. Callers
  // therefore have to paint with the returned rectangles and not with the one they passed in.
  TRect borders;
  TSize glyph;
  bool hasText = false;
  GetNavigatorButtonSizes(IsNext, borders, glyph, hasText);
  const TRect inner{ButtonRect.Left + borders.Left, ButtonRect.Top + borders.Top, ButtonRect.Right - borders.Right,
                    ButtonRect.Bottom - borders.Bottom};
  // A column is three glyph heights: a gap, the glyph and another gap. With the sizes above it is
  // 21 pixels.
  const Integer column = 3 * glyph.cy, glyphLeft = (inner.Left + inner.Right - glyph.cx) / 2;
  if (!hasText || NoText) {
    // The cleared text rectangle is what makes PaintNavigatorButton skip the caption. The glyph is
    // then centred in the whole button: a height of 60 from 0 gives (60 - 21) / 2 + 7 = 26 as its
    // top.
    TextRect = TRect{};
    const Integer top = (ButtonRect.Top + ButtonRect.Bottom - column) / 2 + glyph.cy;
    GlyphRect = TRect{glyphLeft, top, glyphLeft + glyph.cx, top + glyph.cy};
    return;
  }
  GlyphRect = TRect{glyphLeft, inner.Top + glyph.cy, glyphLeft + glyph.cx, inner.Top + 2 * glyph.cy};
  TextRect = TRect{inner.Left, inner.Top + column + 5, inner.Right, inner.Bottom - 2 * glyph.cy};
  // The larger of both texts decides, so two buttons laid out with the same pair get room for
  // either text. In a button 60 high the text area runs from 32 to 40; a text 30 high lacks 22, so
  // the button's bottom moves to 82.
  const Integer needed = std::max(TextSize1.cy, TextSize2.cy);
  const Integer growth = needed - TextRect.Height();
  if (growth > 0) {
    ButtonRect.Bottom += growth;
    TextRect.Bottom += growth;
    GlyphRect.Bottom += growth;
  }
}

void TuiCustomLookAndFeelPainter::PaintNavigatorButtonFace(TuiCanvas* ACanvas, const TRect& R,
                                                           const TRect& ArrowRect, bool IsNext,
                                                           TuiButtonState State) const {
  ACanvas->FillRectColor(R, clBtnFace);
  // The side without a frame is the left one of a "next" button and the right one of a "previous"
  // button.
  const TuiBorders sides = IsNext ? TuiBorders{bTop, bRight, bBottom} : TuiBorders{bLeft, bTop, bBottom};
  ACanvas->FrameRect(R, clBtnShadow, 1, sides);
  TRect r = R;
  // Steps inside the one-pixel frame only where a frame was drawn; on the open side the bevel runs
  // out to the edge of R.
  ++r.Top;
  --r.Bottom;
  if (IsNext)
    --r.Right;
  else
    ++r.Left;
  // A pressed button swaps the light and dark bevel colours and so looks sunken.
  if (State == uibsPressed)
    ACanvas->DrawBorderSides(r, clBtnShadow, clBtnHighlight, sides);
  else
    ACanvas->DrawBorderSides(r, clBtnHighlight, clBtnFace, sides);
  PaintNavigatorArrow(ACanvas, ArrowRect, IsNext, GetButtonGlyphColor(State, clDefault));
}

void TuiCustomLookAndFeelPainter::PaintNavigatorArrow(TuiCanvas* ACanvas, const TRect& R, bool IsNext,
                                                      TColor Color) const {
  // Two rows close in on each other from top and bottom, one column further per step. For a 7 by 7
  // rectangle n is 4, and on the last step both halves paint row 3, the tip of the arrow.
  const Integer n = (R.Height() + 1) / 2;
  // The flat side faces away from where the arrow points.
  const Integer flatX = IsNext ? R.Left : R.Right - 1, dir = IsNext ? 1 : -1;
  for (Integer i = 0; i < n; ++i) {
    // Each step is two pixels thick, extending towards the tip for "next" and, with left one less,
    // towards the tip for "previous" too.
    const Integer x = flatX + dir * i, left = IsNext ? x : x - 1;
    ACanvas->FillRectColor(TRect{left, R.Top + i, left + 2, R.Top + i + 1}, Color);
    ACanvas->FillRectColor(TRect{left, R.Bottom - 1 - i, left + 2, R.Bottom - i}, Color);
  }
  ACanvas->FillRectColor(TRect{flatX, R.Top, flatX + 1, R.Bottom}, Color);
}

void TuiCustomLookAndFeelPainter::PaintNavigatorButton(TuiCanvas* ACanvas, const TRect& ButtonRect, bool IsNext,
                                                       TuiButtonState State, const String& Text,
                                                       const TRect& TextRect, const TRect& ArrowRect) const {
  PaintNavigatorButtonFace(ACanvas, ButtonRect, ArrowRect, IsNext, State);
  const TColor color = GetNavigatorTextColor(IsNext, State, clDefault);
  // Without a text area, or when the painter answers clNone as text colour, the button consists of
  // face and arrow only. Leaving here also keeps the brush untouched.
  if (detail::IsEmptyRect(TextRect) || color == clNone) return;
  ACanvas->GetBrush()->SetStyle(bsClear);
  ACanvas->GetFont()->SetColor(color);
  ACanvas->DrawTextState(Text, TextRect, ctfHorzCenter | ctfVertCenter | ctfSingleLine, true);
  ACanvas->GetBrush()->SetStyle(bsSolid);
}

void TuiCustomLookAndFeelPainter::PaintProgressBand(TuiCanvas* ACanvas, const TRect& Bounds, const TRect& DoneRect,
                                                    const TuiPaintParams& Params, bool Framed) const {
  constexpr TColor grey = 0x808080;
  // With Framed set the background inside the frame is left as it is; otherwise it is filled from
  // Params. DoneRect comes last and is not cut to Bounds, so the caller has to keep it inside.
  if (!Framed) detail::FillFromParams(ACanvas, detail::Deflated(Bounds, 1), Params);
  ACanvas->FrameRect(Bounds, grey);
  ACanvas->FillRectColor(DoneRect, 0x800000);
}

void TuiCustomLookAndFeelPainter::PaintClockFace(TuiCanvas* ACanvas, const TRect& R, TDateTime Time,
                                                 TColor BkColor) const {
  constexpr TColor teal = 0x808000, aqua = 0xFFFF00, red = 0x0000FF;
  constexpr double pi = 3.14159265358979323846;
  // Centre and radii stay fractional, and rounding happens once per point, so that an even-sized
  // face does not lean to one side. The radii stop 2 pixels short of the edge, which leaves room
  // for the marks.
  const double cx = (R.Left + R.Right) / 2.0, cy = (R.Top + R.Bottom) / 2.0;
  const double rx = R.Width() / 2.0 - 2, ry = R.Height() / 2.0 - 2;
  auto at = [&](double angle, double scale) {
    return TPoint{static_cast<Integer>(std::lround(cx + rx * scale * std::cos(angle))),
                  static_cast<Integer>(std::lround(cy + ry * scale * std::sin(angle)))};
  };
  ACanvas->PushClipRegion();
  for (Integer i = 0; i < 60; i += 5) {
    // Subtracting 15 turns mark 0 to the top: its angle is -90 degrees. Since y grows downwards,
    // increasing angles run clockwise.
    const TPoint p = at((i - 15) * 2 * pi / 60, 1.0);
    ACanvas->SetPixel(p.X, p.Y, teal);
    ACanvas->SetPixel(p.X - 1, p.Y - 1, aqua);
    ACanvas->SetPixel(p.X + 1, p.Y + 1, clBtnText);
    // Takes the mark out of the clip region so that the background fill below paints around it.
    // The clip has to be restored before the hands are drawn, or they would be cut where they
    // cross a mark.
    ACanvas->ClipOutRect(TRect{p.X - 1, p.Y - 1, p.X + 2, p.Y + 2});
  }
  ACanvas->FillRectColor(R, BkColor);
  ACanvas->PopClipRegion();

  double day = Time - std::floor(Time);
  // The modulo catches rounding up to a full day: 23:59:59.7 rounds to 86400 seconds and becomes
  // 0. The use of floor above keeps the fraction positive for negative times as well.
  Integer seconds = static_cast<Integer>(std::lround(day * 86400.0)) % 86400;
  // Hours and minutes are taken from the full count before the next line reduces seconds to 0..59.
  // A day fraction of 0.75 is 64800 seconds, which gives 6 hours and 0 minutes on the 12-hour
  // dial.
  const Integer hours = seconds / 3600 % 12, minutes = seconds / 60 % 60;
  seconds %= 60;
  // A hand is a four-cornered kite: the tip, two side points at the centre and a short tail behind
  // it. It uses the smaller radius for both axes, so its length and shape stay the same at every
  // angle.
  auto hand = [&](double angle, double length, double tail, double halfWidth) {
    const double ca = std::cos(angle), sa = std::sin(angle);
    const double rr = std::min(rx, ry);
    auto pt = [&](double along, double across) {
      return TPoint{static_cast<Integer>(std::lround(cx + along * ca - across * sa)),
                    static_cast<Integer>(std::lround(cy + along * sa + across * ca))};
    };
    detail::FillPoints(ACanvas,
                       {pt(rr * length, 0), pt(0, halfWidth), pt(-rr * tail, 0), pt(0, -halfWidth)}, teal);
  };
  // The position in seconds on the 12-hour dial, less a quarter turn (10800 of 43200) because
  // angle 0 points right. At 6:00 this is (21600 - 10800) / 43200 of a turn, a quarter, which
  // points straight down. The minute hand does the same with 900 of 3600.
  hand((hours * 3600 + minutes * 60 + seconds - 10800) * 2 * pi / 43200, 0.75, 0.15, 4.5);
  hand((minutes * 60 + seconds - 900) * 2 * pi / 3600, 0.85, 0.2, 3.5);
  // The second hand follows the face's ellipse through rx and ry, so unlike the other two it
  // changes length on a face that is not square.
  const TPoint tip = at((seconds - 15) * 2 * pi / 60, 0.9);
  ACanvas->GetPen()->SetColor(red);
  ACanvas->MoveTo(static_cast<Integer>(cx), static_cast<Integer>(cy));
  ACanvas->LineTo(tip.X, tip.Y);
}

// ---------------------------------------------------------------- captions

void TuiCustomLookAndFeelPainter::PaintRotatedCaption(TuiCanvas* ACanvas, bool Rotated, bool Plain,
                                                      const String& Text, const TRect& TextRect, Integer Unused,
                                                      const TRect& ClipRect, TColor TextColor) const {
  ACanvas->PushObjectsState();
  ACanvas->PushClipRegion();
  // Undoes both pushes on each way out, in reverse order. The clip set further down and the tilted
  // font rely on it, as nothing else in the method resets them.
  TScopeExit restore([ACanvas] {
    ACanvas->PopClipRegion();
    ACanvas->PopObjectsState();
  });
  if (Rotated) ACanvas->TiltFont(270);
  // Text turned by 270 degrees runs downwards with its top towards the right, so its origin is the
  // upper right corner of TextRect.
  const Integer x = Rotated ? TextRect.Right : TextRect.Left, y = TextRect.Top;
  ACanvas->GetBrush()->SetStyle(bsClear);
  // This colour serves the plain output and the case where ClipRect misses the text; the split
  // output further down replaces it. A TextColor passed without Plain is ignored.
  ACanvas->GetFont()->SetColor(Plain && TextColor != clDefault ? TextColor : GetCaptionTextColor());
  auto output = [&]() { ACanvas->GetCanvas()->TextOut(x, y, Text); };
  if (Plain) {
    output();
  } else if (GetCaptionTextColorFor(true) == clDefault) {
    // The text goes white on black into a work bitmap, which inverts the
    // pixels under the glyphs and leaves the rest alone.
    const Integer w = TextRect.Width(), h = TextRect.Height();
    if (w > 0 && h > 0) {
      TBitmap work(w, h, pf24bit);
      TCanvas* wc = work.GetCanvas();
      wc->GetBrush()->SetColor(clBlack);
      wc->FillRect(TRect{0, 0, w, h});
      // Copied after the tilt above, so the work bitmap's text has the same rotation; the white
      // colour must follow the copy, which would otherwise overwrite it.
      wc->GetFont()->Assign(ACanvas->GetFont());
      wc->GetFont()->SetColor(clWhite);
      wc->GetBrush()->SetStyle(bsClear);
      // The same origin as on the canvas, moved so that TextRect's corner is at 0,0 in the bitmap.
      wc->TextOut(x - TextRect.Left, y - TextRect.Top, Text);
      BitBlt(ACanvas->GetDeviceContext(), TextRect.Left, TextRect.Top, w, h, wc->GetHandle(), 0, 0, SRCINVERT);
    }
  } else {
    // The overlap of ClipRect and the text is shown in one colour and the rest in another. A
    // progress band ending in the middle of a letter thus splits that letter between both colours.
    const TRect part{std::max(ClipRect.Left, TextRect.Left), std::max(ClipRect.Top, TextRect.Top),
                     std::min(ClipRect.Right, TextRect.Right), std::min(ClipRect.Bottom, TextRect.Bottom)};
    if (detail::IsEmptyRect(part)) {
      output();
    } else {
      // This inner push confines the clip-out to the first output. Without the pop, limiting the
      // clip to part afterwards would leave nothing to paint, since part had just been removed.
      ACanvas->PushClipRegion();
      ACanvas->ClipOutRect(part);
      ACanvas->GetFont()->SetColor(GetCaptionTextColorFor(false));
      output();
      ACanvas->PopClipRegion();
      ACanvas->ClipToRect(part);
      ACanvas->GetFont()->SetColor(GetCaptionTextColorFor(true));
      output();
    }
  }
  ACanvas->GetBrush()->SetStyle(bsSolid);
}

// ---------------------------------------------------------------- track-bar parts

void TuiCustomLookAndFeelPainter::PaintTrackBarThumb(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                     bool Horizontal, Integer Kind, TColor Color) const {
  ACanvas->GetPen()->SetColor(Color);
  ACanvas->GetBrush()->SetStyle(bsSolid);
  ACanvas->GetBrush()->SetColor(Color);
  // Kinds 0 and 1 are the pointed thumbs; any other value gives a plain rectangle with its own
  // border method.
  if (Kind != 0 && Kind != 1) {
    ACanvas->FillRectColor(R, Color);
    PaintTrackBarRectThumbBorder(ACanvas, R);
    return;
  }
  // Built as a horizontal thumb pointing down in (u, v) space: u across the
  // track, v along the point; kind 0 mirrors v, vertical thumbs swap axes.
  const TRect f = Horizontal ? R : TRect{R.Top, R.Left, R.Bottom, R.Right};
  // The point is half the width high, so its slopes run at 45 degrees. For {0,0,10,20}, horizontal
  // and kind 1, h2 is 5: the sides go down to row 15 and the tip is at (5,20).
  const Integer l = f.Left, t = f.Top, rt = f.Right, b = f.Bottom, h2 = f.Width() / 2;
  auto map = [&](TPointArray points) {
    for (TPoint& p : points) {
      // The mirroring works on v and therefore has to come before the axes are swapped. In the 10
      // by 20 example, kind 0 moves the tip from (5,20) to (5,0).
      if (Kind == 0) p.Y = t + b - p.Y;
      if (!Horizontal) std::swap(p.X, p.Y);
    }
    return points;
  };
  // The outlines split the border by side: outline1 runs from the top over the left side to the
  // tip, outline3 from the tip up the right side, and outline2 follows outline3 one pixel further
  // in. Each goes through map, so they stay aligned for all directions.
  const TPointArray outline1 = map({{rt, t}, {l, t}, {l, b - h2}, {l + h2, b}});
  const TPointArray outline3 = map({{l + h2, b}, {rt, b - h2}, {rt, t}});
  const TPointArray outline2 = map({{l + h2, b - 1}, {rt - 1, b - h2}, {rt - 1, t}});
  const TPointArray inside = map({{l + 1, t + 1}, {rt - 1, t + 1}, {rt - 1, b - h2}, {l + h2, b - 1}, {l + 1, b - h2}});
  // The inside is filled first because it shares pixels with outline2, which the border method
  // draws on top.
  detail::FillPoints(ACanvas, inside, Color);
  PaintTrackBarThumbBorder(ACanvas, outline1, outline2, outline3);
}

// ---------------------------------------------------------------- splitters and pages

void TuiCustomLookAndFeelPainter::PaintSplitterBar(TuiCanvas* ACanvas, const TRect& R, bool Highlighted,
                                                   bool Unused, bool Horizontal) const {
  const TSize extent = GetSplitterExtent(Horizontal);
  // Thickness is measured across the bar, hence cy for a horizontal splitter and cx for a vertical
  // one.
  const bool thick = (Horizontal ? extent.cy : extent.cx) > 1;
  TRect area = R;
  if (Horizontal && !thick) {
    --area.Right;
    --area.Bottom;
  }
  auto drawGrip = [&](Integer dx, Integer dy, TColor color) {
    // Segments along the bar from [from, to) in bar coordinates.
    auto segment = [&](Integer from, Integer to) {
      // On a short bar the long end pieces come out empty or reversed; they are dropped here.
      if (to <= from) return;
      if (Horizontal) {
        const Integer y = (area.Top + area.Bottom) / 2 + dy;
        ACanvas->FillRectColor(TRect{from + dx, y, to + dx, y + 1}, color);
      } else {
        const Integer x = (area.Left + area.Right) / 2 + dx;
        ACanvas->FillRectColor(TRect{x, from + dy, x + 1, to + dy}, color);
      }
    };
    const Integer start = Horizontal ? area.Left : area.Top, end = Horizontal ? area.Right : area.Bottom;
    const Integer middle = (start + end) / 2;
    // The line is broken in the middle by three dashes of 2 pixels with gaps of 1. On a bar from 0
    // to 40 pos starts at 15: the line covers 0 to 14, the dashes 16-17, 19-20 and 22-23, and the
    // line goes on from 25.
    Integer pos = middle - 5;
    segment(start, pos);
    for (Integer i = 0; i < 3; ++i) {
      segment(pos + 1, pos + 3);
      pos += 3;
    }
    segment(pos + 1, end);
  };
  drawGrip(0, 0, GetSplitterLineColor(Highlighted));
  // The same pattern again, one pixel down and right in the highlight colour, gives the etched
  // look; it needs a second pixel line across the bar, so a thin splitter goes without it.
  if (thick) drawGrip(1, 1, GetSplitterHighlightColor());
}

void TuiCustomLookAndFeelPainter::PaintPageFrame(TuiCanvas* ACanvas, const TRect& R, const TRect& PageRect,
                                                 Integer Kind, bool FillPage) const {
  ACanvas->PushClipRegion();
  TScopeExit restore([ACanvas] { ACanvas->PopClipRegion(); });
  // Two pixels at the right and bottom are kept free for the shadow, which is the frame moved by
  // 2. For R = {0,0,100,80} and a Kind other than 0 the frame is {0,0,98,78} and the shadow
  // reaches exactly to R's edge.
  TRect frame{R.Left, R.Top, R.Right - 2, R.Bottom - 2};
  if (FillPage) ACanvas->FillRectColor(PageRect, clWindow);
  if (Kind == 0) frame = detail::Deflated(frame, 1);
  // From here on the page is protected, so its own fill has to come before this line. Without
  // FillPage its present content stays visible.
  ACanvas->ClipOutRect(PageRect);
  ACanvas->FillRectColor(frame, Kind == 0 ? clWindowText : clHighlight);
  // With the frame clipped out as well, the shifted rectangle below shows only as a strip at the
  // right and the bottom, starting 2 pixels in from the corners.
  ACanvas->ClipOutRect(frame);
  ACanvas->FillRectColor(detail::OffsetBy(frame, 2, 2), clWindowText);
}
