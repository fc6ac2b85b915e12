/*
 * Checks the metrics, colours and drawing of the ultra-flat painter by painting small elements on
 * a 64 by 64 surface and reading single pixels back. Expected colours are mostly named system
 * colours or come from helpers such as HotTrackLightColor, so the checks follow the user's colour
 * scheme. The surface starts out in kBack, and a pixel still in that colour shows that the painter
 * left it alone. Tests that draw several elements clear the surface where old pixels could be
 * mistaken for new ones.
 */
#include <gtest/gtest.h>

#include "ui/foundation/testsupport/PaintSurface.h"
#include "uiDrawing.h"
#include "uiLookAndFeel.h"
#include "uiUltraFlatPainter.h"

namespace {

// Untouched pixels: a colour no system colour has.
constexpr TColor kBack = 0x030201;

struct Surface : TPaintSurface {
  Surface() : TPaintSurface(64, 64, kBack) {}
};

const TuiUltraFlatLookAndFeelPainter* uf() { return TuiUltraFlatLookAndFeelPainter::Instance(); }

TEST(UltraFlatPainter, MetricsAndColours) {
  const auto* p = uf();
  EXPECT_EQ(p->GetPainterStyle(), uipsUltraFlat);
  EXPECT_EQ(p->GetGreyColorA(), clBtnShadow);
  EXPECT_EQ(p->GetBorderWidth(), 1);
  // The default button has a frame of two pixels where the pressed one has one; PushButtonStates
  // sees the same thing in the pixels.
  EXPECT_EQ(p->GetButtonBorderWidth(uibsDefault), 2);
  EXPECT_EQ(p->GetButtonBorderWidth(uibsPressed), 1);
  EXPECT_EQ(p->GetButtonFaceColor(uibsHot), HotTrackLightColor());
  EXPECT_EQ(p->GetButtonFaceColor(uibsPressed), PressedLightColor());
  EXPECT_EQ(p->GetButtonFaceColor(uibsDisabled), clBtnFace);
  EXPECT_EQ(p->GetButtonCaptionIndent(), 2);
  EXPECT_EQ(p->GetButtonPressedShift(), 0);
  // The glyph colour passed in is ignored for pressed and disabled buttons: clRed does not come
  // back. clDefault on a hot button gives the ordinary text colour.
  EXPECT_EQ(p->GetButtonGlyphColor(uibsPressed, clRed), clHighlightText);
  EXPECT_EQ(p->GetButtonGlyphColor(uibsDisabled, clRed), clBtnShadow);
  EXPECT_EQ(p->GetButtonGlyphColor(uibsHot, clDefault), clBtnText);
  EXPECT_EQ(p->GetButtonGlyphState(uibsPressed), uibsNormal);
  EXPECT_EQ(p->GetTreeExpandButtonExtent(), 11);
  EXPECT_TRUE(p->DoesButtonTrackHover());
  EXPECT_EQ(p->GetHeaderBorderWidth(), 1);
  EXPECT_EQ(p->GetSortArrowExtent().cx, 7);
  EXPECT_EQ(p->GetSortArrowExtent().cy, 8);
  // The bits are those of the right and bottom borders, 4 + 8 = 12; left is 1 and top is 2.
  EXPECT_EQ(p->GetFooterBorders().Bits(), 12u);
  EXPECT_EQ(p->GetFooterBorderWidth(), 1);
  EXPECT_EQ(p->GetFooterCellBorderWidth(), 1);
  EXPECT_EQ(p->GetFooterCellIndent(), 2);
  EXPECT_EQ(p->GetCloseButtonSize().cx, 16);
  EXPECT_EQ(p->GetCloseButtonSize().cy, 15);
  EXPECT_EQ(p->GetTabBorderWidth(true), 1);
  EXPECT_EQ(p->GetSplitterLineColor(true), clHighlight);
  EXPECT_EQ(p->GetSplitterLineColor(false), clBtnShadow);
  EXPECT_EQ(p->GetSplitterExtent(true).cx, 17);
  EXPECT_EQ(p->GetSplitterExtent(true).cy, 1);
  EXPECT_EQ(p->GetSplitterExtent(false).cx, 1);
  EXPECT_EQ(p->GetStateFrameColor(uibsNormal), clBtnShadow);
  EXPECT_EQ(p->GetStateFrameColor(uibsDisabled), clHighlight);
  EXPECT_EQ(p->GetFrameColor(), clBtnShadow);
  EXPECT_EQ(p->GetFrameTextColor(), clBtnText);
  EXPECT_EQ(p->GetHotFrameColor(), clHighlight);

  // After this call the look-and-feel kind resolves to the very instance used by these tests, not
  // to a second painter.
  InitializeUltraFlatPainterUnit();
  EXPECT_EQ(GetLookAndFeelKindPainter(lfUltraFlat), uf());
}

TEST(UltraFlatPainter, GroupBordersAndFocusRect) {
  struct Case {
    Integer count, index;
    // Order is left, top, right, bottom. The outer side of the first and last button is 2 wide and
    // sides between buttons are 1, so the middle button has 1 on both.
    TRect borders;
  };
  const Case cases[] = {
      {1, 0, {2, 2, 1, 2}},  // a single button is only "first"
      {3, 0, {2, 2, 1, 2}},
      {3, 1, {1, 2, 1, 2}},
      {3, 2, {1, 2, 2, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(uf()->GetButtonGroupBorders(c.count, c.index), c.borders) << c.index;
  Surface s;
  // The focus rectangle lies 3 inside the bounds: {0, 0, 20, 10} gives {3, 3, 17, 7}. On a 6 by 6
  // button nothing would be left after that inset, so the bounds come back unchanged.
  EXPECT_EQ(uf()->CalcButtonFocusRect(&s.Canvas, TRect{0, 0, 20, 10}), (TRect{3, 3, 17, 7}));
  EXPECT_EQ(uf()->CalcButtonFocusRect(&s.Canvas, TRect{0, 0, 6, 6}), (TRect{0, 0, 6, 6}));
}

TEST(UltraFlatPainter, PushButtonStates) {
  Surface s;
  const TRect r{0, 0, 40, 24};
  struct Case {
    TuiButtonState state;
    TColor outline, face;
  };
  const Case cases[] = {
      {uibsNormal, clBtnText, clBtnFace},
      {uibsHot, clHighlight, HotTrackLightColor()},
      {uibsPressed, clHighlight, PressedLightColor()},
      {uibsDisabled, clBtnShadow, clBtnFace},
  };
  for (const Case& c : cases) {
    s.Clear();
    uf()->PaintButton(&s.Canvas, r, String(), c.state);
    EXPECT_PIXEL(s, 0, 0, c.outline) << c.state;
    // Right and bottom are exclusive, so (39, 23) is the last pixel inside {0, 0, 40, 24}.
    // Together with (0, 0) it covers the four sides of the outline.
    EXPECT_PIXEL(s, 39, 23, c.outline) << c.state;
    EXPECT_PIXEL(s, 1, 1, c.face) << c.state;
    EXPECT_PIXEL(s, 20, 12, c.face) << c.state;
  }
  s.Clear();
  uf()->PaintButton(&s.Canvas, r, String(), uibsDefault);
  // Pixels 0 and 1 on the diagonal are frame and pixel 2 is face, which is the border width of 2
  // reported for the default state.
  EXPECT_PIXEL(s, 0, 0, clWindowFrame);
  EXPECT_PIXEL(s, 1, 1, clWindowFrame);
  EXPECT_PIXEL(s, 2, 2, clBtnFace);
  // Pressing does not move the caption.
  EXPECT_EQ(uf()->CalcButtonCaptionRect(r, uibsPressed, true), uf()->CalcButtonCaptionRect(r, uibsNormal, true));
}

TEST(UltraFlatPainter, ScrollBarParts) {
  Surface s;
  const TRect r{0, 0, 17, 17};
  uf()->PaintScrollBarElement(&s.Canvas, false, r, uisbpThumb, uibsDisabled);
  // A disabled thumb paints nothing, so the whole surface is still background and no clearing is
  // needed before the arrow.
  EXPECT_EQ(s.CountNot(TRect{0, 0, 64, 64}, kBack), 0);
  // A hot arrow stays hot: selection outline on the hot light face, arrow inside.
  uf()->PaintScrollBarElement(&s.Canvas, false, r, uisbpLineUp, uibsHot);
  EXPECT_PIXEL(s, 0, 0, clHighlight);
  EXPECT_PIXEL(s, 1, 1, HotTrackLightColor());
  EXPECT_PIXEL(s, 8, 8, clBtnText);
  s.Clear();
  uf()->PaintScrollBarElement(&s.Canvas, true, r, uisbpPageDown, uibsPressed);
  // Neighbouring pixels differ because a pressed page area is filled with a pattern. The canvas
  // brush has to be solid again afterwards, or later fills on the same canvas would be patterned
  // too.
  EXPECT_PIXEL(s, 0, 0, clBlack);
  EXPECT_PIXEL(s, 1, 0, cl3DDkShadow);
  EXPECT_EQ(s.Canvas.GetBrush()->GetStyle(), bsSolid);
}

TEST(UltraFlatPainter, JoinedButtons) {
  Surface s;
  // Three buttons of 10 pixels side by side; the middle one hot: separators on both sides.
  uf()->PaintGroupedButton(&s.Canvas, TRect{10, 0, 20, 10}, uibsHot, 3, 1, clBtnShadow);
  EXPECT_PIXEL(s, 10, 5, clHighlight);
  EXPECT_PIXEL(s, 19, 5, clHighlight);
  EXPECT_PIXEL(s, 15, 5, HotTrackLightColor());
  EXPECT_PIXEL(s, 15, 0, kBack);  // a pixel off at the top and bottom
  EXPECT_PIXEL(s, 15, 9, kBack);
  // The first one hot: only the right separator; it loses a pixel on the left.
  s.Clear();
  uf()->PaintGroupedButton(&s.Canvas, TRect{0, 0, 10, 10}, uibsHot, 3, 0, clBtnShadow);
  EXPECT_PIXEL(s, 0, 5, kBack);
  EXPECT_PIXEL(s, 1, 5, HotTrackLightColor());
  EXPECT_PIXEL(s, 9, 5, clHighlight);
  // Normal: framed in the given colour.
  s.Clear();
  uf()->PaintGroupedButton(&s.Canvas, TRect{0, 0, 10, 10}, uibsNormal, 3, 2, clRed);
  // The last button in the group loses a pixel on the right, so its frame ends at x = 8 and x = 9
  // stays untouched. The first one loses its pixel on the left.
  EXPECT_PIXEL(s, 0, 1, clRed);
  EXPECT_PIXEL(s, 8, 5, clRed);
  EXPECT_PIXEL(s, 9, 5, kBack);
  EXPECT_PIXEL(s, 4, 4, clBtnFace);
}

TEST(UltraFlatPainter, HeadersFootersAndFrames) {
  // A cell starts with its four sides, 15. A left neighbour takes away 1 and a top neighbour 2, so
  // a shared line is drawn once. A right neighbour takes nothing away, so left, top and right
  // together give 15 - 3 = 12.
  const std::pair<TuiNeighbors, Cardinal> sides[] = {
      {TuiNeighbors{}, 15}, {TuiNeighbors{bLeft}, 14}, {TuiNeighbors{bTop}, 13}, {TuiNeighbors{bLeft, bTop, bRight}, 12}};
  for (auto [neighbors, bits] : sides) EXPECT_EQ(uf()->GetHeaderCellSides(neighbors).Bits(), bits);

  Surface s;
  uf()->PaintHeaderCellFrame(&s.Canvas, TRect{0, 0, 20, 10}, TuiNeighbors{}, TuiBorders{bTop});
  EXPECT_PIXEL(s, 5, 0, clBtnText);
  EXPECT_PIXEL(s, 0, 5, kBack);
  // Right and bottom edges are drawn although only bTop was passed, while the left edge, also not
  // passed, stays empty.
  EXPECT_PIXEL(s, 19, 5, clBtnText);
  EXPECT_PIXEL(s, 5, 9, clBtnText);
  s.Clear();
  uf()->PaintFooterCellEdge(&s.Canvas, TRect{0, 0, 10, 10});
  EXPECT_PIXEL(s, 0, 0, uf()->GetFooterSeparatorColor());
  EXPECT_PIXEL(s, 9, 9, uf()->GetFooterSeparatorColor());
  s.Clear();
  uf()->PaintFooterEdge(&s.Canvas, TRect{0, 0, 10, 10});
  // The edge of the whole footer leaves out the left side, in line with GetFooterBorders. The cell
  // edge above is drawn at both opposite corners.
  EXPECT_PIXEL(s, 0, 5, kBack);
  EXPECT_PIXEL(s, 9, 5, uf()->GetFooterSeparatorColor());
  s.Clear();
  uf()->PaintCheckBox(&s.Canvas, TRect{0, 0, 13, 13}, uibsDisabled, cbsUnchecked);
  EXPECT_PIXEL(s, 0, 0, clBtnText);
  EXPECT_PIXEL(s, 1, 1, uf()->GetCheckColor(uibsDisabled));
  s.Clear();
  uf()->PaintGroupFrame(&s.Canvas, TRect{0, 0, 10, 10}, false, false, TuiBorders{bLeft});
  EXPECT_PIXEL(s, 0, 5, clBtnShadow);
  EXPECT_PIXEL(s, 9, 5, kBack);
  // The dark page area: shadow lightened by a third.
  s.Clear();
  uf()->PaintPageAreaDark(&s.Canvas, TRect{0, 0, 4, 4});
  // clBtnShadow names a system colour, so it has to be turned into real RGB before its channels
  // can be separated.
  const Cardinal shadow = ColorToRGB(clBtnShadow);
  for (Integer shift : {0, 8, 16}) {
    const Cardinal c = (shadow >> shift) & 0xFF;
    // Each channel moves a third of the way to 255, with integer division: 160 becomes 160 + 95 /
    // 3 = 160 + 31 = 191.
    EXPECT_EQ((s.Pixel(1, 1) >> shift) & 0xFF, c + (255 - c) / 3);
  }
}

TEST(UltraFlatPainter, TabsAndSmallButtons) {
  Surface s;
  uf()->PaintTabItemBorder(&s.Canvas, TRect{10, 0, 11, 20}, bRight, uiAllBorders, false);
  EXPECT_PIXEL(s, 10, 0, clBtnText);
  EXPECT_PIXEL(s, 10, 18, clBtnText);
  EXPECT_PIXEL(s, 10, 19, kBack);  // shortened by the tab border width
  uf()->PaintTabItemBorder(&s.Canvas, TRect{0, 0, 1, 20}, bLeft, uiAllBorders, false);
  // The left border is not shortened: it still has its colour in row 19, where the right one has
  // already ended.
  EXPECT_PIXEL(s, 0, 19, clBtnShadow);
  s.Clear();
  uf()->PaintSmallDropButton(&s.Canvas, TRect{0, 0, 15, 15}, uibsHot, false);
  EXPECT_PIXEL(s, 0, 0, clHighlight);
  EXPECT_PIXEL(s, 1, 1, HotTrackLightColor());
  s.Clear();
  uf()->PaintTreeExpandButton(&s.Canvas, TRect{0, 0, 11, 11}, true, clDefault);
  EXPECT_PIXEL(s, 0, 0, clBtnShadow);
  EXPECT_PIXEL(s, 1, 1, clBtnFace);
  // The button is 11 wide, so (5, 5) is its centre and belongs to the horizontal bar. A plus sign
  // would also have its vertical bar at (5, 3).
  EXPECT_PIXEL(s, 5, 5, clBtnText);
  EXPECT_PIXEL(s, 5, 3, clBtnFace);  // expanded: a minus
}

}  // namespace
