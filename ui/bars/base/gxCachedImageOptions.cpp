/*
 * Holds one rendered glyph along with the inputs it was drawn from. A caller asks IsValidFor,
 * calls Store when the answer is no, then copies the picture out with DrawTo.
 */
#include "gxCachedImageOptions.h"

TgxCachedImageOptions::TgxCachedImageOptions() { FGlyph.SetPixelFormat(pf32bit); }

bool TgxCachedImageOptions::IsValidFor(Integer State, TBitmap* Bitmap, TCustomImageList* ImageList,
                                       Integer ImageIndex, const TSize& Size, HBRUSH Brush) const {
  if (!FCached || State != FState || Brush != FBrush || FGlyph.GetEmpty()) return false;
  if (FGlyph.GetWidth() != Size.cx || FGlyph.GetHeight() != Size.cy) return false;
  // A given bitmap alone decides the source; the list and index count only if the copy was also
  // made without a bitmap.
  if (Bitmap != nullptr) return Bitmap == FBitmap;
  return FBitmap == nullptr && ImageList == FImageList && ImageIndex == FImageIndex;
}

void TgxCachedImageOptions::Store(const TSize& Size, const std::function<void(HDC)>& Render, Integer State,
                                  TBitmap* Bitmap, TCustomImageList* ImageList, Integer ImageIndex, HBRUSH Brush) {
  // Cleared first and set last, so an empty size or a Render that throws leaves no copy passing as
  // valid.
  FCached = false;
  if (Size.cx <= 0 || Size.cy <= 0) return;
  FGlyph.SetSize(Size.cx, Size.cy);
  Render(FGlyph.GetCanvas()->GetHandle());
  FState = State;
  FBitmap = Bitmap;
  FImageList = ImageList;
  FImageIndex = ImageIndex;
  FBrush = Brush;
  FCached = true;
}

void TgxCachedImageOptions::DrawTo(HDC DC, const TPoint& At) const {
  if (!FCached) return;
  BitBlt(DC, At.X, At.Y, FGlyph.GetWidth(), FGlyph.GetHeight(), const_cast<TBitmap&>(FGlyph).GetCanvas()->GetHandle(),
         0, 0, SRCCOPY);
}
