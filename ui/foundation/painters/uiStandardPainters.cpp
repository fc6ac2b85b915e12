/*
 * Draws the borders, buttons, scroll-bar parts, headers, tabs and group frames of the standard and
 * flat looks, mostly as nested one-pixel rings in system colours. The small helpers in detail do
 * the rectangle arithmetic and ring drawing, and the painters differ mainly in how many rings they
 * stack and in which colours. The number of rings a method draws has to agree with the width
 * getters in the header, since fills and glyphs are placed inside the border by those widths. The
 * painters hold no state of their own; each look has one shared instance, which a static object
 * registers at program start. Drawing order matters throughout, because later pixels overwrite
 * earlier ones.
 */
#include "uiStandardPainters.h"

#include "uiLookAndFeel.h"
#include "uiPainterImages.h"

namespace detail {
namespace {

// Moves every side inwards by D, so {0,0,10,8} by 1 gives {1,1,9,7}. Nothing is clamped: a
// rectangle less than 2 * D wide or high comes out inverted, which IsEmptyRect reports as empty.
TRect Deflated(const TRect& R, Integer D) { return TRect{R.Left + D, R.Top + D, R.Right - D, R.Bottom - D}; }
// Shifts right and down by the same D and keeps the size; used for the light half of etched lines
// and for pressed glyphs.
TRect Moved(const TRect& R, Integer D) { return TRect{R.Left + D, R.Top + D, R.Right + D, R.Bottom + D}; }
// Right and Bottom are exclusive, so equal edges already mean there is nothing to paint; inverted
// rectangles count as empty too.
bool IsEmptyRect(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// The base of nearly all the frames here: the order of the two colours decides whether the edge
// looks raised (light first) or sunken (dark first), and equal colours give a line without relief.
void Ring(TuiCanvas* ACanvas, const TRect& R, TColor TopLeft, TColor BottomRight) {
  ACanvas->DrawBorderSides(R, TopLeft, BottomRight, uiAllBorders, 1);
}
void SunkenRing(TuiCanvas* ACanvas, const TRect& R) { Ring(ACanvas, R, clBtnShadow, clBtnHighlight); }
void RaisedRing(TuiCanvas* ACanvas, const TRect& R) { Ring(ACanvas, R, clBtnHighlight, clBtnShadow); }

// The two rings of a raised standard button or scroll-bar thumb.
void StandardRaisedRings(TuiCanvas* ACanvas, const TRect& R) {
  // The outer ring carries the strongest contrast and the inner one the softer pair, two pixels in
  // all. That is the standard look's GetButtonBorderWidth for every state but uibsDefault.
  Ring(ACanvas, R, clBtnHighlight, cl3DDkShadow);
  Ring(ACanvas, Deflated(R, 1), cl3DLight, clBtnShadow);
}

// A band of Thickness centred on R, across its full length.
TRect CenteredBand(const TRect& R, Integer Thickness, bool Vertical) {
  // Both divisions truncate. For a height of 11 and a thickness of 2, top is 5 - 1 = 4 and the
  // band covers rows 4 and 5. The thickness is kept even when R is thinner than the band, which
  // then sticks out of R.
  if (Vertical) {
    const Integer left = (R.Left + R.Right) / 2 - Thickness / 2;
    return TRect{left, R.Top, left + Thickness, R.Bottom};
  }
  const Integer top = (R.Top + R.Bottom) / 2 - Thickness / 2;
  return TRect{R.Left, top, R.Right, top + Thickness};
}

}  // namespace

void FillFromParams(TuiCanvas* ACanvas, const TRect& R, const TuiPaintParams& Params) {
  // Callers pass what is left after taking off their border lines, which can be empty or inverted
  // for a thin splitter.
  if (IsEmptyRect(R)) return;
  // A bitmap object without an image counts as no bitmap, so the colour is used and the area never
  // stays unpainted.
  if (Params.Bitmap != nullptr && !Params.Bitmap->GetEmpty()) {
    ACanvas->FillRectWithBitmap(R, Params.Bitmap);
  } else {
    ACanvas->FillRectColor(R, Params.Color);
  }
}

// Goes with DrawBorderSides or FrameRect called with the same Borders: after a line is drawn on
// some sides, this gives the area inside it. Sides without a line stay where they are, so
// {0,0,40,20} with only top and bottom by 1 becomes {0,1,40,19}.
TRect ShrinkSides(const TRect& R, TuiBorders Borders, Integer D) {
  TRect r = R;
  if (Borders.Contains(bLeft)) r.Left += D;
  if (Borders.Contains(bTop)) r.Top += D;
  if (Borders.Contains(bRight)) r.Right -= D;
  if (Borders.Contains(bBottom)) r.Bottom -= D;
  return r;
}

namespace {

// Adjoining header cells blend at their corners.
void PaintClassicHeaderCellFrame(TuiCanvas* ACanvas, const TRect& R, TuiNeighbors Neighbors) {
  // The ring has to come first, as the single pixels below replace parts of it. For {0,0,50,20}
  // with a right neighbour, column 49 gets a highlight pixel at row 0, which carries the light top
  // line through to the next cell, and face pixels at rows 1 and 18, which break the dark edge
  // near its ends.
  RaisedRing(ACanvas, R);
  if (Neighbors.Contains(bLeft)) {
    ACanvas->SetPixel(R.Left, R.Top + 1, clBtnFace);
    ACanvas->SetPixel(R.Left, R.Bottom - 2, clBtnFace);
  }
  if (Neighbors.Contains(bRight)) {
    ACanvas->SetPixel(R.Right - 1, R.Top, clBtnHighlight);
    ACanvas->SetPixel(R.Right - 1, R.Top + 1, clBtnFace);
    ACanvas->SetPixel(R.Right - 1, R.Bottom - 2, clBtnFace);
  }
}

void Outline(TuiCanvas* ACanvas, const TPointArray& Points, TColor Color) {
  // With no points there is no line to draw, and the pen is left untouched.
  if (Points.empty()) return;
  // The pen keeps this colour afterwards, so each outline sets its own before drawing.
  ACanvas->GetPen()->SetColor(Color);
  ACanvas->Polyline(Points.data(), static_cast<Integer>(Points.size()));
}

}  // namespace

TuiArrowDirection ScrollBarArrowDirection(Integer Part, bool Horizontal) {
  // Every part other than uisbpLineUp is taken as the down or right arrow, so call this for the
  // two arrow parts only.
  if (Part == uisbpLineUp) return Horizontal ? adLeft : adUp;
  return Horizontal ? adRight : adDown;
}

void FillScrollBarPageArea(TuiCanvas* ACanvas, const TRect& R, bool Pressed) {
  // The patterns are made on first use: a null result leads to one attempt to create them and a
  // second fetch. If that gives null as well, the plain colour below is used.
  TBitmap* pattern = GetScrollBarPattern(Pressed ? 1 : 0);
  if (pattern == nullptr) {
    CreateScrollBarPatterns();
    pattern = GetScrollBarPattern(Pressed ? 1 : 0);
  }
  TBrush* brush = ACanvas->GetBrush();
  if (pattern != nullptr) {
    brush->SetBitmap(pattern);
    ACanvas->GetCanvas()->FillRect(R);
    // The pattern is shared and the brush belongs to the canvas, so it is taken off again;
    // otherwise later fills with this brush would go on using it.
    brush->SetBitmap(nullptr);
  } else {
    // Without the patterns the area still gets the face colour.
    ACanvas->FillRectColor(R, clBtnFace);
  }
  brush->SetStyle(bsSolid);
}

}  // namespace detail

// ---------------------------------------------------------------- classic

void TuiClassicLookAndFeelPainter::PaintSortArrow(TuiCanvas* ACanvas, const TRect& R, bool Ascending) const {
  PaintEtchedSortArrow(ACanvas, R, Ascending, GetSortArrowExtent(), clBtnHighlight, clBtnShadow);
}

void TuiClassicLookAndFeelPainter::PaintFooterEdge(TuiCanvas* ACanvas, const TRect& R) const {
  detail::RaisedRing(ACanvas, R);
}

void TuiClassicLookAndFeelPainter::PaintFooterCellEdge(TuiCanvas* ACanvas, const TRect& R) const {
  detail::SunkenRing(ACanvas, R);
}

void TuiClassicLookAndFeelPainter::PaintSmallDropButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                         bool Flag) const {
  // Only uibsPressed sinks the edge; hot, default and disabled buttons all get the raised one.
  if (State == uibsPressed)
    detail::SunkenRing(ACanvas, R);
  else
    detail::RaisedRing(ACanvas, R);
  const TRect inner = detail::Deflated(R, 1);
  ACanvas->FillRectColor(inner, clBtnFace);
  // TColor keeps blue in its high byte, so 0xFF0000 is pure blue, not red.
  PaintButtonArrowGlyph(ACanvas, inner, Flag ? static_cast<TColor>(0xFF0000) : clBtnText);
}

// Draws one side of a tab's border per call, with R as the strip for that side. The strips are cut
// so that the corners look rounded when the calls are put together. The side opposite the corner
// side matches neither branch below and is drawn at full length in the highlight colour.
void TuiClassicLookAndFeelPainter::PaintTabItemBorder(TuiCanvas* ACanvas, const TRect& R, TuiBorder Side,
                                                       TuiBorders Borders, bool Vertical) const {
  TRect r = R;
  // The far side is in shadow: the right of a horizontal tab, the bottom of a vertical one.
  const TuiBorder shadowSide = Vertical ? bBottom : bRight;
  // The corner side loses a pixel at each end and gets light corner pixels.
  const TuiBorder cornerSide = Vertical ? bLeft : bTop;
  // For a top strip {0,0,60,1} the light pixels land at (0,1) and (59,1), one row below the line,
  // and the line itself then runs from x 1 to 58. Vertical tabs do the same with the axes swapped.
  // The pixels are set before r is cut, since they need the uncut ends.
  if (Side == cornerSide) {
    if (Vertical) {
      ACanvas->SetPixel(r.Left + 1, r.Top, clBtnHighlight);
      ACanvas->SetPixel(r.Left + 1, r.Bottom - 1, clBtnHighlight);
      ++r.Top;
      --r.Bottom;
    } else {
      ACanvas->SetPixel(r.Left, r.Top + 1, clBtnHighlight);
      ACanvas->SetPixel(r.Right - 1, r.Top + 1, clBtnHighlight);
      ++r.Left;
      --r.Right;
    }
  } else if (!Vertical && (Side == bLeft || Side == bRight)) {
    // The two pixels skipped at the start are the empty corner and the corner pixel set by the top
    // side's call; the one at the end is left to the bottom line. A border that isn't in Borders
    // takes no room, so the side then runs to that end.
    if (Borders.Contains(bTop)) r.Top += 2;
    if (Borders.Contains(bBottom)) r.Bottom -= 1;
  } else if (Vertical && (Side == bTop || Side == bBottom)) {
    // The same cut along the other axis: two pixels for the left corner, one for the right line.
    if (Borders.Contains(bLeft)) r.Left += 2;
    if (Borders.Contains(bRight)) r.Right -= 1;
  }
  ACanvas->FillRectColor(r, Side == shadowSide ? clBtnShadow : clBtnHighlight);
}

void TuiClassicLookAndFeelPainter::PaintTabStripBase(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders,
                                                      bool Vertical) const {
  ACanvas->DrawBorderSides(R, clBtnHighlight, clBtnShadow, Borders, 1);
}

// ---------------------------------------------------------------- standard

const TuiStandardLookAndFeelPainter* TuiStandardLookAndFeelPainter::Instance() {
  // A local static is built on the first call, so the painter exists even when it is asked for
  // during static initialization, as the start-up object at the end does. Callers share this one
  // instance and must not delete it.
  static const TuiStandardLookAndFeelPainter instance;
  return &instance;
}

void TuiStandardLookAndFeelPainter::PaintControlBorder(TuiCanvas* ACanvas, const TRect& R) const {
  // Two rings, matching GetBorderWidth of 2: the outer pair first, then the darker shadow and
  // softer light one pixel in.
  detail::SunkenRing(ACanvas, R);
  detail::Ring(ACanvas, detail::Deflated(R, 1), cl3DDkShadow, cl3DLight);
}

void TuiStandardLookAndFeelPainter::PaintEtchedBand(TuiCanvas* ACanvas, const TRect& R, bool Vertical) {
  // The standard border width, whichever look asks.
  TRect band = detail::CenteredBand(R, 2, Vertical);
  // Cutting a pixel off the right and bottom turns the two-pixel band into a single line and
  // leaves room for its shifted copy. For {0,0,100,10} and a horizontal band, {0,4,100,6} becomes
  // {0,4,99,5} in shadow, and the copy {1,5,100,6} in highlight ends exactly at the right edge of
  // R.
  --band.Right;
  --band.Bottom;
  ACanvas->FillRectColor(band, clBtnShadow);
  ACanvas->FillRectColor(detail::Moved(band, 1), clBtnHighlight);
}

void TuiStandardLookAndFeelPainter::PaintControlBorderEx(TuiCanvas* ACanvas, const TRect& R, bool Vertical) const {
  PaintEtchedBand(ACanvas, R, Vertical);
}

void TuiStandardLookAndFeelPainter::PaintButtonFrame(TuiCanvas* ACanvas, const TRect& R,
                                                     TuiButtonState State) const {
  // The line count follows GetButtonBorderWidth: a black frame plus one ring makes 2 when pressed,
  // a black frame plus two rings makes 3 for the default button, and two rings make 2 otherwise.
  // Change both together, or the contents will overlap the frame or leave a gap.
  switch (State) {
    case uibsPressed:
      ACanvas->FrameRect(R, clBlack);
      // Equal colours on all sides take away the relief, so a pressed button looks flat rather
      // than sunken.
      detail::Ring(ACanvas, detail::Deflated(R, 1), clBtnShadow, clBtnShadow);
      break;
    case uibsDefault:
      ACanvas->FrameRect(R, clBlack);
      detail::StandardRaisedRings(ACanvas, detail::Deflated(R, 1));
      break;
    default:
      detail::StandardRaisedRings(ACanvas, R);
      break;
  }
}

void TuiStandardLookAndFeelPainter::PaintTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                                                          TColor Color) const {
  detail::Ring(ACanvas, R, clBtnHighlight, cl3DDkShadow);
  TRect inner = detail::Deflated(R, 1);
  // The second ring has only its right and bottom sides, so the face starts directly at the
  // highlight on the left and top.
  ACanvas->DrawBorderSides(inner, clBtnShadow, clBtnShadow, TuiBorders{bRight, bBottom}, 1);
  // Keeps the fill off the shadow lines just drawn. At the extent of 12, inner is {1,1,11,11}, the
  // shadow lies in column 10 and row 10, and the fill {1,1,10,10} is 9 by 9.
  --inner.Right;
  --inner.Bottom;
  ACanvas->FillRectColor(inner, Color == clDefault ? clBtnFace : Color);
  PaintPlusMinus(ACanvas, R, Expanded, clBtnText);
  // Tree lines drawn afterwards must not cross the button.
  ACanvas->ClipOutRect(R);
}

void TuiStandardLookAndFeelPainter::PaintGroupToggleButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                                                           TuiButtonState State) const {
  // The standard look shows flat group toggle buttons.
  TuiFlatLookAndFeelPainter::Instance()->PaintGroupToggleButton(ACanvas, R, Expanded, State);
}

void TuiStandardLookAndFeelPainter::PaintCheckFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const {
  // The nesting is the reverse of PaintControlBorder: here the dark shadow and soft light are
  // outside, and the shadow and highlight pair inside.
  detail::Ring(ACanvas, R, cl3DDkShadow, cl3DLight);
  detail::SunkenRing(ACanvas, detail::Deflated(R, 1));
}

void TuiStandardLookAndFeelPainter::PaintScrollBarElement(TuiCanvas* ACanvas, bool Horizontal, const TRect& R,
                                                          Integer Part, TuiButtonState State) const {
  // A disabled scroll bar shows no thumb at all. The empty check also keeps the deflated
  // rectangles and the system call below from getting an area without size.
  if (detail::IsEmptyRect(R) || (Part == uisbpThumb && State == uibsDisabled)) return;
  // These looks have no hover effect, so a hot part is painted as a normal one. State is a
  // by-value copy, and the caller's value doesn't change.
  if (State == uibsHot) State = uibsNormal;
  switch (Part) {
    case uisbpPageUp:
    case uisbpPageDown:
      detail::FillScrollBarPageArea(ACanvas, R, State == uibsPressed);
      break;
    case uisbpThumb:
      // The thumb looks the same pressed or not. Its two rings fill the normal button border of 2,
      // and the face fill starts right inside them.
      detail::Ring(ACanvas, R, clBtnFace, cl3DDkShadow);
      detail::Ring(ACanvas, detail::Deflated(R, 1), clBtnHighlight, clBtnShadow);
      ACanvas->FillRectColor(detail::Deflated(R, GetButtonBorderWidth(uibsNormal)), clBtnFace);
      break;
    case uisbpLineUp:
    case uisbpLineDown: {
      UINT flags = 0;
      switch (detail::ScrollBarArrowDirection(Part, Horizontal)) {
        case adUp: flags = DFCS_SCROLLUP; break;
        case adDown: flags = DFCS_SCROLLDOWN; break;
        case adLeft: flags = DFCS_SCROLLLEFT; break;
        case adRight: flags = DFCS_SCROLLRIGHT; break;
      }
      if (State == uibsDisabled) flags |= DFCS_INACTIVE;
      const bool pressed = State == uibsPressed;
      if (pressed) flags |= DFCS_FLAT;
      // The pressed arrow moves one pixel right and down, while the rings below use the unmoved R,
      // so only the glyph seems to shift.
      const TRect glyph = pressed ? detail::Moved(R, 1) : R;
      // DrawFrameControl takes a pointer to a Win32 RECT that it may write to, so it gets a copy
      // instead of R.
      RECT rc{glyph.Left, glyph.Top, glyph.Right, glyph.Bottom};
      DrawFrameControl(ACanvas->GetDeviceContext(), &rc, DFC_SCROLL, flags);
      // DrawFrameControl paints the whole button with an edge of its own, so these rings must come
      // after it to replace that edge with the one the thumb has.
      if (pressed) {
        detail::Ring(ACanvas, R, clBtnShadow, clBtnShadow);
        detail::Ring(ACanvas, detail::Deflated(R, 1), clBtnFace, clBtnFace);
      } else {
        detail::Ring(ACanvas, R, clBtnFace, cl3DDkShadow);
        detail::Ring(ACanvas, detail::Deflated(R, 1), clBtnHighlight, clBtnShadow);
      }
      break;
    }
    default:
      break;
  }
}

// Headers, footers, tabs, splitters, group boxes and track bars of the standard look.

void TuiStandardLookAndFeelPainter::PaintHeaderCellFrame(TuiCanvas* ACanvas, const TRect& R, TuiNeighbors Neighbors,
                                                         TuiBorders Borders) const {
  detail::PaintClassicHeaderCellFrame(ACanvas, R, Neighbors);
}

void TuiStandardLookAndFeelPainter::PaintHeaderSectionFrame(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders,
                                                            TuiButtonState State) const {
  // One line when pressed and two otherwise, in step with GetHeaderSectionBorderWidth.
  if (State == uibsPressed) {
    ACanvas->DrawBorderSides(R, clBtnShadow, clBtnShadow, Borders, 1);
    return;
  }
  ACanvas->DrawBorderSides(R, clBtnHighlight, cl3DDkShadow, Borders, 1);
  // Only the sides that have an outer line are moved in, so the inner line still reaches an edge
  // without a border.
  ACanvas->DrawBorderSides(detail::ShrinkSides(R, Borders, 1), cl3DLight, clBtnShadow, Borders, 1);
}

void TuiStandardLookAndFeelPainter::PaintHeaderWithArrows(TuiCanvas* ACanvas, const TRect& R, const String& Text,
                                                          TuiNeighbors Neighbors, const TuiPaintParams& Params,
                                                          Integer Arrows, Integer ArrowIndent,
                                                          const TuiDrawBackgroundEvent& OnDrawBackground) const {
  // The black frame goes on the sides without a neighbour.
  TuiBorders sides{bTop, bBottom};
  if (!Neighbors.Contains(bLeft)) sides.Include(bLeft);
  if (!Neighbors.Contains(bRight)) sides.Include(bRight);
  ACanvas->FrameRect(R, clBlack, 1, sides);
  // The qualified call runs the base version directly; an unqualified one would be virtual and
  // come straight back here. The base gets the area inside the black lines, so it can't paint over
  // them.
  TuiCustomLookAndFeelPainter::PaintHeaderWithArrows(ACanvas, detail::ShrinkSides(R, sides, 1), Text, Neighbors,
                                                     Params, Arrows, ArrowIndent, OnDrawBackground);
}

void TuiStandardLookAndFeelPainter::PaintSplitterBorder(TuiCanvas* ACanvas, const TRect& R,
                                                        const TuiPaintParams& Params, bool Horizontal) const {
  // Works inwards one line at a time. For a horizontal splitter with rows 0 to 5, the outer lines
  // take rows 0 and 5, the inner ones rows 1 and 4, and the fill gets rows 2 and 3. At a height of
  // 4 nothing remains, and FillFromParams returns at once.
  TRect r = R;
  if (Horizontal) {
    ACanvas->DrawBorderSides(r, clBtnFace, cl3DDkShadow, TuiBorders{bTop, bBottom}, 1);
    r = TRect{r.Left - 1, r.Top + 1, r.Right + 1, r.Bottom - 1};
    ACanvas->DrawBorderSides(r, clBtnHighlight, clBtnShadow, TuiBorders{bTop, bBottom}, 1);
    r = TRect{r.Left, r.Top + 1, r.Right, r.Bottom - 1};
  } else {
    ACanvas->DrawBorderSides(r, clBtnFace, cl3DDkShadow, TuiBorders{bLeft, bRight}, 1);
    r = TRect{r.Left + 1, r.Top - 1, r.Right - 1, r.Bottom + 1};
    ACanvas->DrawBorderSides(r, clBtnHighlight, clBtnShadow, TuiBorders{bLeft, bRight}, 1);
    r = TRect{r.Left + 1, r.Top, r.Right - 1, r.Bottom};
  }
  detail::FillFromParams(ACanvas, r, Params);
}

void TuiStandardLookAndFeelPainter::PaintGroupFrame(TuiCanvas* ACanvas, const TRect& R, bool Enabled, bool Flag,
                                                    TuiBorders Borders) const {
  // An etched frame: shadow, then light one pixel right and down.
  const TRect r{R.Left, R.Top, R.Right - 1, R.Bottom - 1};
  // For {0,0,50,30} r is {0,0,49,29}, so the light copy {1,1,50,30} still ends inside R. The light
  // frame goes second and wins where the two cross.
  ACanvas->FrameRect(r, clBtnShadow, 1, Borders);
  ACanvas->FrameRect(detail::Moved(r, 1), clBtnHighlight, 1, Borders);
}

void TuiStandardLookAndFeelPainter::PaintTrackBarTrackBorder(TuiCanvas* ACanvas, const TRect& R) const {
  PaintControlBorder(ACanvas, R);
}

void TuiStandardLookAndFeelPainter::PaintTrackBarThumbBorder(TuiCanvas* ACanvas, const TPointArray& Outline1,
                                                             const TPointArray& Outline2,
                                                             const TPointArray& Outline3) const {
  // The outlines are drawn from light to dark, so where they share pixels the darker line stays on
  // top.
  detail::Outline(ACanvas, Outline1, clBtnHighlight);
  detail::Outline(ACanvas, Outline2, clBtnShadow);
  detail::Outline(ACanvas, Outline3, cl3DDkShadow);
}

void TuiStandardLookAndFeelPainter::PaintTrackBarRectThumbBorder(TuiCanvas* ACanvas, const TRect& R) const {
  detail::StandardRaisedRings(ACanvas, R);
}

// ---------------------------------------------------------------- flat

const TuiFlatLookAndFeelPainter* TuiFlatLookAndFeelPainter::Instance() {
  static const TuiFlatLookAndFeelPainter instance;
  return &instance;
}

void TuiFlatLookAndFeelPainter::PaintControlBorder(TuiCanvas* ACanvas, const TRect& R) const {
  // A single ring, matching GetBorderWidth of 1.
  detail::SunkenRing(ACanvas, R);
}

void TuiFlatLookAndFeelPainter::PaintControlBorderEx(TuiCanvas* ACanvas, const TRect& R, bool Vertical) const {
  TuiStandardLookAndFeelPainter::PaintEtchedBand(ACanvas, R, Vertical);
}

void TuiFlatLookAndFeelPainter::PaintButtonFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const {
  // As in the standard look, the frame must match GetButtonBorderWidth: 2 for the default button,
  // whose black frame pushes the raised ring in by one, and 1 otherwise. Pressed swaps the ring's
  // colours.
  switch (State) {
    case uibsPressed:
      detail::SunkenRing(ACanvas, R);
      break;
    case uibsDefault:
      ACanvas->FrameRect(R, clBlack);
      detail::RaisedRing(ACanvas, detail::Deflated(R, 1));
      break;
    default:
      detail::RaisedRing(ACanvas, R);
      break;
  }
}

void TuiFlatLookAndFeelPainter::PaintTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                                                      TColor Color) const {
  PaintButton(ACanvas, R, String(), uibsNormal, true, Color, clDefault, false, false);
  // The sign is placed inside the one-pixel edge. An extent of 11 leaves 9 by 9, an odd size with
  // a true centre pixel.
  PaintPlusMinus(ACanvas, detail::Deflated(R, 1), Expanded, clBtnText);
  // Must stay last: once R is out of the clip region, further drawing there has no effect, which
  // keeps later tree lines off the button.
  ACanvas->ClipOutRect(R);
}

void TuiFlatLookAndFeelPainter::PaintCheckFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const {
  detail::SunkenRing(ACanvas, R);
  // State shows in the colour of this inner frame, where the standard look draws a second ring
  // with relief.
  ACanvas->FrameRect(detail::Deflated(R, 1), GetCheckColor(State));
}

void TuiFlatLookAndFeelPainter::PaintScrollBarElement(TuiCanvas* ACanvas, bool Horizontal, const TRect& R,
                                                      Integer Part, TuiButtonState State) const {
  if (detail::IsEmptyRect(R) || (Part == uisbpThumb && State == uibsDisabled)) return;
  if (State == uibsHot) State = uibsNormal;
  switch (Part) {
    case uisbpPageUp:
    case uisbpPageDown:
      detail::FillScrollBarPageArea(ACanvas, R, State == uibsPressed);
      break;
    case uisbpThumb:
    case uisbpLineUp:
    case uisbpLineDown:
      // Unlike the standard look, the thumb passes its State on, and the arrow buttons are painted
      // as ordinary buttons without the system's glyphs. The arrow is added on top, inside the
      // normal border of 1 whatever the state.
      PaintButton(ACanvas, R, String(), State, true, clDefault, clDefault, false, false);
      if (Part != uisbpThumb)
        PaintArrowSymbol(ACanvas, detail::Deflated(R, GetButtonBorderWidth(uibsNormal)), State,
                         detail::ScrollBarArrowDirection(Part, Horizontal));
      break;
    default:
      break;
  }
}

void TuiFlatLookAndFeelPainter::PaintWindowFrame(TuiCanvas* ACanvas, TRect& R) const {
  // The fill covers all of R first, then the bottom row is painted over it.
  ACanvas->FillRectColor(R, GetFrameFillColor());
  ACanvas->FillRectColor(TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}, clBtnFace);
  // R is also a result: the caller gets back the area above the bottom line. {0,0,200,100} has its
  // line in row 99 and returns as {0,0,200,99}.
  --R.Bottom;
}

void TuiFlatLookAndFeelPainter::PaintHeaderCellFrame(TuiCanvas* ACanvas, const TRect& R, TuiNeighbors Neighbors,
                                                     TuiBorders Borders) const {
  detail::PaintClassicHeaderCellFrame(ACanvas, R, Neighbors);
}

void TuiFlatLookAndFeelPainter::PaintHeaderSectionFrame(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders,
                                                        TuiButtonState State) const {
  // Pressing swaps light and shadow and keeps the width at one line, so the contents need no other
  // inset in either state.
  if (State == uibsPressed)
    ACanvas->DrawBorderSides(R, clBtnShadow, clBtnHighlight, Borders, 1);
  else
    ACanvas->DrawBorderSides(R, clBtnHighlight, clBtnShadow, Borders, 1);
}

void TuiFlatLookAndFeelPainter::PaintSplitterBorder(TuiCanvas* ACanvas, const TRect& R, const TuiPaintParams& Params,
                                                    bool Horizontal) const {
  // One line on each long side instead of two: rows 0 to 5 give lines in rows 0 and 5 and a fill
  // of rows 1 to 4.
  TRect r = R;
  if (Horizontal) {
    ACanvas->DrawBorderSides(r, clBtnHighlight, clBtnShadow, TuiBorders{bTop, bBottom}, 1);
    r = TRect{r.Left, r.Top + 1, r.Right, r.Bottom - 1};
  } else {
    ACanvas->DrawBorderSides(r, clBtnHighlight, clBtnShadow, TuiBorders{bLeft, bRight}, 1);
    r = TRect{r.Left + 1, r.Top, r.Right - 1, r.Bottom};
  }
  detail::FillFromParams(ACanvas, r, Params);
}

void TuiFlatLookAndFeelPainter::PaintGroupFrame(TuiCanvas* ACanvas, const TRect& R, bool Enabled, bool Flag,
                                                TuiBorders Borders) const {
  // The light frame is nested inside the shadow one, not offset as in the standard look: for
  // {0,0,50,30} the vertical lines stand at x 0 and 49 in shadow and at 1 and 48 in light.
  ACanvas->FrameRect(R, clBtnShadow, 1, Borders);
  ACanvas->FrameRect(detail::Deflated(R, 1), clBtnHighlight, 1, Borders);
}

void TuiFlatLookAndFeelPainter::PaintTrackBarTrackBorder(TuiCanvas* ACanvas, const TRect& R) const {
  detail::SunkenRing(ACanvas, R);
  // A ring in the face colour fills the second pixel, so the border is as wide as the standard
  // look's two rings.
  detail::Ring(ACanvas, detail::Deflated(R, 1), clBtnFace, clBtnFace);
}

void TuiFlatLookAndFeelPainter::PaintTrackBarThumbBorder(TuiCanvas* ACanvas, const TPointArray& Outline1,
                                                         const TPointArray& Outline2,
                                                         const TPointArray& Outline3) const {
  // Two of the three outlines give the thinner edge, the dark one in plain shadow colour rather
  // than cl3DDkShadow.
  detail::Outline(ACanvas, Outline1, clBtnHighlight);
  detail::Outline(ACanvas, Outline3, clBtnShadow);
}

void TuiFlatLookAndFeelPainter::PaintTrackBarRectThumbBorder(TuiCanvas* ACanvas, const TRect& R) const {
  detail::RaisedRing(ACanvas, R);
}

// ---------------------------------------------------------------- unit

void InitializeStandardPaintersUnit() {
  // Instance returns the same object each time, so a repeated run registers the same pointers
  // again.
  SetLookAndFeelKindPainter(lfStandard, TuiStandardLookAndFeelPainter::Instance());
  SetLookAndFeelKindPainter(lfFlat, TuiFlatLookAndFeelPainter::Instance());
}

namespace detail {
namespace {
// The constructor runs during static initialization, before main. What SetLookAndFeelKindPainter
// writes to must therefore be usable that early, as the order between source files isn't fixed.
struct StandardPaintersStartUp {
  StandardPaintersStartUp() { InitializeStandardPaintersUnit(); }
} gStandardPaintersStartUp;
}  // namespace
}  // namespace detail
