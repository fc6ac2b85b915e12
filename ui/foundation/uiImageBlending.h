#pragma once
// Blending at a constant opacity between device contexts and bitmaps
// (premultiplied source alpha honoured), smooth resampling, the hatch blend
// and plain bitmap copies. The system's AlphaBlend is used when no
// stretching is needed; otherwise a software path resamples and blends.
#include <windows.h>

#include "platform/gui/Bitmap.h"

// SourceRect of SourceDC into DestRect of DestDC at opacity Alpha; Smooth
// resamples when the sizes differ.
void BlendDCRects(HDC DestDC, HDC SourceDC, const TRect& DestRect, Byte Alpha, bool Smooth, const TRect& SourceRect);
void BlendBitmaps(TBitmap* Dest, TBitmap* Source, const TRect& DestRect, Byte Alpha, bool Smooth,
                  const TRect& SourceRect);
// A checkerboard of two colours, Step pixels a cell, laid over Rect of DC.
void BlendDCRect(HDC DC, const TRect& Rect, TColor Color1, TColor Color2, Byte Step, Byte Alpha1, Byte Alpha2);
void DrawBitmapToDC(HDC DC, TBitmap* Bitmap, const TRect& DestRect, DWORD RasterOp, const TPoint& SourcePoint);
void BitBltRect(HDC DestDC, HDC SourceDC, const TRect& DestRect, DWORD RasterOp, const TPoint& SourcePoint);
// Scales Source to Target's size: the system's halftone stretch, or
// Lanczos-3 in software when ForceSoftware.
void ResampleBitmap(TBitmap* Source, TBitmap* Target, bool ForceSoftware);
bool IsAlphaBlendAvailable();

// Test seam: with true the blend never uses the system's AlphaBlend, as on
// a system without it.
void SetAlphaBlendDisabled(bool Value);
