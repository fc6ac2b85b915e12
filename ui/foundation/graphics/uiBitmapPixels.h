#pragma once
// The pixel-array access all per-pixel work goes through: a bitmap's bits
// read and written as 32-bit pixels, and the sizing helpers of plain bitmaps.
#include <windows.h>

#include <memory>
#include <vector>

#include "Bitmap.h"

// One entry per pixel, blue, green, red, alpha in memory.
using TRGBColors = std::vector<RGBQUAD>;

// A 32-bit, uncompressed header; TopDown gives rows top first.
void InitBitmapInfoHeader(BITMAPINFOHEADER& Header, Integer Width, Integer Height, bool TopDown);
// Bits holds width x height pixels. False for an empty bitmap or a failed call.
bool ReadBitmapBits(TBitmap* Bitmap, void* Bits, bool TopDown);
bool WriteBitmapBits(TBitmap* Bitmap, const void* Bits, bool TopDown);
// Colors is sized to width x height (empty when the read fails).
bool GetBitmapColors(TBitmap* Bitmap, bool TopDown, TRGBColors& Colors);
void PutBitmapColorsAndFree(TBitmap* Bitmap, TRGBColors& Colors, bool TopDown);
Integer GetBitmapBitsPerPixel(TBitmap* Bitmap);
void SetBitmapFormatAndSize(TBitmap* Bitmap, Integer Width, Integer Height, TPixelFormat PixelFormat);
std::unique_ptr<TBitmap> CreateSizedBitmap(Integer Width, Integer Height, TPixelFormat PixelFormat = pfDevice);
std::unique_ptr<TBitmap> CreateBitmapFromRect(const TRect& R, TPixelFormat PixelFormat = pfDevice);
std::unique_ptr<TBitmap> CreateBitmapFromSize(const TSize& Size, TPixelFormat PixelFormat = pfDevice);
bool IsBitmapNonEmpty(TBitmap* Bitmap);
void SetBitmapSizeFromRect(TBitmap* Bitmap, const TRect& R);

// All four bytes.
inline Cardinal PixelValue(const RGBQUAD& P) {
  return P.rgbBlue | P.rgbGreen << 8 | P.rgbRed << 16 | static_cast<Cardinal>(P.rgbReserved) << 24;
}
inline RGBQUAD PixelFromValue(Cardinal V) {
  return RGBQUAD{static_cast<BYTE>(V), static_cast<BYTE>(V >> 8), static_cast<BYTE>(V >> 16),
                 static_cast<BYTE>(V >> 24)};
}
