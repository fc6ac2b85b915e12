#include <gtest/gtest.h>

#include "ui/foundation/uiPainters.h"

namespace {

struct Surface {
  TBitmap bitmap{64, 64, pf24bit};
  TuiCanvas canvas{bitmap.GetCanvas()};
  Surface() { canvas.FillRectColor(TRect{0, 0, 64, 64}, clWhite); }
  Cardinal pixel(Integer X, Integer Y) { return ColorToRGB(canvas.GetCanvas()->GetPixels(X, Y)); }
  Integer count(const TRect& R, TColor Color) {
    Integer n = 0;
    for (Integer y = R.Top; y < R.Bottom; ++y)
      for (Integer x = R.Left; x < R.Right; ++x)
        if (pixel(x, y) == ColorToRGB(Color)) ++n;
    return n;
  }
};

const TuiCustomLookAndFeelPainter* base() { return TuiCustomLookAndFeelPainter::Instance(); }

TEST(PainterElements, TextContentBackgroundAndCallback) {
  Surface s;
  const TRect r{0, 0, 20, 10};
  base()->PaintTextContent(&s.canvas, r, r, uibsNormal, taLeftJustify, vaTop, false, false, "", nullptr, clBlack,
                           clRed, {}, false);
  EXPECT_EQ(s.count(r, clRed), 200);  // empty text: only the fill
  bool called = false;
  base()->PaintTextContent(
      &s.canvas, r, r, uibsNormal, taLeftJustify, vaTop, false, false, "", nullptr, clBlack, clBlue,
      [&](TuiCanvas*, const TRect& R) {
        called = R == r;
        return true;
      },
      false);
  EXPECT_TRUE(called);
  EXPECT_EQ(s.count(r, clRed), 200);  // the callback drew the background
  base()->PaintTextContent(&s.canvas, r, r, uibsNormal, taLeftJustify, vaTop, false, false, "", nullptr, clBlack,
                           clBlue, [](TuiCanvas*, const TRect&) { return false; }, false);
  EXPECT_EQ(s.count(r, clBlue), 200);
  const TRect tr{0, 20, 40, 40};
  base()->PaintTextContent(&s.canvas, tr, tr, uibsNormal, taCenter, vaCenter, false, false, "Wg", nullptr, clBlack,
                           clWhite, {}, false);
  EXPECT_GT(s.count(tr, clBlack), 0);
  EXPECT_EQ(PainterTextFlags(taRightJustify, vaBottom, true, true), ctfRight | ctfBottom | ctfWordBreak | ctfEndEllipsis);
  EXPECT_EQ(PainterTextFlags(taCenter, vaCenter, false, false), ctfHorzCenter | ctfVertCenter | ctfSingleLine);
}

TEST(PainterElements, HeaderAndFooterMetrics) {
  EXPECT_EQ(base()->GetHeaderHeightFor(13), 17);
  EXPECT_EQ(base()->GetHeaderCellSides(TuiNeighbors{}), uiAllBorders);
  EXPECT_EQ(base()->GetHeaderSectionTextRect(TRect{1, 1, 9, 9}, uibsPressed), (TRect{2, 2, 10, 10}));
  EXPECT_EQ(base()->GetHeaderSectionTextRect(TRect{1, 1, 9, 9}, uibsHot), (TRect{1, 1, 9, 9}));
  EXPECT_EQ(base()->GetHeaderSectionContentRect(TRect{0, 0, 10, 10}, uibsNormal), (TRect{1, 1, 9, 9}));
  EXPECT_EQ(base()->GetHeaderSortArrowArea(), (TPoint{16, 0}));
  EXPECT_EQ(base()->GetFooterCellTextRect(TRect{0, 0, 10, 10}), (TRect{2, 2, 8, 8}));
  EXPECT_EQ(base()->GetCenteredBand(TRect{0, 0, 10, 20}, 2, true), (TRect{4, 0, 6, 20}));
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
  bool text = false;
  base()->GetNavigatorButtonSizes(false, borders, glyph, text);
  EXPECT_EQ(borders, (TRect{0, 6, 2, 6}));
  EXPECT_EQ(glyph, (TSize{7, 7}));
  EXPECT_TRUE(text);
}

// A look with a border, so that the header rectangles have something to move.
struct BorderedPainter : TuiCustomLookAndFeelPainter {
  Integer GetHeaderBorderWidth() const override { return 2; }
  TuiBorders GetHeaderCellSides(TuiNeighbors Neighbors) const override { return TuiBorders{bRight, bBottom}; }
};

TEST(PainterElements, HeaderRectsFollowBorderWidth) {
  const BorderedPainter p;
  EXPECT_EQ(p.GetHeaderContentRect(TRect{0, 0, 20, 20}, TuiBorders{bLeft, bBottom}), (TRect{2, 0, 20, 18}));
  // Grows on the Borders sides that the cell does not draw itself.
  EXPECT_EQ(p.GetHeaderRectForNeighbors(TRect{10, 10, 20, 20}, TuiNeighbors{}, uiAllBorders), (TRect{8, 8, 20, 20}));
  EXPECT_EQ(p.GetHeaderHeightFor(13), 21);
}

TEST(PainterElements, CloseButtonCrossAndSplitter) {
  Surface s;
  base()->PaintCloseButton(&s.canvas, TRect{0, 0, 16, 14}, uibsNormal);
  // A cross of size 7 drawn two pixels thick: 8 columns by 7 rows.
  TRect box{99, 99, -1, -1};
  for (Integer y = 0; y < 14; ++y)
    for (Integer x = 0; x < 16; ++x)
      if (s.pixel(x, y) == ColorToRGB(clBtnText)) {
        box = TRect{std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1), std::max(box.Bottom, y + 1)};
      }
  EXPECT_EQ(box.Width(), 8);
  EXPECT_EQ(box.Height(), 7);
  Surface t;
  t.canvas.FillRectColor(TRect{0, 0, 64, 64}, clBlack);
  base()->PaintSplitterBar(&t.canvas, TRect{0, 0, 40, 4}, false, false, true);
  // Thick: the light line is drawn one pixel lower.
  EXPECT_GT(t.count(TRect{0, 2, 41, 3}, clBtnShadow), 0);
  EXPECT_GT(t.count(TRect{0, 3, 41, 4}, clWhite), 0);
  EXPECT_EQ(t.pixel(15, 2), ColorToRGB(clBlack));  // the gap before the first dash
}

TEST(PainterElements, DisabledSectionCaptionIsEmbossed) {
  Surface s;
  const TRect r{0, 0, 40, 20};
  base()->PaintHeaderSectionCaption(&s.canvas, r, uibsDisabled, taLeftJustify, vaTop, false, false, "WW", nullptr,
                                    clBlack);
  EXPECT_GT(s.count(r, clBtnShadow), 0);
  EXPECT_EQ(s.count(r, clBlack), 0);
  Surface e;
  e.canvas.FillRectColor(TRect{0, 0, 64, 64}, clBlack);
  base()->PaintHeaderSectionCaption(&e.canvas, r, uibsDisabled, taLeftJustify, vaTop, false, false, "WW", nullptr,
                                    clBlack);
  EXPECT_GT(e.count(r, clBtnHighlight), 0);
}

TEST(PainterElements, FramesAndFills) {
  Surface s;
  base()->PaintPageFrame(&s.canvas, TRect{0, 0, 20, 20}, TRect{4, 4, 14, 14}, 1, true);
  EXPECT_EQ(s.pixel(8, 8), ColorToRGB(clWindow));
  EXPECT_EQ(s.pixel(0, 0), ColorToRGB(clHighlight));
  EXPECT_EQ(s.pixel(19, 19), ColorToRGB(clWindowText));  // the shadow
  EXPECT_EQ(s.pixel(0, 19), ColorToRGB(clWhite));

  Surface f;
  base()->PaintFooterFrame(&f.canvas, TRect{0, 0, 10, 10});
  EXPECT_EQ(f.count(TRect{0, 0, 10, 10}, clBtnShadow), 10);
  TuiPaintParams params;
  params.Color = clRed;
  base()->PaintHeaderDivider(&f.canvas, TRect{0, 20, 20, 22}, 3, clBlue, params);
  EXPECT_EQ(f.count(TRect{0, 20, 20, 22}, clRed), 12);
  EXPECT_EQ(f.count(TRect{0, 20, 20, 22}, clBlue), 28);
  base()->PaintProgressBand(&f.canvas, TRect{0, 30, 20, 40}, TRect{1, 31, 5, 39}, params, false);
  EXPECT_EQ(f.pixel(0, 30), 0x808080u);
  EXPECT_EQ(f.pixel(2, 32), 0x800000u);
  EXPECT_EQ(f.pixel(10, 32), ColorToRGB(clRed));
}

TEST(PainterElements, TrackBarThumbAndClock) {
  Surface s;
  base()->PaintTrackBarThumb(&s.canvas, TRect{10, 10, 21, 30}, uibsNormal, true, 1, clRed);
  EXPECT_EQ(s.pixel(15, 12), ColorToRGB(clRed));
  EXPECT_EQ(s.pixel(11, 28), ColorToRGB(clWhite));  // cut off by the point
  Surface c;
  base()->PaintClockFace(&c.canvas, TRect{0, 0, 60, 60}, 0.25, clYellow);  // 6:00:00
  EXPECT_GT(c.count(TRect{0, 0, 60, 60}, 0x808000), 0);
  EXPECT_GT(c.count(TRect{0, 0, 60, 60}, clYellow), 1000);
}

}  // namespace
