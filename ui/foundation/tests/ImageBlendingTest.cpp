#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSeams.h"
#include "gxPlatform.h"
#include "uiBitmaps.h"
#include "uiGdiPlus.h"
#include "uiImageBlending.h"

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
  // Sources of one and two pixels a side, where the kernel's reach mirrors
  // far beyond the source: every target pixel comes from inside it.
  for (Integer side : {1, 2}) {
    TuiBitmap32 source(side, side), target(5, 5);
    TRGBColors columns(static_cast<size_t>(side * side));
    for (Integer y = 0; y < side; ++y)
      for (Integer x = 0; x < side; ++x)
        columns[static_cast<size_t>(y * side + x)] = x == 0 ? RGBQUAD{200, 0, 0, 255} : RGBQUAD{0, 0, 200, 255};
    PutBitmapColorsAndFree(&source, columns, true);
    ResampleBitmap(&source, &target, true);
    TRGBColors out = pixelsOf(&target);
    SCOPED_TRACE(side);
    for (Integer y = 0; y < 5; ++y) {
      expectNear(out[static_cast<size_t>(y * 5)], RGBQUAD{200, 0, 0, 255}, 5);
      expectNear(out[static_cast<size_t>(y * 5 + 4)], side == 1 ? RGBQUAD{200, 0, 0, 255} : RGBQUAD{0, 0, 200, 255},
                 5);
    }
  }
  // Nothing to do with an empty side.
  TuiBitmap32 empty(0, 4), target(2, 2);
  fill(&target, colour);
  ResampleBitmap(&empty, &target, true);
  expectNear(pixelsOf(&target)[0], colour, 0);
}

// A 32-bit process on 64-bit Windows blends through GDI+; when no GDI+
// graphics object can be made it still blends, through the other paths.
TEST(ImageBlending, Wow64BlendsWithAndWithoutTheDrawingLibrary) {
  ForceWow64(true);
  const RGBQUAD colour{40, 80, 160, 255};
  for (bool withGdiPlus : {true, false}) {
    if (!withGdiPlus) {
      FinalizeGdiPlusClasses();
      UnloadGdiPlus();
      SetGdiPlusLibraryName("no-such-gdiplus.dll");
      InitializeGdiPlusClasses();
      ASSERT_FALSE(IsGdiPlusAvailable());
    }
    for (bool smooth : {false, true}) {
      for (bool off : {false, true}) {
        AlphaBlendOff guard(off);
        TuiBitmap32 source(2, 2), target(6, 6);
        fill(&source, colour);
        fill(&target, RGBQUAD{255, 255, 255, 255});
        BlendBitmaps(&target, &source, TRect{1, 1, 5, 5}, 255, smooth, TRect{0, 0, 2, 2});
        TRGBColors out = pixelsOf(&target);
        SCOPED_TRACE(testing::Message() << "GDI+ " << withGdiPlus << " smooth " << smooth << " off " << off);
        expectNear(out[2 * 6 + 2], colour, 6);
        expectNear(out[0], RGBQUAD{255, 255, 255, 255}, 0);
      }
    }
  }
  SetGdiPlusLibraryName("gdiplus.dll");
  InitializeGdiPlusClasses();
  EXPECT_TRUE(IsGdiPlusAvailable());
  ForceWow64(std::nullopt);
}

}  // namespace

namespace {

// Glyph drawing: a 12 x 12 target of one colour, a glyph drawn at (2, 2).
class GlyphDrawing : public ::testing::Test {
 protected:
  static constexpr RGBQUAD kGround{0, 128, 0, 255};
  GlyphDrawing() : target(12, 12) { fill(&target, kGround); }
  RGBQUAD at(Integer x, Integer y) { return pixelsOf(&target)[static_cast<size_t>(y * 12 + x)]; }
  void draw(TBitmap* glyph, TuiGlyphDrawState state, TColor transparent = clNone) {
    const TRect glyphRect = Bounds(2, 2, glyph->GetWidth(), glyph->GetHeight());
    DrawGlyphOrImage(target.GetCanvas()->GetHandle(), glyphRect, TRect{0, 0, 12, 12}, glyph, nullptr, -1, state,
                     false, nullptr, transparent, true);
  }
  TuiBitmap32 target;
};

// A 24-bit glyph: magenta with a red square at (2, 2)-(6, 6).
std::unique_ptr<TBitmap> squareGlyph() {
  auto glyph = std::make_unique<TBitmap>(8, 8, pf24bit);
  TCanvas* canvas = glyph->GetCanvas();
  canvas->GetBrush()->SetColor(clFuchsia);
  canvas->FillRect(TRect{0, 0, 8, 8});
  canvas->GetBrush()->SetColor(clRed);
  canvas->FillRect(TRect{2, 2, 6, 6});
  return glyph;
}

TEST_F(GlyphDrawing, NormalGlyphHonoursItsTransparentColour) {
  auto glyph = squareGlyph();
  draw(glyph.get(), gdsNormal);
  expectNear(at(2, 2), kGround, 0);
  expectNear(at(5, 5), RGBQUAD{0, 0, 255, 255}, 0);
  expectNear(at(11, 11), kGround, 0);
}

TEST_F(GlyphDrawing, DisabledPlainGlyphIsTintedGreyWithAHighlightEdge) {
  auto glyph = squareGlyph();
  draw(glyph.get(), gdsDisabled);
  RGBQUAD grey{76, 76, 76, 255};  // the luma of pure red
  blendPixel(grey, ToRGBQuad(clBtnShadow, 192), 238);
  expectNear(at(5, 5), grey, 1);
  // One pixel down and right of the shape, where the glyph is transparent.
  expectNear(at(8, 8), ToRGBQuad(clBtnHighlight, 255), 1);
  expectNear(at(8, 5), ToRGBQuad(clBtnHighlight, 255), 1);
  expectNear(at(8, 4), kGround, 0);
  // Transparent areas away from the edge keep the background.
  expectNear(at(2, 2), kGround, 0);
  expectNear(at(9, 9), kGround, 0);
}

TEST_F(GlyphDrawing, DisabledAlphaGlyphIsGreyAtReducedOpacityWithoutEdge) {
  TuiBitmap32 glyph(4, 4);
  fill(&glyph, RGBQUAD{0, 0, 255, 255});
  draw(&glyph, gdsDisabled);
  RGBQUAD expected = kGround;
  blendPixel(expected, RGBQUAD{19, 19, 19, 255}, 151);  // the alternate grey of pure red
  expectNear(at(3, 3), expected, 2);
  expectNear(at(6, 6), kGround, 0);
  expectNear(at(6, 3), kGround, 0);
}

TEST_F(GlyphDrawing, ShadowFallsTwoPixelsRightAndDownOfAShiftedGlyph) {
  TuiBitmap32 glyph(4, 4);
  fill(&glyph, RGBQUAD{255, 0, 0, 255});
  draw(&glyph, gdsShadow);
  const RGBQUAD blue{255, 0, 0, 255};
  // The glyph moves up-left by one: (1, 1)-(5, 5).
  expectNear(at(1, 1), blue, 0);
  expectNear(at(4, 4), blue, 0);
  expectNear(at(5, 5), ToRGBQuad(clBtnShadow, 255), 1);
  expectNear(at(6, 6), ToRGBQuad(clBtnShadow, 255), 1);
  expectNear(at(7, 7), kGround, 0);
  expectNear(at(6, 1), kGround, 0);
}

TEST_F(GlyphDrawing, BrushBackgroundAndExplicitTransparentColour) {
  auto glyph = squareGlyph();
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  DrawGlyphOrImage(target.GetCanvas()->GetHandle(), Bounds(2, 2, 8, 8), TRect{0, 0, 12, 12}, glyph.get(), nullptr,
                   -1, gdsNormal, false, brush, clRed, false);
  DeleteObject(brush);
  const RGBQUAD blue{255, 0, 0, 255};
  expectNear(at(0, 0), blue, 0);   // the brush, not what the target held
  expectNear(at(5, 5), blue, 0);   // red is transparent now
  expectNear(at(2, 2), RGBQUAD{255, 0, 255, 255}, 0);  // magenta is not
  // Neither a glyph nor a valid image: nothing drawn.
  TuiBitmap32 empty;
  fill(&target, kGround);
  DrawGlyphOrImage(target.GetCanvas()->GetHandle(), Bounds(2, 2, 8, 8), TRect{0, 0, 12, 12}, &empty, nullptr, 0,
                   gdsNormal);
  expectNear(at(0, 0), kGround, 0);
}

}  // namespace
