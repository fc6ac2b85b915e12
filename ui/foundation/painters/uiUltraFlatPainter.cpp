/*
 * Draws control elements from plain fills and single-colour frames, and leaves text, arrows, plus
 * and minus signs and other common work to inherited methods. A paint method usually draws a
 * frame, shrinks the rectangle by the frame's width and fills the rest, so the order of calls and
 * the shrinking decide which pixels survive. Many colours and widths come from small virtual
 * getters, which lets a derived look recolour the same drawing. The painter has no fields; one
 * shared instance is registered for lfUltraFlat by a static object at the end.
 */
#include "uiUltraFlatPainter.h"

#include "uiDrawing.h"
#include "uiLookAndFeel.h"
#include "uiStandardPainters.h"

namespace detail {
namespace {

// Does not clamp: a rectangle smaller than twice D comes out inverted. {0, 0, 4, 4} with D = 3
// gives {3, 3, 1, 1}, which UfIsEmpty reports as empty.
TRect UfDeflated(const TRect& R, Integer D) { return TRect{R.Left + D, R.Top + D, R.Right - D, R.Bottom - D}; }
// Right and Bottom lie just outside the rectangle, so equal edges already mean no pixels, and
// inverted ones count as empty too.
bool UfIsEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

}  // namespace
}  // namespace detail

const TuiUltraFlatLookAndFeelPainter* TuiUltraFlatLookAndFeelPainter::Instance() {
  // Built on the first call, so the painter is ready even when another static object asks for it
  // during program start. The object belongs to this function and must not be deleted.
  static const TuiUltraFlatLookAndFeelPainter instance;
  return &instance;
}

// ---------------------------------------------------------------- borders and buttons

void TuiUltraFlatLookAndFeelPainter::PaintControlBorder(TuiCanvas* ACanvas, const TRect& R) const {
  ACanvas->FrameRect(R, clBtnShadow);
}

void TuiUltraFlatLookAndFeelPainter::PaintControlBorderEx(TuiCanvas* ACanvas, const TRect& R, bool Vertical) const {
  // Read through the virtual getter, so a derived look with a wider border also gets a wider
  // dividing line.
  const Integer w = GetBorderWidth();
  TRect band = R;
  if (Vertical) {
    // Centres a band of w pixels on the middle of R. With Left 10, Right 15 and w = 1 the middle
    // is 12, w / 2 is 0, and the band covers 12 to 13.
    band.Left = (R.Left + R.Right) / 2 - w / 2;
    band.Right = band.Left + w;
  } else {
    band.Top = (R.Top + R.Bottom) / 2 - w / 2;
    band.Bottom = band.Top + w;
  }
  ACanvas->FillRectColor(band, clBtnShadow);
}

TColor TuiUltraFlatLookAndFeelPainter::GetButtonFaceColor(TuiButtonState State) const {
  switch (State) {
    case uibsHot: return HotTrackLightColor();
    case uibsPressed: return PressedLightColor();
    // Default, normal and disabled buttons share one face, so the frame from PaintButtonFrame has
    // to tell those three apart.
    default: return clBtnFace;
  }
}

TRect TuiUltraFlatLookAndFeelPainter::CalcButtonFocusRect(TuiCanvas* ACanvas, const TRect& R) const {
  const TRect r = detail::UfDeflated(R, 3);
  // A button too small for the inset keeps its full rectangle instead of an empty one. At 6 by 6
  // the inset leaves nothing and R is returned; at 7 by 7 one pixel remains and is used.
  return detail::UfIsEmpty(r) ? R : r;
}

TRect TuiUltraFlatLookAndFeelPainter::GetButtonGroupBorders(Integer ButtonCount, Integer ButtonIndex) const {
  // The widths mirror PaintGroupedButton: one pixel of inset plus one of frame at top and bottom,
  // and the frame alone between neighbours. In a group of three the first button gets {2, 2, 1,
  // 2}, the middle one {1, 2, 1, 2} and the last {1, 2, 2, 2}.
  TRect borders{1, 2, 1, 2};
  if (ButtonIndex == 0) borders.Left = 2;
  if (ButtonIndex == ButtonCount - 1 && ButtonIndex != 0) borders.Right = 2;
  return borders;
}

TColor TuiUltraFlatLookAndFeelPainter::GetButtonGlyphColor(TuiButtonState State, TColor Default) const {
  // The pressed colour wins over Default; for the other states the base class decides and receives
  // Default unchanged.
  if (State == uibsPressed) return clHighlightText;
  return TuiCustomLookAndFeelPainter::GetButtonGlyphColor(State, Default);
}

void TuiUltraFlatLookAndFeelPainter::PaintGroupedButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                        Integer ButtonCount, Integer ButtonIndex,
                                                        TColor FrameColor) const {
  const bool first = ButtonIndex == 0, last = ButtonIndex == ButtonCount - 1;
  TRect r{R.Left, R.Top + 1, R.Right, R.Bottom - 1};
  // The outer ends of the group move in by one pixel, like the top and bottom above, which leaves
  // a one-pixel margin around the whole row for the group's own border.
  if (first) ++r.Left;
  if (last) --r.Right;
  // Normal and disabled buttons get a full frame in FrameColor. The remaining states ignore
  // FrameColor and get separator lines just where another button adjoins.
  if (State == uibsNormal || State == uibsDisabled) {
    ACanvas->FrameRect(r, FrameColor);
    r = detail::UfDeflated(r, 1);
  } else {
    const TColor separator = GetHotFrameColor();
    // Each separator is taken off r before the face is filled, or the fill would cover it. A hot
    // middle button in {20, 0, 40, 20} has lines at x = 20 and x = 39 and its face in {21, 1, 39,
    // 19}.
    if (!first) {
      ACanvas->FillRectColor(TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, separator);
      ++r.Left;
    }
    if (!last) {
      ACanvas->FillRectColor(TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, separator);
      --r.Right;
    }
  }
  ACanvas->FillRectColor(r, GetButtonFaceColor(State));
}

void TuiUltraFlatLookAndFeelPainter::PaintButtonFrame(TuiCanvas* ACanvas, const TRect& R,
                                                      TuiButtonState State) const {
  switch (State) {
    case uibsDefault:
      // Two nested frames make the two-pixel border that GetButtonBorderWidth reports for this
      // state.
      ACanvas->FrameRect(R, clWindowFrame);
      ACanvas->FrameRect(detail::UfDeflated(R, 1), clWindowFrame);
      break;
    case uibsNormal: ACanvas->FrameRect(R, clBtnText); break;
    case uibsDisabled: ACanvas->FrameRect(R, clBtnShadow); break;
    // Hot and pressed end up here with the same frame, so their difference shows in the face
    // colour.
    default: ACanvas->FrameRect(R, clHighlight); break;
  }
}

void TuiUltraFlatLookAndFeelPainter::PaintButtonFrameEx(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                        bool Flag) const {
  TColor color = clBtnShadow;
  // Flag is tested first, so a selected button keeps its frame colour while the mouse is over it.
  // A pressed button without Flag stays in clBtnShadow.
  if (Flag)
    color = clBtnText;
  else if (State == uibsHot)
    color = GetHotFrameColor();
  ACanvas->FrameRect(R, color);
}

void TuiUltraFlatLookAndFeelPainter::PaintTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                                                           TColor Color) const {
  ACanvas->FrameRect(R, clBtnShadow);
  ACanvas->FillRectColor(detail::UfDeflated(R, 1), Color == clDefault ? clBtnFace : Color);
  PaintPlusMinus(ACanvas, R, Expanded, clBtnText);
  // Takes the finished button out of the clip region, so that row or cell backgrounds painted
  // afterwards do not cover it. It has to come last, since the button's own drawing would be
  // clipped too, and the region stays reduced after the return.
  ACanvas->ClipOutRect(R);
}

void TuiUltraFlatLookAndFeelPainter::PaintCheckFrame(TuiCanvas* ACanvas, const TRect& R,
                                                     TuiButtonState State) const {
  ACanvas->FrameRect(R, clBtnText);
  ACanvas->FrameRect(detail::UfDeflated(R, 1), GetCheckColor(State));
}

// ---------------------------------------------------------------- scroll bar

void TuiUltraFlatLookAndFeelPainter::PaintScrollBarElement(TuiCanvas* ACanvas, bool Horizontal, const TRect& R,
                                                           Integer Part, TuiButtonState State) const {
  // A disabled thumb is left out entirely, so the bar shows just what else is painted in that
  // place.
  if (detail::UfIsEmpty(R) || (Part == uisbpThumb && State == uibsDisabled)) return;
  switch (Part) {
    case uisbpLineUp:
    case uisbpLineDown:
    case uisbpThumb:
      // Hot parts stay hot: the parts light up under the mouse.
      PaintButton(ACanvas, R, String(), State, true, clDefault, clDefault, false, false);
      // The arrow goes on after the button, whose face would otherwise cover it; the thumb carries
      // no symbol.
      if (Part != uisbpThumb)
        PaintArrowSymbol(ACanvas, R, State, detail::ScrollBarArrowDirection(Part, Horizontal));
      break;
    case uisbpPageUp:
    case uisbpPageDown:
      // The page areas know just pressed and not pressed, so a hot one looks like a normal one.
      detail::FillScrollBarPageArea(ACanvas, R, State == uibsPressed);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- headers and footers

void TuiUltraFlatLookAndFeelPainter::PaintFooterFrame(TuiCanvas* ACanvas, const TRect& R) const {
  ACanvas->FrameRect(R, GetFooterSeparatorColor(), GetFooterSeparatorWidth(), GetFooterBorders());
}

void TuiUltraFlatLookAndFeelPainter::PaintFooterEdge(TuiCanvas* ACanvas, const TRect& R) const {
  // The sides are fixed here, whereas PaintFooterFrame asks GetFooterBorders. In this class both
  // mean right and bottom, but an override of GetFooterBorders does not reach this edge.
  ACanvas->FrameRect(R, GetFooterSeparatorColor(), GetFooterSeparatorWidth(), TuiBorders{bRight, bBottom});
}

void TuiUltraFlatLookAndFeelPainter::PaintFooterCellEdge(TuiCanvas* ACanvas, const TRect& R) const {
  // Passes no width, so GetFooterSeparatorWidth has no influence on the cell edge.
  ACanvas->FrameRect(R, GetFooterSeparatorColor());
}

void TuiUltraFlatLookAndFeelPainter::PaintHeaderCellPlain(
    TuiCanvas* ACanvas, const TRect& Bounds, const TRect& TextAreaBounds, TuiNeighbors Neighbors, TuiBorders Borders,
    TuiButtonState State, TAlignment AlignHorz, TuiAlignmentVert AlignVert, bool MultiLine, bool ShowEndEllipsis,
    const String& Text, TFont* Font, TColor TextColor, TColor BkColor,
    const TuiDrawBackgroundEvent& OnDrawBackground) const {
  PaintTextContent(ACanvas, Bounds, detail::UfDeflated(TextAreaBounds, 1), State, AlignHorz, AlignVert, MultiLine,
                   ShowEndEllipsis, Text, Font, TextColor, BkColor, TuiDrawBackgroundEvent(), false);
  // Drawn after the text and background so that the fill cannot erase the lines. The frame lies
  // one pixel inside the cell: Bounds {0, 0, 50, 20} are framed along {1, 1, 49, 19}.
  PaintHeaderCellFrame(ACanvas, detail::UfDeflated(Bounds, 1), Neighbors, Borders);
}

void TuiUltraFlatLookAndFeelPainter::PaintHeaderCellFrame(TuiCanvas* ACanvas, const TRect& R, TuiNeighbors Neighbors,
                                                          TuiBorders Borders) const {
  // Right and bottom are drawn for every cell, whatever Borders holds; left and top are added on
  // request. Neighbors plays no part here.
  TuiBorders sides{bRight, bBottom};
  if (Borders.Contains(bLeft)) sides.Include(bLeft);
  if (Borders.Contains(bTop)) sides.Include(bTop);
  ACanvas->FrameRect(R, clBtnText, 1, sides);
}

void TuiUltraFlatLookAndFeelPainter::PaintHeaderSectionFrame(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders,
                                                             TuiButtonState State) const {
  ACanvas->FrameRect(R, State == uibsDisabled ? clBtnShadow : clBlack, 1, Borders);
}

void TuiUltraFlatLookAndFeelPainter::PaintHeaderSectionBody(TuiCanvas* ACanvas, const TRect& R,
                                                            const TRect& TextAreaBounds, TuiButtonState State,
                                                            TAlignment AlignHorz, TuiAlignmentVert AlignVert,
                                                            bool MultiLine, bool ShowEndEllipsis, const String& Text,
                                                            TFont* Font, TColor TextColor, TColor BkColor) const {
  // These three states replace the caller's background, while normal and default keep it. BkColor
  // is a by-value parameter, so the caller's variable is not touched.
  if (State == uibsHot || State == uibsPressed || State == uibsDisabled) BkColor = GetButtonFaceColor(State);
  // The class name in front of the call is essential: without it the call would be dispatched to
  // this override again and never end.
  TuiCustomLookAndFeelPainter::PaintHeaderSectionBody(ACanvas, R, TextAreaBounds, State, AlignHorz, AlignVert,
                                                      MultiLine, ShowEndEllipsis, Text, Font, TextColor, BkColor);
}

void TuiUltraFlatLookAndFeelPainter::PaintSortArrow(TuiCanvas* ACanvas, const TRect& R, bool Ascending) const {
  // The etched arrow takes two line colours; giving the same one twice makes it look flat.
  PaintEtchedSortArrow(ACanvas, R, Ascending, GetSortArrowExtent(), clBtnShadow, clBtnShadow);
}

TuiBorders TuiUltraFlatLookAndFeelPainter::GetHeaderCellSides(TuiNeighbors Neighbors) const {
  // Adjoining cells share one line.
  TuiBorders sides = uiAllBorders;
  // The line between two cells is left to the cell on the left or above, which keeps its right and
  // bottom sides. A cell with just a left neighbour therefore gets top, right and bottom.
  if (Neighbors.Contains(bLeft)) sides.Exclude(bLeft);
  if (Neighbors.Contains(bTop)) sides.Exclude(bTop);
  return sides;
}

// ---------------------------------------------------------------- small buttons, tabs, navigation buttons

void TuiUltraFlatLookAndFeelPainter::PaintSmallDropButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                          bool Flag) const {
  ACanvas->FrameRect(R, GetStateFrameColor(State));
  const TRect inner = detail::UfDeflated(R, 1);
  ACanvas->FillRectColor(inner, GetButtonFaceColor(State));
  // Flag overrides the state's glyph colour, even when pressed. Blue is the high byte of a TColor,
  // so 0xFF0000 is pure blue.
  PaintButtonArrowGlyph(ACanvas, inner,
                        Flag ? static_cast<TColor>(0xFF0000) : GetButtonGlyphColor(State, clDefault));
}

TSize TuiUltraFlatLookAndFeelPainter::GetCloseButtonSize() const {
  TSize size = TuiCustomLookAndFeelPainter::GetCloseButtonSize();
  ++size.cy;
  return size;
}

void TuiUltraFlatLookAndFeelPainter::PaintTabItemBorder(TuiCanvas* ACanvas, const TRect& R, TuiBorder Side,
                                                        TuiBorders Borders, bool Vertical) const {
  TRect r = R;
  const TuiBorder farSide = Vertical ? bBottom : bRight;
  if (Side == farSide) {
    // Stops the right-hand line of a horizontal tab short of the bottom by the tab border width:
    // with Bottom 20 and width 1 it ends at 19, leaving the last row alone.
    if (!Vertical) r.Bottom -= GetTabBorderWidth(Vertical);
    ACanvas->FillRectColor(r, GetFrameTextColor());
  } else {
    ACanvas->FillRectColor(r, GetFrameColor());
  }
}

void TuiUltraFlatLookAndFeelPainter::PaintTabStripBase(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders,
                                                       bool Vertical) const {
  // Uses the colour and width getters that PaintTabItemBorder also uses, so the strip and the near
  // tab sides still match when a derived look overrides them.
  ACanvas->FrameRect(R, GetFrameColor(), GetTabBorderWidth(Vertical), Borders);
}

void TuiUltraFlatLookAndFeelPainter::PaintNavigatorButtonFace(TuiCanvas* ACanvas, const TRect& R,
                                                              const TRect& ArrowRect, bool IsNext,
                                                              TuiButtonState State) const {
  ACanvas->FillRectColor(R, clBtnFace);
  // The side towards the other button of the pair stays open: a next button has no left line and a
  // previous one no right line.
  const TuiBorders outer = IsNext ? TuiBorders{bTop, bRight, bBottom} : TuiBorders{bLeft, bTop, bBottom};
  ACanvas->FrameRect(R, State == uibsHot ? GetFrameColor() : GetFrameTextColor(), 1, outer);
  PaintNavigatorArrow(ACanvas, ArrowRect, IsNext, GetButtonGlyphColor(State, clDefault));
}

void TuiUltraFlatLookAndFeelPainter::PaintNavigatorButtonBody(TuiCanvas* ACanvas, const TRect& R,
                                                              TuiButtonState State) const {
  // The border is requested just for hot and pressed, so a resting button shows no frame.
  PaintButton(ACanvas, R, String(), State, State == uibsHot || State == uibsPressed, clDefault, clDefault, false,
              false);
}

// ---------------------------------------------------------------- splitters, group boxes, track bars, pages

void TuiUltraFlatLookAndFeelPainter::PaintSplitterBorder(TuiCanvas* ACanvas, const TRect& R,
                                                         const TuiPaintParams& Params, bool Horizontal) const {
  TRect r = R;
  const TColor line = GetGreyColorA();
  if (Horizontal) {
    ACanvas->DrawBorderSides(r, line, line, TuiBorders{bTop, bBottom}, 1);
    r = TRect{r.Left, r.Top + 1, r.Right, r.Bottom - 1};
  } else {
    ACanvas->DrawBorderSides(r, line, line, TuiBorders{bLeft, bRight}, 1);
    r = TRect{r.Left + 1, r.Top, r.Right - 1, r.Bottom};
  }
  // Fills what remains after one pixel was taken off along each of the two lines, so the
  // background does not paint over them.
  detail::FillFromParams(ACanvas, r, Params);
}

void TuiUltraFlatLookAndFeelPainter::PaintGroupFrame(TuiCanvas* ACanvas, const TRect& R, bool Enabled, bool Flag,
                                                     TuiBorders Borders) const {
  ACanvas->FrameRect(R, Enabled ? clHighlight : clBtnShadow, 1, Borders);
}

void TuiUltraFlatLookAndFeelPainter::PaintTrackBarTrackBorder(TuiCanvas* ACanvas, const TRect& R) const {
  ACanvas->FrameRect(R, clWindowText);
}

void TuiUltraFlatLookAndFeelPainter::PaintTrackBarThumbBorder(TuiCanvas* ACanvas, const TPointArray& Outline1,
                                                              const TPointArray& Outline2,
                                                              const TPointArray& Outline3) const {
  // The pen keeps this colour after the method returns, so later line drawing on the canvas must
  // set its own.
  ACanvas->GetPen()->SetColor(clWindowText);
  // Outline2 is not drawn in this look. An empty outline is skipped because its data pointer may
  // be null and there is nothing to connect.
  for (const TPointArray* outline : {&Outline1, &Outline3})
    if (!outline->empty()) ACanvas->Polyline(outline->data(), static_cast<Integer>(outline->size()));
}

void TuiUltraFlatLookAndFeelPainter::PaintTrackBarRectThumbBorder(TuiCanvas* ACanvas, const TRect& R) const {
  ACanvas->FrameRect(R, clWindowText);
}

TSize TuiUltraFlatLookAndFeelPainter::GetSplitterExtent(bool Horizontal) const {
  TSize size = TuiCustomLookAndFeelPainter::GetSplitterExtent(Horizontal);
  // Forces the thickness to one pixel and keeps the base class's value for the other dimension.
  if (Horizontal)
    size.cy = 1;
  else
    size.cx = 1;
  return size;
}

void TuiUltraFlatLookAndFeelPainter::PaintPageAreaDark(TuiCanvas* ACanvas, const TRect& R) const {
  // clBtnShadow names a system colour rather than an RGB value, so it must be resolved before its
  // channels can be taken apart.
  const Cardinal rgb = ColorToRGB(clBtnShadow);
  // Moves a channel a third of the way to white, rounding down. 128 becomes 128 + 127 / 3 = 170,
  // and 255 stays 255, so the result always fits its byte when the channels are packed again.
  const auto lighten = [](Cardinal c) { return c + (255 - c) / 3; };
  const Cardinal r = lighten(rgb & 0xFF), g = lighten((rgb >> 8) & 0xFF), b = lighten((rgb >> 16) & 0xFF);
  ACanvas->FillRectColor(R, static_cast<TColor>(r | (g << 8) | (b << 16)));
}

// ---------------------------------------------------------------- unit

void InitializeUltraFlatPainterUnit() { SetLookAndFeelKindPainter(lfUltraFlat, TuiUltraFlatLookAndFeelPainter::Instance()); }

namespace detail {
namespace {
// Its constructor registers the painter during static initialisation. The order of that between
// source files is not fixed, so whatever SetLookAndFeelKindPainter writes to must already be
// usable then.
struct UltraFlatPainterStartUp {
  UltraFlatPainterStartUp() { InitializeUltraFlatPainterUnit(); }
} gUltraFlatPainterStartUp;
}  // namespace
}  // namespace detail
