/*
 * Exercises the GDI+ binding, the images built on it and the PNG picture class. MakeBitmap
 * produces sources with known pixels, PixelOf reads an image's own pixels, and TTarget shows what
 * drawing to a device context left behind. The loaded library, its name, the entry lookup and the
 * registered classes are shared by the whole process. Tests that replace them therefore finalise
 * the classes, unload, change the setting and initialise again, and must restore the normal state
 * before they end, because the other tests expect a working library.
 */
#include "uiGdiPlus.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Picture.h"
#include "ui/foundation/testsupport/uiTestSeams.h"

namespace {

// A 32-bit bitmap whose pixels are given as 0xAARRGGBB (premultiplied).
std::unique_ptr<TBitmap> MakeBitmap(Integer W, Integer H, TPixelFormat Format,
                                    const std::function<DWORD(Integer, Integer)>& Pixel) {
  // Pixels are always written as 32-bit values and converted afterwards, so the callback has one
  // layout whatever Format is. For pf24bit the top byte it returns is lost.
  auto bitmap = std::make_unique<TBitmap>(W, H, pf32bit);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<DWORD*>(bitmap->ScanLine(y));
    for (Integer x = 0; x < W; ++x) row[x] = Pixel(x, y);
  }
  if (Format != pf32bit) bitmap->SetPixelFormat(Format);
  return bitmap;
}

// Fetches all the pixels on each call and picks one from the row-by-row array: (0, 2) in an image
// 4 wide is element 8. Copying its four bytes into a DWORD gives 0xAARRGGBB. X and Y must lie
// inside the image.
DWORD PixelOf(TgxGPImage* Image, Integer X, Integer Y) {
  TgxRGBColors colors;
  Image->GetBits(colors);
  DWORD value;
  std::memcpy(&value, &colors[static_cast<size_t>(Y * Image->GetWidth() + X)], 4);
  return value;
}

// A 32-bit canvas filled with one colour.
struct TTarget {
  std::unique_ptr<TBitmap> Bitmap;
  TTarget(Integer W, Integer H, DWORD Fill) { Bitmap = MakeBitmap(W, H, pf32bit, [&](Integer, Integer) { return Fill; }); }
  HDC DC() { return Bitmap->GetCanvas()->GetHandle(); }
  DWORD At(Integer X, Integer Y) {
    // GDI may still hold batched drawing calls; without the flush the pixel memory could be read
    // before they have taken effect.
    GdiFlush();
    // The top byte is masked off, so expectations are plain 0xRRGGBB values and do not depend on
    // what drawing did to the alpha.
    return static_cast<DWORD*>(Bitmap->ScanLine(Y))[X] & 0xFFFFFF;
  }
};

TEST(GdiPlusBinding, LoadedLibraryStartsAndRegistersThePngPicture) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  EXPECT_EQ(GetGdiPlusEntryCount(), 97);
  for (Integer i = 0; i < GetGdiPlusEntryCount(); ++i) EXPECT_NE(GetGdiPlusEntry(i), nullptr) << GetGdiPlusEntryName(i);
  // 96 is the last index of the 97 entries, so this pins the end of the table as well as its size.
  EXPECT_STREQ(GetGdiPlusEntryName(96), "GdipCloneBitmapAreaI");
  EXPECT_EQ(GetGdiPlusImageClass(), TgxGPImage::ImageClass());
  const CLSID& clsid = GetPngEncoderClsid();
  EXPECT_NE(clsid, CLSID{});
  const TFileFormat* format = TPicture::FindFileFormat("png");
  ASSERT_NE(format, nullptr);
  EXPECT_NE(dynamic_cast<TgxPNGImage*>(format->Create().get()), nullptr);
  EXPECT_EQ(GetClass("TgxPNGImage"), TgxPNGImage::StaticClass());
}

TEST(GdiPlusBinding, UnitsLoaderRunsFinalisationsLastFirst) {
  // Static so that the lambdas can reach it without a capture; only captureless ones convert to
  // plain function pointers.
  static std::vector<int> calls;
  // The static list outlives one run of the test, so a repeated run would otherwise start with the
  // old entries.
  calls.clear();
  TgxUnitsLoader loader;
  loader.RegisterUnitProcs([] { calls.push_back(1); }, [] { calls.push_back(-1); });
  loader.RegisterUnitProcs(nullptr, [] { calls.push_back(-2); });
  // Kept in a variable because the same value has to be passed again to find the entry when it is
  // unregistered.
  TgxUnitProc third = [] { calls.push_back(-3); };
  loader.RegisterUnitProcs(nullptr, third);
  EXPECT_EQ(calls, (std::vector<int>{1}));  // a program runs initialisations at once
  // Unregistering runs the finalisation at once, which puts -3 ahead of the others. Finalize then
  // takes the remaining two from the back, giving -2 and -1.
  loader.UnregisterUnitProcs(third);
  loader.UnregisterUnitProcs(third);  // no longer listed: not run again
  loader.Finalize();
  EXPECT_EQ(calls, (std::vector<int>{1, -3, -2, -1}));
  EXPECT_EQ(loader.GetFinalizationCount(), 0);
  EXPECT_FALSE(IsLibraryModule());
  EXPECT_NO_THROW(CheckGdiPlusFinalized());
  // The shared loader's flag was cleared with it; set it again for the
  // process's own shut-down.
  TgxUnitsLoader().RegisterUnitProcs([] {}, nullptr);
}

TEST(GdiPlusImage, BitmapsBecomeImagesWithTheirAlpha) {
  // The pixels are premultiplied, so no colour channel may exceed the alpha: 0x10, 0x20 and 0x30
  // all stay below 0x40.
  auto translucent = MakeBitmap(4, 3, pf32bit, [](Integer x, Integer y) { return x == 0 ? 0x40102030u : 0xFF0000FFu; });
  auto image = CreateImageFromBitmap(translucent.get());
  ASSERT_NE(image->GetHandle(), nullptr);
  EXPECT_EQ(image->GetBounds(), (TRect{0, 0, 4, 3}));
  EXPECT_EQ(PixelOf(image.get(), 0, 2), 0x40102030u);
  EXPECT_EQ(PixelOf(image.get(), 3, 0), 0xFF0000FFu);

  // A 24-bit bitmap has no alpha, so its image must come out fully opaque: 0x336699 is read back
  // as 0xFF336699.
  auto opaque = MakeBitmap(4, 3, pf24bit, [](Integer, Integer) { return 0x00336699u; });
  auto solid = CreateImageFromBitmap(opaque.get());
  EXPECT_EQ(PixelOf(solid.get(), 1, 1), 0xFF336699u);

  // A clone of a pixel-backed image shares the pixels.
  auto clone = image->Clone();
  EXPECT_EQ(clone->GetBitsArray(), image->GetBitsArray());
  EXPECT_EQ(clone->GetWidth(), 4);
}

TEST(GdiPlusImage, ShortBitsAreRefused) {
  // A 4 x 4 image needs 16 pixels and gets 10. The refusal shows as an image without handle or
  // size, not as an exception or a null pointer.
  auto bits = std::make_shared<TgxRGBColors>(10);
  auto image = TgxGPImage::ImageClass()->CreateFromBits(4, 4, bits, true);
  EXPECT_EQ(image->GetHandle(), nullptr);
  EXPECT_EQ(image->GetWidth(), 0);
}

TEST(PngImage, SavesPngAndReadsItBack) {
  // The diagonal is half-transparent red: alpha 0x80 with the red channel already scaled to 0x40.
  // It makes the round trip cover partial alpha as well as opaque pixels.
  auto bitmap = MakeBitmap(5, 4, pf32bit, [](Integer x, Integer y) { return x == y ? 0x80400000u : 0xFF00FF00u; });
  TgxPNGImage png;
  png.Assign(bitmap.get());
  EXPECT_EQ(png.GetWidth(), 5);
  EXPECT_EQ(png.GetHeight(), 4);
  EXPECT_FALSE(png.GetEmpty());
  EXPECT_TRUE(png.GetTransparent());
  // The size belongs to the picture data, so setting a width is ignored.
  png.SetWidth(50);
  EXPECT_EQ(png.GetWidth(), 5);

  TMemoryStream stream;
  png.SaveToStream(&stream);
  ASSERT_GT(stream.GetSize(), 8);
  EXPECT_EQ(std::memcmp(stream.Memory(), "\x89PNG", 4), 0);

  TgxPNGImage loaded;
  // Saving leaves the position at the end of the stream, and loading starts at the current
  // position.
  stream.SetPosition(0);
  loaded.LoadFromStream(&stream);
  EXPECT_EQ(loaded.GetWidth(), 5);
  // Has to be checked before IsEqualImage, which needs the pixels and makes the loaded image
  // create its array.
  EXPECT_EQ(loaded.GetImage()->GetBitsArray(), nullptr);  // decoded: no pixel array yet
  EXPECT_TRUE(png.IsEqualImage(&loaded));
  EXPECT_NE(loaded.GetImage()->GetBitsArray(), nullptr);

  TgxPNGImage other;
  // The temporary bitmap is gone after this statement, so the comparison below works on pixels the
  // picture holds itself. They differ from the first picture only on the diagonal; the size is the
  // same.
  other.Assign(MakeBitmap(5, 4, pf32bit, [](Integer, Integer) { return 0xFF00FF00u; }).get());
  EXPECT_FALSE(png.IsEqualImage(&other));
  TgxPNGImage empty1, empty2;
  EXPECT_TRUE(empty1.IsEqualImage(&empty2));
  EXPECT_FALSE(png.IsEqualImage(&empty1));
}

TEST(PngImage, ADecodedStreamReadsOnlyWhatFollowsThePosition) {
  TgxPNGImage png;
  png.Assign(MakeBitmap(3, 2, pf32bit, [](Integer, Integer) { return 0xFF0000FFu; }).get());
  TMemoryStream saved;
  png.SaveToStream(&saved);
  // Junk before the picture, the picture, and nothing after it.
  TMemoryStream stream;
  stream.WriteBuffer("junk!", 5);
  stream.WriteBuffer(saved.Memory(), saved.GetSize());
  // Skips the five junk bytes. The decoder must treat this position as the start of the picture,
  // and afterwards the stream stands at its end.
  stream.SetPosition(5);
  auto image = GetGdiPlusImageClass()->Create();
  image->CreateHandleFromStream(&stream);
  ASSERT_NE(image->GetHandle(), nullptr);
  EXPECT_EQ(image->GetWidth(), 3);
  EXPECT_EQ(image->GetHeight(), 2);
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
  EXPECT_EQ(PixelOf(image.get(), 2, 1), 0xFF0000FFu);
}

TEST(PngImage, StreamKindsAndEmptyStreams) {
  TgxPNGImage png;
  TMemoryStream shortStream;
  // The eight signature bytes are right, but only five bytes follow, too few for a picture.
  // Loading must leave the object empty without throwing.
  shortStream.WriteBuffer("\x89PNG\r\n\x1A\n12345", 13);
  shortStream.SetPosition(0);
  png.LoadFromStream(&shortStream);
  EXPECT_TRUE(png.GetEmpty());
  EXPECT_EQ(png.GetWidth(), 0);

  // A Windows bitmap file is read as one, and saving gives PNG.
  auto bitmap = MakeBitmap(3, 2, pf24bit, [](Integer, Integer) { return 0x00123456u; });
  TMemoryStream bmp;
  bitmap->SaveToStream(&bmp);
  bmp.SetPosition(0);
  png.LoadFromStream(&bmp);
  EXPECT_EQ(png.GetWidth(), 3);
  EXPECT_EQ(png.GetHeight(), 2);
  EXPECT_EQ(PixelOf(png.GetImage(), 2, 1), 0xFF123456u);
  TMemoryStream saved;
  png.SaveToStream(&saved);
  EXPECT_EQ(std::memcmp(saved.Memory(), "\x89PNG", 4), 0);

  TMemoryStream nothing;
  // Loading from an empty stream also drops the picture held before, and saving after that writes
  // no bytes at all.
  png.LoadFromStream(&nothing);
  EXPECT_EQ(png.GetImage(), nullptr);
  TMemoryStream none;
  png.SaveToStream(&none);
  EXPECT_EQ(none.GetSize(), 0);
}

TEST(PngImage, AssignsToAndFromBitmapsAndRefusesOthers) {
  TgxPNGImage png;
  png.Assign(MakeBitmap(2, 2, pf32bit, [](Integer, Integer) { return 0xFF204060u; }).get());
  TBitmap bitmap;
  bitmap.Assign(&png);
  EXPECT_EQ(bitmap.GetWidth(), 2);
  // Reading element 1 as a DWORD relies on the bitmap having become 32-bit through the assignment.
  EXPECT_EQ(static_cast<DWORD*>(bitmap.ScanLine(1))[1] & 0xFFFFFF, 0x204060u);

  TgxPNGImage copy;
  copy.Assign(&png);
  EXPECT_TRUE(copy.IsEqualImage(&png));
  // Equal pixels but separate image objects: assigning one picture to another does not make them
  // share the image.
  EXPECT_NE(copy.GetImage(), png.GetImage());

  TStringList unrelated;
  EXPECT_THROW(png.Assign(&unrelated), EConvertError);
}

TEST(GdiPlusDrawing, ScaledDrawingKeepsEverySourceSize) {
  // Blue with a red last column and row.
  auto bitmap = MakeBitmap(16, 16, pf32bit,
                           [](Integer x, Integer y) { return x == 15 || y == 15 ? 0xFFFF0000u : 0xFF0000FFu; });
  auto image = CreateImageFromBitmap(bitmap.get());
  TTarget big(32, 32, 0);
  image->DrawToDC(big.DC(), TRect{0, 0, 32, 32});
  // The renderer's edge sampling reaches past the source rectangle, so only
  // the inside is certain: blue, untouched by the red edge.
  EXPECT_EQ(big.At(8, 8) >> 16, 0u);
  // Target (16, 16) falls on source (8, 8) at a scale of two, well inside the blue area.
  EXPECT_GT(big.At(16, 16) & 0xFF, 0u);

  // Made smaller it draws (the exact samples are the renderer's).
  TTarget small(8, 8, 0);
  image->DrawToDC(small.DC(), TRect{0, 0, 8, 8});
  EXPECT_GT(small.At(4, 4) & 0xFF, 0u);

  // One pixel enlarged keeps it: its source is not cut to nothing.
  auto dot = CreateImageFromBitmap(MakeBitmap(1, 1, pf32bit, [](Integer, Integer) { return 0xFF00FF00u; }).get());
  TTarget four(4, 4, 0);
  dot->DrawToDC(four.DC(), TRect{0, 0, 4, 4});
  EXPECT_GT((four.At(2, 2) >> 8) & 0xFF, 0u);
}

TEST(GdiPlusDrawing, HiddenDestinationDrawsNothing) {
  auto image = CreateImageFromBitmap(MakeBitmap(4, 4, pf32bit, [](Integer, Integer) { return 0xFF00FF00u; }).get());
  TTarget target(20, 20, 0x000000FF);
  // The clip covers 10 to 20 and the destination 0 to 8, so they do not meet and the blue fill
  // must survive.
  HRGN clip = CreateRectRgn(10, 10, 20, 20);
  SelectClipRgn(target.DC(), clip);
  // SelectClipRgn works with a copy of the region, so the handle can be deleted while the clipping
  // is still in force.
  DeleteObject(clip);
  image->DrawToDC(target.DC(), TRect{0, 0, 8, 8});
  SelectClipRgn(target.DC(), nullptr);
  EXPECT_EQ(target.At(3, 3), 0x0000FFu);
}

TEST(GdiPlusDrawing, ConstantOpacityAndBlend) {
  auto white = CreateImageFromBitmap(MakeBitmap(4, 4, pf32bit, [](Integer, Integer) { return 0xFFFFFFFFu; }).get());
  auto black = CreateImageFromBitmap(MakeBitmap(2, 2, pf32bit, [](Integer, Integer) { return 0xFF000000u; }).get());

  // Opacity 0 keeps the white image as it was, including its size of 4 x 4.
  auto none = white->Blend(black.get(), 0);
  EXPECT_EQ(none->GetWidth(), 4);
  EXPECT_EQ(PixelOf(none.get(), 3, 3), 0xFFFFFFFFu);
  auto full = white->Blend(black.get(), 255);
  EXPECT_EQ(PixelOf(full.get(), 0, 0), 0xFF000000u);
  // The black image is only 2 x 2; a black far corner shows that it was stretched over the whole
  // white one.
  EXPECT_EQ(PixelOf(full.get(), 3, 3), 0xFF000000u);
  auto half = white->Blend(black.get(), 128);
  DWORD mid = PixelOf(half.get(), 1, 1) & 0xFF;
  // 128 of 255 black over white leaves 255 - 128 = 127. The tolerance allows for rounding in the
  // renderer.
  EXPECT_NEAR(static_cast<int>(mid), 127, 3);

  TTarget target(4, 4, 0);
  void* graphics = nullptr;
  using TCreate = int(WINAPI*)(HDC, void**);
  using TDelete = int(WINAPI*)(void*);
  Integer create = -1, destroy = -1;
  // Both entries are found by name, so the test does not depend on their place in the table.
  for (Integer i = 0; i < GetGdiPlusEntryCount(); ++i) {
    if (std::strcmp(GetGdiPlusEntryName(i), "GdipCreateFromHDC") == 0) create = i;
    if (std::strcmp(GetGdiPlusEntryName(i), "GdipDeleteGraphics") == 0) destroy = i;
  }
  reinterpret_cast<TCreate>(reinterpret_cast<void (*)()>(GetGdiPlusEntry(create)))(target.DC(), &graphics);
  white->DrawToGraphics(graphics, TRect{0, 0, 4, 4}, white->GetBounds(), 64);
  // The graphics object is deleted before the pixels are read, so no drawing is left pending in
  // it. White at opacity 64 over black gives about 64 in each channel.
  reinterpret_cast<TDelete>(reinterpret_cast<void (*)()>(GetGdiPlusEntry(destroy)))(graphics);
  EXPECT_NEAR(static_cast<int>(target.At(1, 1) & 0xFF), 64, 3);
}

TEST(PngImage, ClipboardCopyIsComposedOverWhite) {
  TgxPNGImage png;
  // The first pixel is fully transparent and must turn white, since the clipboard bitmap carries
  // no transparency; the opaque ones keep their dark blue.
  png.Assign(MakeBitmap(3, 1, pf32bit, [](Integer x, Integer) { return x == 0 ? 0u : 0xFF000080u; }).get());
  Word format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  png.SaveToClipboardFormat(format, data, palette);
  EXPECT_EQ(format, CF_BITMAP);
  ASSERT_NE(data, nullptr);
  TBitmap copy;
  copy.SetHandle(static_cast<HBITMAP>(data));
  // Converted so that each pixel can be read as one DWORD, whatever depth the clipboard bitmap
  // had.
  copy.SetPixelFormat(pf32bit);
  EXPECT_EQ(static_cast<DWORD*>(copy.ScanLine(0))[0] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(static_cast<DWORD*>(copy.ScanLine(0))[2] & 0xFFFFFF, 0x000080u);

  TgxPNGImage back;
  back.LoadFromClipboardFormat(CF_BITMAP, copy.GetHandle(), nullptr);
  EXPECT_EQ(back.GetWidth(), 3);
  // A format other than a bitmap is refused with an exception, unlike unreadable stream data,
  // which leaves the picture empty.
  EXPECT_THROW(back.LoadFromClipboardFormat(CF_TEXT, nullptr, nullptr), EInvalidGraphic);
}

// The binding asks only for what it calls: a library without an entry the
// code never calls still serves, one without a called entry does not.
TEST(GdiPlusBinding, OnlyTheCalledEntriesMustBePresent) {
  Integer required = 0;
  for (Integer i = 0; i < GetGdiPlusEntryCount(); ++i) required += IsGdiPlusEntryRequired(i) ? 1 : 0;
  // Only 25 of the 97 entries are required. Code that starts calling another entry has to mark it
  // as required and raise this number.
  EXPECT_EQ(required, 25);
  struct {
    const char* Missing;
    bool Available;
  } cases[] = {{"GdipDrawArcI", true}, {"GdipCloneBitmapAreaI", true}, {"GdipCreateFromHDC", false},
               {"GdipGetImageHeight", false}};
  for (const auto& c : cases) {
    // Entries are looked up while the library is being bound, so the classes are finalised and the
    // library unloaded before the lookup changes; otherwise the addresses already found would stay
    // in use.
    FinalizeGdiPlusClasses();
    UnloadGdiPlus();
    SetGdiPlusEntryLookup([&](HMODULE Library, const char* Name) -> FARPROC {
      // Hides exactly one entry and passes the rest to the real library.
      return std::strcmp(Name, c.Missing) == 0 ? nullptr : GetProcAddress(Library, Name);
    });
    InitializeGdiPlusClasses();
    EXPECT_EQ(IsGdiPlusAvailable(), c.Available) << c.Missing;
    if (c.Available) {
      auto bitmap = MakeBitmap(2, 2, pf32bit, [](Integer, Integer) { return 0xFF00FF00u; });
      auto image = CreateImageFromBitmap(bitmap.get());
      TTarget target(2, 2, 0);
      image->DrawToDC(target.DC(), TRect{0, 0, 2, 2});
      EXPECT_EQ(target.At(1, 1), 0x00FF00u) << c.Missing;
    } else {
      // One missing required entry makes the whole binding unavailable, and images then come from
      // the null class.
      EXPECT_EQ(GetGdiPlusImageClass(), TgxGPNullImage::ImageClass()) << c.Missing;
    }
  }
  FinalizeGdiPlusClasses();
  UnloadGdiPlus();
  // The lookup refers to the local table of cases, so it must be removed before this test returns.
  SetGdiPlusEntryLookup(nullptr);
  InitializeGdiPlusClasses();
  ASSERT_TRUE(IsGdiPlusAvailable());
  EXPECT_EQ(GetGdiPlusImageClass(), TgxGPImage::ImageClass());
}

TEST(GdiPlusBinding, WithoutTheLibraryImagesStayEmpty) {
  FinalizeGdiPlusClasses();
  UnloadGdiPlus();
  SetGdiPlusLibraryName("no-such-gdiplus.dll");
  InitializeGdiPlusClasses();
  EXPECT_FALSE(IsGdiPlusAvailable());
  EXPECT_FALSE(IsGdiPlusAvailable());  // tried again, still missing
  EXPECT_EQ(GetGdiPlusImageClass(), TgxGPNullImage::ImageClass());
  // The PNG format is registered only while the library works, so its lookup fails here and
  // succeeds again after the restore below.
  EXPECT_EQ(TPicture::FindFileFormat("png"), nullptr);
  {
    auto bitmap = MakeBitmap(4, 4, pf32bit, [](Integer, Integer) { return 0xFFFFFFFFu; });
    auto image = CreateImageFromBitmap(bitmap.get());
    // The factory still returns an object, so callers need no null check: drawing it leaves the
    // target alone, and blending it gives another image without a handle.
    EXPECT_NE(dynamic_cast<TgxGPNullImage*>(image.get()), nullptr);
    EXPECT_EQ(image->GetHandle(), nullptr);
    EXPECT_EQ(image->GetWidth(), 0);
    TTarget target(4, 4, 0x000000FF);
    image->DrawToDC(target.DC(), TRect{0, 0, 4, 4});
    EXPECT_EQ(target.At(1, 1), 0x0000FFu);
    EXPECT_EQ(image->Blend(image.get(), 128)->GetHandle(), nullptr);

    TgxPNGImage png;
    png.Assign(bitmap.get());
    EXPECT_TRUE(png.GetEmpty());
    TMemoryStream out;
    png.SaveToStream(&out);
    EXPECT_EQ(out.GetSize(), 0);
  }
  SetGdiPlusLibraryName("gdiplus.dll");
  // No library was loaded under the wrong name, so restoring the name and initialising again is
  // enough.
  InitializeGdiPlusClasses();
  EXPECT_TRUE(IsGdiPlusAvailable());
  EXPECT_EQ(GetGdiPlusImageClass(), TgxGPImage::ImageClass());
  EXPECT_NE(TPicture::FindFileFormat("png"), nullptr);
}

}  // namespace
