/*
 * Gives tests a bitmap whose pixels can be read back, counted and compared. Pixel resolves a
 * colour to RGB, the counts build on it through Is, and PixelIs turns a mismatch into a message
 * naming both colours.
 */
#include "ui/foundation/testsupport/PaintSurface.h"

#include <cstdio>
#include <string>

// Canvas wraps Bitmap's own canvas, so Bitmap must stay declared before it in the class.
TPaintSurface::TPaintSurface(Integer Width, Integer Height, TColor Background, TPixelFormat Format)
    : Bitmap(Width, Height, Format), Canvas(Bitmap.GetCanvas()), FWidth(Width), FHeight(Height),
      FBackground(Background) {
  Clear();
}

void TPaintSurface::Clear(TColor Color) { Canvas.FillRectColor(Rect(), Color); }

Cardinal TPaintSurface::Pixel(Integer X, Integer Y) { return ColorToRGB(Canvas.GetCanvas()->GetPixels(X, Y)); }

// Right and bottom are exclusive, and an empty rectangle gives 0.
Integer TPaintSurface::Count(const TRect& R, TColor Color) {
  Integer n = 0;
  for (Integer y = R.Top; y < R.Bottom; ++y)
    for (Integer x = R.Left; x < R.Right; ++x) n += Is(x, y, Color);
  return n;
}

Integer TPaintSurface::CountNot(const TRect& R, TColor Color) {
  return (R.Right - R.Left) * (R.Bottom - R.Top) - Count(R, Color);
}

std::string ColorText(TColor Color) {
  const Cardinal rgb = ColorToRGB(Color);
  char text[8];
  // Red is the lowest byte, so 0x000080FF prints as "#FF8000"; with the terminating null that
  // fills the eight characters exactly.
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return text;
}

::testing::AssertionResult PixelIs(const char* SurfaceExpr, const char* XExpr, const char* YExpr,
                                   const char* ColorExpr, TPaintSurface& Surface, Integer X, Integer Y,
                                   TColor Color) {
  const Cardinal got = Surface.Pixel(X, Y);
  if (got == ColorToRGB(Color)) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "pixel (" << X << ", " << Y << ")";
  // The expressions are added only when they say more than the numbers, as with a variable or a
  // sum.
  if (XExpr != std::to_string(X) || YExpr != std::to_string(Y)) failure << " [" << XExpr << ", " << YExpr << "]";
  return failure << " of " << SurfaceExpr << " is " << ColorText(static_cast<TColor>(got)) << ", expected "
                 << ColorExpr << " = " << ColorText(Color);
}
