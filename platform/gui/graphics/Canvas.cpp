/*
 * Draws through a Windows device context and selects the font, brush and pen into it only when
 * needed. A drawing method typically calls Changing, asks RequiredState for the parts it uses,
 * makes the GDI call and ends with Changed. FState records which parts are valid. When a tool
 * changes, its OnChange handler puts a stock object back in the context and clears that tool's
 * bit, so the next call that needs the tool selects it afresh. The context comes from SetHandle or
 * the CreateHandle hook and is not deleted here.
 */
#include "Canvas.h"

#include <vector>

#include "Graphic.h"

TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()), FBrush(std::make_unique<TBrush>()), FPen(std::make_unique<TPen>()) {
  FFont->OnChange = [this](TObject* s) { FontChanged(s); };
  FBrush->OnChange = [this](TObject* s) { BrushChanged(s); };
  FPen->OnChange = [this](TObject* s) { PenChanged(s); };
  // Stock objects belong to the system, so they can stay selected in place of a tool whose own
  // object is about to be deleted.
  FStockFont = GetStockObject(SYSTEM_FONT);
  FStockPen = GetStockObject(BLACK_PEN);
  FStockBrush = GetStockObject(HOLLOW_BRUSH);
}

// Deselecting must come before the members are destroyed, because their destructors delete GDI
// objects that must not still be selected.
TCanvas::~TCanvas() {
  // A descendant has released its own context by now; only deselect ours.
  SetHandle(nullptr);
  FFont->OnChange = nullptr;
  FBrush->OnChange = nullptr;
  FPen->OnChange = nullptr;
}

HDC TCanvas::GetHandle() {
  RequiredState(csAllValid);
  return FHandle;
}

// Setting the current handle again is a no-op that keeps the selections. A new context starts with
// only csHandleValid set, so its tools are selected on first use.
void TCanvas::SetHandle(HDC Value) {
  if (FHandle == Value) return;
  if (FHandle) {
    DeselectHandles();
    FHandle = nullptr;
    FState &= ~csHandleValid;
  }
  if (Value) {
    FState |= csHandleValid;
    FHandle = Value;
  }
}

void TCanvas::DeselectHandles() {
  if (FHandle && (FState & (csFontValid | csPenValid | csBrushValid))) {
    SelectObject(FHandle, FStockFont);
    SelectObject(FHandle, FStockPen);
    SelectObject(FHandle, FStockBrush);
  }
  FState &= ~(csFontValid | csPenValid | csBrushValid);
}

void TCanvas::RequiredState(int Required) {
  // Keeps only the missing bits: with Required 13 (handle, pen, brush) and FState 3 (handle,
  // font), needed is 12, so just the pen and brush are selected.
  int needed = Required & ~FState;
  if (!needed) return;
  if (needed & csHandleValid) {
    // The handle must come first, since the Select methods below use it. The base CreateHandle
    // leaves it null, which ends in the exception.
    CreateHandle();
    if (!FHandle) throw EInvalidGraphicOperation("Canvas does not allow drawing");
    FState |= csHandleValid;
  }
  if (needed & csFontValid) SelectFont();
  if (needed & csPenValid) SelectPen();
  if (needed & csBrushValid) SelectBrush();
}

void TCanvas::SelectFont() {
  SelectObject(FHandle, FFont->GetHandle());
  // Text colour belongs to the context, not the font object, so a mere colour change must also
  // pass through here.
  SetTextColor(FHandle, ColorToRGB(FFont->GetColor()));
  FState |= csFontValid;
}

void TCanvas::SelectPen() {
  SelectObject(FHandle, FPen->GetHandle());
  SetROP2(FHandle, PenModeToROP2(FPen->GetMode()));
  FState |= csPenValid;
}

void TCanvas::SelectBrush() {
  HBRUSH brush = FBrush->GetHandle();
  // Makes the system reset the brush origin at the next selection, so it has to precede
  // SelectObject.
  UnrealizeObject(brush);
  SelectObject(FHandle, brush);
  if (FBrush->GetStyle() == bsSolid || FBrush->GetBitmap()) {
    SetBkColor(FHandle, ColorToRGB(FBrush->GetColor()));
    SetBkMode(FHandle, OPAQUE);
  } else {
    // Hatches and clear brushes draw on a transparent background.
    SetBkColor(FHandle, ~ColorToRGB(FBrush->GetColor()) & 0xFFFFFF);
    SetBkMode(FHandle, TRANSPARENT);
  }
  FState |= csBrushValid;
}

// Runs from the font's OnChange, before the old font object is deleted, so putting the stock font
// back frees that object for deletion. BrushChanged and PenChanged work the same way.
void TCanvas::FontChanged(TObject*) {
  if (FState & csFontValid) {
    FState &= ~csFontValid;
    if (FHandle) SelectObject(FHandle, FStockFont);
  }
}

void TCanvas::BrushChanged(TObject*) {
  if (FState & csBrushValid) {
    FState &= ~csBrushValid;
    if (FHandle) SelectObject(FHandle, FStockBrush);
  }
}

void TCanvas::PenChanged(TObject*) {
  if (FState & csPenValid) {
    FState &= ~csPenValid;
    if (FHandle) SelectObject(FHandle, FStockPen);
  }
}

void TCanvas::Refresh() { DeselectHandles(); }

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

void TCanvas::Lock() {
  FLock.lock();
  ++FLockCount;
}

void TCanvas::Unlock() {
  // The count changes only while the mutex is held, so it is lowered before the unlock.
  --FLockCount;
  FLock.unlock();
}

// Does not wait for another thread; a true result must be paired with Unlock.
bool TCanvas::TryLock() {
  if (!FLock.try_lock()) return false;
  ++FLockCount;
  return true;
}

TPoint TCanvas::GetPenPos() {
  RequiredState(csHandleValid);
  POINT p;
  GetCurrentPositionEx(FHandle, &p);
  // The context holds the real position; FPenPos is refreshed from it.
  FPenPos = {p.x, p.y};
  return FPenPos;
}

TColor TCanvas::GetPixels(Integer X, Integer Y) {
  RequiredState(csHandleValid);
  COLORREF c = GetPixel(FHandle, X, Y);
  // GetPixel gives CLR_INVALID for a point outside the clipping region, reported here as clNone.
  return c == CLR_INVALID ? clNone : static_cast<TColor>(c);
}

void TCanvas::SetPixels(Integer X, Integer Y, TColor Value) {
  Changing();
  RequiredState(csHandleValid | csPenValid);
  SetPixel(FHandle, X, Y, ColorToRGB(Value));
  Changed();
}

TRect TCanvas::GetClipRect() {
  RequiredState(csHandleValid);
  TRect r;
  GetClipBox(FHandle, AsRECT(&r));
  return r;
}

void TCanvas::MoveTo(Integer X, Integer Y) {
  RequiredState(csHandleValid);
  MoveToEx(FHandle, X, Y, nullptr);
  FPenPos = {X, Y};
}

void TCanvas::LineTo(Integer X, Integer Y) {
  Changing();
  // The brush is needed too, because it sets the background colour and mode that fill the gaps of
  // a dashed line.
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::LineTo(FHandle, X, Y);
  FPenPos = {X, Y};
  Changed();
}

void TCanvas::Polygon(const TPoint* Points, Integer Count) {
  // Returning before Changing means that an empty point list triggers no notification.
  if (Count <= 0) return;
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Polygon(FHandle, AsPOINT(Points), Count);
  Changed();
}

void TCanvas::Polyline(const TPoint* Points, Integer Count) {
  if (Count <= 0) return;
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Polyline(FHandle, AsPOINT(Points), Count);
  Changed();
}

void TCanvas::Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Ellipse(FHandle, X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Rectangle(FHandle, X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::RoundRect(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::RoundRect(FHandle, X1, Y1, X2, Y2, X3, Y3);
  Changed();
}

void TCanvas::FillRect(const TRect& Rect) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  ::FillRect(FHandle, AsRECT(&Rect), FBrush->GetHandle());
  Changed();
}

void TCanvas::FrameRect(const TRect& Rect) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  ::FrameRect(FHandle, AsRECT(&Rect), FBrush->GetHandle());
  Changed();
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source) {
  Changing();
  // The font and brush supply the text and background colours that GDI uses when converting
  // between monochrome and colour, and pattern copy modes paint with the selected brush.
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  HDC source = Canvas->GetHandle();
  if (Dest.Width() == Source.Width() && Dest.Height() == Source.Height()) {
    BitBlt(FHandle, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), source, Source.Left, Source.Top,
           static_cast<DWORD>(FCopyMode));
  } else {
    // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining them. The
    // previous mode is restored after the copy.
    int oldMode = SetStretchBltMode(FHandle, COLORONCOLOR);
    StretchBlt(FHandle, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), source, Source.Left, Source.Top,
               Source.Width(), Source.Height(), static_cast<DWORD>(FCopyMode));
    SetStretchBltMode(FHandle, oldMode);
  }
  Changed();
}

void TCanvas::Draw(Integer X, Integer Y, TGraphic* Graphic) {
  if (!Graphic || Graphic->GetEmpty()) return;
  StretchDraw(Bounds(X, Y, Graphic->GetWidth(), Graphic->GetHeight()), Graphic);
}

void TCanvas::StretchDraw(const TRect& Rect, TGraphic* Graphic) {
  if (!Graphic || Graphic->GetEmpty()) return;
  Changing();
  RequiredState(csAllValid);
  Graphic->Draw(this, Rect);
  Changed();
}

void TCanvas::TextOut(Integer X, Integer Y, const String& Text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  ExtTextOutA(FHandle, X, Y, 0, nullptr, Text.data(), static_cast<UINT>(Text.size()), nullptr);
  // The text call is not relied on to move the pen: text 50 wide drawn at X = 10 leaves it at 60,
  // on the same Y.
  MoveTo(X + TextWidth(Text), Y);
  Changed();
}

void TCanvas::TextRect(const TRect& Rect, Integer X, Integer Y, const String& Text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  UINT options = ETO_CLIPPED;
  // ETO_OPAQUE fills the rectangle with the context's background colour, as set by SelectBrush,
  // not with the brush itself.
  if (FBrush->GetStyle() != bsClear) options |= ETO_OPAQUE;
  ExtTextOutA(FHandle, X, Y, options, AsRECT(&Rect), Text.data(), static_cast<UINT>(Text.size()), nullptr);
  Changed();
}

TSize TCanvas::TextExtent(const String& Text) {
  RequiredState(csHandleValid | csFontValid);
  TSize size;
  GetTextExtentPoint32A(FHandle, Text.data(), static_cast<int>(Text.size()), AsSIZE(&size));
  return size;
}

void TCanvas::DrawFocusRect(const TRect& Rect) {
  Changing();
  // The system draws this rectangle by XOR, so a second call with the same rectangle removes it.
  RequiredState(csHandleValid | csBrushValid);
  ::DrawFocusRect(FHandle, AsRECT(&Rect));
  Changed();
}
