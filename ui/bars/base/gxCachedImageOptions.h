#pragma once
// A rendered copy of an item control's glyph, reused while nothing it was
// drawn from has changed.
#include <windows.h>

#include <functional>

#include "Bitmap.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/GeometryTypes.h"

class TCustomImageList;

class TgxCachedImageOptions : public TObject {
 public:
  TgxCachedImageOptions();
  // The same draw state, source (the bitmap when one is given, else the
  // image list and index), size and background brush: a copy drawn over
  // another background would show it.
  bool IsValidFor(Integer State, TBitmap* Bitmap, TCustomImageList* ImageList, Integer ImageIndex,
                  const TSize& Size, HBRUSH Brush) const;
  // Render draws the glyph into a DC of Size; the copy keeps the result.
  void Store(const TSize& Size, const std::function<void(HDC)>& Render, Integer State, TBitmap* Bitmap,
             TCustomImageList* ImageList, Integer ImageIndex, HBRUSH Brush);
  void DrawTo(HDC DC, const TPoint& At) const;
  void Invalidate() { FCached = false; }
  bool IsCached() const { return FCached; }

 private:
  bool FCached = false;
  TBitmap FGlyph;
  Integer FState = -1;
  TBitmap* FBitmap = nullptr;
  TCustomImageList* FImageList = nullptr;
  Integer FImageIndex = -1;
  HBRUSH FBrush = nullptr;
};
