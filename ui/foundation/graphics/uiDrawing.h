#pragma once
// Plain drawing routines beside the canvas and the bitmaps: system-derived
// colours, text output and measuring on a device context, wrapping text
// into lines, rotated text, GDI object queries, invalidation, the cursor
// size, and the graphics unit's start and end.
#include <windows.h>

#include <vector>

#include "Controls.h"
#include "ImageList.h"
#include "platform/rtl/StringList.h"
#include "uiCanvas.h"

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

// ---------------------------------------------------------------- parent and control painting

// A control that may ask not to have its window border painted for it.
struct IuiBorderPaintQuery : public virtual IInterface {
  static constexpr TGUID IID = {0x7EFAF634, 0xE8D2, 0x489D, {0x96, 0x03, 0xFC, 0xFC, 0x03, 0xAC, 0xA4, 0x60}};
  virtual bool NeedsBorderPaint() = 0;

 protected:
  ~IuiBorderPaintQuery() = default;
};

// Paints the control's parent (and, with PaintSiblings, the windowed
// siblings before the control) into Canvas, in the control's coordinates.
void PaintParentOnCanvas(TControl* Control, TuiCanvas* Canvas, const TRect& R, bool PaintSiblings);
void PaintParentOnCanvas(TControl* Control, TCanvas* Canvas, const TRect& R, bool PaintSiblings);
// Paints the control (erase, then paint) with its drawing shifted by
// Offset; with PaintChildren its visible windowed children follow, up to the
// first one in StopList. R is in the control's coordinates.
void PaintControlOnCanvas(TControl* Control, TuiCanvas* Canvas, const TPoint& Offset, bool PaintChildren,
                          const std::vector<TControl*>& StopList, bool ClipToWindowRegion, bool PaintBorder,
                          const TRect& R, const TPoint& Origin = TPoint{0, 0});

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
