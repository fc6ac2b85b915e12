/*
 * Runs an image list through its edits and checks its two sides against each other: the system
 * list, counted by GetCount, and the kept originals in GetImageInfos. Tiles come from strip, pass
 * through adding, moving, assigning, storing or drawing, and are read back as single pixels by
 * pixelAt and imagePixel. The storage tests search the written bytes for property names, and also
 * build streams by hand with putName and putBinary to feed the reader forms the writer does not
 * produce. The tests build their own lists, so they need no order among themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "gxPlatform.h"
#include "uiBitmaps.h"
#include "uiImageList.h"

namespace {

// A 32-bit bitmap of Count 16 x 16 tiles side by side; tile i is filled
// with Colors[i] (premultiplied, alpha in the last byte).
std::unique_ptr<TuiBitmap32> strip(std::initializer_list<RGBQUAD> colors, Integer tileWidth = 16) {
  // Four colours at the default tile width give a 64 x 16 bitmap, or 1024 pixels.
  const Integer w = tileWidth * static_cast<Integer>(colors.size());
  auto bitmap = std::make_unique<TuiBitmap32>(w, 16);
  TRGBColors pixels(static_cast<size_t>(w) * 16);
  // Pixels are laid out row by row. x / tileWidth picks the colour: at width 16, x = 15 still
  // takes colour 0 and x = 16 takes colour 1.
  for (Integer y = 0; y < 16; ++y)
    for (Integer x = 0; x < w; ++x) pixels[static_cast<size_t>(y * w + x)] = colors.begin()[x / tileWidth];
  PutBitmapColorsAndFree(bitmap.get(), pixels, true);
  return bitmap;
}

// Reads the whole bitmap out and indexes it row by row, the layout strip writes. On a bitmap 16
// wide, (8, 8) is element 136. Nothing checks x and y, so they must lie inside the bitmap.
RGBQUAD pixelAt(TBitmap* bitmap, Integer x, Integer y) {
  TRGBColors colors;
  GetBitmapColors(bitmap, true, colors);
  return colors[static_cast<size_t>(y * bitmap->GetWidth() + x)];
}

// Samples the centre of a 16 x 16 copy, so it suits lists with tiles of that size only. It goes
// through CopyImageAt, whereas pixelAt on an item of GetImageInfos looks at the kept side
// directly.
RGBQUAD imagePixel(TuiImageList& list, Integer index) {
  TuiBitmap32 image(16, 16);
  list.CopyImageAt(index, &image, nullptr);
  return pixelAt(&image, 8, 8);
}

// RGBQUAD has no equality operator, so the two are compared through PixelValue.
bool samePixel(const RGBQUAD& a, const RGBQUAD& b) { return PixelValue(a) == PixelValue(b); }

// RGBQUAD starts with blue, then green and red, which is why red is the third value here.
const RGBQUAD kRed{0, 0, 255, 255};
const RGBQUAD kGreen{0, 255, 0, 255};
const RGBQUAD kBlue{255, 0, 0, 255};
const RGBQUAD kWhite{255, 255, 255, 255};
const RGBQUAD kHalfRed{0, 0, 128, 128};  // premultiplied red at half opacity

// The length is passed explicitly because the stored form holds zero bytes, which would otherwise
// end the string before the later property names.
std::string bytesOf(TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

TEST(ImageList, StripsAreCutIntoKeptTilesOnlyWhenWhole) {
  TuiImageList list;
  // AddBitmap returns the index of the first image added. The strip is 64 wide, so 64 / 16 = 4
  // images go in, starting at 0.
  EXPECT_EQ(list.AddBitmap(strip({kRed, kGreen, kBlue, kWhite}).get(), nullptr), 0);
  EXPECT_EQ(list.GetCount(), 4);
  // An ASSERT, since the next lines reach into item 2 and must not run when it is absent.
  ASSERT_EQ(list.GetImageInfos()->GetCount(), 4);
  EXPECT_EQ(list.GetImageInfos()->GetItem(2)->GetImage()->GetWidth(), 16);
  // Item 2 was cut from columns 32 to 47 of the strip, so its pixel (3, 3) was column 35 there,
  // inside the blue tile.
  EXPECT_TRUE(samePixel(pixelAt(list.GetImageInfos()->GetItem(2)->GetImage(), 3, 3), kBlue));

  // Not a whole number of tiles: the system list takes what fits, the kept
  // copy is the whole bitmap.
  TuiImageList partial;
  // 60 / 16 is 3 with 12 columns left over. The system list therefore counts 3 while the kept side
  // holds one item, so the two counts can differ after such an add.
  auto bitmap = std::make_unique<TuiBitmap32>(60, 16);
  partial.AddBitmap(bitmap.get(), nullptr);
  EXPECT_EQ(partial.GetCount(), 3);
  ASSERT_EQ(partial.GetImageInfos()->GetCount(), 1);
  EXPECT_EQ(partial.GetImageInfos()->GetItem(0)->GetImage()->GetWidth(), 60);

  // A width of 60 is no multiple of 16, so the bitmap counts as one image. The 32 x 16 strips
  // divide evenly: 2 tiles of 16 x 16, or 2 columns by 2 rows = 4 tiles of 16 x 8.
  EXPECT_EQ(ImageCountInBitmap(bitmap.get(), 16, 16), 1);
  EXPECT_EQ(ImageCountInBitmap(strip({kRed, kRed}).get(), 16, 16), 2);
  EXPECT_EQ(ImageCountInBitmap(strip({kRed, kRed}).get(), 16, 8), 4);
  EXPECT_EQ(list.AddBitmap(nullptr, nullptr), -1);
}

TEST(ImageList, KeptImagesKeepTheirAlpha) {
  TuiImageList list;
  // The half-opaque tile is the telling one: both its red and its alpha must come back as exactly
  // 128.
  list.AddBitmap(strip({kHalfRed, kGreen}).get(), nullptr);
  EXPECT_TRUE(samePixel(imagePixel(list, 0), kHalfRed));
  EXPECT_TRUE(samePixel(imagePixel(list, 1), kGreen));
  // Invalid indexes leave the target alone.
  TuiBitmap32 untouched(2, 2);
  list.CopyImageAt(5, &untouched, nullptr);
  EXPECT_EQ(untouched.GetWidth(), 2);

  TuiImageInfo info;
  // A valid index fills the entry. An index past the end empties it instead of leaving it alone as
  // CopyImageAt does; the mask colour is set to clRed first so that its return to clNone can be
  // seen.
  list.CopyImageEntry(0, &info);
  EXPECT_TRUE(samePixel(pixelAt(info.GetImage(), 0, 0), kHalfRed));
  info.SetMaskColor(clRed);
  list.CopyImageEntry(7, &info);
  EXPECT_TRUE(info.GetImage()->GetEmpty());
  EXPECT_TRUE(info.GetMask()->GetEmpty());
  EXPECT_EQ(info.GetMaskColor(), clNone);
}

TEST(ImageList, MaskedBitmapsKeepTheirColourAndTheCallersBitmap) {
  TuiImageList list;
  auto image = strip({kRed});
  TBitmap plain;
  plain.Assign(image.get());
  // A 24-bit bitmap has no alpha byte, so transparency can come only from the mask colour.
  plain.SetPixelFormat(pf24bit);
  EXPECT_EQ(list.AddMaskedBitmap(&plain, clRed), 0);
  ASSERT_EQ(list.GetImageInfos()->GetCount(), 1);
  EXPECT_EQ(list.GetImageInfos()->GetItem(0)->GetMaskColor(), clRed);
  // The system call blackens masked pixels: it must not have had ours.
  EXPECT_EQ(ColorToRGB(plain.GetCanvas()->GetPixels(3, 3)), ColorToRGB(clRed));
  // Every pixel of the tile has the mask colour, so the mask must be white, meaning transparent,
  // wherever it is sampled.
  TuiBitmap mask(16, 16, pf1bit);
  list.CopyImageAt(0, nullptr, &mask);
  EXPECT_EQ(ColorToRGB(mask.GetCanvas()->GetPixels(3, 3)), ColorToRGB(clWhite));
}

TEST(ImageList, MoveInsertReplaceAndDeleteKeepBothSidesInStep) {
  TuiImageList list;
  const RGBQUAD yellow{0, 255, 255, 255};
  list.AddBitmap(strip({kRed, kGreen, kBlue, kWhite}).get(), nullptr);
  // The image is taken out and put back at index 3, so those between slide down by one: red,
  // green, blue, white becomes green, blue, white, red.
  list.MoveImage(0, 3);
  const RGBQUAD moved[] = {kGreen, kBlue, kWhite, kRed};
  for (Integer i = 0; i < 4; ++i) {
    // The first check reads through CopyImageAt and the second reads the kept item itself, so a
    // move made on one side only would show.
    EXPECT_TRUE(samePixel(imagePixel(list, i), moved[i])) << i;
    EXPECT_TRUE(samePixel(pixelAt(list.GetImageInfos()->GetItem(i)->GetImage(), 1, 1), moved[i])) << i;
  }
  list.MoveImage(0, 9);  // invalid: nothing
  EXPECT_TRUE(samePixel(imagePixel(list, 0), kGreen));

  // Both tiles of the strip go in before the old index 1, in order, and the count grows from 4 to
  // 6.
  list.InsertBitmap(1, strip({yellow, yellow}).get(), nullptr);
  ASSERT_EQ(list.GetCount(), 6);
  const RGBQUAD inserted[] = {kGreen, yellow, yellow, kBlue, kWhite, kRed};
  for (Integer i = 0; i < 6; ++i) EXPECT_TRUE(samePixel(imagePixel(list, i), inserted[i])) << i;
  list.InsertBitmap(7, strip({yellow}).get(), nullptr);  // beyond the end: nothing
  list.InsertBitmap(-1, strip({yellow}).get(), nullptr);
  EXPECT_EQ(list.GetCount(), 6);

  // Replacing keeps the count, and the neighbour at index 1 must stay as it was.
  list.ReplaceBitmap(0, strip({kHalfRed}).get(), nullptr);
  EXPECT_EQ(list.GetCount(), 6);
  EXPECT_TRUE(samePixel(imagePixel(list, 0), kHalfRed));
  EXPECT_TRUE(samePixel(imagePixel(list, 1), yellow));

  // Indexes 1 and 2 are both yellow, so index 1 is still yellow after the deletion. The two counts
  // show that an image went, and the colour shows that its neighbour moved up.
  list.DeleteImage(1);
  EXPECT_EQ(list.GetCount(), 5);
  EXPECT_EQ(list.GetImageInfos()->GetCount(), 5);
  EXPECT_TRUE(samePixel(imagePixel(list, 1), yellow));
  list.ClearImages();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetImageInfos()->GetCount(), 0);
}

TEST(ImageList, ChangesUnderTheLockAreReportedOnce) {
  TuiImageList list;
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  auto image = strip({kRed});
  // Ten adds under the lock give no report until EndChanges releases it, and then a single one. An
  // add outside the lock reports at once, which takes the count from 1 to 2.
  list.BeginChanges();
  for (int i = 0; i < 10; ++i) list.AddBitmap(image.get(), nullptr);
  EXPECT_EQ(changes, 0);
  list.EndChanges(true);
  EXPECT_EQ(changes, 1);
  list.EndChanges(true);  // not locked: nothing
  EXPECT_EQ(changes, 1);
  list.AddBitmap(image.get(), nullptr);
  EXPECT_EQ(changes, 2);
}

TEST(ImageList, AssignKeepsAlphaFromOurListsAndCopiesOtherLists) {
  TuiImageList source;
  // A colour other than the default, so that the copy proves Assign carries the settings as well
  // as the images.
  source.SetBlendColor(clRed);
  source.AddBitmap(strip({kHalfRed, kGreen}).get(), nullptr);
  TuiImageList copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.GetBlendColor(), clRed);
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetImageInfos()->GetCount(), 2);
  EXPECT_TRUE(samePixel(imagePixel(copy, 0), kHalfRed));
  TuiImageList second;
  second.Assign(&source);
  // Two separate copies of one source must compare equal, so the comparison goes by content and
  // not by identity.
  EXPECT_TRUE(ImageListsEqual(&copy, &second));

  // A plain TImageList has no kept images to hand over, so Assign has to make them from the system
  // images: three go in and three kept items come out.
  TImageList plain(16, 16);
  plain.SetColorDepth(cd32Bit);
  auto image = strip({kBlue, kGreen, kRed});
  plain.Add(image.get(), nullptr);
  TuiImageList fromPlain;
  fromPlain.Assign(&plain);
  ASSERT_EQ(fromPlain.GetCount(), 3);
  EXPECT_EQ(fromPlain.GetImageInfos()->GetCount(), 3);
  // Only colour is checked for this path; the alpha of an image taken from a plain list is not
  // tested here.
  const RGBQUAD p = imagePixel(fromPlain, 2);
  EXPECT_EQ(p.rgbRed, 255);
  EXPECT_EQ(p.rgbBlue, 0);

  // The lists hold 2 and 3 images, so they differ. Two empty lists count as equal.
  EXPECT_FALSE(ImageListsEqual(&copy, &fromPlain));
  TuiImageList emptyA, emptyB;
  EXPECT_TRUE(ImageListsEqual(&emptyA, &emptyB));
}

TEST(ImageList, StoredFormRoundTripsKeptImagesPlainAndCompressed) {
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "plain");
    // The tiles are 8 wide while the list that reads them back starts with its default size, so a
    // width of 8 there can only come from the stream.
    TuiImageList list(8, 16);
    list.SetCompressData(compress);
    list.SetDesignInfo(0x00100020);
    list.SetDrawingStyle(dsSelected);
    list.AddBitmap(strip({kHalfRed, kGreen, kBlue}, 8).get(), nullptr);
    TMemoryStream stored;
    list.WriteProperties(&stored);
    EXPECT_EQ(list.GetFormatVersion(), 1);
    const std::string bytes = bytesOf(stored);
    EXPECT_NE(bytes.find("FormatVersion"), std::string::npos);
    EXPECT_NE(bytes.find("ImageInfo"), std::string::npos);
    // The bytes XDBM must appear in the compressed form and be absent from the plain one. This
    // shows that the flag changed the data and was not merely stored.
    EXPECT_EQ(bytes.find("XDBM") != std::string::npos, compress);
    // The older Bitmap property is not written; it is only accepted on reading.
    EXPECT_EQ(bytes.find("Bitmap"), std::string::npos);

    // Writing leaves the position at the end, so the stream has to be rewound before it is read.
    stored.SetPosition(0);
    TuiImageList read;
    read.ReadProperties(&stored);
    // The reader must stop exactly behind the end mark, neither short of it nor beyond.
    EXPECT_EQ(stored.GetPosition(), stored.GetSize());
    EXPECT_EQ(read.GetWidth(), 8);
    EXPECT_EQ(read.GetCompressData(), compress);
    EXPECT_EQ(read.GetDrawingStyle(), dsSelected);
    EXPECT_EQ(read.GetDesignInfo(), 0x00100020);
    EXPECT_EQ(read.GetFormatVersion(), 1);
    ASSERT_EQ(read.GetCount(), 3);
    ASSERT_EQ(read.GetImageInfos()->GetCount(), 3);
    // imagePixel would not do here: it samples x = 8, and these tiles have columns 0 to 7.
    TuiBitmap32 image(8, 16);
    read.CopyImageAt(0, &image, nullptr);
    EXPECT_TRUE(samePixel(pixelAt(&image, 2, 2), kHalfRed));
  }
}

TEST(ImageList, StoredFormLeavesOutWhatNeedsNoStoring) {
  TuiImageList empty;
  TMemoryStream stored;
  // With no ancestor given, FormatVersion and DesignInfo are written even for an empty list, while
  // a default width and an empty set of images are left out.
  empty.WriteProperties(&stored);
  std::string bytes = bytesOf(stored);
  EXPECT_NE(bytes.find("FormatVersion"), std::string::npos);
  EXPECT_NE(bytes.find("DesignInfo"), std::string::npos);
  EXPECT_EQ(bytes.find("ImageInfo"), std::string::npos);
  EXPECT_EQ(bytes.find("Width"), std::string::npos);

  // Equal to its ancestor: neither the design position nor the images.
  TuiImageList ancestor, derived;
  auto image = strip({kRed});
  ancestor.AddBitmap(image.get(), nullptr);
  derived.AddBitmap(image.get(), nullptr);
  TMemoryStream inherited;
  derived.WriteProperties(&inherited, &ancestor);
  bytes = bytesOf(inherited);
  EXPECT_EQ(bytes.find("DesignInfo"), std::string::npos);
  EXPECT_EQ(bytes.find("ImageInfo"), std::string::npos);
  // One more image makes it 2 against the ancestor's 1, so the images no longer match and have to
  // be stored.
  derived.AddBitmap(image.get(), nullptr);
  TMemoryStream differing;
  derived.WriteProperties(&differing, &ancestor);
  EXPECT_NE(bytesOf(differing).find("ImageInfo"), std::string::npos);
}

// The stored form by hand: name, then value.
void putName(TStream& s, const String& name) {
  // The length takes one byte, so a name can have at most 255 characters. "Bitmap" becomes a 6 and
  // six letters; an empty name becomes a lone 0, which ends the property list.
  Byte n = static_cast<Byte>(name.size());
  s.WriteBuffer(&n, 1);
  s.WriteBuffer(name.data(), n);
}
// Writes the tag byte 10, a 4-byte size and then the data. It takes the data from the start of the
// stream's memory whatever its position, so the same stream can be written repeatedly.
void putBinary(TStream& s, TMemoryStream& data) {
  Byte tag = 10;
  s.WriteBuffer(&tag, 1);
  int32_t size = static_cast<int32_t>(data.GetSize());
  s.WriteBuffer(&size, 4);
  s.WriteBuffer(data.Memory(), data.GetSize());
}

TEST(ImageList, OlderBitmapFormLoadsUnlessKeptImagesArePresent) {
  TImageList old(16, 16);
  old.SetColorDepth(cd32Bit);
  // Two blue tiles here against one half-red tile in the current form further down, so both the
  // count and the colour tell which property was used.
  old.Add(strip({kBlue, kBlue}).get(), nullptr);
  TMemoryStream oldData;
  old.WriteData(&oldData);

  TMemoryStream onlyBitmap;
  putName(onlyBitmap, "Bitmap");
  putBinary(onlyBitmap, oldData);
  putName(onlyBitmap, "");
  onlyBitmap.SetPosition(0);
  TuiImageList fromOld;
  fromOld.ReadProperties(&onlyBitmap);
  ASSERT_EQ(fromOld.GetCount(), 2);
  // Kept images are built from the older data too, so the list ends up with both sides filled.
  EXPECT_EQ(fromOld.GetImageInfos()->GetCount(), 2);
  EXPECT_EQ(imagePixel(fromOld, 1).rgbBlue, 255);

  // Kept images present: the older property holds something else and loses,
  // whichever comes first.
  TuiImageList current;
  current.AddBitmap(strip({kHalfRed}).get(), nullptr);
  TMemoryStream currentForm;
  current.WriteProperties(&currentForm);
  for (bool bitmapFirst : {true, false}) {
    TMemoryStream both;
    auto putOld = [&] {
      putName(both, "Bitmap");
      putBinary(both, oldData);
    };
    if (bitmapFirst) putOld();
    // The last byte is the empty name that ends the list. Left in, it would stop the reader before
    // a Bitmap property that follows; putName adds it again below.
    both.WriteBuffer(currentForm.Memory(), currentForm.GetSize() - 1);  // without its end
    if (!bitmapFirst) putOld();
    putName(both, "");
    both.SetPosition(0);
    TuiImageList read;
    read.ReadProperties(&both);
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_TRUE(samePixel(imagePixel(read, 0), kHalfRed));
  }
}

TEST(ImageList, BadStoredFormsRaiseReadErrors) {
  TMemoryStream unknown;
  // The name is well formed but matches no property, which must raise an error and not be skipped.
  putName(unknown, "Colour");
  Byte zero = 0;
  unknown.WriteBuffer(&zero, 1);
  unknown.SetPosition(0);
  TuiImageList list;
  EXPECT_THROW(list.ReadProperties(&unknown), EReadError);

  // A binary length past the end of the data.
  TMemoryStream overlong;
  putName(overlong, "Bitmap");
  Byte tag = 10;
  overlong.WriteBuffer(&tag, 1);
  // Claims 1,073,741,824 bytes while none follow.
  int32_t size = 1 << 30;
  overlong.WriteBuffer(&size, 4);
  overlong.SetPosition(0);
  EXPECT_THROW(list.ReadProperties(&overlong), EReadError);
  // The loading state must be left even when reading throws, since the same list is used again
  // below.
  EXPECT_FALSE(list.IsLoading());

  TMemoryStream truncated;
  // The name is complete, but the stream ends where its value should begin.
  putName(truncated, "Width");
  truncated.SetPosition(0);
  EXPECT_THROW(list.ReadProperties(&truncated), EReadError);
}

TEST(ImageList, DrawImageCentresOrStretchesAndDrawsDisabledGrey) {
  TuiImageList list(4, 4);
  auto image = std::make_unique<TuiBitmap32>(4, 4);
  TRGBColors pixels(16, kRed);
  PutBitmapColorsAndFree(image.get(), pixels, true);
  list.AddBitmap(image.get(), nullptr);

  struct Case {
    bool Stretch, Enabled;
    Integer InsideX;  // a pixel the image covers
    Integer OutsideX;  // a pixel it does not (-1: none)
  };
  // Unstretched, the 4-wide image is centred in 10 columns: (10 - 4) / 2 = 3, so it covers 3 to 6,
  // with 4 inside and 1 outside. Stretched, it covers all ten, so no outside pixel is left to
  // test.
  for (const Case& c : {Case{false, true, 4, 1}, Case{true, true, 1, -1}, Case{false, false, 4, 1}}) {
    TuiBitmap32 target(10, 4);
    TRGBColors white(40, kWhite);
    PutBitmapColorsAndFree(&target, white, true);
    list.DrawImage(0, target.GetCanvas(), TRect{0, 0, 10, 4}, ILD_NORMAL, c.Stretch, false, c.Enabled);
    const RGBQUAD inside = pixelAt(&target, c.InsideX, 2);
    if (c.Enabled) {
      EXPECT_EQ(inside.rgbRed, 255);
      EXPECT_EQ(inside.rgbGreen, 0);
    } else {
      // White would pass the grey test as well, so the limit of 200 below shows that something was
      // drawn over the white ground.
      EXPECT_LE(std::abs(inside.rgbRed - inside.rgbGreen), 12);  // grey, slightly tinted
      EXPECT_LT(inside.rgbRed, 200);
    }
    if (c.OutsideX >= 0) {
      EXPECT_TRUE(samePixel(pixelAt(&target, c.OutsideX, 2), kWhite));
    }
  }
  // Through the class library's Draw as well.
  TuiBitmap32 target(4, 4);
  list.Draw(target.GetCanvas(), 0, 0, 0);
  EXPECT_EQ(pixelAt(&target, 2, 2).rgbRed, 255);
}

}  // namespace
