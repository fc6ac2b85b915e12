#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/foundation/uiBitmaps.h"
#include "ui/foundation/uiImageBlending.h"

namespace {

void fill(TBitmap* bitmap, RGBQUAD pixel) {
  TRGBColors colors(static_cast<size_t>(bitmap->GetWidth()) * bitmap->GetHeight(), pixel);
  PutBitmapColorsAndFree(bitmap, colors, true);
}

TRGBColors pixelsOf(TBitmap* bitmap) {
  TRGBColors colors;
  GetBitmapColors(bitmap, true, colors);
  return colors;
}

void expectNear(const RGBQUAD& actual, const RGBQUAD& expected, int tolerance) {
  EXPECT_LE(std::abs(actual.rgbRed - expected.rgbRed), tolerance);
  EXPECT_LE(std::abs(actual.rgbGreen - expected.rgbGreen), tolerance);
  EXPECT_LE(std::abs(actual.rgbBlue - expected.rgbBlue), tolerance);
}

class AlphaBlendOff {
 public:
  explicit AlphaBlendOff(bool off) { SetAlphaBlendDisabled(off); }
  ~AlphaBlendOff() { SetAlphaBlendDisabled(false); }
};

// The system blend and the per-pixel one agree with the blend formula of
// premultiplied pixels, for a half-transparent pixel and for a constant opacity.
TEST(ImageBlending, BlendIntoFollowsThePixelFormulaWithAndWithoutTheSystemBlend) {
  struct Case {
    RGBQUAD Source;
    Byte Alpha;
  };
  const Case cases[] = {{{0, 0, 128, 128}, 255}, {{0, 0, 255, 255}, 128}, {{40, 80, 120, 160}, 200}};
  for (bool off : {false, true}) {
    AlphaBlendOff guard(off);
    for (const Case& c : cases) {
      TuiBitmap32 source(2, 2);
      fill(&source, c.Source);
      TuiBitmap32 target(4, 4);
      const RGBQUAD white{255, 255, 255, 255};
      fill(&target, white);
      source.BlendInto(&target, TRect{1, 1, 3, 3}, c.Alpha);

      RGBQUAD expected = white;
      blendPixel(expected, c.Source, c.Alpha);
      TRGBColors pixels = pixelsOf(&target);
      SCOPED_TRACE(off ? "per pixel" : "system");
      expectNear(pixels[1 * 4 + 1], expected, 1);
      expectNear(pixels[2 * 4 + 2], expected, 1);
      expectNear(pixels[0], white, 0);
      expectNear(pixels[3 * 4 + 3], white, 0);
    }
  }
}

TEST(ImageBlending, SmoothStretchResamplesAndKeepsAUniformColour) {
  const RGBQUAD colour{50, 100, 200, 255};
  TuiBitmap32 source(2, 2);
  fill(&source, colour);
  TuiBitmap32 target(6, 6);
  fill(&target, RGBQUAD{0, 0, 0, 255});
  source.BlendInto(&target, TRect{0, 0, 6, 6}, 255, true);
  // The kernel's weights are not normalised, so a flat colour may drift by a few units.
  for (const RGBQUAD& p : pixelsOf(&target)) expectNear(p, colour, 5);
}

TEST(ImageBlending, SoftwareResamplingHandlesSinglePixelRowsAndColumns) {
  const RGBQUAD colour{10, 120, 240, 255};
  struct Case {
    Integer SW, SH, DW, DH;
  };
  for (const Case& c : {Case{5, 1, 1, 1}, Case{1, 1, 5, 1}, Case{5, 3, 1, 7}, Case{3, 2, 9, 1}}) {
    TuiBitmap32 source(c.SW, c.SH), target(c.DW, c.DH);
    fill(&source, colour);
    ResampleBitmap(&source, &target, true);
    for (const RGBQUAD& p : pixelsOf(&target)) expectNear(p, colour, 5);
  }
  // Nothing to do with an empty side.
  TuiBitmap32 empty(0, 4), target(2, 2);
  fill(&target, colour);
  ResampleBitmap(&empty, &target, true);
  expectNear(pixelsOf(&target)[0], colour, 0);
}

}  // namespace
