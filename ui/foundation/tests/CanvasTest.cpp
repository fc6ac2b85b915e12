/*
 * Draws on small in-memory bitmaps through TuiCanvas and checks the result by counting or probing
 * pixels, or by reading the state back. Most tests build a fresh Surface, set its font, brush or
 * pen, call one drawing method and look for exact colours, so nothing drawn carries over between
 * them. State tests follow one path: set, push, change, pop, read back. The last two use the
 * shared paint and screen canvases instead, so they must leave those idle and initialised for
 * whatever runs next.
 */
#include <gtest/gtest.h>

#include <map>

#include "ui/foundation/testsupport/PaintSurface.h"
#include "uiBitmaps.h"
#include "uiCanvas.h"
#include "uiDrawing.h"

namespace {

// A 24-bit memory bitmap with a wrapper canvas, filled white, and crisp text.
struct Surface : TPaintSurface {
  // Antialiased glyph edges would blend text and background, and the exact-colour counts would
  // miss them. The pixel loops and centring sums below hard-code this 100 by 60 size.
  Surface() : TPaintSurface(100, 60) { Canvas.GetFont()->SetQuality(fqNonAntialiased); }
};

TEST(Canvas, ClipRegionConsideringTheOriginClipsTheSameLogicalRect) {
  Surface s;
  // A device coordinate is the logical one minus this origin: x 30 becomes 20 and y 30 becomes 10.
  s.Canvas.WriteWindowOrigin(TPoint{10, 20});
  TuiRegion region(30, 30, 60, 50);
  // The third argument is false because the region lives on the stack and stays the caller's. The
  // heap region further down is passed with true, which hands it over to the canvas.
  s.Canvas.SetClipRegion(&region, rcmCopy, false, true);
  EXPECT_EQ(region.GetBoundsRect(), (TRect{30, 30, 60, 50}));  // the caller's region is unchanged
  EXPECT_EQ(s.Canvas.GetCanvas()->GetClipRect(), (TRect{30, 30, 60, 50}));

  // The fill is much larger than the clip, so the red area shows exactly what the clip let
  // through.
  s.Canvas.FillRectColor(TRect{0, 0, 200, 200}, clRed);
  // Origin and clip are both reset before pixels are read, so the checks below are in plain device
  // coordinates.
  s.Canvas.WriteWindowOrigin(TPoint{0, 0});
  SelectClipRgn(s.Canvas.GetDeviceContext(), nullptr);
  // Logical (30, 30)-(60, 50) is device (20, 10)-(50, 30).
  EXPECT_EQ(s.Count(clRed), 30 * 20);
  // Right and bottom edges are exclusive: (49, 29) is the last red pixel, and (19, 10) lies just
  // left of the first.
  EXPECT_PIXEL(s, 20, 10, clRed);
  EXPECT_PIXEL(s, 49, 29, clRed);
  EXPECT_PIXEL(s, 19, 10, clWhite);

  // Combining modes work in the same logical terms.
  s.Canvas.WriteWindowOrigin(TPoint{10, 20});
  s.Canvas.SetClipRegion(&region, rcmCopy, false, true);
  // Cuts a hole out of the current clip. (45, 42) falls inside the hole, while (70, 30) was
  // already beyond the right edge at 60.
  s.Canvas.SetClipRegion(new TuiRegion(40, 40, 50, 45), rcmSubtract, true, true);
  // The copy is in logical terms. In device terms the clip ends at the exclusive bottom edge 30,
  // so (30, 30) would not be in it.
  std::unique_ptr<TuiRegion> clip = s.Canvas.CopyClipRegion(true);
  EXPECT_TRUE(clip->ContainsXY(30, 30));
  EXPECT_FALSE(clip->ContainsXY(45, 42));
  EXPECT_FALSE(clip->ContainsXY(70, 30));
}

TEST(Canvas, PushAndPopOnAnUnclippedContextLeaveTheLargeRectangle) {
  Surface s;
  HDC dc = s.Canvas.GetDeviceContext();
  // GetClipRgn copies into an existing region, so an empty one has to be created first. It returns
  // 0 when the context has no clip and 1 when it has one.
  HRGN probe = CreateRectRgn(0, 0, 0, 0);
  ASSERT_EQ(GetClipRgn(dc, probe), 0);
  s.Canvas.PushClipRegion();
  s.Canvas.ClipToRect(TRect{5, 5, 10, 10});
  s.Canvas.PopClipRegion();
  // The pop does not bring back "no clip": a region is now selected, large enough not to cut
  // anything on this small bitmap.
  ASSERT_EQ(GetClipRgn(dc, probe), 1);
  RECT box;
  GetRgnBox(probe, &box);
  EXPECT_EQ((TRect{box.left, box.top, box.right, box.bottom}), (TRect{0, 0, 30000, 30000}));
  DeleteObject(probe);
  s.Canvas.PopClipRegion();  // empty stack: nothing
  s.Canvas.PopDCState();
  s.Canvas.PopObjectsState();
}

TEST(Canvas, FrameStripsClampAndEmptyRectsDrawNothing) {
  Surface s;
  // A frame two pixels wide covers the 20 by 20 square less the 16 by 16 inside, 400 - 256 = 144
  // pixels. Column 11 is the inner column of the left strip and (12, 12) the first pixel inside
  // it.
  s.Canvas.FrameRect(TRect{10, 10, 30, 30}, clBlue, 2);
  EXPECT_EQ(s.Count(clBlue), 20 * 20 - 16 * 16);
  EXPECT_PIXEL(s, 11, 20, clBlue);
  EXPECT_PIXEL(s, 12, 12, clWhite);

  Surface t;
  // Width 50 is far more than the 6 by 4 rectangle, so the strips are cut down to it and fill just
  // its 24 pixels.
  t.Canvas.FrameRect(TRect{10, 10, 16, 14}, clBlue, 50);
  EXPECT_EQ(t.Count(clBlue), 6 * 4);
  // One rectangle has zero width and the next has its right edge left of its left edge. Both count
  // as empty.
  t.Canvas.FrameRect(TRect{40, 40, 40, 50}, clRed, 3);
  t.Canvas.FrameRect(TRect{40, 40, 30, 50}, clRed, 3);
  EXPECT_EQ(t.Count(clRed), 0);

  // Only the sides asked for; the frame excluded from the clip leaves the inside paintable.
  Surface u;
  // Left and top strips share the corner pixel, so they cover 10 + 10 - 1 = 19 pixels.
  u.Canvas.FrameRect(TRect{0, 0, 10, 10}, clRed, 1, TuiBorders{bLeft, bTop}, true);
  // This fill covers the framed strips too. They stay red because they were taken out of the clip,
  // and the remaining 9 by 9 = 81 pixels turn blue, including the two sides that were not asked
  // for.
  u.Canvas.FillRectColor(TRect{0, 0, 10, 10}, clBlue);
  EXPECT_EQ(u.Count(clRed), 19);
  EXPECT_EQ(u.Count(clBlue), 81);
}

TEST(Canvas, TextFlagsConvertToDrawTextFlags) {
  struct Case {
    Integer flags;
    UINT expected;
  };
  // Prefix handling is inverted: DT_NOPREFIX is set unless ctfShowPrefix is given. Word breaking
  // adds DT_EDITCONTROL unless ctfNoCharBreak is there too, and DT_NOFULLWIDTHCHARBREAK needs all
  // three break flags together; without ctfWordBreak the other two have no effect.
  const Case cases[] = {
      {0, DT_NOPREFIX},
      {ctfShowPrefix, 0},
      {ctfRight | ctfBottom | ctfSingleLine, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX},
      {ctfHorzCenter | ctfVertCenter | ctfNoClip, DT_CENTER | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX},
      {ctfWordBreak, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX},
      {ctfWordBreak | ctfNoCharBreak, DT_WORDBREAK | DT_NOPREFIX},
      {ctfWordBreak | ctfNoFullWidthCharBreak, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX},
      {ctfNoCharBreak | ctfNoFullWidthCharBreak, DT_NOPREFIX},
      {ctfWordBreak | ctfNoCharBreak | ctfNoFullWidthCharBreak, DT_WORDBREAK | DT_NOFULLWIDTHCHARBREAK | DT_NOPREFIX},
      {ctfEndEllipsis | ctfPathEllipsis | ctfCalcRect | ctfExpandTabs,
       DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX},
  };
  for (const Case& c : cases) EXPECT_EQ(textFlagsToDrawTextFlags(c.flags), c.expected) << c.flags;
}

TEST(Canvas, SingleLineTextTakesTheFastPathUnlessEllipsisIsAsked) {
  // The fast path writes with the canvas's own (opaque) background; the
  // general one always draws transparently.
  for (Integer extra : {0, ctfEndEllipsis, ctfShowPrefix, ctfPathEllipsis}) {
    Surface s;
    // The brush colour reveals the path taken: lime reaches the bitmap only when the text
    // background is painted opaquely.
    s.Canvas.GetBrush()->SetColor(clLime);
    s.Canvas.GetFont()->SetColor(clBlack);
    s.Canvas.DrawTextState("Wg", TRect{0, 0, 100, 60}, ctfSingleLine | ctfHorzCenter | ctfVertCenter | extra);
    EXPECT_GT(s.Count(clBlack), 0);
    // Prefix display leaves the fast path as well, not just the two ellipsis flags.
    EXPECT_EQ(s.Count(clLime) > 0, extra == 0) << extra;
  }
}

TEST(Canvas, CentredTextIsPlacedInTheMiddle) {
  Surface s;
  s.Canvas.GetFont()->SetColor(clBlack);
  TSize size;
  s.Canvas.GetTextSize("WWW", size);
  // The first set of flags takes the fast path and the second, with its ellipsis flag, the general
  // one. Both must centre alike.
  for (Integer flags : {ctfSingleLine | ctfHorzCenter | ctfVertCenter, ctfHorzCenter | ctfVertCenter | ctfSingleLine |
                                                                            ctfEndEllipsis}) {
    Surface t;
    t.Canvas.GetBrush()->SetStyle(bsClear);
    t.Canvas.GetFont()->SetColor(clBlack);
    t.Canvas.DrawTextState("WWW", TRect{0, 0, 100, 60}, flags);
    // Both start at the far edge so that min can pull them in. If no black pixel were found, left
    // would stay 100 and the upper limit below would fail.
    Integer left = 100, top = 60;
    for (Integer y = 0; y < 60; ++y)
      for (Integer x = 0; x < 100; ++x)
        if (t.Pixel(x, y) == 0) left = std::min(left, x), top = std::min(top, y);
    // The ink starts inside the centred text cell.
    EXPECT_GE(left, (100 - size.cx) / 2);
    // Ranges are used instead of exact positions because glyphs have blank space inside their
    // cell. The ink may start anywhere in the first third of the width and anywhere in the cell's
    // height.
    EXPECT_LT(left, (100 - size.cx) / 2 + size.cx / 3);
    EXPECT_GE(top, (60 - size.cy) / 2);
    EXPECT_LT(top, (60 - size.cy) / 2 + size.cy);
  }
}

TEST(Canvas, DisabledTextDrawsTwoCopiesAndRestoresBrushAndFont) {
  Surface s;
  // A dark background keeps both copies visible; on the initial white, a white system highlight
  // colour could not be counted.
  s.Canvas.FillRectColor(TRect{0, 0, 100, 60}, RGBToColor(0, 0, 128));
  s.Canvas.GetBrush()->SetColor(RGBToColor(0, 0, 128));
  s.Canvas.GetFont()->SetColor(clRed);
  s.Canvas.DrawTextState("Wg", TRect{10, 10, 90, 50}, ctfSingleLine, false);
  EXPECT_GT(s.Count(clBtnHighlight), 0);
  EXPECT_GT(s.Count(clBtnShadow), 0);
  // While disabled, the font's own colour is not used for either copy, yet it must still be set
  // afterwards.
  EXPECT_EQ(s.Count(clRed), 0);
  EXPECT_EQ(s.Canvas.GetBrush()->GetStyle(), bsSolid);
  EXPECT_EQ(s.Canvas.GetFont()->GetColor(), clRed);
  // The highlight copy sits one pixel right and down of the shadow one.
  Integer shadowLeft = 100, highlightLeft = 100;
  for (Integer y = 0; y < 60; ++y)
    for (Integer x = 0; x < 100; ++x) {
      // The button colours are system colours, so they are resolved to RGB before they are
      // compared with a raw pixel.
      if (s.Pixel(x, y) == ColorToRGB(clBtnShadow)) shadowLeft = std::min(shadowLeft, x);
      if (s.Pixel(x, y) == ColorToRGB(clBtnHighlight)) highlightLeft = std::min(highlightLeft, x);
    }
  EXPECT_EQ(highlightLeft, shadowLeft + 1);
}

TEST(Canvas, CalcTextRectMeasuresAZeroWidthAtWidthOneAndPlacesTheResult) {
  Surface s;
  HDC dc = s.Canvas.GetDeviceContext();
  // The reference rectangle is one pixel wide, from 5 to 6, while the one given to CalcTextRect
  // has no width at all. Equal results show that zero was widened to one before measuring.
  RECT expected{5, 5, 6, 5};
  DrawTextA(dc, "ab cd", 5, &expected, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
  TRect r{5, 5, 5, 5};
  s.Canvas.CalcTextRect("ab cd", r, ctfWordBreak);
  EXPECT_EQ(r, (TRect{expected.left, expected.top, expected.right, expected.bottom}));

  TSize size;
  s.Canvas.GetTextSize("abc", size);
  TRect centred{0, 0, 100, 60};
  s.Canvas.CalcTextRect("abc", centred, ctfSingleLine | ctfHorzCenter | ctfVertCenter);
  // The measured size is placed inside the rectangle passed in, not at its corner. With a text 20
  // wide, left would be (100 - 20) / 2 = 40.
  EXPECT_EQ(centred, Bounds((100 - size.cx) / 2, (60 - size.cy) / 2, size.cx, size.cy));
  TRect right{0, 0, 100, 60};
  s.Canvas.CalcTextRect("abc", right, ctfSingleLine | ctfRight);
  EXPECT_EQ(right, (TRect{100 - size.cx, 0, 100, size.cy}));
  TRect empty{3, 4, 50, 50};
  // Empty text keeps the top-left corner and collapses the height to zero.
  s.Canvas.CalcTextRect("", empty, 0);
  EXPECT_EQ(empty.TopLeft(), (TPoint{3, 4}));
  EXPECT_EQ(empty.Height(), 0);
}

// Geometric meaning of each turn: where the pixel at column x, row y of a
// W x H image goes, as (column, row) of the result.
TPoint turned(TuiTurnAngle angle, bool flip, Integer x, Integer y, Integer w, Integer h) {
  TPoint p;
  // A quarter turn swaps the sides, and the flip below needs the height of the turned image, not
  // the original.
  Integer resultHeight = h;
  switch (angle) {
    case taNone: p = {x, y}; break;
    // In a 3 x 2 image, (0, 0) goes to (1, 0) and (2, 1) goes to (0, 2).
    case taClockwise90: p = {h - 1 - y, x}; resultHeight = w; break;
    case taCounterClockwise90: p = {y, w - 1 - x}; resultHeight = w; break;
    case ta180: p = {w - 1 - x, h - 1 - y}; break;
  }
  // The flip mirrors rows after the turn. Flipping first would give another picture for the
  // quarter turns.
  if (flip) p.Y = resultHeight - 1 - p.Y;
  return p;
}

TEST(Canvas, TurnBitmapTurnsAndFlipsEveryWay) {
  for (TuiTurnAngle angle : {taNone, taCounterClockwise90, taClockwise90, ta180})
    for (bool flip : {false, true}) {
      // Unequal sides make a forgotten swap of width and height show up.
      TBitmap bitmap(3, 2, pf32bit);
      TRGBColors colors(6);
      // All six pixels get different values, so a pixel that lands in the wrong place cannot match
      // by chance.
      for (Integer i = 0; i < 6; ++i) colors[i] = RGBQUAD{Byte(10 + i), Byte(20 * i), 7, 0};
      ASSERT_TRUE(WriteBitmapBits(&bitmap, colors.data(), true));
      TuiCanvas canvas(bitmap.GetCanvas());
      // The turn happens in place: the same bitmap takes on the new size and content.
      canvas.TurnBitmap(&bitmap, angle, flip);
      const bool quarter = angle == taCounterClockwise90 || angle == taClockwise90;
      ASSERT_EQ(bitmap.GetWidth(), quarter ? 2 : 3);
      ASSERT_EQ(bitmap.GetHeight(), quarter ? 3 : 2);
      TRGBColors result;
      ASSERT_TRUE(GetBitmapColors(&bitmap, true, result));
      for (Integer y = 0; y < 2; ++y)
        for (Integer x = 0; x < 3; ++x) {
          TPoint p = turned(angle, flip, x, y, 3, 2);
          // The row length is read after the turn, because a quarter turn leaves rows of 2 pixels
          // instead of 3.
          EXPECT_EQ(PixelValue(result[p.Y * bitmap.GetWidth() + p.X]), PixelValue(colors[y * 3 + x]))
              << angle << flip << " " << x << "," << y;
        }
    }
}

TEST(Canvas, ObjectStatesComeBackAfterPop) {
  Surface s;
  s.Canvas.GetFont()->SetColor(clRed);
  s.Canvas.GetBrush()->SetColor(clBlue);
  s.Canvas.GetPen()->SetMode(pmXor);
  s.Canvas.PushObjectsState();
  s.Canvas.GetFont()->SetColor(clGreen);
  s.Canvas.GetBrush()->SetStyle(bsClear);
  s.Canvas.GetPen()->SetWidth(4);
  s.Canvas.PopObjectsState();
  EXPECT_EQ(ColorToRGB(s.Canvas.GetFont()->GetColor()), ColorToRGB(clRed));
  EXPECT_EQ(s.Canvas.GetBrush()->GetStyle(), bsSolid);
  EXPECT_EQ(ColorToRGB(s.Canvas.GetBrush()->GetColor()), ColorToRGB(clBlue));
  // The test never set a width before the push, so 1 is the pen's default. The XOR mode, untouched
  // between push and pop, must survive as well.
  EXPECT_EQ(s.Canvas.GetPen()->GetWidth(), 1);
  EXPECT_EQ(s.Canvas.GetPen()->GetMode(), pmXor);
  // A push and pop pair must not leave the canvas locked.
  EXPECT_EQ(s.Canvas.GetCanvas()->GetLockCount(), 0);
}

TEST(Canvas, PaintCanvasOverARawDCRestoresIt) {
  TuiPaintCanvas* paint = GetPaintCanvas();
  ASSERT_NE(paint, nullptr);
  // The paint canvas is shared, so an unbalanced BeginPaint call elsewhere would show up here
  // first.
  ASSERT_FALSE(paint->HasHandle());
  TBitmap target(20, 20, pf24bit);
  HDC dc = target.GetCanvas()->GetHandle();
  // This unusual colour serves twice: the font must pick it up from the context, and the context
  // must have it again after the last EndPaint.
  SetTextColor(dc, RGB(1, 2, 3));
  paint->BeginPaintDC(dc);
  EXPECT_TRUE(paint->HasHandle());
  EXPECT_EQ(ColorToRGB(paint->GetFont()->GetColor()), static_cast<Cardinal>(RGB(1, 2, 3)));
  paint->GetFont()->SetColor(clRed);
  paint->FillRectColor(TRect{0, 0, 5, 5}, clBlue);
  // Nested: another canvas, then back.
  TBitmap other(5, 5, pf24bit);
  paint->BeginPaintCanvas(other.GetCanvas());
  EXPECT_EQ(paint->GetCanvas(), other.GetCanvas());
  paint->EndPaint();
  EXPECT_EQ(paint->GetDeviceContext(), dc);
  // Each EndPaint undoes one BeginPaint call. This one detaches the canvas from the raw context
  // and restores its text colour, while the blue pixels stay.
  paint->EndPaint();
  EXPECT_FALSE(paint->HasHandle());
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(dc, 2, 2), ColorToRGB(clBlue));
  paint->EndPaint();  // nothing left
  EXPECT_EQ(paint->GetCount(), 0);
}

TEST(Canvas, SharedCanvasesAreNilWhileTheUnitFinalizes) {
  TuiScreenCanvas* screen = GetScreenCanvas();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetScreenCanvas(), screen);
  EXPECT_GT(screen->MeasureTextWidth("Wg"), 0);
  // Measuring needed a device context. Releasing it drops the handle but keeps the shared canvas
  // object usable.
  screen->ReleaseDC();
  EXPECT_FALSE(screen->GetCanvas()->HandleAllocated());
  FinalizeGraphicsUnit();
  EXPECT_EQ(GetScreenCanvas(), nullptr);
  EXPECT_EQ(GetPaintCanvas(), nullptr);
  // Finalising affects the whole process, so the unit is initialised again for later tests. The
  // old screen pointer is not used past that point.
  InitializeGraphicsUnit();
  EXPECT_NE(GetScreenCanvas(), nullptr);
}

}  // namespace
