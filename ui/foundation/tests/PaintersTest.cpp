/*
 * Checks the default look-and-feel painter in two ways: by comparing the rectangles, colours and
 * sizes it returns, and by painting on a fresh TPaintSurface and reading single pixels or counting
 * colours. Calls go through the shared instance from base(), apart from the static arrow
 * calculation, a free style mapping and one local subclass that shows how overrides reach the
 * derived colours. The shared check box size outlives a test, so the test that changes it also
 * sets it back. Rectangles leave out their right and bottom edges, which is why many of the probed
 * pixels sit just inside or outside a border.
 */
#include <gtest/gtest.h>

#include "gxPlatform.h"
#include "ui/foundation/testsupport/PaintSurface.h"
#include "uiPainters.h"

namespace {


const TuiCustomLookAndFeelPainter* base() { return TuiCustomLookAndFeelPainter::Instance(); }

// Starts from the first corner rather than from zeros, so that the origin is not drawn into the
// result. Right and Bottom are the corners' own coordinates here, not one past them; a pixel count
// therefore needs 1 added to Width() and Height().
TRect bounds(const TuiArrowPoints& p) {
  TRect r{p[0].X, p[0].Y, p[0].X, p[0].Y};
  for (const TPoint& q : p) {
    r.Left = std::min(r.Left, q.X);
    r.Top = std::min(r.Top, q.Y);
    r.Right = std::max(r.Right, q.X);
    r.Bottom = std::max(r.Bottom, q.Y);
  }
  return r;
}

// A triangle of size S is S pixels deep and 2S - 1 wide across its base. Size 0 derives S from the
// rectangle: side 16 gives 15 div 4 + 1 = 4, so 7 by 4. An explicit 3 gives a depth of 3 and a
// base of 5. Without the proportional flag the width of 40 counts: 39 div 4 + 1 = 10, so 19 by 10.
TEST(Painters, ArrowPointsFollowDirectionAndSize) {
  struct Case {
    TRect rect;
    TuiArrowDirection dir;
    Integer size;
    bool proportional;
    Integer width, height;  // of the triangle, in pixels
  };
  const Case cases[] = {
      {{0, 0, 16, 16}, adDown, 0, true, 7, 4},  // S = 15 div 4 + 1
      {{0, 0, 16, 16}, adUp, 0, true, 7, 4},
      {{0, 0, 16, 16}, adLeft, 0, true, 4, 7},
      {{0, 0, 16, 16}, adRight, 3, true, 3, 5},
      {{0, 0, 40, 16}, adDown, 0, true, 7, 4},   // made square first
      {{0, 0, 40, 16}, adDown, 0, false, 19, 10},
  };
  for (const Case& c : cases) {
    TuiArrowPoints p;
    TuiCustomLookAndFeelPainter::CalcArrowPoints(c.rect, p, c.size, c.proportional, c.dir);
    const TRect b = bounds(p);
    // The down arrow has corners at X 4 and 10, a difference of 6 that covers 7 pixels.
    EXPECT_EQ(b.Width() + 1, c.width) << c.dir;
    EXPECT_EQ(b.Height() + 1, c.height) << c.dir;
  }
  TuiArrowPoints down;
  TuiCustomLookAndFeelPainter::CalcArrowPoints(TRect{0, 0, 16, 16}, down, 0, true, adDown);
  // Exact corners pin down the placement, which the size check above would miss if the triangle
  // were shifted.
  EXPECT_EQ(down[0], (TPoint{4, 6}));
  EXPECT_EQ(down[1], (TPoint{10, 6}));
  EXPECT_EQ(down[2], (TPoint{7, 9}));
  TuiArrowPoints up;
  TuiCustomLookAndFeelPainter::CalcArrowPoints(TRect{0, 0, 16, 16}, up, 0, true, adUp);
  EXPECT_EQ(up[0], (TPoint{7, 6}));
  EXPECT_EQ(up[2], (TPoint{10, 9}));
}

// Numbers without a kind of their own, such as 3, 7 and -1, fall back to lfStandard instead of
// failing.
TEST(Painters, StyleToKind) {
  const std::pair<Integer, TuiLookAndFeelKind> cases[] = {
      {0, lfFlat}, {1, lfStandard}, {2, lfUltraFlat}, {3, lfStandard}, {4, lfOffice11}, {7, lfStandard}, {-1, lfStandard}};
  for (auto [style, kind] : cases) EXPECT_EQ(PainterStyleToKind(style), kind) << style;
}

TEST(Painters, ButtonMetrics) {
  TPaintSurface s;
  // An inset of 4 on each side would leave nothing of an 8 by 8 button, so the rectangle comes
  // back whole. At 20 by 12 the same inset leaves 12 by 4.
  EXPECT_EQ(base()->CalcButtonFocusRect(&s.Canvas, TRect{0, 0, 8, 8}), (TRect{0, 0, 8, 8}));
  EXPECT_EQ(base()->CalcButtonFocusRect(&s.Canvas, TRect{0, 0, 20, 12}), (TRect{4, 4, 16, 8}));
  EXPECT_EQ(base()->GetButtonGroupBorders(3, 1), (TRect{0, 0, 0, 0}));
  EXPECT_EQ(base()->GetGroupButtonRect(TRect{1, 2, 3, 4}, 3, 1), (TRect{1, 2, 3, 4}));

  // Caption rect: even height, then a pixel up when below 18.
  const std::pair<Integer, TRect> heights[] = {
      {20, {0, 10, 50, 30}}, {19, {0, 10, 50, 28}}, {17, {0, 9, 50, 26}}, {16, {0, 9, 50, 26}}};
  // Height 19 loses its odd pixel, so bottom 29 becomes 28, and the remaining 18 is not below the
  // limit. Height 17 is first cut to 16, bottom 26, and then the top alone moves from 10 to 9.
  // Height 16 is already even and ends at the same rectangle.
  for (auto [h, expected] : heights)
    EXPECT_EQ(base()->CalcButtonCaptionRect(TRect{0, 10, 50, 10 + h}, uibsNormal, true), expected) << h;

  // The disabled state wins over an explicit colour; clDefault means the painter's own choice, and
  // in other states a given colour is kept.
  EXPECT_EQ(base()->GetButtonGlyphColor(uibsDisabled, clRed), clBtnShadow);
  EXPECT_EQ(base()->GetButtonGlyphColor(uibsNormal, clDefault), clBtnText);
  EXPECT_EQ(base()->GetButtonGlyphColor(uibsHot, clRed), clRed);
  const std::pair<TuiButtonState, TColor> checks[] = {{uibsDefault, clWindow}, {uibsNormal, clWindow},
                                                      {uibsHot, clWindow},     {uibsPressed, clBtnFace},
                                                      {uibsDisabled, clBtnFace}};
  for (auto [state, color] : checks) EXPECT_EQ(base()->GetCheckColor(state), color) << state;
}

TEST(Painters, ColoursAndAliases) {
  EXPECT_EQ(base()->GetPainterStyle(), 1);
  EXPECT_EQ(base()->GetHotTextColor(), IsWinVistaOrLater ? static_cast<TColor>(0xCC6600) : clHighlightText);
  EXPECT_EQ(base()->GetEditColor(0, clRed), clDefault);
  EXPECT_EQ(base()->GetEditColorOrContent(), clWindow);
  EXPECT_EQ(base()->GetGreyColorA(), 0x9D9DA1);
  EXPECT_EQ(base()->GetPaleBlueColorA(), 0xF0CAA6);
  // With the flag off the colour passed in is ignored.
  EXPECT_EQ(base()->GetFlagPickedColor(false, clRed), clBtnText);

  // Aliases follow what a look overrides.
  struct Look : TuiCustomLookAndFeelPainter {
    TColor GetContentColor() const override { return clRed; }
    TColor GetFaceColorF() const override { return clLime; }
    // Answers clNavy for state 0 alone, so the result tells which state a caller asked for.
    TColor GetEditColor(Integer State, TColor Default) const override { return State == 0 ? clNavy : clDefault; }
  };
  const Look look;
  EXPECT_EQ(look.GetAliasColorA(), clRed);
  EXPECT_EQ(look.GetAliasColorB(), clRed);
  EXPECT_EQ(look.GetAliasColorE(), clLime);
  EXPECT_EQ(look.GetAliasColorH(), clLime);
  // A real edit colour for state 0 is preferred to the content colour; clRed here would mean the
  // fallback was taken too early. The plain painter answers clDefault and so ends at clWindow.
  EXPECT_EQ(look.GetEditColorOrContent(), clNavy);
  EXPECT_EQ(look.GetEditColorForFlag(true, clDefault), clDefault);
}

TEST(Painters, DisabledArrowSymbolIsEmbossed) {
  TPaintSurface s;
  const TRect r{0, 0, 16, 16};
  // The shadow triangle has corners (4, 6), (10, 6) and (7, 9), so its light copy has (5, 7), (11,
  // 7) and (8, 10). The light pixels probed below are corners of the copy that the shadow does not
  // cover, and they stay visible whichever triangle is painted last.
  base()->PaintArrowSymbol(&s.Canvas, r, uibsDisabled, adDown);
  // Shadow triangle in place, its light copy one pixel right and down.
  EXPECT_PIXEL(s, 7, 6, clBtnShadow);
  EXPECT_PIXEL(s, 11, 7, clBtnHighlight);
  EXPECT_PIXEL(s, 8, 10, clBtnHighlight);

  TPaintSurface n;
  base()->PaintArrowSymbol(&n.Canvas, r, uibsNormal, adDown);
  EXPECT_PIXEL(n, 7, 6, clBtnText);
}

TEST(Painters, CheckBoxTickFollowsState) {
  const TRect r{2, 2, 18, 18};
  // Two pixels in from r on each side, which keeps the border out of the colour counts.
  const TRect inside{4, 4, 16, 16};
  TPaintSurface grayed;
  base()->PaintCheckBox(&grayed.Canvas, r, uibsNormal, cbsGrayed);
  // All 12 * 12 = 144 pixels must have the window colour; a single tick pixel would lower the
  // count.
  EXPECT_EQ(grayed.Count(inside, clWindow), inside.Width() * inside.Height());  // fill, no tick

  TPaintSurface disabled;
  base()->PaintCheckBox(&disabled.Canvas, r, uibsDisabled, cbsChecked);
  EXPECT_GT(disabled.Count(inside, clGrayText), 0);
  // The tick changes colour when disabled, so none of the normal text colour may remain.
  EXPECT_EQ(disabled.Count(inside, clBtnText), 0);

  TPaintSurface normal;
  base()->PaintCheckBox(&normal.Canvas, r, uibsNormal, cbsChecked);
  EXPECT_GT(normal.Count(inside, clBtnText), 0);
  EXPECT_GT(normal.Count(inside, clWindow), 0);
}

TEST(Painters, EtchedLinesAndExpandButtons) {
  TPaintSurface h;
  // clDefault for both colours selects the shadow and highlight pair; the vertical case below
  // passes its own colours and lays the two lines side by side.
  base()->PaintEtchedLine(&h.Canvas, TRect{0, 0, 20, 2}, clDefault, clDefault, false);
  EXPECT_PIXEL(h, 5, 0, clBtnShadow);
  EXPECT_PIXEL(h, 5, 1, clBtnHighlight);
  TPaintSurface v;
  base()->PaintEtchedLine(&v.Canvas, TRect{0, 0, 2, 20}, clRed, clBlue, true);
  EXPECT_PIXEL(v, 0, 5, clRed);
  EXPECT_PIXEL(v, 1, 5, clBlue);

  // 9 by 9: centre (4, 4), arms of 2.
  TPaintSurface plus;
  base()->PaintSmallTreeExpandButton(&plus.Canvas, TRect{0, 0, 9, 9}, false, clRed, clLime);
  EXPECT_PIXEL(plus, 0, 0, clRed);
  EXPECT_PIXEL(plus, 1, 1, clLime);
  EXPECT_PIXEL(plus, 2, 4, clBtnText);
  // The top end of the vertical arm is what tells a plus from a minus: in the other button the
  // same pixel shows the background.
  EXPECT_PIXEL(plus, 4, 2, clBtnText);
  TPaintSurface minus;
  base()->PaintSmallTreeExpandButton(&minus.Canvas, TRect{0, 0, 9, 9}, true, clRed, clDefault);
  EXPECT_PIXEL(minus, 6, 4, clBtnText);
  // clDefault as the background becomes white.
  EXPECT_PIXEL(minus, 4, 2, clWhite);

  EXPECT_TRUE(base()->IsPointOnGroupToggleButton(TRect{0, 0, 15, 15}, TPoint{14, 0}));
  // X = 15 equals the right edge, which is already outside; 14 is the last column that hits.
  EXPECT_FALSE(base()->IsPointOnGroupToggleButton(TRect{0, 0, 15, 15}, TPoint{15, 0}));
}

TEST(Painters, WindowFrameAndSharedSizes) {
  TPaintSurface s;
  TRect r{0, 0, 20, 20};
  base()->PaintWindowFrame(&s.Canvas, r);
  // The rectangle is passed by reference and comes back without the one pixel frame, ready for the
  // content.
  EXPECT_EQ(r, (TRect{1, 1, 19, 19}));
  EXPECT_PIXEL(s, 10, 10, clBtnFace);

  const TSize check = base()->GetCheckBoxSize();
  EXPECT_GT(check.cx, 0);
  EXPECT_GT(check.cy, 0);
  SetSharedCheckBoxSize(TSize{17, 15});
  EXPECT_EQ(base()->GetCheckBoxSize(), (TSize{17, 15}));
  // An empty size drops the override, and the size read at the start returns. Leaving 17 by 15 in
  // place would carry over into later tests of the same process.
  SetSharedCheckBoxSize(TSize{});
  EXPECT_EQ(base()->GetCheckBoxSize(), check);
  EXPECT_EQ(base()->GetSizeGripExtent(), (TSize{GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL)}));
  EXPECT_EQ(base()->GetEditorButtonExtent(), TSize{});
}

TEST(Painters, ButtonFillsFaceAndRestoresBrush) {
  TPaintSurface s;
  base()->PaintButton(&s.Canvas, TRect{0, 0, 40, 20}, "Ok", uibsNormal, true, clLime, clDefault, false, false);
  EXPECT_PIXEL(s, 1, 1, clLime);
  // Later drawing on this canvas uses the same brush, so a style left over from the caption would
  // change it.
  EXPECT_EQ(s.Canvas.GetBrush()->GetStyle(), bsSolid);
  EXPECT_EQ(s.Canvas.GetFont()->GetColor(), clBtnText);
}

}  // namespace
