/*
 * Checks an image list by drawing from it into bitmaps and reading single pixels back. One helper
 * makes a source image with a red centre and a fuchsia border, the other a white target, so a
 * pixel tells whether image, mask or background was drawn there. Drawing, icons, change
 * notifications and the stream form each get a test with a list of its own. The expected counts
 * and indexes build on the edits before them, so the order of calls within a test matters.
 */
#include "ImageList.h"

#include <gtest/gtest.h>

namespace {

// 16 x 16: a red square (4..11) on a fuchsia background.
std::unique_ptr<TBitmap> RedSquare() {
  auto bmp = std::make_unique<TBitmap>(16, 16, pf24bit);
  TCanvas* c = bmp->GetCanvas();
  c->GetBrush()->SetColor(clFuchsia);
  c->FillRect(Rect(0, 0, 16, 16));
  c->GetBrush()->SetColor(clRed);
  // The right and bottom edges are exclusive, so 4 to 12 fills pixels 4..11.
  c->FillRect(Rect(4, 4, 12, 12));
  return bmp;
}

std::unique_ptr<TBitmap> WhiteTarget() {
  auto bmp = std::make_unique<TBitmap>(40, 40, pf24bit);
  bmp->GetCanvas()->GetBrush()->SetColor(clWhite);
  bmp->GetCanvas()->FillRect(Rect(0, 0, 40, 40));
  return bmp;
}

}  // namespace

TEST(ImageList, DrawsAMaskedImageEnabledAndDisabled) {
  TImageList list(16, 16);
  auto image = RedSquare();
  EXPECT_EQ(list.AddMasked(image.get(), clFuchsia), 0);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(image->GetCanvas()->GetPixels(0, 0), clFuchsia);  // the source is left as it was

  auto target = WhiteTarget();
  TCanvas* c = target->GetCanvas();
  list.Draw(c, 10, 10, 0);
  // Drawn at (10, 10), image pixel (6, 6) lies in the square. Pixels (1, 1) and (14, 14) lie in
  // the masked border, where the white target must show through.
  EXPECT_EQ(c->GetPixels(10 + 6, 10 + 6), clRed);
  EXPECT_EQ(c->GetPixels(10 + 1, 10 + 1), clWhite);
  EXPECT_EQ(c->GetPixels(10 + 14, 10 + 14), clWhite);

  auto disabled = WhiteTarget();
  list.Draw(disabled->GetCanvas(), 10, 10, 0, false);
  TCanvas* d = disabled->GetCanvas();
  EXPECT_EQ(static_cast<Cardinal>(d->GetPixels(10 + 6, 10 + 6)), ColorToRGB(clBtnShadow));
  // The square ends at pixel 11, so a highlight at 12 shows that the light copy is drawn shifted
  // down and to the right, with its edge showing beside the shadow.
  EXPECT_EQ(static_cast<Cardinal>(d->GetPixels(10 + 12, 10 + 12)), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(d->GetPixels(10 + 1, 10 + 1), clWhite);

  // Out-of-range indexes draw nothing.
  auto untouched = WhiteTarget();
  // The list holds one image, so index 5 has nothing to draw. Image 0 would have left red at (6,
  // 6).
  list.Draw(untouched->GetCanvas(), 0, 0, 5);
  EXPECT_EQ(untouched->GetCanvas()->GetPixels(6, 6), clWhite);

  // With a background colour the mask is filled with it.
  list.SetBkColor(clBlue);
  list.Draw(c, 0, 0, 0);
  // The same border pixel that let the target through before is now painted.
  EXPECT_EQ(c->GetPixels(1, 1), clBlue);
}

TEST(ImageList, MakesAnIconOfAnImageWithItsMask) {
  TImageList list(16, 16);
  auto image = RedSquare();
  list.AddMasked(image.get(), clFuchsia);
  // Index 1 is just past the single image and gives a null icon.
  EXPECT_EQ(list.NewIcon(1), nullptr);
  HICON icon = list.NewIcon(0);
  ASSERT_NE(icon, nullptr);
  auto target = WhiteTarget();
  TCanvas* c = target->GetCanvas();
  DrawIconEx(c->GetHandle(), 10, 10, icon, 16, 16, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c->GetPixels(10 + 6, 10 + 6), clRed);
  EXPECT_EQ(c->GetPixels(10 + 1, 10 + 1), clWhite);
  // The icon belongs to the caller, who has to destroy it.
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST(ImageList, EditingNotifiesSubscribersAndUpdatesBracket) {
  TImageList list(16, 16);
  TChangeLink link;
  int linkChanges = 0, events = 0;
  link.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ++linkChanges;
  };
  list.OnChange = [&](TObject*) { ++events; };
  list.RegisterChanges(&link);
  auto image = RedSquare();
  auto strip = std::make_unique<TBitmap>(48, 16, pf24bit);  // three images at once
  list.Add(image.get(), nullptr);
  // The strip is cut into 48 / 16 = 3 images, and the result is the index of the first of them.
  EXPECT_EQ(list.Add(strip.get(), nullptr), 1);
  EXPECT_EQ(list.GetCount(), 4);
  EXPECT_EQ(linkChanges, 2);

  // Three edits inside the bracket give one notification, taking both counts from 2 to 3. Of four
  // images, Delete leaves three, Move puts the red one at index 2, and AddMasked brings the count
  // back to four.
  list.BeginUpdate();
  list.Delete(3);
  list.Move(0, 2);
  list.AddMasked(image.get(), clNone);
  list.EndUpdate();
  EXPECT_EQ(linkChanges, 3);
  EXPECT_EQ(events, 3);
  EXPECT_EQ(list.GetCount(), 4);
  TBitmap moved;
  ASSERT_TRUE(list.GetBitmap(2, &moved));
  EXPECT_EQ(moved.GetCanvas()->GetPixels(6, 6), clRed);
  // Editing with a bad index throws, whereas drawing with one does nothing.
  EXPECT_THROW(list.Delete(9), EInvalidOperation);

  list.UnRegisterChanges(&link);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(linkChanges, 3);

  // A link freed first unsubscribes itself.
  {
    TChangeLink temporary;
    list.RegisterChanges(&temporary);
  }
  // Would notify the destroyed link if it were still in the list.
  list.Add(image.get(), nullptr);
  EXPECT_EQ(list.GetCount(), 1);
}

TEST(ImageList, SavesAndLoadsItsStreamForm) {
  TImageList list(16, 16);
  auto image = RedSquare();
  list.AddMasked(image.get(), clFuchsia);
  list.Add(image.get(), nullptr);
  TMemoryStream stream;
  list.SaveToStream(&stream);
  // A byte written right behind the list. Reading it back after loading shows that the list takes
  // exactly its own bytes from the stream.
  Byte marker = 0xA5;
  stream.WriteBuffer(&marker, 1);

  stream.SetPosition(0);
  // Made with another size on purpose, since loading has to replace it.
  TImageList copy(8, 8);
  copy.LoadFromStream(&stream);
  Byte next = 0;
  stream.ReadBuffer(&next, 1);
  EXPECT_EQ(next, 0xA5);
  EXPECT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetWidth(), 16);
  auto target = WhiteTarget();
  copy.Draw(target->GetCanvas(), 0, 0, 0);
  EXPECT_EQ(target->GetCanvas()->GetPixels(6, 6), clRed);
  // The masked corner stays white, so the mask came through the stream along with the image.
  EXPECT_EQ(target->GetCanvas()->GetPixels(1, 1), clWhite);

  TImageList assigned(4, 4);
  assigned.Assign(&copy);
  EXPECT_EQ(assigned.GetCount(), 2);
  // The copy has an image list handle of its own and does not share the source's.
  EXPECT_NE(assigned.GetHandle(), copy.GetHandle());

  TBytesStream junk(std::vector<Byte>{1, 2, 3});
  EXPECT_THROW(copy.LoadFromStream(&junk), EReadError);
}
