#pragma once
// Drawing steps every editor view info shares: edge lines and one-pixel
// polylines, glyphs with a disabled look, fills around a rectangle, button
// and border measures, the flat styles' selection colours and the conversion
// between the two text-flag families.
#include <windows.h>

#include "Bitmap.h"
#include "Canvas.h"
#include "uiCanvas.h"
#include "uiPainters.h"
#include "uiEditStyles.h"
#include "uiSolidBrushCache.h"

class TuiCustomEditProperties;

// Rect loses each drawn edge.
void DrawRectEdges(TuiCanvas* Canvas, TRect& Rect, TuiBorders Edges, TColor Color);
// Points[0 .. LastIndex], each segment horizontal or vertical.
void DrawOrthoPolyline(TuiCanvas* Canvas, const TPoint* Points, Integer LastIndex, bool UseBrush, TColor Color);
// Buffer may be nullptr; BackgroundColor clNone draws over what is there.
void DrawGlyphOnCanvas(TCanvas* Canvas, Integer X, Integer Y, TBitmap* Buffer, TColor BackgroundColor, bool Enabled,
                       TBitmap* Glyph);
void PaintGlyphBuffer(TuiCanvas* Canvas, Integer X, Integer Y, TBitmap* Buffer, TColor BackgroundColor, bool Enabled,
                      TBitmap* Glyph);
void FillSolidRect(TuiCanvas* Canvas, const TRect& R, TColor Color);
void FillRectWithBrush(HDC DC, const TRect& R, HBRUSH Brush);
void FillRectAroundRect(TuiCanvas* Canvas, const TRect& R, const TRect& ExcludeRect, HBRUSH Brush);
bool HasGlyphImage(TBitmap* Bitmap);
Integer GetButtonVertFrame(TuiCanvas* Canvas, TuiEditButtonStyle ButtonStyle, bool NativeStyle);
Integer GetEditBorderWidth(TuiEditBorderStyle EditBorderStyle, const TuiCustomLookAndFeelPainter* SkinPainter);
Integer GetNativeHeightCorrection(TuiCustomEditProperties* Properties, bool IsInplace);
TColor GetSelectionColor(bool Office11);
TColor GetFlatButtonFaceColor(bool Pressed, bool Office11);
const TuiCustomLookAndFeelPainter* GetPainterClassFor(bool NativeStyle, TuiLookAndFeelKind Kind);
bool IsDecimalDigit(char Ch);
Integer TextLayoutToCanvasFlags(Integer Flags);
Integer CanvasToTextLayoutFlags(Integer Flags);
void SetCanvasFontFromLogFont(TCanvas* Canvas, const LOGFONTA& LogFont);
bool GetCanvasLogFont(TCanvas* Canvas, LOGFONTA& LogFont);
// Ch is the accelerator of Caption: the character after a single '&'.
bool IsAccelOf(char Ch, const String& Caption);
