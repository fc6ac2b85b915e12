#pragma once
// A memory bitmap to paint on in tests, and EXPECT_PIXEL, which names both
// colours when a pixel differs.
#include <gtest/gtest.h>

#include "Bitmap.h"
#include "Colors.h"
#include "uiCanvas.h"

class TPaintSurface {
 public:
  explicit TPaintSurface(Integer Width = 64, Integer Height = 64, TColor Background = clWhite,
                         TPixelFormat Format = pf24bit);
  TPaintSurface(const TPaintSurface&) = delete;
  TPaintSurface& operator=(const TPaintSurface&) = delete;

  TBitmap Bitmap;
  TuiCanvas Canvas;

  HDC DC() { return Canvas.GetDeviceContext(); }
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  TRect Rect() const { return TRect{0, 0, FWidth, FHeight}; }
  // Fills the whole surface with the background it was made with, or with Color.
  void Clear() { Clear(FBackground); }
  void Clear(TColor Color);
  // The pixel as 0x00BBGGRR.
  Cardinal Pixel(Integer X, Integer Y);
  bool Is(Integer X, Integer Y, TColor Color) { return Pixel(X, Y) == ColorToRGB(Color); }
  Integer Count(TColor Color) { return Count(Rect(), Color); }
  Integer Count(const TRect& R, TColor Color);
  Integer CountNot(const TRect& R, TColor Color);

 private:
  Integer FWidth, FHeight;
  TColor FBackground;
};

// "#RRGGBB" of a colour (system colours resolved).
std::string ColorText(TColor Color);

::testing::AssertionResult PixelIs(const char* SurfaceExpr, const char* XExpr, const char* YExpr,
                                   const char* ColorExpr, TPaintSurface& Surface, Integer X, Integer Y, TColor Color);

#define EXPECT_PIXEL(Surface, X, Y, Color) EXPECT_PRED_FORMAT4(PixelIs, Surface, X, Y, Color)
#define ASSERT_PIXEL(Surface, X, Y, Color) ASSERT_PRED_FORMAT4(PixelIs, Surface, X, Y, Color)
