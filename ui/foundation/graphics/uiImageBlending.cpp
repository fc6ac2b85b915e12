/*
 * Blends a rectangle of pixels over another at a constant opacity and builds the glyph drawing on
 * top of that. BlendDCRects is the core: it takes GDI+ in a WOW64 process, else the system's
 * AlphaBlend, else it copies both rectangles into 32-bit bitmaps, scales and blends there and
 * copies the result back. BlendBitmaps and TuiBitmap32::BlendInto lead into it, and so does
 * DrawGlyphOrImage, which first composes background, picture and mask in the bitmaps of gWork.
 * Scaling goes through ResampleBitmap, whose software path runs a horizontal and then a vertical
 * pass over lists of weights.
 */
#include "uiImageBlending.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "SystemSeams.h"
#include "platform/rtl/Assert.h"
#include "gxPlatform.h"
#include "uiBitmaps.h"
#include "uiDrawing.h"
#include "uiGdiPlus.h"
#include "uiGeometry.h"
#include "uiImageList.h"

namespace {

// Read again for each blend through alphaBlend, so a change counts from the next call on.
bool gAlphaBlendDisabled = false;

// A null result sends callers down the software path; a system without the function and the switch
// above look the same to them.
TuiAlphaBlendFunc alphaBlend() { return gAlphaBlendDisabled ? nullptr : GetAlphaBlendFunc(); }

// The source pixels must be premultiplied. At opacity 128 an opaque source value of 200 over 100
// gives about 200 x 128/255 + 100 x 127/255 = 150.
BLENDFUNCTION sourceOver(Byte alpha) { return BLENDFUNCTION{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA}; }

// A 32-bit bitmap holding Rect of DC.
std::unique_ptr<TBitmap> copyOf(HDC dc, const TRect& r) {
  std::unique_ptr<TBitmap> result = CreateSizedBitmap(r.Width(), r.Height(), pf32bit);
  HDC target = result->GetCanvas()->GetHandle();
  // Starts from zeroed pixels, so nothing in the copy is undefined where the source supplies no
  // pixel. The copy begins at (0, 0) whatever r.Left and r.Top are.
  PatBlt(target, 0, 0, r.Width(), r.Height(), BLACKNESS);
  BitBlt(target, 0, 0, r.Width(), r.Height(), dc, r.Left, r.Top, SRCCOPY);
  return result;
}

// Lanczos-3 resampling: one list of (source index, weight in 1/256) per target pixel.
struct TContributor {
  // Already folded into the source line, 0 to n - 1.
  Integer Pixel;
  // 256 stands for 1.0. It can be negative, because the Lanczos curve dips below zero.
  Integer Weight;
};
using TContributorList = std::vector<std::vector<TContributor>>;

// The value at 0 is the limit of the curve; the division would be 0/0 there.
float sinc(float x) {
  if (x == 0.0f) return 1.0f;
  const float px = std::numbers::pi_v<float> * x;
  return std::sin(px) / px;
}

// Zero from a distance of 3 on, which is why contributors looks no further than three kernel
// widths from the centre.
float lanczos3(float x) { return std::fabs(x) < 3.0f ? sinc(x) * sinc(x / 3.0f) : 0.0f; }

// Maps the first and last target pixels onto the first and last source pixels. With n = 5 and m =
// 3 the scale is 2/4 = 0.5, so the centres fall on source pixels 0, 2 and 4. A side of one pixel
// uses m / n instead, as (m - 1) / (n - 1) would divide by zero or give a scale of zero. Neither n
// nor m may be 0.
TContributorList contributors(Integer n, Integer m) {
  const float scale =
      (n == 1 || m == 1) ? static_cast<float>(m) / n : static_cast<float>(m - 1) / static_cast<float>(n - 1);
  // When shrinking, the kernel widens by the same factor so that the source pixels between two
  // centres still count; at scale 0.5 it reaches 6 pixels each way instead of 3.
  const float width = scale >= 1.0f ? 1.0f : 1.0f / scale;
  const float support = 3.0f * width;
  TContributorList result(static_cast<size_t>(m));
  for (Integer i = 0; i < m; ++i) {
    const float centre = i / scale;
    auto& list = result[static_cast<size_t>(i)];
    list.reserve(static_cast<size_t>(2 * support + 1));
    for (Integer j = static_cast<Integer>(std::floor(centre - support)); j <= std::ceil(centre + support); ++j) {
      // Dividing by the width keeps the sum of a list near 256 when the kernel is widened: at
      // width 2 the centre pixel gets 1 / 2 x 256 = 128.
      const Integer weight = static_cast<Integer>(std::lrintf(lanczos3((centre - j) / width) / width * 256.0f));
      if (weight == 0) continue;
      Integer k = j < 0 ? -j : (j >= n ? 2 * n - 1 - j : j);
      // Mirroring alone can still leave a very short row.
      k = std::clamp(k, 0, n - 1);
      // Folding can enter one source pixel several times in a list; resamplePass simply adds the
      // shares up.
      list.push_back(TContributor{k, weight});
    }
  }
  return result;
}

// The glyph drawing's work bitmaps, reused by every call.
struct GlyphWorkBitmaps {
  // Canvas has the size of the target rectangle, Image and Mask that of the unscaled picture.
  std::unique_ptr<TuiAlphaBitmap> Canvas, Image, Mask;
};
GlyphWorkBitmaps gWork;

// Hands out a cleared bitmap of the asked size, new or reused, so no pixels of an earlier call
// show through. The slot keeps ownership.
TuiAlphaBitmap* workBitmap(std::unique_ptr<TuiAlphaBitmap>& slot, Integer width, Integer height) {
  if (!slot) {
    slot = std::make_unique<TuiAlphaBitmap>(width, height);
    slot->Clear();
  } else {
    ResizeAndClearBitmap32(slot.get(), width, height);
  }
  return slot.get();
}

// Drops the 8 fraction bits. Negative weights can push a sum outside the byte range, so it is
// clamped: 76800 >> 8 = 300 becomes 255, and a negative sum becomes 0.
Byte weighted(Integer sum) { return static_cast<Byte>(std::clamp(sum >> 8, 0, 255)); }

// One pass over Lines lines: pixel k of a line sits at line x LineStep + k x Step.
void resamplePass(const TRGBColors& source, Integer sourceStep, Integer sourceLineStep, TRGBColors& target,
                  Integer targetStep, Integer targetLineStep, Integer lines, const TContributorList& list) {
  for (Integer line = 0; line < lines; ++line)
    for (size_t i = 0; i < list.size(); ++i) {
      Integer b = 0, g = 0, r = 0, a = 0;
      for (const TContributor& c : list[i]) {
        const size_t at = static_cast<size_t>(line * sourceLineStep + c.Pixel * sourceStep);
        ZDB_ASSERT(at < source.size());
        const RGBQUAD& p = source[at];
        b += p.rgbBlue * c.Weight;
        g += p.rgbGreen * c.Weight;
        r += p.rgbRed * c.Weight;
        a += p.rgbReserved * c.Weight;
      }
      target[static_cast<size_t>(line * targetLineStep + static_cast<Integer>(i) * targetStep)] =
          RGBQUAD{weighted(b), weighted(g), weighted(r), weighted(a)};
    }
}

// Filters the width first and the height second, so the middle picture is dw wide but still sh
// high. If the source pixels can't be read, the target stays as it was.
void softwareResample(TBitmap* source, TBitmap* target) {
  const Integer sw = source->GetWidth(), sh = source->GetHeight();
  const Integer dw = target->GetWidth(), dh = target->GetHeight();
  TRGBColors src, mid(static_cast<size_t>(dw) * sh), dst(static_cast<size_t>(dw) * dh);
  if (!GetBitmapColors(source, false, src)) return;
  resamplePass(src, 1, sw, mid, 1, dw, sh, contributors(sw, dw));
  // Here a line is a column: neighbours in it lie dw apart and the next column starts one further.
  // With dw = 4, row 3 of column 2 is at 2 x 1 + 3 x 4 = 14.
  resamplePass(mid, dw, 1, dst, dw, 1, dw, contributors(sh, dh));
  PutBitmapColorsAndFree(target, dst, false);
}

}  // namespace

bool IsAlphaBlendAvailable() { return alphaBlend() != nullptr; }

void SetAlphaBlendDisabled(bool Value) { gAlphaBlendDisabled = Value; }

void BitBltRect(HDC DestDC, HDC SourceDC, const TRect& DestRect, DWORD RasterOp, const TPoint& SourcePoint) {
  BitBlt(DestDC, DestRect.Left, DestRect.Top, DestRect.Width(), DestRect.Height(), SourceDC, SourcePoint.X,
         SourcePoint.Y, RasterOp);
}

void DrawBitmapToDC(HDC DC, TBitmap* Bitmap, const TRect& DestRect, DWORD RasterOp, const TPoint& SourcePoint) {
  if (!IsBitmapNonEmpty(Bitmap)) return;
  BitBltRect(DC, Bitmap->GetCanvas()->GetHandle(), DestRect, RasterOp, SourcePoint);
}

void ResampleBitmap(TBitmap* Source, TBitmap* Target, bool ForceSoftware) {
  // A zero side must stop here, because contributors divides by the source size.
  if (!Source || !Target || Source->GetWidth() == 0 || Source->GetHeight() == 0 || Target->GetWidth() == 0 ||
      Target->GetHeight() == 0)
    return;
  TCanvas* sourceCanvas = Source->GetCanvas();
  TCanvas* targetCanvas = Target->GetCanvas();
  sourceCanvas->Lock();
  targetCanvas->Lock();
  if (IsWinNT && !ForceSoftware) {
    HDC dc = targetCanvas->GetHandle();
    // The stretch mode belongs to the target's DC, so the earlier one is put back after the
    // stretch.
    int previous = SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, 0, 0, Target->GetWidth(), Target->GetHeight(), sourceCanvas->GetHandle(), 0, 0,
               Source->GetWidth(), Source->GetHeight(), SRCCOPY);
    SetStretchBltMode(dc, previous);
  } else {
    softwareResample(Source, Target);
  }
  targetCanvas->Unlock();
  sourceCanvas->Unlock();
}

void BlendDCRects(HDC DestDC, HDC SourceDC, const TRect& DestRect, Byte Alpha, bool Smooth, const TRect& SourceRect) {
  if (DestRect.Width() <= 0 || DestRect.Height() <= 0 || SourceRect.Width() <= 0 || SourceRect.Height() <= 0) return;
  // Only a smooth change of size counts as stretching here; without Smooth, AlphaBlend does the
  // scaling itself.
  const bool stretch =
      Smooth && (DestRect.Width() != SourceRect.Width() || DestRect.Height() != SourceRect.Height());
  TuiAlphaBlendFunc blend = alphaBlend();
  if (IsWow64Process()) {
    // A 32-bit process on 64-bit Windows draws through GDI+; without a GDI+
    // graphics object it takes the other paths rather than draw nothing.
    std::unique_ptr<TBitmap> source = copyOf(SourceDC, SourceRect);
    std::unique_ptr<TgxGPImage> image = CreateImageFromBitmap(source.get());
    if (DrawImageToDCInterpolated(DestDC, image.get(), DestRect, Alpha, Smooth)) return;
  }
  if (blend && !stretch && !IsWin9x) {
    blend(DestDC, DestRect.Left, DestRect.Top, DestRect.Width(), DestRect.Height(), SourceDC, SourceRect.Left,
          SourceRect.Top, SourceRect.Width(), SourceRect.Height(), sourceOver(Alpha));
    return;
  }
  std::unique_ptr<TBitmap> source = copyOf(SourceDC, SourceRect);
  // The blend happens on a copy of the destination, so DestDC changes just once, in the final
  // BitBlt.
  std::unique_ptr<TBitmap> dest = copyOf(DestDC, DestRect);
  std::unique_ptr<TBitmap> scaled = CreateSizedBitmap(DestRect.Width(), DestRect.Height(), pf32bit);
  if (Smooth) {
    // The software path is forced because it filters the alpha channel along with the colours, and
    // the blend below needs that alpha.
    ResampleBitmap(source.get(), scaled.get(), true);
  } else {
    StretchBlt(scaled->GetCanvas()->GetHandle(), 0, 0, DestRect.Width(), DestRect.Height(),
               source->GetCanvas()->GetHandle(), 0, 0, SourceRect.Width(), SourceRect.Height(), SRCCOPY);
  }
  if (blend) {
    blend(dest->GetCanvas()->GetHandle(), 0, 0, DestRect.Width(), DestRect.Height(), scaled->GetCanvas()->GetHandle(),
          0, 0, DestRect.Width(), DestRect.Height(), sourceOver(Alpha));
  } else {
    TRGBColors over, under;
    // Both bitmaps have DestRect's size, so one index serves both. If either can't be read, dest
    // still holds the old pixels and the final copy changes nothing.
    if (GetBitmapColors(scaled.get(), false, over) && GetBitmapColors(dest.get(), false, under)) {
      for (size_t i = 0; i < under.size(); ++i) blendPixel(under[i], over[i], Alpha);
      PutBitmapColorsAndFree(dest.get(), under, false);
    }
  }
  BitBlt(DestDC, DestRect.Left, DestRect.Top, DestRect.Width(), DestRect.Height(), dest->GetCanvas()->GetHandle(), 0,
         0, SRCCOPY);
}

void BlendBitmaps(TBitmap* Dest, TBitmap* Source, const TRect& DestRect, Byte Alpha, bool Smooth,
                  const TRect& SourceRect) {
  if (!IsBitmapNonEmpty(Dest) || !IsBitmapNonEmpty(Source)) return;
  BlendDCRects(Dest->GetCanvas()->GetHandle(), Source->GetCanvas()->GetHandle(), DestRect, Alpha, Smooth, SourceRect);
}

void BlendDCRect(HDC DC, const TRect& Rect, TColor Color1, TColor Color2, Byte Step, Byte Alpha1, Byte Alpha2) {
  if (Rect.Width() <= 0 || Rect.Height() <= 0) return;
  // The hatch is drawn on a copy of the area and copied back, since DrawHatch works on a bitmap
  // and not on a DC.
  TuiAlphaBitmap area(Rect.Width(), Rect.Height());
  BitBlt(area.GetCanvas()->GetHandle(), 0, 0, Rect.Width(), Rect.Height(), DC, Rect.Left, Rect.Top, SRCCOPY);
  area.DrawHatch(Color1, Color2, Step, Alpha1, Alpha2);
  BitBlt(DC, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), area.GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
}

void FreeGlyphWorkBitmaps() {
  gWork.Canvas.reset();
  gWork.Image.reset();
  gWork.Mask.reset();
}

void DrawGlyphOrImage(HDC DC, const TRect& GlyphRect, const TRect& DestRect, TBitmap* Glyph,
                      TCustomImageList* ImageList, Integer ImageIndex, TuiGlyphDrawState State, bool Smooth,
                      HBRUSH BackgroundBrush, TColor TransparentColor, bool UseGlyphTransparentColor) {
  // A non-empty glyph wins over the image list, whose index is then not even checked.
  const bool useGlyph = IsBitmapNonEmpty(Glyph);
  if (!useGlyph && !IsImageIndexValid(ImageList, ImageIndex)) return;
  if (DestRect.Width() <= 0 || DestRect.Height() <= 0) return;

  TuiAlphaBitmap* canvas = workBitmap(gWork.Canvas, DestRect.Width(), DestRect.Height());
  HDC canvasDC = canvas->GetCanvas()->GetHandle();
  if (BackgroundBrush) {
    RECT all{0, 0, DestRect.Width(), DestRect.Height()};
    FillRect(canvasDC, &all, BackgroundBrush);
  } else {
    BitBlt(canvasDC, 0, 0, DestRect.Width(), DestRect.Height(), DC, DestRect.Left, DestRect.Top, SRCCOPY);
  }
  // The canvas starts at DestRect's corner, so the glyph's rectangle moves along: with
  // DestRect.Left = 100, a GlyphRect.Left of 104 becomes 4.
  TRect glyphRect = RectOffset(GlyphRect, -DestRect.Left, -DestRect.Top);

  const Integer width = useGlyph ? Glyph->GetWidth() : ImageList->GetWidth();
  const Integer height = useGlyph ? Glyph->GetHeight() : ImageList->GetHeight();
  TuiAlphaBitmap* image = workBitmap(gWork.Image, width, height);
  TuiAlphaBitmap* mask = workBitmap(gWork.Mask, width, height);

  bool hasAlpha;
  // Stays null for a plain image list and for no list at all.
  auto* uiList = dynamic_cast<TuiImageList*>(ImageList);
  if (useGlyph) {
    image->CopyFromBitmap(Glyph, cmSrcCopy);
    hasAlpha = GetBitmapBitsPerPixel(Glyph) == 32;
  } else {
    if (uiList)
      uiList->CopyImageAt(ImageIndex, image, nullptr);
    else
      CopyImageListBitmaps(ImageList->GetHandle(), ImageIndex, image, nullptr);
    hasAlpha = GetImageListBitsPerPixel(ImageList->GetHandle()) >= 32;
  }
  // A depth of 32 bits alone is not enough: the alpha channel must also be in use. Otherwise the
  // picture is made opaque, as the blend at the end goes by each pixel's alpha.
  hasAlpha = hasAlpha && image->HasAlphaChannel();
  if (!hasAlpha) image->ApplyPixelOperation(poMakeOpaque);

  // The mask is worked out on a copy, so that removing transparent pixels and turning the rest
  // into a mask leaves the image's colours alone until ClearMaskedArea.
  mask->CopyFromBitmap(image, cmSrcCopy);
  if (!hasAlpha) {
    if (!useGlyph) {
      TuiAlphaBitmap listMask(width, height);
      listMask.Clear();
      if (uiList)
        uiList->CopyImageAt(ImageIndex, nullptr, &listMask);
      else
        CopyImageListBitmaps(ImageList->GetHandle(), ImageIndex, nullptr, &listMask);
      listMask.ApplyPixelOperation(poFixAlpha);
      ClearMaskedArea(mask, &listMask);
    }
    if (TransparentColor != clNone) mask->GetTransparentColors()->AddColor(TransparentColor);
    if (UseGlyphTransparentColor && useGlyph) mask->GetTransparentColors()->AddColor(mask->GetTransparentColor());
  }
  mask->ApplyPixelOperation(poToMask);
  ClearMaskedArea(image, mask);

  Byte opacity = 255;
  switch (State) {
    case gdsNormal:
      break;
    case gdsDisabled:
      if (hasAlpha) {
        image->ApplyPixelOperation(poGrayAlternate);
        // About 59 % of full opacity (151 / 255); the background in the canvas shows through for
        // the rest.
        opacity = 151;
      } else {
        image->ApplyPixelOperation(poDisable);
        DrawBitmapShadow(image, mask, 1, false, clBtnHighlight);
      }
      break;
    case gdsFaded:
      image->ApplyPixelOperation(poGrayLuma);
      // About a quarter of full opacity (64 / 255).
      opacity = 64;
      break;
    case gdsGrayed:
      image->ApplyPixelOperation(poGrayAverage);
      break;
    case gdsLight:
      image->ApplyPixelOperation(poLighten);
      break;
    case gdsShadow:
      DrawBitmapShadow(image, mask, 2, true, clBtnShadow);
      // Grows the rectangle by 2 and moves it back by 1, so it gains a pixel on each side: (4,
      // 4)-(20, 20) becomes (3, 3)-(21, 21).
      glyphRect.Right += 2;
      glyphRect.Bottom += 2;
      glyphRect = RectOffset(glyphRect, -1, -1);
      break;
  }
  // The canvas already holds the background. DC receives the finished picture in a single copy, so
  // no half-drawn state appears on it.
  BlendBitmaps(canvas, image, glyphRect, opacity, Smooth, image->GetClientRect());
  DrawBitmapToDC(DC, canvas, DestRect, SRCCOPY, TPoint{0, 0});
}

// The blending of a 32-bit bitmap into another lives with the blending, above
// the bitmaps.
void TuiBitmap32::BlendInto(TBitmap* Target, const TRect& DestRect, Byte Alpha, bool Smooth) {
  BlendBitmaps(Target, this, DestRect, Alpha, Smooth, GetClientRect());
}
