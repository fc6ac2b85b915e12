#pragma once
// Plain drawing routines beside the canvas and the bitmaps: system-derived
// colours, text output and measuring on a device context, wrapping text
// into lines, rotated text, GDI object queries, invalidation, the cursor
// size, and the graphics unit's start and end.
#include <windows.h>

#include "platform/gui/ImageList.h"
#include "platform/rtl/StringList.h"
#include "ui/foundation/uiCanvas.h"

// ---------------------------------------------------------------- colours

// Each channel: face x FacePercent + highlight x HighlightPercent + window x
// WindowPercent (percent, clamped); clHighlight as it is when the button face
// is black or white.
TColor BlendSystemColors(signed char FacePercent, signed char HighlightPercent, signed char WindowPercent);
TColor PressedLightColor();
TColor HotTrackLightColor();
TColor NearestScreenColor(TColor Color);
// Pixels per logical inch of the screen, horizontal and vertical, read at start-up.
TPoint ScreenDPI();

// ---------------------------------------------------------------- text on a DC

// Length -1: the whole text. Color clDefault keeps the DC's text colour.
Integer DrawTextWithColor(HDC DC, const String& Text, TRect& R, Integer BackgroundMode, TColor Color,
                          Integer Length, UINT Format);
Integer DrawTextInRect(TCanvas* Canvas, const String& Text, TRect R, TColor Color, UINT Format);
Integer DrawRotatedText(TuiCanvas* Canvas, const String& Text, const TRect& R, TuiTurnAngle Angle, TColor Color,
                        UINT Format);
bool ExtTextOutString(HDC DC, const String& Text, const TPoint& P, Integer Length, UINT Options,
                      const TRect* ClipRect);
bool GetStringExtent(HDC DC, const String& Text, TSize& Size, Integer Length = -1);
void GetTextSizeSingleLine(HDC DC, const String& Text, TSize& Size);
// The narrowest rect that holds the text in LineCount lines ("Wg" high each;
// 0: any height); LimitHeight makes it exactly that high.
void CalcTextRectForLines(HDC DC, const String& Text, Integer LineCount, TRect& R, bool LimitHeight);
// Breaks the text at separators so that each line fits the rect's width and
// at every line break; a word wider than the rect keeps a line of its own.
void WrapTextToLines(const String& Text, TuiCanvas* Canvas, const TRect& R, TStrings* Lines);
bool NeedsCharsetTextHandling(Byte Charset, const String& Text);

// Measured on the shared screen canvas, whose DC is given back afterwards.
// FontSize 0 keeps the font's size.
void GetFontTextExtent(TFont* Font, const String& Text, Integer FontSize, TSize& Size);
Integer GetFontTextWidth(TFont* Font, const String& Text, Integer FontSize = 0);
Integer GetFontTextHeight(TFont* Font, const String& Text, Integer FontSize = 0);

// ---------------------------------------------------------------- objects and windows

bool GetBitmapLogData(HBITMAP Bitmap, BITMAP& Data);
bool GetBrushLogData(HBRUSH Brush, LOGBRUSH& Data);
bool GetFontLogData(HFONT Font, LOGFONTA& Data);
bool GetPenLogData(HPEN Pen, LOGPEN& Data);
void InvalidateWindowRect(HWND Window, const TRect& R, bool EraseBackground);
void InvalidateWindow(HWND Window, bool EraseBackground);

// Left and top grow by the margins' left and top; right and bottom shrink.
void ShrinkRect(TRect& R, const TRect& Margins);
bool IsImageIndexValid(TCustomImageList* ImageList, Integer Index);
// The setter of every image-list property: moves the free notification and
// the change link from the old list to the new one, then reports one change.
void SetImageListProperty(TCustomImageList* NewList, TCustomImageList*& Field, TChangeLink* ChangeLink,
                          TComponent* Component);
// The drawn size of the current cursor below its hot spot.
TSize MeasureCurrentCursor();

// ---------------------------------------------------------------- unit start and end

using TuiAlphaBlendFunc = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
// "AlphaBlend" of msimg32, nullptr when the library or the entry is missing.
TuiAlphaBlendFunc GetAlphaBlendFunc();

// Counted: the first start and the last end do the work. Start binds the
// optional entries, registers TuiBitmap and TuiBitmap32 for streaming and
// reads the screen DPI; end frees the shared canvases and the library, and
// from then on the shared-canvas getters answer nullptr.
void InitializeGraphicsUnit();
void FinalizeGraphicsUnit();
