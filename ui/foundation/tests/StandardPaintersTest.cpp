/*
 * Paints single elements with the standard and the flat painter on a 64 by 64 surface and compares
 * chosen pixels with the system colours. The top left and bottom right corners of each ring tell a
 * raised edge from a sunken one, and a pixel that still has the kBack colour shows that the
 * painter left it alone. Surfaces are cleared between cases where an earlier drawing could pass
 * for the expected one. Border widths, fixed colours and the registration of the painters are
 * checked without painting.
 */
#include <gtest/gtest.h>

#include "ui/foundation/testsupport/PaintSurface.h"
#include "uiLookAndFeel.h"
#include "uiStandardPainters.h"

namespace {

// Untouched pixels: a colour no system colour has.
constexpr TColor kBack = 0x030201;

struct Surface : TPaintSurface {
  Surface() : TPaintSurface(64, 64, kBack) {}
};

const TuiStandardLookAndFeelPainter* standard() { return TuiStandardLookAndFeelPainter::Instance(); }
const TuiFlatLookAndFeelPainter* flat() { return TuiFlatLookAndFeelPainter::Instance(); }

TEST(StandardPainters, MetricsAndColours) {
  struct Case {
    const TuiCustomLookAndFeelPainter* painter;
    Integer style, border, buttonDefault, buttonNormal, expand, sectionPressed, sectionNormal;
  };
  const Case cases[] = {
      {standard(), uipsStandard, 2, 3, 2, 12, 1, 2},
      {flat(), uipsFlat, 1, 2, 1, 11, 1, 1},
  };
  for (const Case& c : cases) {
    const auto* p = c.painter;
    EXPECT_EQ(p->GetPainterStyle(), c.style);
    EXPECT_EQ(p->GetBorderWidth(), c.border);
    EXPECT_EQ(p->GetButtonBorderWidth(uibsDefault), c.buttonDefault);
    // Hot has the width of a normal button, in line with DoesButtonTrackHover answering false for
    // both painters.
    EXPECT_EQ(p->GetButtonBorderWidth(uibsHot), c.buttonNormal);
    EXPECT_EQ(p->GetButtonCaptionIndent(), 1);
    EXPECT_EQ(p->GetButtonPressedShift(), 1);
    EXPECT_EQ(p->GetTreeExpandButtonExtent(), c.expand);
    EXPECT_FALSE(p->DoesButtonTrackHover());
    EXPECT_EQ(p->GetHeaderBorderWidth(), 1);
    // A pressed section is one pixel wide in both styles; only the standard painter has a wider
    // normal section, with 2.
    EXPECT_EQ(p->GetHeaderSectionBorderWidth(uibsPressed), c.sectionPressed);
    EXPECT_EQ(p->GetHeaderSectionBorderWidth(uibsNormal), c.sectionNormal);
    EXPECT_EQ(p->GetSortArrowExtent().cx, 8);
    EXPECT_EQ(p->GetSortArrowExtent().cy, 7);
    EXPECT_EQ(p->GetFooterBorderWidth(), 1);
    EXPECT_EQ(p->GetFooterCellBorderWidth(), 1);
    EXPECT_EQ(p->GetFooterCellIndent(), 1);
    EXPECT_EQ(p->GetTabBorderWidth(false), 1);
  }
  EXPECT_EQ(standard()->GetLightYellowColorA(), clWindow);
  // TColor keeps blue in the high byte, so this value is full red and green with a little less
  // blue, a pale yellow.
  EXPECT_EQ(flat()->GetLightYellowColorA(), static_cast<TColor>(0xD5FFFF));
  EXPECT_EQ(standard()->GetSplitterLineColor(true), clBtnShadow);
  EXPECT_EQ(flat()->GetSplitterLineColor(true), cl3DDkShadow);
  EXPECT_EQ(flat()->GetSplitterLineColor(false), clBtnShadow);
}

TEST(StandardPainters, InstalledForTheirKinds) {
  // Called here so that the test does not depend on another one having set up the painters. The
  // registered painter must be the very object that Instance returns.
  InitializeStandardPaintersUnit();
  EXPECT_EQ(GetLookAndFeelKindPainter(lfStandard), standard());
  EXPECT_EQ(GetLookAndFeelKindPainter(lfFlat), flat());
}

TEST(StandardPainters, PushButtonBorders) {
  Surface s;
  // Right and Bottom lie just outside the rect, so the last pixel of this button is 39, 23.
  const TRect r{0, 0, 40, 24};
  // The default button: black frame, then two rings: three pixels.
  standard()->PaintButton(&s.Canvas, r, String(), uibsDefault);
  EXPECT_PIXEL(s, 0, 0, clBlack);
  EXPECT_PIXEL(s, 39, 23, clBlack);
  EXPECT_PIXEL(s, 1, 1, clBtnHighlight);
  EXPECT_PIXEL(s, 38, 22, cl3DDkShadow);
  EXPECT_PIXEL(s, 2, 2, cl3DLight);
  EXPECT_PIXEL(s, 37, 21, clBtnShadow);
  // The three rings end at pixel 2, which agrees with the default border width of 3, so the face
  // starts at 3, 3.
  EXPECT_PIXEL(s, 3, 3, clBtnFace);
  // A normal one: two rings only.
  s.Clear();
  standard()->PaintButton(&s.Canvas, r, String(), uibsNormal);
  EXPECT_PIXEL(s, 0, 0, clBtnHighlight);
  EXPECT_PIXEL(s, 39, 23, cl3DDkShadow);
  EXPECT_PIXEL(s, 1, 1, cl3DLight);
  EXPECT_PIXEL(s, 2, 2, clBtnFace);
  // Pressed: black frame, shadow ring.
  s.Clear();
  standard()->PaintButtonFrame(&s.Canvas, r, uibsPressed);
  EXPECT_PIXEL(s, 0, 0, clBlack);
  EXPECT_PIXEL(s, 1, 1, clBtnShadow);
  // The same shadow at both corners: a pressed standard button has an even ring, with no light
  // side.
  EXPECT_PIXEL(s, 38, 22, clBtnShadow);
  // Flat: raised ring; the default one inside a black frame; pressed sunken.
  s.Clear();
  flat()->PaintButtonFrame(&s.Canvas, r, uibsNormal);
  EXPECT_PIXEL(s, 0, 0, clBtnHighlight);
  EXPECT_PIXEL(s, 39, 23, clBtnShadow);
  // PaintButtonFrame draws the ring only. The inside keeps its old colour, unlike PaintButton
  // above, which fills the face.
  EXPECT_PIXEL(s, 1, 1, kBack);
  // No clearing is needed from here on, since each frame paints over the ring pixels that are
  // checked for it.
  flat()->PaintButtonFrame(&s.Canvas, r, uibsDefault);
  EXPECT_PIXEL(s, 0, 0, clBlack);
  EXPECT_PIXEL(s, 1, 1, clBtnHighlight);
  EXPECT_PIXEL(s, 38, 22, clBtnShadow);
  flat()->PaintButtonFrame(&s.Canvas, r, uibsPressed);
  EXPECT_PIXEL(s, 0, 0, clBtnShadow);
  EXPECT_PIXEL(s, 39, 23, clBtnHighlight);
}

TEST(StandardPainters, ControlBordersAndEtchedLine) {
  Surface s;
  // Dark at the top left and light at the bottom right makes the border sunken. Two rings for
  // standard and one for flat agree with GetBorderWidth, so the first untouched pixel is 2, 2 and
  // then 1, 1.
  standard()->PaintControlBorder(&s.Canvas, TRect{0, 0, 20, 20});
  EXPECT_PIXEL(s, 0, 0, clBtnShadow);
  EXPECT_PIXEL(s, 19, 19, clBtnHighlight);
  EXPECT_PIXEL(s, 1, 1, cl3DDkShadow);
  EXPECT_PIXEL(s, 18, 18, cl3DLight);
  EXPECT_PIXEL(s, 2, 2, kBack);
  s.Clear();
  flat()->PaintControlBorder(&s.Canvas, TRect{0, 0, 20, 20});
  EXPECT_PIXEL(s, 0, 0, clBtnShadow);
  EXPECT_PIXEL(s, 19, 19, clBtnHighlight);
  EXPECT_PIXEL(s, 1, 1, kBack);
  // The etched line across a 20 by 10 rect: shadow on row 4, light on row 5 one pixel right.
  for (const TuiCustomLookAndFeelPainter* p : {static_cast<const TuiCustomLookAndFeelPainter*>(standard()),
                                               static_cast<const TuiCustomLookAndFeelPainter*>(flat())}) {
    s.Clear();
    p->PaintControlBorderEx(&s.Canvas, TRect{0, 0, 20, 10}, false);
    EXPECT_PIXEL(s, 0, 4, clBtnShadow);
    EXPECT_PIXEL(s, 18, 4, clBtnShadow);
    EXPECT_PIXEL(s, 19, 4, kBack);
    EXPECT_PIXEL(s, 0, 5, kBack);
    EXPECT_PIXEL(s, 19, 5, clBtnHighlight);
    // Rows 0 to 3 and 6 to 9 must stay untouched, which proves the line is exactly two rows high.
    EXPECT_EQ(s.CountNot(TRect{0, 0, 20, 4}, kBack) + s.CountNot(TRect{0, 6, 20, 10}, kBack), 0);
  }
}

TEST(StandardPainters, CheckFrames) {
  Surface s;
  // Flat: a one-pixel sunken ring and an inner frame in the box fill colour.
  const TRect box{0, 0, 13, 13};
  for (TuiButtonState state : {uibsNormal, uibsDisabled}) {
    s.Clear();
    flat()->PaintCheckBox(&s.Canvas, box, state, cbsUnchecked);
    EXPECT_PIXEL(s, 0, 0, clBtnShadow);
    EXPECT_PIXEL(s, 12, 12, clBtnHighlight);
    // The inner frame is compared with the painter's own answer for the state, so the check holds
    // for whatever fill colour a disabled box uses.
    EXPECT_PIXEL(s, 1, 1, flat()->GetCheckColor(state));
    EXPECT_PIXEL(s, 11, 11, flat()->GetCheckColor(state));
  }
  s.Clear();
  standard()->PaintCheckFrame(&s.Canvas, box, uibsNormal);
  // The order of the rings is the reverse of PaintControlBorder: here the darkest shadow and the
  // soft light lie outside, the normal shadow and highlight inside.
  EXPECT_PIXEL(s, 0, 0, cl3DDkShadow);
  EXPECT_PIXEL(s, 12, 12, cl3DLight);
  EXPECT_PIXEL(s, 1, 1, clBtnShadow);
  EXPECT_PIXEL(s, 11, 11, clBtnHighlight);
}

TEST(StandardPainters, ScrollBarParts) {
  Surface s;
  const TRect r{0, 0, 17, 17};
  for (const TuiCustomLookAndFeelPainter* p : {static_cast<const TuiCustomLookAndFeelPainter*>(standard()),
                                               static_cast<const TuiCustomLookAndFeelPainter*>(flat())}) {
    // A disabled thumb and an empty rect draw nothing.
    s.Clear();
    p->PaintScrollBarElement(&s.Canvas, false, r, uisbpThumb, uibsDisabled);
    // Left and Right are both 5, so the rect has height but no width, and even an arrow in normal
    // state must draw nothing.
    p->PaintScrollBarElement(&s.Canvas, false, TRect{5, 5, 5, 20}, uisbpLineUp, uibsNormal);
    EXPECT_EQ(s.CountNot(TRect{0, 0, 64, 64}, kBack), 0);
    // Page areas take the dithered pattern and leave the brush solid.
    p->PaintScrollBarElement(&s.Canvas, false, TRect{0, 0, 16, 16}, uisbpPageUp, uibsNormal);
    // The pattern is a chequerboard: an even x + y gives the face colour and an odd one the
    // highlight, so 3, 5 with its sum of 8 is face.
    EXPECT_PIXEL(s, 0, 0, clBtnFace);
    EXPECT_PIXEL(s, 1, 0, clBtnHighlight);
    EXPECT_PIXEL(s, 3, 5, clBtnFace);
    p->PaintScrollBarElement(&s.Canvas, false, TRect{0, 0, 16, 16}, uisbpPageDown, uibsPressed);
    // A pressed page area keeps the same pattern with darker colours: black where the sum is even,
    // dark shadow where it is odd.
    EXPECT_PIXEL(s, 2, 2, clBlack);
    EXPECT_PIXEL(s, 2, 3, cl3DDkShadow);
    // The canvas keeps its brush between calls, so a pattern left in it would dither whatever is
    // filled next.
    EXPECT_EQ(s.Canvas.GetBrush()->GetStyle(), bsSolid);
    EXPECT_EQ(s.Canvas.GetBrush()->GetBitmap(), nullptr);
  }
  // The standard thumb: two rings over the face; hot is drawn as normal.
  s.Clear();
  standard()->PaintScrollBarElement(&s.Canvas, false, r, uisbpThumb, uibsHot);
  // The face colour lies outside and the highlight inside, the other way round from a push
  // button's top left edge.
  EXPECT_PIXEL(s, 0, 0, clBtnFace);
  EXPECT_PIXEL(s, 16, 16, cl3DDkShadow);
  EXPECT_PIXEL(s, 1, 1, clBtnHighlight);
  EXPECT_PIXEL(s, 15, 15, clBtnShadow);
  EXPECT_PIXEL(s, 8, 8, clBtnFace);
  // A pressed standard arrow: a shadow ring, a face ring inside it.
  s.Clear();
  standard()->PaintScrollBarElement(&s.Canvas, true, r, uisbpLineDown, uibsPressed);
  EXPECT_PIXEL(s, 0, 0, clBtnShadow);
  EXPECT_PIXEL(s, 16, 16, clBtnShadow);
  EXPECT_PIXEL(s, 1, 1, clBtnFace);
  EXPECT_PIXEL(s, 15, 15, clBtnFace);
  // The flat arrow button: a raised button with the arrow symbol inside.
  s.Clear();
  flat()->PaintScrollBarElement(&s.Canvas, false, r, uisbpLineDown, uibsNormal);
  EXPECT_PIXEL(s, 0, 0, clBtnHighlight);
  EXPECT_PIXEL(s, 16, 16, clBtnShadow);
  // The rect leaves out the outer ring, so only pixels of the symbol can differ from the face. The
  // check at 8, 8 then pins it to the middle of the 17-pixel button.
  EXPECT_GT(s.CountNot(TRect{1, 1, 16, 16}, clBtnFace), 0);
  EXPECT_PIXEL(s, 8, 8, clBtnText);
}

TEST(StandardPainters, HeaderCellFrameBlendsWithNeighbours) {
  Surface s;
  const TRect r{0, 0, 20, 10};
  standard()->PaintHeaderCellFrame(&s.Canvas, r, TuiNeighbors{}, uiAllBorders);
  EXPECT_PIXEL(s, 0, 1, clBtnHighlight);
  EXPECT_PIXEL(s, 19, 0, clBtnShadow);
  EXPECT_PIXEL(s, 19, 1, clBtnShadow);
  // The frame is one pixel wide and does not fill, so the caller's background inside it survives.
  EXPECT_EQ(s.CountNot(TRect{1, 1, 19, 9}, kBack), 0);
  s.Clear();
  flat()->PaintHeaderCellFrame(&s.Canvas, r, TuiNeighbors{bLeft, bRight}, uiAllBorders);
  // On a side with a neighbour, the pixels next to the top and bottom edge, rows 1 and 8 of 10,
  // take the face colour. The dividing line is thereby cut short and starts at row 2.
  EXPECT_PIXEL(s, 0, 1, clBtnFace);
  EXPECT_PIXEL(s, 0, 8, clBtnFace);
  EXPECT_PIXEL(s, 19, 0, clBtnHighlight);
  EXPECT_PIXEL(s, 19, 1, clBtnFace);
  EXPECT_PIXEL(s, 19, 8, clBtnFace);
  EXPECT_PIXEL(s, 0, 2, clBtnHighlight);
}

TEST(StandardPainters, TreeExpandButtonsExcludeTheirRect) {
  Surface s;
  const TRect r{0, 0, 12, 12};
  // Order matters to callers: the button is painted first and its background afterwards, because
  // the call takes the button's rect out of the area that later drawing can reach.
  standard()->PaintTreeExpandButton(&s.Canvas, r, false, clDefault);
  EXPECT_PIXEL(s, 0, 0, clBtnHighlight);
  EXPECT_PIXEL(s, 11, 11, cl3DDkShadow);
  EXPECT_PIXEL(s, 10, 10, clBtnShadow);
  EXPECT_PIXEL(s, 2, 2, clBtnFace);
  EXPECT_PIXEL(s, 6, 6, clBtnText);  // the sign's centre
  // A minus would leave this pixel in the face colour, so it tells the two signs apart.
  EXPECT_PIXEL(s, 6, 4, clBtnText);  // collapsed: a plus
  // Drawing over the button afterwards leaves it alone.
  s.Canvas.FillRectColor(TRect{0, 0, 30, 30}, kBack);
  EXPECT_PIXEL(s, 0, 0, clBtnHighlight);
  EXPECT_PIXEL(s, 20, 20, kBack);
}

TEST(StandardPainters, EdgesOfTabsGroupsAndSplitters) {
  Surface s;
  // The top strip of a horizontal tab: shortened at both ends, light corner pixels one row below.
  standard()->PaintTabItemBorder(&s.Canvas, TRect{0, 0, 20, 1}, bTop, uiAllBorders, false);
  EXPECT_PIXEL(s, 0, 0, kBack);
  EXPECT_PIXEL(s, 1, 0, clBtnHighlight);
  EXPECT_PIXEL(s, 19, 0, kBack);
  // The corner pixels on row 1 lie outside the given rect, which covers row 0 only.
  EXPECT_PIXEL(s, 0, 1, clBtnHighlight);
  EXPECT_PIXEL(s, 19, 1, clBtnHighlight);
  // The right strip is in shadow, starting 2 lower and ending 1 higher.
  s.Clear();
  flat()->PaintTabItemBorder(&s.Canvas, TRect{10, 0, 11, 20}, bRight, uiAllBorders, false);
  EXPECT_PIXEL(s, 10, 1, kBack);
  // Of 20 rows the strip paints from 2 to 18, leaving room for the corners of the neighbouring
  // edges.
  EXPECT_PIXEL(s, 10, 2, clBtnShadow);
  EXPECT_PIXEL(s, 10, 18, clBtnShadow);
  EXPECT_PIXEL(s, 10, 19, kBack);
  // Standard group frame: etched.
  s.Clear();
  standard()->PaintGroupFrame(&s.Canvas, TRect{0, 0, 20, 20}, true, false, uiAllBorders);
  // The shadow frame runs from 0 to 18 and the light one, moved by one pixel, from 1 to 19;
  // together they look engraved.
  EXPECT_PIXEL(s, 0, 0, clBtnShadow);
  EXPECT_PIXEL(s, 18, 18, clBtnShadow);
  EXPECT_PIXEL(s, 1, 1, clBtnHighlight);
  EXPECT_PIXEL(s, 19, 19, clBtnHighlight);
  // Splitter borders, the inside filled from the style.
  TuiPaintParams params;
  params.Color = clRed;
  s.Clear();
  standard()->PaintSplitterBorder(&s.Canvas, TRect{2, 0, 30, 6}, params, true);
  // Across its 6 rows the standard splitter has two edge lines on each side, so only rows 2 and 3
  // take params.Color.
  EXPECT_PIXEL(s, 5, 0, clBtnFace);
  EXPECT_PIXEL(s, 5, 5, cl3DDkShadow);
  EXPECT_PIXEL(s, 1, 1, clBtnHighlight);  // grown by one at each end
  // The rect ends at 30, so column 30 is painted only because it was grown to 31.
  EXPECT_PIXEL(s, 30, 4, clBtnShadow);
  EXPECT_PIXEL(s, 5, 2, clRed);
  EXPECT_PIXEL(s, 5, 3, clRed);
  s.Clear();
  // The flat splitter has one edge line on each side, so here the colour fills columns 1 to 4.
  flat()->PaintSplitterBorder(&s.Canvas, TRect{0, 0, 6, 30}, params, false);
  EXPECT_PIXEL(s, 0, 5, clBtnHighlight);
  EXPECT_PIXEL(s, 5, 5, clBtnShadow);
  EXPECT_PIXEL(s, 1, 5, clRed);
  EXPECT_PIXEL(s, 4, 5, clRed);
}

TEST(StandardPainters, FlatWindowFrameAndSmallDropButton) {
  Surface s;
  TRect r{0, 0, 20, 10};
  flat()->PaintWindowFrame(&s.Canvas, r);
  // The rect is passed by reference and comes back one row shorter: row 9 was used for the frame,
  // and the caller goes on with what is left.
  EXPECT_EQ(r, (TRect{0, 0, 20, 9}));
  EXPECT_PIXEL(s, 0, 0, flat()->GetFrameFillColor());
  EXPECT_PIXEL(s, 5, 9, clBtnFace);
  s.Clear();
  standard()->PaintSmallDropButton(&s.Canvas, TRect{0, 0, 15, 15}, uibsPressed, true);
  EXPECT_PIXEL(s, 0, 0, clBtnShadow);
  EXPECT_PIXEL(s, 14, 14, clBtnHighlight);
  // The arrow is blue when active; nothing else inside but the face.
  Integer arrow = 0, other = 0;
  for (Integer y = 1; y < 14; ++y)
    for (Integer x = 1; x < 14; ++x) {
      // 0xFF0000 is blue, since TColor keeps blue in the high byte. The loops cover 1 to 13, the
      // inside of the 15-pixel button without its ring.
      if (s.Is(x, y, static_cast<TColor>(0xFF0000)))
        ++arrow;
      else if (!s.Is(x, y, clBtnFace))
        ++other;
    }
  EXPECT_GT(arrow, 0);
  EXPECT_EQ(other, 0);
}

}  // namespace
