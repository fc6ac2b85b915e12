/*
 * Tests the bitmap classes through their pixels, change notifications and stored forms. Most tests
 * fill a small bitmap, apply one operation and read the pixels back through topDown, comparing
 * them as 32-bit values with alpha in the highest byte. The storage tests write a bitmap to
 * memory, then read it back whole, cut short or with a changed version.
 */
#include <gtest/gtest.h>

#include "platform/rtl/ClassRef.h"
#include "gxCore.h"
#include "gxPlatform.h"
#include "uiBitmaps.h"

namespace {

Cardinal pixelOf(TColor color, Byte alpha) { return PixelValue(ToRGBQuad(color, alpha)); }

// Rows come top first, so pixel (x, y) is at index y * width + x.
TRGBColors topDown(TBitmap* bitmap) {
  TRGBColors colors;
  GetBitmapColors(bitmap, true, colors);
  return colors;
}

TEST(Bitmaps, SetSizeClampsAndNotifiesOnce) {
  TuiBitmap bitmap;
  int notifications = 0;
  bitmap.OnChange = [&](TObject*) { ++notifications; };
  bitmap.SetSize(-5, 10);
  EXPECT_EQ(bitmap.GetWidth(), 0);
  EXPECT_EQ(bitmap.GetHeight(), 10);
  EXPECT_EQ(notifications, 1);
  // The width was already clamped from -5 to 0, so this changes nothing and notifies nobody.
  bitmap.SetSize(0, 10);
  EXPECT_EQ(notifications, 1);
  bitmap.SetSize(4, 3);
  EXPECT_EQ(notifications, 2);
  EXPECT_EQ(bitmap.GetPixelFormat(), pf24bit);

  // Changes under the lock come out as one notification at the last unlock.
  bitmap.LockUpdate();
  // Locks nest: the first unlock below must stay silent.
  bitmap.LockUpdate();
  bitmap.SetSize(8, 8);
  bitmap.SetPixelFormat(pf32bit);
  bitmap.UnlockUpdate();
  EXPECT_EQ(notifications, 2);
  bitmap.UnlockUpdate();
  EXPECT_EQ(notifications, 3);
  // A lock without a change inside ends without a notification.
  bitmap.LockUpdate();
  bitmap.UnlockUpdate();
  EXPECT_EQ(notifications, 3);
}

TEST(Bitmaps, Bitmap32LoadedFromA24BitFileEndsAs32Bit) {
  TBitmap source(4, 3, pf24bit);
  source.GetCanvas()->GetBrush()->SetColor(clRed);
  source.GetCanvas()->FillRect(TRect{0, 0, 4, 3});
  TMemoryStream file;
  source.SaveToStream(&file);
  file.SetPosition(0);

  TuiBitmap32 bitmap;
  int notifications = 0;
  bitmap.OnChange = [&](TObject*) { ++notifications; };
  bitmap.LoadFromStream(&file);
  // Loading and the conversion to 32 bits together count as one change.
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(bitmap.GetPixelFormat(), pf32bit);
  EXPECT_EQ(bitmap.GetWidth(), 4);
  EXPECT_EQ(bitmap.GetHeight(), 3);
  // Index 5 in a bitmap 4 wide is row 1, column 1. The alpha byte is masked out because the 24-bit
  // source has none.
  EXPECT_EQ(PixelValue(topDown(&bitmap)[5]) & 0xFFFFFF, pixelOf(clRed, 0));

  // Any other format put into it is refused on the next change.
  EXPECT_THROW(bitmap.SetPixelFormat(pf24bit), EgxException);
  // A broken file still leaves it 32-bit.
  TuiBitmap32 other(2, 2);
  // Only the file mark and two more bytes, so loading fails within the header.
  TBytesStream broken(std::vector<Byte>{'B', 'M', 1, 2});
  EXPECT_ANY_THROW(other.LoadFromStream(&broken));
  EXPECT_EQ(other.GetPixelFormat(), pf32bit);
}

TEST(Bitmaps, ClearAndAlphaChannel) {
  TuiBitmap32 bitmap(3, 3);
  bitmap.SetPixels(TRGBColors(9, PixelFromValue(0x11223344)));
  EXPECT_TRUE(bitmap.HasAlphaChannel());
  bitmap.Clear();
  for (const RGBQUAD& p : topDown(&bitmap)) EXPECT_EQ(PixelValue(p), 0u);
  // With alpha 0 in all pixels the bitmap counts as having no alpha channel.
  EXPECT_FALSE(bitmap.HasAlphaChannel());
  bitmap.MakeOpaque();
  // MakeOpaque sets only the alpha byte, so the cleared pixels turn opaque black.
  for (const RGBQUAD& p : topDown(&bitmap)) EXPECT_EQ(PixelValue(p), 0xFF000000u);

  // The alpha bitmap clears to its background only when that has alpha.
  TuiAlphaBitmap alpha(2, 2, PixelFromValue(0x00405060));
  alpha.SetPixels(TRGBColors(4, PixelFromValue(0x11223344)));
  alpha.Clear();
  // The background's alpha is 0, so its colour 405060 is dropped too and the pixels become plain
  // zero.
  for (const RGBQUAD& p : topDown(&alpha)) EXPECT_EQ(PixelValue(p), 0u);
  alpha.SetBackground(PixelFromValue(0x80405060));
  alpha.Clear();
  for (const RGBQUAD& p : topDown(&alpha)) EXPECT_EQ(PixelValue(p), 0x80405060u);
}

TEST(Bitmaps, HatchStartsWithTheFirstColourAtTheBottomLeft) {
  TuiAlphaBitmap bitmap(4, 4);
  bitmap.DrawHatch(clRed, clBlue, 2);
  TRGBColors colors = topDown(&bitmap);
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 4; ++x) {
      // Rows 2 and 3 from the top are the bottom cells.
      bool first = ((x / 2) + (3 - y) / 2) % 2 == 0;
      // Cells are 2 x 2 and counted from the bottom: at x = 0, y = 3 the sum is 0 and gives red,
      // at y = 0 it is (3 - 0) / 2 = 1 and gives blue.
      EXPECT_EQ(PixelValue(colors[y * 4 + x]), pixelOf(first ? clRed : clBlue, 255)) << x << "," << y;
    }
  // A zero step does not divide by zero.
  bitmap.SetHatch(TuiHatchData{ToRGBQuad(clRed, 255), 255, ToRGBQuad(clBlue, 255), 255, 0});
  // A step of 1 would give the same top-left pixel: (0 + 3) % 2 = 1, the second colour.
  EXPECT_EQ(PixelValue(topDown(&bitmap)[0]), pixelOf(clBlue, 255));
}

TEST(Bitmaps, TransparentPixelsMatchTheBackgroundInAllFourBytesOrAListedColour) {
  TuiAlphaBitmap bitmap(1, 1, ToRGBQuad(clRed, 0));
  EXPECT_TRUE(bitmap.IsTransparentPixel(ToRGBQuad(clRed, 0)));
  EXPECT_FALSE(bitmap.IsTransparentPixel(ToRGBQuad(clRed, 255)));
  bitmap.GetTransparentColors()->AddColor(clRed);
  // A listed colour matches whatever the alpha: the same opaque red was refused before it was
  // listed.
  EXPECT_TRUE(bitmap.IsTransparentPixel(ToRGBQuad(clRed, 255)));
  EXPECT_FALSE(bitmap.IsTransparentPixel(ToRGBQuad(clBlue, 255)));
}

TEST(Bitmaps, PixelOperations) {
  // Serves as the background of each test bitmap, so a pixel of exactly this value counts as
  // transparent.
  const RGBQUAD gray = PixelFromValue(0x00808080);
  struct Case {
    TuiPixelOperation operation;
    RGBQUAD in;
    Cardinal out;
  };
  // The gray average of 10, 20 and 30 is 20 (0x14). Lightening 100 gives 100 + 46.5 rounded up =
  // 147 (0x93), while the half-transparent pixel is scaled down in all four bytes: 0x80 becomes
  // 100 (0x64). A mask is white where transparent and zero elsewhere.
  const Case cases[] = {
      {poMakeOpaque, PixelFromValue(0x00102030), 0xFF102030},
      {poMakeTransparent, PixelFromValue(0xFF102030), 0x00102030},
      {poGrayAverage, PixelFromValue(0x7F0A141E), 0x7F141414},
      {poGrayLuma, PixelFromValue(0xFF0000FF), 0xFF1D1D1D},      // round(255 x 0.114)
      {poFixAlpha, PixelFromValue(0x00102030), 0xFF102030},
      {poFixAlpha, gray, 0x00808080},                             // transparent: kept
      {poLighten, PixelFromValue(0xFF000A64), 0xFF4D5493},        // c + MulDiv(255 - c, 3, 10)
      {poLighten, PixelFromValue(0x80FF0000), 0x64C80000},        // each byte x 200 / 255
      {poLighten, gray, 0x00808080},
      {poToMask, gray, 0xFFFFFFFF},
      {poToMask, PixelFromValue(0xFF102030), 0},
  };
  for (const Case& c : cases) {
    TuiAlphaBitmap bitmap(1, 1, gray);
    bitmap.SetPixels(TRGBColors{c.in});
    bitmap.ApplyPixelOperation(c.operation);
    EXPECT_EQ(PixelValue(topDown(&bitmap)[0]), c.out) << c.operation;
  }
}

TEST(Bitmaps, BlendFollowsTheConstantAndTheColoursAlpha) {
  RGBQUAD p = PixelFromValue(0xFF000000);
  blendPixel(p, PixelFromValue(0xFFFFFFFF), 255);
  EXPECT_EQ(PixelValue(p), 0xFFFFFFFFu);
  p = PixelFromValue(0x00000000);
  blendPixel(p, PixelFromValue(0x80FF0000), 255);  // half-transparent red over nothing
  // Over an empty pixel the colour bytes arrive unscaled: red stays 0xFF although alpha is 0x80.
  EXPECT_EQ(PixelValue(p), 0x80FF0000u);
  p = PixelFromValue(0xFF000000);
  blendPixel(p, PixelFromValue(0xFF0000FF), 0);
  // A constant of 0 leaves the target as it was, even under an opaque colour.
  EXPECT_EQ(PixelValue(p), 0xFF000000u);
}

TEST(Bitmaps, StoredFormRoundTripsPackedAndPlain) {
  for (bool compress : {false, true}) {
    TuiBitmap32 bitmap(40, 20);
    bitmap.GetCanvas()->GetBrush()->SetColor(clTeal);
    bitmap.GetCanvas()->FillRect(TRect{0, 0, 40, 10});
    bitmap.SetCompressData(compress);
    TMemoryStream stored;
    bitmap.WriteData(&stored);
    // The mark follows the four-byte size, and only the packed form carries it.
    EXPECT_EQ(String(reinterpret_cast<const char*>(stored.Memory()) + 4, 4) == "XDBM", compress);
    if (compress) {
      EXPECT_EQ(stored.Memory()[10], 4);        // one block per 32-bit pixel
      // The pixels alone take 3200 bytes unpacked, so this demands less than a quarter.
      EXPECT_LT(stored.GetSize(), 40 * 20);     // the runs pack
    }
    stored.SetPosition(0);
    TuiBitmap32 copy;
    copy.ReadData(&stored);
    EXPECT_EQ(copy.GetWidth(), 40);
    EXPECT_EQ(copy.GetHeight(), 20);
    TRGBColors a = topDown(&bitmap), b = topDown(&copy);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(PixelValue(a[i]), PixelValue(b[i])) << i;
  }
}

TEST(Bitmaps, BadStoredFormsFailCleanly) {
  TuiBitmap bitmap(6, 5);
  bitmap.SetCompressData(true);
  TMemoryStream stored;
  bitmap.WriteData(&stored);
  // Truncated anywhere.
  for (Int64 cut : {Int64(3), Int64(10), Int64(12), stored.GetSize() / 2, stored.GetSize() - 1}) {
    // The cuts fall inside the size field, right after the ten-byte header, after the block size
    // and prefix count, in the middle, and one byte before the end.
    TBytesStream shorter(std::vector<Byte>(stored.Memory(), stored.Memory() + cut));
    TuiBitmap copy;
    EXPECT_THROW(copy.ReadData(&shorter), EStreamError) << cut;
  }
  // An unknown version ends in the stream read error.
  stored.Memory()[8] = 9;
  // Byte 8 is the low byte of the version. An unknown version unpacks to nothing, so loading the
  // bitmap then finds no data.
  stored.SetPosition(0);
  TuiBitmap copy;
  EXPECT_THROW(copy.ReadData(&stored), EReadError);
}

TEST(Bitmaps, MaskAndShadow) {
  TuiBitmap32 source(4, 4);
  source.GetCanvas()->GetBrush()->SetColor(clWhite);
  source.GetCanvas()->FillRect(TRect{0, 0, 4, 4});
  source.GetCanvas()->GetBrush()->SetColor(clRed);
  source.GetCanvas()->FillRect(TRect{1, 1, 3, 3});
  source.SetTransparentColor(clWhite);
  TBitmap mask(4, 4, pf24bit);
  MakeBitmapMask(&source, &mask);
  // White was made the transparent colour, so the corner turns white in the mask; index 5 is row
  // 1, column 1, inside the red square, and turns black.
  TRGBColors m = topDown(&mask);
  EXPECT_EQ(PixelValue(m[0]) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(PixelValue(m[5]) & 0xFFFFFF, 0u);

  // The shadow grows the image by the offset.
  TuiBitmap32 image(4, 4, true);
  DrawBitmapShadow(&image, &mask, 2, true, clBlue);
  // 4 pixels plus the offset of 2.
  EXPECT_EQ(image.GetWidth(), 6);
  EXPECT_EQ(image.GetHeight(), 6);
}

TEST(Bitmaps, StreamingClassesAreRegistered) {
  EXPECT_EQ(GetClass("TuiBitmap"), TuiBitmap::StaticClass());
  EXPECT_EQ(GetClass("TuiBitmap32"), TuiBitmap32::StaticClass());
  std::unique_ptr<TGraphic> made = TuiBitmap32().CreateNew();
  // CreateNew must make its own class, not a plain bitmap, although it answers a TGraphic.
  EXPECT_NE(dynamic_cast<TuiBitmap32*>(made.get()), nullptr);
}

}  // namespace
