#pragma once
// The library's canvas: a wrapper over a platform canvas with state stacks,
// clip regions in logical or device coordinates, aligned and embossed text,
// frames and tiled fills; regions that own their handles; and the shared
// screen (measuring) and paint (raw device context) canvases.
#include <windows.h>

#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Canvas.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Set.h"

class TCustomImageList;
class TGraphic;

// ---------------------------------------------------------------- regions

enum TuiRegionCombineMode { rcmCopy, rcmAdd, rcmSubtract, rcmIntersect };

class TuiRegion : public TObject {
 public:
  // An empty region.
  TuiRegion();
  // Adopts the handle.
  explicit TuiRegion(HRGN AHandle);
  explicit TuiRegion(const TRect& R);
  TuiRegion(Integer Left, Integer Top, Integer Right, Integer Bottom);
  ~TuiRegion() override;
  TuiRegion(const TuiRegion&) = delete;
  TuiRegion& operator=(const TuiRegion&) = delete;

  HRGN GetHandle() const { return FHandle; }
  void ReleaseHandle();
  bool IsEmpty() const;
  bool SameAs(const TuiRegion* Other) const;
  bool SameAsHandle(HRGN Other) const;
  // Other is deleted afterwards when FreeOther.
  void CombineWith(TuiRegion* Other, TuiRegionCombineMode Mode, bool FreeOther = true);
  void MoveBy(Integer DX, Integer DY);
  void MoveByPoint(const TPoint& P) { MoveBy(P.X, P.Y); }
  bool ContainsPoint(const TPoint& P) const { return ContainsXY(P.X, P.Y); }
  bool ContainsXY(Integer X, Integer Y) const;
  // The bounding box.
  TRect GetBoundsRect() const;

 private:
  HRGN FHandle = nullptr;
};

// ---------------------------------------------------------------- vocabulary

// Text flags of the whole library.
inline constexpr Integer ctfLeft = 1;
inline constexpr Integer ctfRight = 2;
inline constexpr Integer ctfHorzCenter = 4;
inline constexpr Integer ctfTop = 8;
inline constexpr Integer ctfBottom = 16;
inline constexpr Integer ctfVertCenter = 32;
inline constexpr Integer ctfSingleLine = 64;
inline constexpr Integer ctfNoClip = 128;
inline constexpr Integer ctfExpandTabs = 256;
inline constexpr Integer ctfShowPrefix = 512;
inline constexpr Integer ctfWordBreak = 1024;
inline constexpr Integer ctfEndEllipsis = 2048;
inline constexpr Integer ctfCalcRect = 4096;
inline constexpr Integer ctfPathEllipsis = 8192;
inline constexpr Integer ctfNoCharBreak = 16384;
inline constexpr Integer ctfNoFullWidthCharBreak = 32768;

// The DrawText flags of the library's text flags.
UINT textFlagsToDrawTextFlags(Integer Flags);

enum TuiTurnAngle { taNone, taCounterClockwise90, taClockwise90, ta180 };

enum TuiBorder { bLeft, bTop, bRight, bBottom };
// As a bit mask: bLeft 1, bTop 2, bRight 4, bBottom 8.
using TuiBorders = TSet<TuiBorder>;
inline constexpr TuiBorders uiAllBorders{bLeft, bTop, bRight, bBottom};

struct TuiPaintParams {
  TBitmap* Bitmap = nullptr;
  TColor Color = clDefault;
  TFont* Font = nullptr;
  TColor TextColor = clDefault;
};

// ---------------------------------------------------------------- canvas

// How multi-line text is placed in a rectangle: measured as DrawTextState
// draws it (one pixel more when disabled), then moved down.
struct TuiTextPlacement {
  bool EndEllipsis = false;
  bool NoCharBreak = false;
  bool Enabled = true;
  bool ShowPrefix = false;
  bool WordBreak = false;
  // 0 nothing, 1 bottom, 2 centre.
  Integer VertPlacement = 0;
};

class TuiCanvas : public TObject {
 public:
  explicit TuiCanvas(TCanvas* ACanvas);
  ~TuiCanvas() override;
  TuiCanvas(const TuiCanvas&) = delete;
  TuiCanvas& operator=(const TuiCanvas&) = delete;

  TCanvas* GetCanvas() const { return FCanvas; }
  void SetCanvas(TCanvas* Value) { FCanvas = Value; }
  HDC GetDeviceContext() { return FCanvas->GetHandle(); }
  TFont* GetFont() { return FCanvas->GetFont(); }
  TBrush* GetBrush() { return FCanvas->GetBrush(); }
  TPen* GetPen() { return FCanvas->GetPen(); }
  void SetFont(TFont* Value) { FCanvas->GetFont()->Assign(Value); }
  TCopyMode GetCopyMode() const { return FCanvas->GetCopyMode(); }
  void SetCopyMode(TCopyMode Value) { FCanvas->SetCopyMode(Value); }

  void SetPixel(Integer X, Integer Y, TColor Color) { FCanvas->SetPixels(X, Y, Color); }
  void MoveTo(Integer X, Integer Y) { FCanvas->MoveTo(X, Y); }
  void LineTo(Integer X, Integer Y) { FCanvas->LineTo(X, Y); }
  void Polygon(const TPoint* Points, Integer Count) { FCanvas->Polygon(Points, Count); }
  void Polyline(const TPoint* Points, Integer Count) { FCanvas->Polyline(Points, Count); }
  void CopyArea(const TRect& DestRect, TCanvas* SourceCanvas, const TRect& SourceRect) {
    FCanvas->CopyRect(DestRect, SourceCanvas, SourceRect);
  }
  void DrawGraphicAt(Integer X, Integer Y, TGraphic* Graphic) { FCanvas->Draw(X, Y, Graphic); }
  void StartPath() { BeginPath(GetDeviceContext()); }
  void FinishPath() { EndPath(GetDeviceContext()); }

  // Origins; the DC origin is the viewport origin minus the window origin.
  void ReadWindowOrigin(TPoint& P);
  void WriteWindowOrigin(const TPoint& P);
  void ReadViewportOrigin(TPoint& P);
  void WriteViewportOrigin(const TPoint& P);
  void ReadDCOrigin(TPoint& P);

  // Stacks; popping an empty one does nothing.
  void PushDCState();
  void PopDCState();
  void PushObjectsState();
  void PopObjectsState();
  void PushClipRegion();
  void PopClipRegion();
  // The canvas's font, brush and pen become copies of what DC has selected.
  void TakeObjectsFromDC(HDC DC);

  void ClipToRect(const TRect& R);
  void ClipOutRect(const TRect& R);
  // A new region owned by the caller; a DC without clipping reads as
  // (0, 0, 30000, 30000).
  std::unique_ptr<TuiRegion> CopyClipRegion(bool ConsiderOrigin = true);
  // Region is deleted when FreeRegion, otherwise left as it came.
  void SetClipRegion(TuiRegion* Region, TuiRegionCombineMode Mode, bool FreeRegion = true,
                     bool ConsiderOrigin = true);

  void ChangeBrushColor(TColor Color);
  void FillRectColor(const TRect& R, TColor Color);
  void FillRectWithBitmap(const TRect& R, TBitmap* Bitmap, bool ExcludeRect = false);
  void FrameRect(const TRect& R, TColor Color = clDefault, Integer LineWidth = 1,
                 TuiBorders Borders = uiAllBorders, bool ExcludeFrame = false);
  void FillFramedBackground(const TRect& R, const TuiPaintParams& Params, TuiBorders Borders, TColor BorderColor,
                            Integer LineWidth, bool ExcludeRect);
  void DrawBorderSides(const TRect& R, TColor TopLeftColor, TColor BottomRightColor,
                       TuiBorders Borders = uiAllBorders, Integer Width = 1);
  void DrawEdge3D(const TRect& R, bool Sunken, bool Outer, TuiBorders Borders = uiAllBorders);
  void DrawFocusRectBW(const TRect& R);
  void InvertArea(const TRect& R);

  bool GetTextSize(const String& Text, TSize& Size);
  Integer MeasureTextWidth(const String& Text);
  Integer MeasureTextHeight(const String& Text);
  Integer GetFontHeight(TFont* Font);
  void CalcTextRect(const String& Text, TRect& R, Integer Flags);
  void DrawTextState(const String& Text, TRect R, Integer Flags, bool Enabled = true);
  void PlaceMultiLineTextVertically(TRect& R, const String& Text, const TuiTextPlacement& Placement);
  // Whole degrees.
  void TiltFont(Integer Angle);

  void DrawImage(TCustomImageList* ImageList, Integer X, Integer Y, Integer Index, bool Enabled = true);
  void TurnBitmap(TBitmap* Bitmap, TuiTurnAngle Angle, bool FlipVertically = false);

 private:
  struct TuiDCState {
    HDC DC;
    Integer SavedIndex;
  };
  struct TuiCanvasState {
    std::unique_ptr<TFont> Font;
    std::unique_ptr<TBrush> Brush;
    std::unique_ptr<TPen> Pen;
  };

  TCanvas* FCanvas;
  std::vector<TuiDCState> FDCStates;
  TObjectList FSavedRegions{true};
  std::vector<TuiCanvasState> FObjectStates;
};

// ---------------------------------------------------------------- shared canvases

// A canvas over the desktop window's DC, taken on demand and given back by FreeScreenDC.
class TScreenCanvas : public TCanvas {
 public:
  TScreenCanvas() = default;
  ~TScreenCanvas() override;
  void FreeScreenDC();

 protected:
  void CreateHandle() override;

 private:
  HDC FDC = nullptr;
  HWND FWindow = nullptr;
};

class TuiScreenCanvas : public TuiCanvas {
 public:
  TuiScreenCanvas();
  ~TuiScreenCanvas() override;
  // Gives the desktop DC back; the next handle request takes a new one.
  void ReleaseDC();

 private:
  std::unique_ptr<TScreenCanvas> FScreenCanvas;
};

// Lets code with only a raw DC or another canvas paint through a TuiCanvas; calls nest.
class TuiPaintCanvas : public TuiCanvas {
 public:
  TuiPaintCanvas();
  ~TuiPaintCanvas() override;
  void BeginPaintDC(HDC DC);
  void BeginPaintCanvas(TCanvas* ACanvas);
  void EndPaint();
  bool HasHandle() const { return GetCanvas()->HandleAllocated(); }
  Integer GetCount() const { return FCount; }

 private:
  struct TuiPaintCanvasState {
    TCanvas* PreviousCanvas;
    HDC PreviousDC;
    HDC DC;
    Integer SavedIndex;
  };
  std::unique_ptr<TCanvas> FOwnCanvas;
  Integer FCount = 0;
  std::vector<TuiPaintCanvasState> FStates;
};

// The shared canvases, made on first use; nullptr once the graphics unit finalizes.
TuiScreenCanvas* GetScreenCanvas();
TuiPaintCanvas* GetPaintCanvas();
// The graphics unit's finalizing flag and the release of the shared canvases.
bool IsGraphicsFinalizing();
void SetGraphicsFinalizing(bool Value);
void FreeSharedCanvases();
