#pragma once
// A drawing surface: a device context with a current font, brush and pen.
// The handle is made on first use through the CreateHandle hook; the objects
// are selected into it whenever a drawing call needs them.
#include <windows.h>

#include <memory>
#include <mutex>

#include "GraphicsObjects.h"
#include "GraphicsTypes.h"

class TGraphic;

// Raster operations for CopyRect and Draw.
using TCopyMode = Integer;
constexpr TCopyMode cmBlackness = BLACKNESS;
constexpr TCopyMode cmDstInvert = DSTINVERT;
constexpr TCopyMode cmMergeCopy = MERGECOPY;
constexpr TCopyMode cmMergePaint = MERGEPAINT;
constexpr TCopyMode cmNotSrcCopy = NOTSRCCOPY;
constexpr TCopyMode cmNotSrcErase = NOTSRCERASE;
constexpr TCopyMode cmPatCopy = PATCOPY;
constexpr TCopyMode cmPatInvert = PATINVERT;
constexpr TCopyMode cmPatPaint = PATPAINT;
constexpr TCopyMode cmSrcAnd = SRCAND;
constexpr TCopyMode cmSrcCopy = SRCCOPY;
constexpr TCopyMode cmSrcErase = SRCERASE;
constexpr TCopyMode cmSrcInvert = SRCINVERT;
constexpr TCopyMode cmSrcPaint = SRCPAINT;
constexpr TCopyMode cmWhiteness = WHITENESS;

// Canvas state bits: which parts of the device context are valid.
enum TCanvasState { csHandleValid = 1, csFontValid = 2, csPenValid = 4, csBrushValid = 8 };
constexpr int csAllValid = csHandleValid | csFontValid | csPenValid | csBrushValid;

class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;

  // The device context with font, pen and brush selected; made on demand.
  HDC GetHandle();
  // Takes a device context that the caller keeps owning (0 releases it).
  void SetHandle(HDC Value);
  bool HandleAllocated() const { return FHandle != nullptr; }

  TFont* GetFont() { return FFont.get(); }
  TBrush* GetBrush() { return FBrush.get(); }
  TPen* GetPen() { return FPen.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  void SetBrush(TBrush* Value) { FBrush->Assign(Value); }
  void SetPen(TPen* Value) { FPen->Assign(Value); }

  TCopyMode GetCopyMode() const { return FCopyMode; }
  void SetCopyMode(TCopyMode Value) { FCopyMode = Value; }
  TPoint GetPenPos();
  void SetPenPos(TPoint Value) { MoveTo(Value.X, Value.Y); }

  TColor GetPixels(Integer X, Integer Y);
  void SetPixels(Integer X, Integer Y, TColor Value);
  // The clip box in logical coordinates.
  TRect GetClipRect();

  // Serialises use of the canvas across threads; re-entrant.
  void Lock();
  void Unlock();
  bool TryLock();
  Integer GetLockCount() const { return FLockCount; }

  void MoveTo(Integer X, Integer Y);
  void LineTo(Integer X, Integer Y);
  void Polygon(const TPoint* Points, Integer Count);
  void Polyline(const TPoint* Points, Integer Count);
  void Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2);
  void Ellipse(const TRect& Rect) { Ellipse(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }
  void Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2);
  void Rectangle(const TRect& Rect) { Rectangle(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }
  void RoundRect(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3);
  // Fill with the brush, no outline.
  void FillRect(const TRect& Rect);
  // A one-pixel frame in the brush.
  void FrameRect(const TRect& Rect);
  // BitBlt or StretchBlt from another canvas with the copy mode.
  void CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source);
  void Draw(Integer X, Integer Y, TGraphic* Graphic);
  void StretchDraw(const TRect& Rect, TGraphic* Graphic);
  // Text at a point in the font; the pen moves to its end.
  void TextOut(Integer X, Integer Y, const String& Text);
  // Text at a point, clipped to Rect (and the rect filled unless the brush is clear).
  void TextRect(const TRect& Rect, Integer X, Integer Y, const String& Text);
  TSize TextExtent(const String& Text);
  Integer TextWidth(const String& Text) { return TextExtent(Text).cx; }
  Integer TextHeight(const String& Text) { return TextExtent(Text).cy; }
  void DrawFocusRect(const TRect& Rect);
  // Deselects the objects so that they can be changed or freed.
  void Refresh();

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  // Makes a device context when none is set; a plain canvas has none to make.
  virtual void CreateHandle() {}
  virtual void Changing();
  virtual void Changed();
  // Makes sure the state bits in Required hold, creating and selecting as needed.
  void RequiredState(int Required);
  int GetState() const { return FState; }

 private:
  void DeselectHandles();
  void FontChanged(TObject* Sender);
  void BrushChanged(TObject* Sender);
  void PenChanged(TObject* Sender);
  void SelectFont();
  void SelectBrush();
  void SelectPen();

  HDC FHandle = nullptr;
  int FState = 0;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TBrush> FBrush;
  std::unique_ptr<TPen> FPen;
  TPoint FPenPos;
  TCopyMode FCopyMode = cmSrcCopy;
  std::recursive_mutex FLock;
  Integer FLockCount = 0;
  HGDIOBJ FStockFont = nullptr;
  HGDIOBJ FStockPen = nullptr;
  HGDIOBJ FStockBrush = nullptr;
};
