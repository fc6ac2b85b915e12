/*
 * Lays out containers without a window and checks the rectangles, colours, theme numbers and state
 * flags that their view info calculates, and in most tests the pixels it then draws. A painting
 * test sets style options, calls Paint and probes single pixels. Paint calculates first and draws
 * second, because the drawing shows the last calculated state. The colours tell the layers apart:
 * fuchsia was never drawn on, white is the background and red is the frame unless a style picks
 * its own line colour.
 */
#include "uiContainerViewInfo.h"

#include <gtest/gtest.h>

#include <vsstyle.h>
#include <vssym32.h>

#include "ui/editors/tests/EditorsTestSupport.h"
#include "gxOffice11.h"
#include "gxPlatform.h"
#include "ui/foundation/testsupport/PaintSurface.h"
#include "uiContainer.h"

using namespace editors_test;

namespace {

// The last column is 59 and the last row 39. The probes at x 30 or y 20 sit mid-side, away from
// the corners where two edges meet.
constexpr Integer W = 60, H = 40;

// A container laid out without a window, painted into a memory bitmap that
// starts as fuchsia (so untouched pixels show).
struct TPainted : TPaintSurface {
  // Declared before the container, so the controller is constructed first and destroyed last.
  TDefaultController Def;
  TuiContainer Container{nullptr};
  TPainted() : TPaintSurface(W, H, clFuchsia) {
    Container.SetBounds(0, 0, W, H);
    Container.Style()->SetColor(clWhite);
    Container.Style()->SetBorderColor(clRed);
  }
  // The default point (-1, -1) lies outside the container, so a plain Paint() never gives the hot
  // state. Clearing between calculation and drawing removes what an earlier Paint in the same test
  // left, so a fuchsia pixel proves that this pass skipped it.
  void Paint(const TPoint& P = TPoint{-1, -1}, bool HotTrack = false) {
    Container.CalculateViewInfoFor(P, HotTrack);
    Clear();
    Container.GetViewInfo()->DrawOnCanvas(&Canvas);
  }
};

TEST(UiContainerViewInfo, MissingEdgesDrawOnlyTheirNeighboursLines) {
  TPainted p;
  p.Container.Style()->SetBorderStyle(cbsSingle);
  p.Container.Style()->SetTransparentBorder(false);
  p.Paint();
  EXPECT_PIXEL(p, W - 1, 20, clRed) << "all edges: a right line";
  // Only the left and top edges remain. The inner rectangle still starts at (1, 1) but now runs to
  // the full 60 by 40, so the background covers the column and row where the missing lines were.
  p.Container.Style()->SetEdges(TuiBorders{bLeft, bTop});
  p.Paint();
  TuiContainerViewInfo* vi = p.Container.GetViewInfo();
  EXPECT_EQ(vi->InnerRect, (TRect{1, 1, W, H}));
  EXPECT_PIXEL(p, 0, 20, clRed);
  EXPECT_PIXEL(p, 30, 0, clRed);
  EXPECT_PIXEL(p, W - 1, 20, clWhite);
  EXPECT_PIXEL(p, 30, H - 1, clWhite);
  EXPECT_PIXEL(p, 30, 20, clWhite);
}

TEST(UiContainerViewInfo, ShadowStripsStayUnderTheFrameAndBackground) {
  TPainted p;
  p.Container.Style()->SetBorderStyle(cbsSingle);
  p.Container.Style()->SetTransparentBorder(false);
  p.Container.Style()->SetShadow(true);
  p.Paint();
  TuiContainerViewInfo* vi = p.Container.GetViewInfo();
  EXPECT_TRUE(vi->ShadowOn);
  EXPECT_EQ(vi->InnerRect, (TRect{1, 1, W - 4, H - 4}));
  // Frame (0, 0, W - 3, H - 3); strips below and to the right of it.
  EXPECT_PIXEL(p, 30, H - 2, clBtnShadow);
  // Column 58 lies in the right strip, which covers columns 57 to 59. The frame's own right line
  // is column 56, probed below as W - 4.
  EXPECT_PIXEL(p, W - 2, 20, clBtnShadow);
  EXPECT_PIXEL(p, W - 2, 1, clFuchsia) << "top-right corner left alone";
  EXPECT_PIXEL(p, 1, H - 2, clFuchsia) << "bottom-left corner left alone";
  EXPECT_PIXEL(p, W - 4, 20, clRed);
  EXPECT_PIXEL(p, 30, H - 4, clRed);
  EXPECT_PIXEL(p, 30, 20, clWhite);
  // The strips were clipped out before the frame and background came.
  EXPECT_FALSE(PtVisible(p.Canvas.GetDeviceContext(), 30, H - 2));
  EXPECT_TRUE(PtVisible(p.Canvas.GetDeviceContext(), 30, 20));
  // Drawing leaves its clip region on the canvas. Selecting a null region removes it, so the
  // device context is whole again when the bitmap goes.
  SelectClipRgn(p.Canvas.GetDeviceContext(), nullptr);
}

TEST(UiContainerViewInfo, UltraFlatAndOffice11AreOneLineThatLightsUp) {
  struct TCase {
    TuiContainerBorderStyle Style;
    bool Hot;
    TColor Line;
  };
  // Both styles show the same line when idle and differ only in the hot colour.
  const TCase cases[] = {{cbsUltraFlat, false, clBtnShadow},
                         {cbsUltraFlat, true, clHighlight},
                         {cbsOffice11, false, clBtnShadow},
                         {cbsOffice11, true, Office11Color(21)}};
  for (const TCase& k : cases) {
    TPainted p;
    p.Container.Style()->SetBorderStyle(k.Style);
    // Hot tracking is on in every case, so the point alone decides whether the line lights up.
    p.Paint(k.Hot ? TPoint{20, 20} : TPoint{-1, -1}, true);
    TuiContainerViewInfo* vi = p.Container.GetViewInfo();
    // The style that was set is not the one drawn: both end up as a single line one pixel thick,
    // with FrameColor carrying the difference.
    EXPECT_EQ(vi->DrawnBorderStyle, cbsSingle);
    EXPECT_EQ(vi->BorderThickness, 1);
    EXPECT_EQ(vi->StateFlags.Contains(cstHot), k.Hot);
    EXPECT_EQ(vi->FrameColor, k.Line);
    // A transparent border: the line lies one pixel in, the outer pixel is left.
    EXPECT_PIXEL(p, 1, 20, k.Line) << int(k.Style) << k.Hot;
    EXPECT_PIXEL(p, 2, 20, clWhite);
    EXPECT_PIXEL(p, 0, 20, clFuchsia);
  }
}

TEST(UiContainerViewInfo, HotStateNeedsAPointInside) {
  TPainted p;
  p.Container.Style()->SetBorderStyle(cbsUltraFlat);
  // The outermost ring of pixels does not count as inside. Column 0 and column 59 stay cold, while
  // (1, 1) and (58, 38) are the first and last hot points.
  const std::pair<TPoint, bool> points[] = {
      {{-1, -1}, false}, {{0, 0}, false}, {{1, 1}, true}, {{W - 2, H - 2}, true}, {{W - 1, 5}, false}};
  for (auto [point, hot] : points) {
    p.Container.CalculateViewInfoFor(point, true);
    EXPECT_EQ(p.Container.GetViewInfo()->StateFlags.Contains(cstHot), hot) << point.X << "," << point.Y;
  }
  // The point is well inside, so only the switched-off hot tracking can keep the flag away.
  p.Container.CalculateViewInfoFor(TPoint{10, 10}, false);
  EXPECT_FALSE(p.Container.GetViewInfo()->StateFlags.Contains(cstHot)) << "without hot tracking";
}

class TReadOnlyContainer : public TuiContainer {
 public:
  using TuiContainer::TuiContainer;
  // Overriding this query is enough to make the view info choose the read-only theme state. No
  // editor or data is needed.
  bool IsReadOnlyState() override { return true; }
};

TEST(UiContainerViewInfo, NativeBorderAndStatesComeFromTheTheme) {
  TFakeThemeScope theme;
  if (!theme.Active()) GTEST_SKIP() << "no visual-styles library";
  TPainted p;
  p.Container.Style()->GetLookAndFeel()->SetNativeStyle(true);
  p.Container.Style()->SetBorderStyle(cbsSingle);
  p.Paint();
  TuiContainerViewInfo* vi = p.Container.GetViewInfo();
  ASSERT_TRUE(vi->UseNativeStyle);
  // The theme class and the part number in the colour query below are chosen by the same condition
  // and belong together. Changing one without the other would ask the wrong class for the part.
  HTHEME border = GetThemeForKind(IsDesktopCompositionOn() ? dtkListBox : dtkComboBox);
  COLORREF expected = 0;
  ASSERT_EQ(::GetThemeColor(border, IsDesktopCompositionOn() ? 3 : 1, 1, TMT_BORDERCOLOR, expected), S_OK);
  // The native border is two pixels wide in one colour: columns 0 and 1 match the theme, and the
  // background starts at column 2.
  EXPECT_EQ(p.Pixel(0, 20), expected);
  EXPECT_EQ(p.Pixel(1, 20), expected);
  EXPECT_NE(p.Pixel(0, 20), RGBOf(vi->FrameColor)) << "never the frame colour";
  EXPECT_PIXEL(p, 2, 20, clWhite);

  // The edit background part has its own state numbers: a disabled box must
  // not read the focused fill.
  p.Container.SetEnabled(false);
  // Nothing is painted here; calculating is enough to refresh the theme part, state and back
  // colour. The pointer vi was fetched before this call, so the checks rely on the container
  // refilling the same view info object.
  p.Container.CalculateViewInfoFor(TPoint{-1, -1}, false);
  const Integer part = IsWinVistaOrLater ? EP_BACKGROUND : EP_EDITTEXT;
  const Integer disabled = IsWinVistaOrLater ? Integer(EBS_DISABLED) : Integer(ETS_DISABLED);
  EXPECT_EQ(vi->ThemePart, part);
  EXPECT_EQ(vi->ThemeState, disabled);
  COLORREF fill = 0;
  ASSERT_EQ(::GetThemeColor(GetThemeForKind(dtkEdit), part, disabled, TMT_FILLCOLOR, fill), S_OK);
  EXPECT_EQ(static_cast<COLORREF>(vi->BackColor), fill);

  TDefaultController def;
  TReadOnlyContainer ro(nullptr);
  ro.SetBounds(0, 0, W, H);
  ro.Style()->GetLookAndFeel()->SetNativeStyle(true);
  ro.CalculateViewInfoFor(TPoint{-1, -1}, false);
  EXPECT_EQ(ro.GetViewInfo()->ThemeState, IsWinVistaOrLater ? Integer(EBS_READONLY) : Integer(ETS_READONLY));
  ro.CalculateViewInfoFor(TPoint{-1, -1}, false);
}

TEST(UiContainerViewInfo, FlatAnd3DBordersAreTwoLines) {
  struct TCase {
    TuiContainerBorderStyle Style;
    TColor OuterLeft, InnerLeft, OuterRight, InnerRight;
  };
  // Each row lists the colours from the outside inwards, first for the left side and then for the
  // right. The two sides differ because the border is shaded.
  const TCase cases[] = {{cbsFlat, clBtnShadow, clBtnFace, clBtnHighlight, clBtnFace},
                         {cbs3D, clBtnShadow, cl3DDkShadow, clBtnHighlight, cl3DLight}};
  for (const TCase& k : cases) {
    TPainted p;
    p.Container.Style()->SetBorderStyle(k.Style);
    p.Container.Style()->SetHotTrack(false);
    p.Container.Style()->SetTransparentBorder(false);
    p.Paint();
    // Two pixels on each side: columns 0 and 1 on the left, 58 and 59 on the right, with the
    // background from column 2.
    EXPECT_EQ(p.Container.GetViewInfo()->BorderThickness, 2);
    EXPECT_PIXEL(p, 0, 20, k.OuterLeft);
    EXPECT_PIXEL(p, 1, 20, k.InnerLeft);
    EXPECT_PIXEL(p, W - 1, 20, k.OuterRight);
    EXPECT_PIXEL(p, W - 2, 20, k.InnerRight);
    EXPECT_PIXEL(p, 2, 20, clWhite);
  }
}

}  // namespace
