/*
 * Draws neutral pictures of arrows, buttons, check boxes, radio buttons and frames on a TuiCanvas
 * from integer rectangle arithmetic. Larger operations are assembled from smaller virtual ones: a
 * button asks for its frame, border width, face colour and glyph colour, so a look that overrides
 * one of these changes the pictures built on it. The canvas brush, pen and font carry the drawing
 * state, and several methods leave them altered. The check-box size is kept between calls; it is
 * read from the system on first use and shared with the radio buttons.
 */
#include "ui/foundation/uiPainters.h"

#include <cmath>

#include "platform/gui/ImageList.h"
#include "ui/foundation/gxPlatform.h"

namespace detail {
namespace {

RECT ToRECT(const TRect& R) { return RECT{R.Left, R.Top, R.Right, R.Bottom}; }

// Nothing is clamped: deflating a width of 6 by 4 gives -2, so a caller that may get a small
// rectangle has to test the result, as CalcButtonFocusRect does.
TRect Deflated(const TRect& R, Integer D) { return TRect{R.Left + D, R.Top + D, R.Right - D, R.Bottom - D}; }

// Round half to even, as the classic drawing code rounded.
Integer RoundHalf(Integer Twice) { return static_cast<Integer>(std::nearbyint(Twice / 2.0)); }

// Pen and brush get the same colour, so the outline merges with the filled shape. Both stay
// changed afterwards, the brush solid.
void FillPolygon(TuiCanvas* ACanvas, const TuiArrowPoints& Points, TColor Color) {
  ACanvas->GetBrush()->SetStyle(bsSolid);
  ACanvas->GetBrush()->SetColor(Color);
  ACanvas->GetPen()->SetColor(Color);
  ACanvas->Polygon(Points.data(), static_cast<Integer>(Points.size()));
}

// Points arrives by value, so the caller's triangle is untouched; PaintArrowSymbol draws both the
// moved copy and the original.
TuiArrowPoints Offset(TuiArrowPoints Points, Integer D) {
  for (TPoint& p : Points) {
    p.X += D;
    p.Y += D;
  }
  return Points;
}

// Meaningful once gCheckBoxSizeRead is true. The override starts zeroed, which
// GetSharedCheckBoxSize takes as no override.
TSize gCheckBoxSize;
bool gCheckBoxSizeRead = false;
TSize gCheckBoxSizeOverride;

// Falls back in steps: the predefined bitmap, then the menu check metrics, then 13 by 13, so both
// dimensions are at least 1. A bitmap of 52 by 39 gives 13 by 13.
TSize ReadSystemCheckBoxSize() {
  // The predefined bitmap holds 4 by 3 check-box images.
  HBITMAP bmp = LoadBitmapA(nullptr, MAKEINTRESOURCEA(32759));
  if (bmp != nullptr) {
    BITMAP info{};
    const bool ok = GetObjectA(bmp, sizeof(info), &info) != 0;
    // GetObjectA has already copied the dimensions into info, so the bitmap can go before they are
    // tested and is released whichever way the test ends.
    DeleteObject(bmp);
    if (ok && info.bmWidth >= 4 && info.bmHeight >= 3) return TSize{info.bmWidth / 4, info.bmHeight / 3};
  }
  // Without the bitmap, the menu check mark is the classic box's size.
  const Integer cx = GetSystemMetrics(SM_CXMENUCHECK), cy = GetSystemMetrics(SM_CYMENUCHECK);
  return cx > 0 && cy > 0 ? TSize{cx, cy} : TSize{13, 13};
}

}  // namespace
}  // namespace detail

// A cast cannot replace this switch, because the numberings part after 2: uipsWinXP is 3, the
// value of lfOffice11, yet maps to lfStandard, and uipsOffice11 is 4, beyond the last
// TuiLookAndFeelKind.
TuiLookAndFeelKind PainterStyleToKind(Integer Style) {
  switch (Style) {
    case uipsFlat: return lfFlat;
    case uipsUltraFlat: return lfUltraFlat;
    case uipsOffice11: return lfOffice11;
    default: return lfStandard;
  }
}

// The override is tested first and leaves the cached value alone, so clearing it brings back the
// size read earlier. Once read, the size does not follow later changes of the system's metrics.
TSize GetSharedCheckBoxSize() {
  if (detail::gCheckBoxSizeOverride.cx > 0 && detail::gCheckBoxSizeOverride.cy > 0)
    return detail::gCheckBoxSizeOverride;
  if (!detail::gCheckBoxSizeRead) {
    detail::gCheckBoxSize = detail::ReadSystemCheckBoxSize();
    detail::gCheckBoxSizeRead = true;
  }
  return detail::gCheckBoxSize;
}

// Both dimensions must be above 0 to count; 16 by 0 is treated as no override.
void SetSharedCheckBoxSize(const TSize& Size) { detail::gCheckBoxSizeOverride = Size; }

// The local static is built at the first call, once even if threads race for it, and lives until
// the program exits. Callers must not delete it.
const TuiCustomLookAndFeelPainter* TuiCustomLookAndFeelPainter::Instance() {
  static const TuiCustomLookAndFeelPainter instance;
  return &instance;
}

// ---------------------------------------------------------------- colours

TColor TuiCustomLookAndFeelPainter::GetHotTextColor() const {
  return IsWinVistaOrLater ? static_cast<TColor>(0xCC6600) : clHighlightText;
}

TColor TuiCustomLookAndFeelPainter::GetEditColorOrContent() const {
  // Flag false asks for the focused state. clDefault is the marker for no colour of its own, so it
  // is replaced here before anyone paints with it.
  const TColor c = GetEditColorForFlag(false, clDefault);
  return c == clDefault ? GetContentColor() : c;
}

// ---------------------------------------------------------------- arrows

void TuiCustomLookAndFeelPainter::CalcArrowPoints(const TRect& Rect, TuiArrowPoints& Points, Integer ArrowSize,
                                                  bool Proportional, TuiArrowDirection Direction) {
  TRect r = Rect;
  // The longer side is trimmed evenly: 20 by 10 loses 5 on the left and 5 on the right. An odd
  // difference leaves one pixel over, so 21 by 10 becomes 11 by 10.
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
  // s is the arrow's depth and 2s - 1 its base, odd so that the tip sits on a middle pixel. The
  // base is about half the side: a width of 16 gives 15 / 4 + 1 = 4 and a base of 7.
  if (s == 0) s = (vertical ? r.Width() - 1 : r.Height() - 1) / 4 + 1;
  const Integer l = r.Left, t = r.Top, rt = r.Right, b = r.Bottom;
  if (vertical) {
    const Integer w = 2 * s - 1, h = s;
    // For 0,0 to 16,16 and s = 4, x0 is 4, y0 is 6 and apexX is 7, so adUp has the corners 7,6 and
    // 4,9 and 10,9. Corners are inclusive pixels, hence the - 1 terms.
    const Integer y0 = detail::RoundHalf(t + b - h), x0 = (l + rt - w) / 2, apexX = (l + rt - 1) / 2;
    if (Direction == adUp)
      Points = {TPoint{apexX, y0}, TPoint{x0, y0 + h - 1}, TPoint{x0 + w - 1, y0 + h - 1}};
    else
      Points = {TPoint{x0, y0}, TPoint{x0 + w - 1, y0}, TPoint{apexX, y0 + h - 1}};
  } else {
    const Integer w = s, h = 2 * s - 1;
    // The same layout turned on its side. RoundHalf takes the doubled position, so an odd sum
    // settles on the even neighbour: 13 gives 6 and 15 gives 8. In the 16 by 16 square adLeft has
    // its tip at 6,8 and its base from 9,5 to 9,11.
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
  TuiArrowPoints points;
  // Sized from the whole of R, not its square part, and not shifted when pressed, unlike
  // PaintArrowSymbol.
  CalcArrowPoints(R, points, 0, false, Direction);
  if (DrawFace)
    PaintButtonFace(ACanvas, R, State);
  else
    ACanvas->FillRectColor(R, GetButtonFaceColor(State));
  detail::FillPolygon(ACanvas, points, GetButtonGlyphColor(State, clDefault));
}

void TuiCustomLookAndFeelPainter::PaintButtonFace(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const {
  // The fill covers all of R, border included, so the frame has to come after it.
  ACanvas->FillRectColor(R, GetButtonFaceColor(State));
  PaintButtonFrame(ACanvas, R, State);
}

void TuiCustomLookAndFeelPainter::PaintArrowSymbol(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                   TuiArrowDirection Direction) const {
  TRect r = R;
  if (State == uibsPressed) {
    const Integer shift = GetButtonPressedShift();
    r = TRect{r.Left + shift, r.Top + shift, r.Right + shift, r.Bottom + shift};
  }
  TuiArrowPoints points;
  CalcArrowPoints(r, points, 0, true, Direction);
  if (State == uibsDisabled) {
    // The highlight copy must go first: the shadow triangle then covers all but its lower right
    // rim, which gives the embossed look.
    detail::FillPolygon(ACanvas, detail::Offset(points, 1), clBtnHighlight);
    detail::FillPolygon(ACanvas, points, clBtnShadow);
  } else {
    detail::FillPolygon(ACanvas, points, GetButtonGlyphColor(State, clDefault));
  }
}

void TuiCustomLookAndFeelPainter::PaintButtonArrowGlyph(TuiCanvas* ACanvas, const TRect& R, TColor Color) const {
  Integer x = R.Width() / 2;
  // An odd width gives the tip a middle column. For 16 by 16, 8 becomes 9, the depth is 5, left is
  // 3 and top is 6 (5.5 rounded to even), so the corners are 3,6 and 11,6 and the tip is 7,10.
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

// A rectangle 8 or less either way has nothing left after 4 come off each side; R itself is then
// used.
TRect TuiCustomLookAndFeelPainter::CalcButtonFocusRect(TuiCanvas* ACanvas, const TRect& R) const {
  const TRect r = detail::Deflated(R, 4);
  return r.Width() <= 0 || r.Height() <= 0 ? R : r;
}

// The result holds four border widths, not a position. The base gives the same widths wherever the
// button stands in its group.
TRect TuiCustomLookAndFeelPainter::GetButtonGroupBorders(Integer ButtonCount, Integer ButtonIndex) const {
  const Integer w = GetButtonBorderWidth(uibsNormal);
  return TRect{w, w, w, w};
}

TColor TuiCustomLookAndFeelPainter::GetButtonGlyphColor(TuiButtonState State, TColor Default) const {
  // Tested first, so the disabled colour wins over one passed in Default.
  if (State == uibsDisabled) return clBtnShadow;
  return Default == clDefault ? clBtnText : Default;
}

TRect TuiCustomLookAndFeelPainter::CalcButtonCaptionRect(const TRect& R, TuiButtonState State,
                                                         bool DrawBorder) const {
  TRect r = R;
  if (DrawBorder) r = detail::Deflated(r, GetButtonBorderWidth(State));
  // With no border, Top 0 and Bottom 17 first become 0 and 16, then, being under 18 high, -1 and
  // 16. The caption area can therefore begin one pixel above R.
  if (r.Height() % 2 != 0) --r.Bottom;
  if (r.Height() < 18) --r.Top;
  if (State == uibsPressed) {
    const Integer shift = GetButtonPressedShift();
    r = TRect{r.Left + shift, r.Top + shift, r.Right + shift, r.Bottom + shift};
  }
  return r;
}

// The frame goes on the full R, the face inside it, the caption last. An explicit TextColor
// applies to a disabled button too. An empty Caption still gives frame and face, which the grouped
// and toggle buttons use.
void TuiCustomLookAndFeelPainter::PaintButton(TuiCanvas* ACanvas, const TRect& R, const String& Caption,
                                              TuiButtonState State, bool DrawBorder, TColor FaceColor,
                                              TColor TextColor, bool WordWrap, bool IsToolButton) const {
  TRect r = R;
  if (DrawBorder) {
    PaintButtonFrame(ACanvas, r, State);
    r = detail::Deflated(r, GetButtonBorderWidth(State));
  }
  ACanvas->FillRectColor(r, FaceColor == clDefault ? GetButtonFaceColor(State) : FaceColor);
  ACanvas->GetFont()->SetColor(TextColor == clDefault ? GetButtonGlyphColor(State, clDefault) : TextColor);
  ACanvas->GetBrush()->SetStyle(bsClear);
  // Starts again from R because CalcButtonCaptionRect takes off the border itself; passing the
  // fill's r would take it off twice.
  r = CalcButtonCaptionRect(R, State, DrawBorder);
  if (!Caption.empty()) {
    const Integer flags = ctfShowPrefix | ctfHorzCenter | ctfVertCenter | (WordWrap ? ctfWordBreak : ctfSingleLine);
    ACanvas->DrawTextState(Caption, r, flags, State != uibsDisabled);
  }
  ACanvas->GetBrush()->SetStyle(bsSolid);
}

// The place in the group and FrameColor are ignored: each member is a complete button without a
// caption.
void TuiCustomLookAndFeelPainter::PaintGroupedButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                     Integer ButtonCount, Integer ButtonIndex,
                                                     TColor FrameColor) const {
  PaintButton(ACanvas, R, String(), State, true, clDefault, clDefault, false, false);
}

// ---------------------------------------------------------------- expand and toggle buttons

void TuiCustomLookAndFeelPainter::PaintPlusMinus(TuiCanvas* ACanvas, const TRect& R, bool Expanded, TColor Color) {
  // h is the arm length, leaving 2 pixels at each side, border included. For 9 by 9 the centre is
  // 4,4 and h is 2, so the bar covers columns 2 to 6; the + 1 makes the right edge exclusive.
  const Integer cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2, h = (R.Width() - 4) / 2;
  ACanvas->FillRectColor(TRect{cx - h, cy, cx + h + 1, cy + 1}, Color);
  if (!Expanded) ACanvas->FillRectColor(TRect{cx, cy - h, cx + 1, cy + h + 1}, Color);
}

void TuiCustomLookAndFeelPainter::PaintSmallTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                                                             TColor BorderColor, TColor FillColor) const {
  ACanvas->FrameRect(R, BorderColor);
  // clDefault leaves the inside as the caller painted it.
  if (FillColor != clDefault) ACanvas->FillRectColor(detail::Deflated(R, 1), FillColor);
  PaintPlusMinus(ACanvas, R, Expanded, clBtnText);
}

void TuiCustomLookAndFeelPainter::PaintGroupChevrons(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                                                     TuiButtonState State) const {
  constexpr Integer arm = 3;
  // Two double-stroked chevrons: strokes at 0 and 1, then 2 pixels further at 4 and 5.
  constexpr Integer offsets[4] = {0, 1, 4, 5};
  // The last stroke starts at 5 and runs arm rows further, so rows 0 to 8 make 9. In a 15 by 15
  // button top is 3 and cx is 7, and the pixels land on rows 3 to 11 and columns 4 to 10.
  constexpr Integer height = 5 + arm + 1;
  const TColor color = GetButtonGlyphColor(State, clDefault);
  const Integer cx = (R.Left + R.Right) / 2, top = (R.Top + R.Bottom - height) / 2;
  for (Integer offset : offsets) {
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
  PaintButton(ACanvas, R, String(), State, true, clDefault, clDefault, false, false);
  // Must follow PaintButton, whose face fill would hide the chevrons.
  PaintGroupChevrons(ACanvas, R, Expanded, State);
}

void TuiCustomLookAndFeelPainter::PaintGroupToggleButtonAlt(TuiCanvas* ACanvas, const TRect& R,
                                                            TuiButtonState State, bool Expanded) const {
  PaintButton(ACanvas, R, String(), State, true, clDefault, clDefault, false, false);
  PaintGroupChevrons(ACanvas, R, Expanded, State);
}

bool TuiCustomLookAndFeelPainter::IsPointOnGroupToggleButton(const TRect& R, const TPoint& P) const {
  // Right and bottom edges are outside, so an empty R contains no point.
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

// ---------------------------------------------------------------- check boxes, radio buttons, etched lines

TColor TuiCustomLookAndFeelPainter::GetCheckColor(TuiButtonState State) const {
  return State == uibsPressed || State == uibsDisabled ? clBtnFace : clWindow;
}

TSize TuiCustomLookAndFeelPainter::GetCheckBoxSize() const { return GetSharedCheckBoxSize(); }

void TuiCustomLookAndFeelPainter::PaintCheckGlyph(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                  bool Checked, TColor Color) const {
  // The caller's brush style is the switch: with a solid brush the background is painted,
  // otherwise just the tick.
  if (ACanvas->GetBrush()->GetStyle() == bsSolid) ACanvas->FillRectColor(R, GetCheckColor(State));
  if (!Checked) return;
  const Integer w = R.Width() - 2, h = R.Height() - 4, xc = (R.Left + R.Right) / 2 - 1;
  ACanvas->GetPen()->SetColor(Color);
  // Three copies of one line, each a row lower, make a thick tick. In a 13 by 13 box with border
  // 2, R runs from 2 to 11, so w = 7, h = 5, xc = 5, and the first line goes from 3,5 through 5,7
  // to 10,2.
  for (Integer k = 0; k < 3; ++k) {
    const Integer yb = (R.Top + R.Bottom + h) / 2 - 2 + k;
    const TPoint points[3] = {TPoint{xc - (w / 2 - 1), yb - h / 2}, TPoint{xc, yb}, TPoint{xc + w / 2 + 2, yb - h}};
    ACanvas->Polyline(points, 3);
  }
}

void TuiCustomLookAndFeelPainter::PaintCheckBox(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                TuiCheckBoxState CheckState) const {
  PaintCheckFrame(ACanvas, R, State);
  const TRect r = detail::Deflated(R, GetCheckBorderWidth());
  const TColor tick = State == uibsDisabled || CheckState == cbsGrayed ? clGrayText : clBtnText;
  PaintCheckGlyph(ACanvas, r, State, CheckState == cbsChecked, tick);
}

// Reduces to the three-state PaintCheckBox, so overriding that one also reaches this call and
// PaintCheckBoxPlain.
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
  const TSize size = GetRadioButtonExtent();
  TRect r{X, Y, X + size.cx, Y + size.cy};
  if (BackgroundColor != clDefault && BackgroundColor != clNone) ACanvas->FillRectColor(r, BackgroundColor);
  UINT flags = DFCS_BUTTONRADIO;
  if (Checked) flags |= DFCS_CHECKED;
  if (State == uibsDisabled) flags |= DFCS_INACTIVE;
  if (State == uibsPressed) flags |= DFCS_PUSHED;
  // A look whose style is not uipsStandard gets a flat circle unless Emphasized is set.
  // Highlighted has no effect here.
  if (!Emphasized && GetPainterStyle() != uipsStandard) flags |= DFCS_FLAT;
  RECT rc = detail::ToRECT(r);
  DrawFrameControl(ACanvas->GetDeviceContext(), &rc, DFC_BUTTON, flags);
}

TSize TuiCustomLookAndFeelPainter::GetRadioButtonExtent() const { return GetSharedCheckBoxSize(); }

// Outer goes on the left or top edge, inner on the opposite one. A horizontal R from 10 to 12 has
// outer on row 10 and inner on row 11; in a thicker R the pixels between stay untouched.
void TuiCustomLookAndFeelPainter::PaintEtchedLine(TuiCanvas* ACanvas, const TRect& R, TColor OuterColor,
                                                  TColor InnerColor, bool IsVertical) const {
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
  // The fill covers the whole of R, so the edge must follow it. DrawEdge gets a copy and, without
  // BF_ADJUST, does not shrink it, so R is deflated by hand for the caller.
  ACanvas->FillRectColor(R, GetFrameFillColor());
  RECT rc = detail::ToRECT(R);
  DrawEdge(ACanvas->GetDeviceContext(), &rc, BDR_SUNKENOUTER, BF_RECT | BF_FLAT);
  R = detail::Deflated(R, 1);
}

void TuiCustomLookAndFeelPainter::PaintImageListGlyph(TuiCanvas* ACanvas, TCustomImageList* ImageList,
                                                      Integer ImageIndex, Integer Unused1, const TPoint& P,
                                                      bool Enabled, Integer Unused2) const {
  // A null list draws nothing. ImageIndex is passed on without a range check here.
  if (ImageList != nullptr) ACanvas->DrawImage(ImageList, P.X, P.Y, ImageIndex, Enabled);
}
