/*
 * Checks the painting helpers by what they leave behind. The brush cache is judged by its handles,
 * depth, hit counts and colour order, the drawing routines by pixels read back from an off-screen
 * bitmap. TSurface supplies that bitmap filled with white, so a painted pixel is one that is no
 * longer white, and tests that need a fresh background make a second surface.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Bitmap.h"
#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiDrawTextUtils.h"
#include "uiEditUtils.h"

using namespace editors_test;

namespace {

// A white 16 by 16 surface.
struct TSurface {
  TBitmap Bitmap;
  // Declared after Bitmap so that it is destroyed first, since it wraps the bitmap's own canvas.
  std::unique_ptr<TuiCanvas> Canvas;
  explicit TSurface(Integer Size = 16) {
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(Size, Size);
    Canvas = std::make_unique<TuiCanvas>(Bitmap.GetCanvas());
    FillSolidRect(Canvas.get(), TRect{0, 0, Size, Size}, clWhite);
  }
  bool Painted(Integer X, Integer Y) { return PixelAt(Bitmap, X, Y) != RGBOf(clWhite); }
};

TEST(SolidBrushCacheTest, SystemColoursComeFromTheSystemAndStayOutOfTheCache) {
  TuiSolidBrushCache* cache = GlobalSolidBrushCache();
  ASSERT_NE(cache, nullptr);
  // The global cache may already hold brushes from elsewhere, so the depth is compared with its
  // earlier value and not with zero.
  const Integer depth = cache->GetDepth();
  EXPECT_EQ(GetCachedSolidBrush(clBtnFace), GetSysColorBrush(COLOR_BTNFACE));
  EXPECT_EQ(cache->GetDepth(), depth);
}

TEST(SolidBrushCacheTest, HitsShareOneBrushAndCountUp) {
  TuiSolidBrushCache cache(8);
  HBRUSH first = cache.GetBrush(0x123456);
  EXPECT_EQ(cache.GetBrush(0x123456), first);
  ASSERT_EQ(cache.GetDepth(), 1);
  // The request that creates an entry is not a hit. Two requests for one colour therefore count 1,
  // and the entry made after the palette change starts again at 0.
  EXPECT_EQ(cache.HitCountAt(0), 1);
  // A palette change drops every brush; the next request makes a new one.
  cache.GetPaletteNotifier()->FireChanged();
  EXPECT_EQ(cache.GetDepth(), 0);
  cache.GetBrush(0x123456);
  EXPECT_EQ(cache.GetDepth(), 1);
  EXPECT_EQ(cache.HitCountAt(0), 0);
}

TEST(SolidBrushCacheTest, AFullCacheEvictsTheLeastHitAndStaysSorted) {
  TuiSolidBrushCache cache(4);
  for (TColor c : {0x40, 0x10, 0x30, 0x20}) cache.GetBrush(c);
  // The cache is now full. These requests leave 0x10 with one hit, 0x20 with two, 0x40 with one
  // and 0x30 with none.
  cache.GetBrush(0x10);
  cache.GetBrush(0x20);
  cache.GetBrush(0x20);
  cache.GetBrush(0x40);
  // 0x30 is the only entry never hit again.
  cache.GetBrush(0x25);
  ASSERT_EQ(cache.GetDepth(), 4);
  // 0x25 takes the place of 0x30 and also its position, between 0x20 and 0x40.
  const TColor expected[] = {0x10, 0x20, 0x25, 0x40};
  for (Integer i = 0; i < 4; ++i) EXPECT_EQ(cache.ColorAt(i), expected[i]) << i;
  // Now all but 0x25 have hits: the new entry replaces it, the first zero.
  cache.GetBrush(0x05);
  // 0x25 leaves index 2 while 0x05 belongs at index 0, so 0x10 and 0x20 each move up one place.
  const TColor after[] = {0x05, 0x10, 0x20, 0x40};
  for (Integer i = 0; i < 4; ++i) EXPECT_EQ(cache.ColorAt(i), after[i]) << i;
}

TEST(SolidBrushCacheTest, TheExtremesKeepTheirOrder) {
  TuiSolidBrushCache cache(8);
  // As signed 32-bit numbers these two lie further apart than such a number can hold: high minus
  // low would wrap to -65. An order based on subtraction would put them the wrong way round, and
  // the repeated requests below could miss their entries.
  const TColor high = static_cast<TColor>(0x7FFFFFFF);
  const TColor low = static_cast<TColor>(0x80000040u);  // past the system colours
  HBRUSH a = cache.GetBrush(high);
  HBRUSH b = cache.GetBrush(low);
  cache.GetBrush(0x10);
  EXPECT_EQ(cache.GetBrush(high), a);
  EXPECT_EQ(cache.GetBrush(low), b);
  EXPECT_EQ(cache.GetDepth(), 3);
}

TEST(EditPaintRoutinesTest, RectEdgesDrawTheInclusiveOutlineAndShrinkTheRect) {
  TSurface s;
  TRect r{0, 0, 10, 10};
  DrawRectEdges(s.Canvas.get(), r, uiAllBorders, clBlack);
  // Right and bottom are exclusive, so the outline covers rows and columns 0 and 9, and the
  // rectangle loses one pixel on each side drawn.
  EXPECT_EQ(r, (TRect{1, 1, 9, 9}));
  for (Integer i = 0; i <= 9; ++i) {
    EXPECT_TRUE(s.Painted(i, 0) && s.Painted(i, 9) && s.Painted(0, i) && s.Painted(9, i)) << i;
  }
  EXPECT_FALSE(s.Painted(10, 9));
  EXPECT_FALSE(s.Painted(5, 5));
  // Only the asked edges, each from the unshrunk rectangle.
  TSurface t;
  TRect q{2, 2, 8, 8};
  DrawRectEdges(t.Canvas.get(), q, TuiBorders{bTop}, clBlack);
  // Only the top moves, from 2 to 3, because no other edge was asked for. Pixel (2, 3) would
  // belong to the left edge and stays white.
  EXPECT_EQ(q, (TRect{2, 3, 8, 8}));
  EXPECT_TRUE(t.Painted(2, 2) && t.Painted(7, 2));
  EXPECT_FALSE(t.Painted(2, 3));
}

TEST(EditPaintRoutinesTest, OrthoPolylineWithBrushFillsRunsAndTheLastPoint) {
  TSurface s;
  // The run goes upwards, from y = 5 to y = 1, so the fill has to cope with a second point that
  // lies before the first. Both end points are painted.
  const TPoint points[] = {{5, 5}, {5, 1}};
  DrawOrthoPolyline(s.Canvas.get(), points, 1, true, clBlack);
  for (Integer y = 1; y <= 5; ++y) EXPECT_TRUE(s.Painted(5, y)) << y;
  EXPECT_FALSE(s.Painted(5, 0));
  EXPECT_FALSE(s.Painted(5, 6));
  EXPECT_FALSE(s.Painted(4, 3));
  // Horizontal, left to right: the pen path gives the same pixels.
  TSurface t;
  const TPoint row[] = {{1, 2}, {6, 2}};
  DrawOrthoPolyline(t.Canvas.get(), row, 1, false, clBlack);
  // GDI lines leave out their end pixel, so x = 6 is the one a plain line would miss.
  for (Integer x = 1; x <= 6; ++x) EXPECT_TRUE(t.Painted(x, 2)) << x;
  EXPECT_FALSE(t.Painted(7, 2));
}

TEST(EditPaintRoutinesTest, FillAroundRectLeavesTheExcludedPart) {
  TSurface s;
  FillRectAroundRect(s.Canvas.get(), TRect{0, 0, 10, 10}, TRect{3, 3, 6, 6}, GetCachedSolidBrush(clBlack));
  // The hole covers 3 to 5 in both directions, its right and bottom being exclusive. Row 6 is
  // therefore filled again while (5, 5) is not.
  EXPECT_TRUE(s.Painted(0, 0) && s.Painted(9, 9) && s.Painted(4, 2) && s.Painted(4, 6));
  EXPECT_FALSE(s.Painted(3, 3));
  EXPECT_FALSE(s.Painted(5, 5));
  EXPECT_FALSE(s.Painted(10, 10));
  // Equal rectangles fill nothing; an empty exclusion fills everything.
  TSurface t;
  // This call has to come first: it must leave the surface white for the next one to show that it
  // paints.
  FillRectAroundRect(t.Canvas.get(), TRect{0, 0, 4, 4}, TRect{0, 0, 4, 4}, GetCachedSolidBrush(clBlack));
  EXPECT_FALSE(t.Painted(1, 1));
  FillRectAroundRect(t.Canvas.get(), TRect{0, 0, 4, 4}, TRect{}, GetCachedSolidBrush(clBlack));
  EXPECT_TRUE(t.Painted(1, 1));
}

TEST(EditPaintRoutinesTest, GlyphsKeepTheBackgroundUnderTheirTransparentColour) {
  TBitmap glyph;
  glyph.SetPixelFormat(pf24bit);
  glyph.SetSize(4, 4);
  glyph.GetCanvas()->GetBrush()->SetColor(clFuchsia);
  glyph.GetCanvas()->FillRect(TRect{0, 0, 4, 4});
  // The one opaque pixel. Drawn at (2, 2), the glyph puts it at (3, 3), and its transparent corner
  // falls on (2, 2).
  glyph.GetCanvas()->SetPixels(1, 1, clBlue);
  glyph.SetTransparentColor(clFuchsia);
  {
    TSurface s;
    DrawGlyphOnCanvas(s.Bitmap.GetCanvas(), 2, 2, nullptr, clNone, true, &glyph);
    EXPECT_EQ(PixelAt(s.Bitmap, 3, 3), RGBOf(clBlue));
    EXPECT_EQ(PixelAt(s.Bitmap, 2, 2), RGBOf(clWhite));
  }
  {
    TSurface s;
    // A background colour fills the glyph's own 4 by 4 area, pixels 2 to 5, so (6, 6) just outside
    // stays white.
    DrawGlyphOnCanvas(s.Bitmap.GetCanvas(), 2, 2, nullptr, clRed, true, &glyph);
    EXPECT_EQ(PixelAt(s.Bitmap, 3, 3), RGBOf(clBlue));
    EXPECT_EQ(PixelAt(s.Bitmap, 2, 2), RGBOf(clRed));
    EXPECT_EQ(PixelAt(s.Bitmap, 6, 6), RGBOf(clWhite));
  }
  {
    // Disabled without buffer or background: straight onto the canvas,
    // the transparent part untouched.
    TSurface s;
    DrawGlyphOnCanvas(s.Bitmap.GetCanvas(), 2, 2, nullptr, clNone, false, &glyph);
    EXPECT_EQ(PixelAt(s.Bitmap, 2, 2), RGBOf(clWhite));
    // The disabled look changes the opaque pixel's colour; the test asks only that it is no longer
    // blue.
    EXPECT_NE(PixelAt(s.Bitmap, 3, 3), RGBOf(clBlue));
  }
  EXPECT_FALSE(HasGlyphImage(nullptr));
  TBitmap empty;
  // A bitmap that was never given a size counts as no image, just like a null pointer.
  EXPECT_FALSE(HasGlyphImage(&empty));
  EXPECT_TRUE(HasGlyphImage(&glyph));
}

TEST(EditPaintRoutinesTest, TextFlagsConvertPairByPair) {
  // Left and top add nothing to the result; word break is all that remains.
  EXPECT_EQ(CanvasToTextLayoutFlags(ctfLeft | ctfTop | ctfWordBreak), static_cast<Integer>(uitfWordBreak));
  const struct {
    Integer Canvas;
    Cardinal Layout;
  } pairs[] = {{ctfHorzCenter, uitfAlignCenter}, {ctfRight, uitfAlignRight},      {ctfVertCenter, uitfAlignVCenter},
               {ctfBottom, uitfAlignBottom},     {ctfSingleLine, uitfSingleLine}, {ctfWordBreak, uitfWordBreak}};
  for (const auto& p : pairs) {
    // The added ellipsis flag must vanish in the conversion, so each pair still gives its bare
    // layout flag. A round trip would lose it.
    EXPECT_EQ(CanvasToTextLayoutFlags(p.Canvas | ctfEndEllipsis), static_cast<Integer>(p.Layout)) << p.Canvas;
    EXPECT_EQ(TextLayoutToCanvasFlags(static_cast<Integer>(p.Layout)), p.Canvas) << p.Canvas;
  }
  EXPECT_EQ(TextLayoutToCanvasFlags(0), 0);
}

TEST(EditPaintRoutinesTest, MeasuresAndColours) {
  const struct {
    TuiEditButtonStyle Style;
    Integer Frame;
  } frames[] = {{btsDefault, 0}, {bts3D, 4}, {btsFlat, 2}, {btsSimple, 2}, {btsHotFlat, 2}, {btsUltraFlat, 2},
                {btsOffice11, 2}};
  for (const auto& f : frames) EXPECT_EQ(GetButtonVertFrame(nullptr, f.Style, false), f.Frame) << f.Style;
  EXPECT_EQ(GetSelectionColor(false), clHighlight);
  EXPECT_TRUE(IsDecimalDigit('0') && IsDecimalDigit('9'));
  // '/' and ':' sit directly before '0' and after '9' in ASCII, so they catch a range that is one
  // too wide.
  EXPECT_FALSE(IsDecimalDigit('a') || IsDecimalDigit('/') || IsDecimalDigit(':'));
}

}  // namespace
