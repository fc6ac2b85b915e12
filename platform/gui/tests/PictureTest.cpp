/*
 * Checks how a picture finds, loads and swaps graphics of different kinds. A bitmap is encoded as
 * JPEG, loaded back through a picture and decoded, first through a memory stream and then through
 * a file in the temporary folder. JPEG loses detail, so the decoded colours are compared by
 * distance and not for equality.
 */
#include "Picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "Jpeg.h"

namespace {

// Gives the largest difference among the three colour bytes and ignores the top byte. For 0x0000FF
// and 0x0A00F0 the differences are 15, 0 and 10, so the result is 15.
int ChannelDistance(TColor a, TColor b) {
  int worst = 0;
  for (int shift = 0; shift < 24; shift += 8)
    worst = std::max(worst, std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)));
  return worst;
}

}  // namespace

TEST(Picture, JpegEncodesAndDecodesThroughTheRegistry) {
  ASSERT_NE(TPicture::FindFileFormat("jpg"), nullptr);
  ASSERT_NE(TPicture::FindFileFormat("photo.JPEG"), nullptr);
  ASSERT_NE(TPicture::FindFileFormat("bmp"), nullptr);
  EXPECT_EQ(TPicture::FindFileFormat("xyz"), nullptr);

  TBitmap bmp(32, 16, pf24bit);
  bmp.GetCanvas()->GetBrush()->SetColor(clRed);
  bmp.GetCanvas()->FillRect(Rect(0, 0, 16, 16));
  bmp.GetCanvas()->GetBrush()->SetColor(clBlue);
  bmp.GetCanvas()->FillRect(Rect(16, 0, 32, 16));

  TJPEGImage jpeg;
  jpeg.Assign(&bmp);
  TMemoryStream stream;
  jpeg.SaveToStream(&stream);
  ASSERT_GT(stream.GetSize(), 2);
  // FF D8 is the marker that starts a JPEG stream.
  EXPECT_EQ(stream.Memory()[0], 0xFF);
  EXPECT_EQ(stream.Memory()[1], 0xD8);

  stream.SetPosition(0);
  TPicture picture;
  picture.LoadFromStream(&stream);
  auto* decoded = dynamic_cast<TJPEGImage*>(picture.GetGraphic());
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(picture.GetWidth(), 32);
  EXPECT_EQ(picture.GetHeight(), 16);
  TBitmap back;
  back.Assign(decoded);
  // Both samples lie well away from the colour edge at x = 16, where compression blurs the most.
  EXPECT_LE(ChannelDistance(back.GetCanvas()->GetPixels(4, 8), clRed), 24);
  EXPECT_LE(ChannelDistance(back.GetCanvas()->GetPixels(28, 8), clBlue), 24);

  // The data starts with a valid marker but has no image behind it. Loading accepts it, and the
  // error comes when the pixels are asked for.
  TBytesStream junk(std::vector<Byte>{0xFF, 0xD8, 1, 2, 3, 4});
  TJPEGImage bad;
  bad.LoadFromStream(&junk);
  EXPECT_THROW(bad.DIBNeeded(), EInvalidGraphic);
}

TEST(Picture, FilesLoadByExtensionAndBitmapReplacesOtherKinds) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  String name = String(folder) + "gui-picture-test.jpg";
  TBitmap bmp(8, 8, pf24bit);
  TJPEGImage jpeg;
  jpeg.Assign(&bmp);
  jpeg.SaveToFile(name);

  TPicture picture;
  int changes = 0;
  picture.OnChange = [&](TObject*) { ++changes; };
  picture.LoadFromFile(name);
  EXPECT_NE(dynamic_cast<TJPEGImage*>(picture.GetGraphic()), nullptr);
  EXPECT_GE(changes, 1);
  DeleteFileA(name.c_str());
  EXPECT_THROW(picture.LoadFromFile("picture.unknownext"), EInvalidGraphic);

  // Asking a picture that holds a JPEG for its bitmap drops the JPEG and puts an empty bitmap in
  // its place.
  TBitmap* asBitmap = picture.GetBitmap();
  ASSERT_NE(asBitmap, nullptr);
  EXPECT_EQ(picture.GetGraphic(), asBitmap);
  EXPECT_TRUE(asBitmap->GetEmpty());

  TPicture other;
  bmp.GetCanvas()->SetPixels(1, 1, clRed);
  other.SetGraphic(&bmp);
  ASSERT_NE(other.GetGraphic(), &bmp);  // a copy
  picture.Assign(&other);
  EXPECT_EQ(picture.GetBitmap()->GetCanvas()->GetPixels(1, 1), clRed);
  EXPECT_NE(TPicture::GraphicFilter().find("*.jpeg"), String::npos);
}
