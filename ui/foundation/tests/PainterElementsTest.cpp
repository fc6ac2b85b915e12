/*
 * Draws the base painter's elements onto small surfaces and checks single pixels, colour counts
 * and returned metrics. Pixels set by fills and straight lines are compared exactly, while text is
 * only checked for the presence of a colour, since its shape depends on the font. A derived
 * painter with a border of 2 shows how the header rectangles follow from the two methods it
 * overrides. Each drawing case makes its own surfaces, so no pixels pass from one case to another.
 */
#include <gtest/gtest.h>

#include "ui/foundation/testsupport/PaintSurface.h"
#include "uiPainters.h"

namespace {


const TuiCustomLookAndFeelPainter* base() { return TuiCustomLookAndFeelPainter::Instance(); }

TEST(PainterElements, TextContentBackgroundAndCallback) {
  TPaintSurface s;
  const TRect r{0, 0, 20, 10};
  base()->PaintTextContent(&s.Canvas, r, r, uibsNormal, taLeftJustify, vaTop, false, false, "", nullptr, clBlack,
                           clRed, {}, false);
  EXPECT_EQ(s.Count(r, clRed), 200);  // empty text: only the fill
  bool called = false;
  base()->PaintTextContent(
      &s.Canvas, r, r, uibsNormal, taLeftJustify, vaTop, false, false, "", nullptr, clBlack, clBlue,
      [&](TuiCanvas*, const TRect& R) {
        called = R == r;
        // Returning true tells the painter that the background is done. The callback draws
        // nothing, so the red of the first call must survive although clBlue is passed.
        return true;
      },
      false);
  EXPECT_TRUE(called);
  EXPECT_EQ(s.Count(r, clRed), 200);  // the callback drew the background
  base()->PaintTextContent(&s.Canvas, r, r, uibsNormal, taLeftJustify, vaTop, false, false, "", nullptr, clBlack,
                           clBlue, [](TuiCanvas*, const TRect&) { return false; }, false);
  // With false the painter fills the background itself, and all 20 * 10 = 200 pixels turn blue.
  EXPECT_EQ(s.Count(r, clBlue), 200);
  const TRect tr{0, 20, 40, 40};
  base()->PaintTextContent(&s.Canvas, tr, tr, uibsNormal, taCenter, vaCenter, false, false, "Wg", nullptr, clBlack,
                           clWhite, {}, false);
  EXPECT_GT(s.Count(tr, clBlack), 0);
  // Both flags set give word break and an end ellipsis; with both clear, single line takes the
  // place of word break.
  EXPECT_EQ(PainterTextFlags(taRightJustify, vaBottom, true, true), ctfRight | ctfBottom | ctfWordBreak | ctfEndEllipsis);
  EXPECT_EQ(PainterTextFlags(taCenter, vaCenter, false, false), ctfHorzCenter | ctfVertCenter | ctfSingleLine);
}

TEST(PainterElements, HeaderAndFooterMetrics) {
  // Four pixels are added to the text height of 13.
  EXPECT_EQ(base()->GetHeaderHeightFor(13), 17);
  EXPECT_EQ(base()->GetHeaderCellSides(TuiNeighbors{}), uiAllBorders);
  // A pressed section moves its text by one pixel right and down, and a hot one leaves it in
  // place.
  EXPECT_EQ(base()->GetHeaderSectionTextRect(TRect{1, 1, 9, 9}, uibsPressed), (TRect{2, 2, 10, 10}));
  EXPECT_EQ(base()->GetHeaderSectionTextRect(TRect{1, 1, 9, 9}, uibsHot), (TRect{1, 1, 9, 9}));
  EXPECT_EQ(base()->GetHeaderSectionContentRect(TRect{0, 0, 10, 10}, uibsNormal), (TRect{1, 1, 9, 9}));
  EXPECT_EQ(base()->GetHeaderSortArrowArea(), (TPoint{16, 0}));
  EXPECT_EQ(base()->GetFooterCellTextRect(TRect{0, 0, 10, 10}), (TRect{2, 2, 8, 8}));
  EXPECT_EQ(base()->GetCenteredBand(TRect{0, 0, 10, 20}, 2, true), (TRect{4, 0, 6, 20}));
  // The band starts at the middle less half its size, each halved on its own: 20 / 2 - 3 / 2 = 10
  // - 1 = 9. Halving the difference, (20 - 3) / 2, would give 8.
  EXPECT_EQ(base()->GetCenteredBand(TRect{0, 0, 10, 20}, 3, false), (TRect{0, 9, 10, 12}));
  EXPECT_EQ(base()->GetSplitterExtent(true), (TSize{17, 2}));
  EXPECT_EQ(base()->GetSplitterExtent(false), (TSize{2, 17}));
  EXPECT_EQ(base()->GetCloseButtonSize(), (TSize{16, 14}));
  EXPECT_EQ(base()->GetPageMargins(), (TRect{2, 2, 4, 4}));
  EXPECT_EQ(base()->GetCaptionTextColorFor(true), clDefault);
  EXPECT_EQ(base()->GetGroupCaptionColor(false), clBtnShadow);
  EXPECT_EQ(base()->GetFooterColorForFlag(true), clWindow);
  TRect borders;
  TSize glyph;
  // Starts as false, so the check below proves that the call sets it.
  bool text = false;
  base()->GetNavigatorButtonSizes(false, borders, glyph, text);
  EXPECT_EQ(borders, (TRect{0, 6, 2, 6}));
  EXPECT_EQ(glyph, (TSize{7, 7}));
  EXPECT_TRUE(text);
}

// A look with a border, so that the header rectangles have something to move.
struct BorderedPainter : TuiCustomLookAndFeelPainter {
  Integer GetHeaderBorderWidth() const override { return 2; }
  // Draws its right and bottom side whatever the neighbours are, which leaves left and top as the
  // sides it does not draw.
  TuiBorders GetHeaderCellSides(TuiNeighbors Neighbors) const override { return TuiBorders{bRight, bBottom}; }
};

TEST(PainterElements, HeaderRectsFollowBorderWidth) {
  const BorderedPainter p;
  // Only the sides in the set are inset by the border of 2: the left moves to 2 and the bottom to
  // 18.
  EXPECT_EQ(p.GetHeaderContentRect(TRect{0, 0, 20, 20}, TuiBorders{bLeft, bBottom}), (TRect{2, 0, 20, 18}));
  // Grows on the Borders sides that the cell does not draw itself.
  EXPECT_EQ(p.GetHeaderRectForNeighbors(TRect{10, 10, 20, 20}, TuiNeighbors{}, uiAllBorders), (TRect{8, 8, 20, 20}));
  // The base painter's 17 plus a border of 2 above and below.
  EXPECT_EQ(p.GetHeaderHeightFor(13), 21);
}

TEST(PainterElements, CloseButtonCrossAndSplitter) {
  TPaintSurface s;
  base()->PaintCloseButton(&s.Canvas, TRect{0, 0, 16, 14}, uibsNormal);
  // A cross of size 7 drawn two pixels thick: 8 columns by 7 rows.
  TRect box{99, 99, -1, -1};
  // The box starts inside out, so the first matching pixel sets all four sides. Right and Bottom
  // are exclusive, hence the + 1.
  for (Integer y = 0; y < 14; ++y)
    for (Integer x = 0; x < 16; ++x)
      if (s.Pixel(x, y) == ColorToRGB(clBtnText)) {
        box = TRect{std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1), std::max(box.Bottom, y + 1)};
      }
  EXPECT_EQ(box.Width(), 8);
  EXPECT_EQ(box.Height(), 7);
  TPaintSurface t;
  t.Canvas.FillRectColor(TRect{0, 0, 64, 64}, clBlack);
  base()->PaintSplitterBar(&t.Canvas, TRect{0, 0, 40, 4}, false, false, true);
  // Thick: the light line is drawn one pixel lower.
  EXPECT_GT(t.Count(TRect{0, 2, 41, 3}, clBtnShadow), 0);
  EXPECT_GT(t.Count(TRect{0, 3, 41, 4}, clWhite), 0);
  EXPECT_PIXEL(t, 15, 2, clBlack);  // the gap before the first dash
}

TEST(PainterElements, DisabledSectionCaptionIsEmbossed) {
  TPaintSurface s;
  const TRect r{0, 0, 40, 20};
  base()->PaintHeaderSectionCaption(&s.Canvas, r, uibsDisabled, taLeftJustify, vaTop, false, false, "WW", nullptr,
                                    clBlack);
  EXPECT_GT(s.Count(r, clBtnShadow), 0);
  // The caller's clBlack must not appear: a disabled caption ignores the text colour it is given.
  EXPECT_EQ(s.Count(r, clBlack), 0);
  TPaintSurface e;
  // The highlight copy is looked for on a black ground, where a light colour stands out.
  e.Canvas.FillRectColor(TRect{0, 0, 64, 64}, clBlack);
  base()->PaintHeaderSectionCaption(&e.Canvas, r, uibsDisabled, taLeftJustify, vaTop, false, false, "WW", nullptr,
                                    clBlack);
  EXPECT_GT(e.Count(r, clBtnHighlight), 0);
}

TEST(PainterElements, FramesAndFills) {
  TPaintSurface s;
  base()->PaintPageFrame(&s.Canvas, TRect{0, 0, 20, 20}, TRect{4, 4, 14, 14}, 1, true);
  EXPECT_PIXEL(s, 8, 8, clWindow);
  EXPECT_PIXEL(s, 0, 0, clHighlight);
  EXPECT_PIXEL(s, 19, 19, clWindowText);  // the shadow
  // The shadow is set off from the frame, so neither of them colours the lower left corner.
  EXPECT_PIXEL(s, 0, 19, clWhite);

  TPaintSurface f;
  base()->PaintFooterFrame(&f.Canvas, TRect{0, 0, 10, 10});
  // The count of 10 allows for a single line along one side of the square and not for a full
  // outline.
  EXPECT_EQ(f.Count(TRect{0, 0, 10, 10}, clBtnShadow), 10);
  TuiPaintParams params;
  params.Color = clRed;
  base()->PaintHeaderDivider(&f.Canvas, TRect{0, 20, 20, 22}, 3, clBlue, params);
  // The two counts add up to 20 * 2 = 40, so the divider covers its rectangle completely.
  EXPECT_EQ(f.Count(TRect{0, 20, 20, 22}, clRed), 12);
  EXPECT_EQ(f.Count(TRect{0, 20, 20, 22}, clBlue), 28);
  base()->PaintProgressBand(&f.Canvas, TRect{0, 30, 20, 40}, TRect{1, 31, 5, 39}, params, false);
  // The values hold blue in the high byte, so 0x800000 is a dark blue. The third point lies right
  // of the inner rectangle, which ends at 5, and shows the colour from params.
  EXPECT_PIXEL(f, 0, 30, 0x808080u);
  EXPECT_PIXEL(f, 2, 32, 0x800000u);
  EXPECT_PIXEL(f, 10, 32, clRed);
}

TEST(PainterElements, TrackBarThumbAndClock) {
  TPaintSurface s;
  base()->PaintTrackBarThumb(&s.Canvas, TRect{10, 10, 21, 30}, uibsNormal, true, 1, clRed);
  EXPECT_PIXEL(s, 15, 12, clRed);
  EXPECT_PIXEL(s, 11, 28, clWhite);  // cut off by the point
  TPaintSurface c;
  // The time is a fraction of a day: 0.25 * 24 = 6 hours.
  base()->PaintClockFace(&c.Canvas, TRect{0, 0, 60, 60}, 0.25, clYellow);  // 6:00:00
  EXPECT_GT(c.Count(TRect{0, 0, 60, 60}, 0x808000), 0);
  EXPECT_GT(c.Count(TRect{0, 0, 60, 60}, clYellow), 1000);
}

}  // namespace
