#pragma once
// Blending at a constant opacity between device contexts and bitmaps
// (premultiplied source alpha honoured), smooth resampling, the hatch blend
// and plain bitmap copies. The system's AlphaBlend is used when no
// stretching is needed; otherwise a software path resamples and blends.
#include <windows.h>

#include "Bitmap.h"
#include "ImageList.h"

// The visual states of a glyph. Enabled maps to gdsNormal, disabled to gdsDisabled.
enum TuiGlyphDrawState { gdsNormal, gdsDisabled, gdsFaded, gdsGrayed, gdsLight, gdsShadow };

// Draws Glyph (when not empty) or image ImageIndex of ImageList into
// GlyphRect of DC, in State, over the background of DestRect: filled with
// BackgroundBrush, or what DC already holds there. TransparentColor (unless
// clNone) and, with UseGlyphTransparentColor, the glyph's own transparent
// colour count as transparent for images without alpha. Smooth resamples
// when GlyphRect differs from the image size. Uses the shared work bitmaps:
// not re-entrant.
void DrawGlyphOrImage(HDC DC, const TRect& GlyphRect, const TRect& DestRect, TBitmap* Glyph,
                      TCustomImageList* ImageList, Integer ImageIndex, TuiGlyphDrawState State, bool Smooth = false,
                      HBRUSH BackgroundBrush = nullptr, TColor TransparentColor = clNone,
                      bool UseGlyphTransparentColor = true);
// Frees the three shared work bitmaps of the glyph drawing (they are made
// again on next use); for the graphics unit's end.
void FreeGlyphWorkBitmaps();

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
