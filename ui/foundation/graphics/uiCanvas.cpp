/*
 * Wraps a platform canvas with three stacks (DC state, font/brush/pen copies, clip regions) and
 * builds fills, frames, text and bitmap turning on top of it. Drawing goes through the wrapped
 * canvas or its device context, and object pushes also push a DC state, so pushes and pops have to
 * nest in strict reverse order. Regions travel between logical and device coordinates by the DC
 * origin. The screen and paint canvases reuse all this over the desktop DC or a borrowed DC or
 * canvas, and are created on first request until the finalizing flag is set.
 */
#include "uiCanvas.h"

#include <algorithm>

#include "ImageList.h"
#include "uiBitmapPixels.h"

namespace {

// Indexed by TuiRegionCombineMode, so the order has to match that enum: copy, add, subtract,
// intersect.
const int kCombineModes[] = {RGN_COPY, RGN_OR, RGN_DIFF, RGN_AND};

// Plain pointers: the unit's end may run after this file's objects are gone.
bool gFinalizing = false;
TuiScreenCanvas* gScreenCanvas = nullptr;
TuiPaintCanvas* gPaintCanvas = nullptr;

int textLength(const String& Text) { return static_cast<int>(Text.size()); }

}  // namespace

// ---------------------------------------------------------------- TuiRegion

TuiRegion::TuiRegion() : FHandle(CreateRectRgn(0, 0, 0, 0)) {}
TuiRegion::TuiRegion(HRGN AHandle) : FHandle(AHandle) {}
TuiRegion::TuiRegion(const TRect& R) : FHandle(CreateRectRgnIndirect(AsRECT(&R))) {}
TuiRegion::TuiRegion(Integer Left, Integer Top, Integer Right, Integer Bottom)
    : TuiRegion(TRect{Left, Top, Right, Bottom}) {}
TuiRegion::~TuiRegion() { ReleaseHandle(); }

// Clearing the handle lets the destructor run after an explicit release without deleting the
// region twice.
void TuiRegion::ReleaseHandle() {
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
}

bool TuiRegion::IsEmpty() const {
  RECT r;
  return GetRgnBox(FHandle, &r) == NULLREGION;
}

// Null is unequal to anything, and two empty regions are equal without asking EqualRgn.
bool TuiRegion::SameAs(const TuiRegion* Other) const {
  if (!Other) return false;
  if (IsEmpty() && Other->IsEmpty()) return true;
  return EqualRgn(FHandle, Other->FHandle) != FALSE;
}

bool TuiRegion::SameAsHandle(HRGN Other) const { return EqualRgn(FHandle, Other) != FALSE; }

// Subtract means this region minus Other. Since Other may be deleted here, a caller passing
// FreeOther must hand over a heap object and not touch it again.
void TuiRegion::CombineWith(TuiRegion* Other, TuiRegionCombineMode Mode, bool FreeOther) {
  // RGN_COPY takes its first source and ignores the second, so Other has to come first here; the
  // general form below would copy this region onto itself.
  if (Mode == rcmCopy)
    CombineRgn(FHandle, Other->FHandle, nullptr, RGN_COPY);
  else
    CombineRgn(FHandle, FHandle, Other->FHandle, kCombineModes[Mode]);
  if (FreeOther) delete Other;
}

void TuiRegion::MoveBy(Integer DX, Integer DY) { OffsetRgn(FHandle, DX, DY); }

bool TuiRegion::ContainsXY(Integer X, Integer Y) const { return PtInRegion(FHandle, X, Y) != FALSE; }

TRect TuiRegion::GetBoundsRect() const {
  TRect r;
  GetRgnBox(FHandle, AsRECT(&r));
  return r;
}

// ---------------------------------------------------------------- flags

UINT textFlagsToDrawTextFlags(Integer Flags) {
  UINT result = 0;
  if (Flags & ctfRight) result |= DT_RIGHT;
  if (Flags & ctfHorzCenter) result |= DT_CENTER;
  if (Flags & ctfBottom) result |= DT_BOTTOM;
  if (Flags & ctfVertCenter) result |= DT_VCENTER;
  if (Flags & ctfSingleLine) result |= DT_SINGLELINE;
  if (Flags & ctfNoClip) result |= DT_NOCLIP;
  if (Flags & ctfExpandTabs) result |= DT_EXPANDTABS;
  if (!(Flags & ctfShowPrefix)) result |= DT_NOPREFIX;
  // The two break flags matter only together with word wrap. Without ctfNoCharBreak,
  // DT_EDITCONTROL lets a word wider than the rectangle be split between characters.
  if (Flags & ctfWordBreak) {
    result |= DT_WORDBREAK;
    if (Flags & ctfNoCharBreak) {
      if (Flags & ctfNoFullWidthCharBreak) result |= DT_NOFULLWIDTHCHARBREAK;
    } else {
      result |= DT_EDITCONTROL;
    }
  }
  if (Flags & ctfEndEllipsis) result |= DT_END_ELLIPSIS;
  if (Flags & ctfCalcRect) result |= DT_CALCRECT;
  if (Flags & ctfPathEllipsis) result |= DT_PATH_ELLIPSIS;
  return result;
}

// ---------------------------------------------------------------- TuiCanvas

TuiCanvas::TuiCanvas(TCanvas* ACanvas) : FCanvas(ACanvas) {}

// Regions and object copies an unbalanced push left behind are freed with the stacks.
TuiCanvas::~TuiCanvas() = default;

void TuiCanvas::ReadWindowOrigin(TPoint& P) { GetWindowOrgEx(GetDeviceContext(), AsPOINT(&P)); }
void TuiCanvas::WriteWindowOrigin(const TPoint& P) { SetWindowOrgEx(GetDeviceContext(), P.X, P.Y, nullptr); }
void TuiCanvas::ReadViewportOrigin(TPoint& P) { GetViewportOrgEx(GetDeviceContext(), AsPOINT(&P)); }
void TuiCanvas::WriteViewportOrigin(const TPoint& P) { SetViewportOrgEx(GetDeviceContext(), P.X, P.Y, nullptr); }

// This is the shift from logical to device coordinates when units are not scaled: viewport origin
// (10, 20) and window origin (3, 4) give (7, 16), so logical (0, 0) lies at device (7, 16).
void TuiCanvas::ReadDCOrigin(TPoint& P) {
  TPoint window, viewport;
  ReadWindowOrigin(window);
  ReadViewportOrigin(viewport);
  P = TPoint{viewport.X - window.X, viewport.Y - window.Y};
}

// The canvas stays locked until the matching PopDCState. The index from SaveDC is kept so that the
// pop returns to exactly this level, even if further saves were left on the DC in between.
void TuiCanvas::PushDCState() {
  FCanvas->Lock();
  HDC dc = GetDeviceContext();
  FDCStates.push_back(TuiDCState{dc, SaveDC(dc)});
}

void TuiCanvas::PopDCState() {
  if (FDCStates.empty()) return;
  TuiDCState state = FDCStates.back();
  // Restoring the handle first undoes a handle switch made since the push.
  FCanvas->SetHandle(state.DC);
  RestoreDC(state.DC, state.SavedIndex);
  FDCStates.pop_back();
  FCanvas->Unlock();
}

// The objects are first read from the DC, so the copies describe what is really selected there,
// not what the canvas last remembered. The DC state goes on its own stack as part of this push,
// which is why PopObjectsState ends with PopDCState.
void TuiCanvas::PushObjectsState() {
  TakeObjectsFromDC(GetDeviceContext());
  PushDCState();
  TuiCanvasState state{std::make_unique<TFont>(), std::make_unique<TBrush>(), std::make_unique<TPen>()};
  state.Font->Assign(GetFont());
  state.Brush->Assign(GetBrush());
  state.Pen->Assign(GetPen());
  FObjectStates.push_back(std::move(state));
}

void TuiCanvas::PopObjectsState() {
  if (FObjectStates.empty()) return;
  TuiCanvasState& state = FObjectStates.back();
  GetFont()->Assign(state.Font.get());
  GetBrush()->Assign(state.Brush.get());
  GetPen()->Assign(state.Pen.get());
  FObjectStates.pop_back();
  PopDCState();
}

// Reads the descriptions of the selected objects and creates new ones from them, so the canvas
// gets handles of its own and the DC's objects stay with whoever selected them. Text colour and
// raster mode are not part of those descriptions and are carried over separately.
void TuiCanvas::TakeObjectsFromDC(HDC DC) {
  LOGFONTA lf{};
  GetObjectA(GetCurrentObject(DC, OBJ_FONT), sizeof lf, &lf);
  COLORREF textColor = GetTextColor(DC);
  LOGBRUSH lb{};
  GetObjectA(GetCurrentObject(DC, OBJ_BRUSH), sizeof lb, &lb);
  LOGPEN lp{};
  GetObjectA(GetCurrentObject(DC, OBJ_PEN), sizeof lp, &lp);
  int rop2 = GetROP2(DC);

  GetFont()->SetHandle(CreateFontIndirectA(&lf));
  GetFont()->SetColor(static_cast<TColor>(textColor));
  GetBrush()->SetHandle(CreateBrushIndirect(&lb));
  GetPen()->SetHandle(CreatePenIndirect(&lp));
  GetPen()->SetMode(ROP2ToPenMode(rop2));
}

// The region is saved in logical coordinates. If the origin moves before the pop, the clip returns
// at the same logical place, not the same device place.
void TuiCanvas::PushClipRegion() { FSavedRegions.Add(CopyClipRegion(true).release()); }

void TuiCanvas::PopClipRegion() {
  if (FSavedRegions.GetCount() == 0) return;
  // The list owns its regions, so the top one is extracted rather than deleted; SetClipRegion then
  // frees it.
  auto* region = static_cast<TuiRegion*>(FSavedRegions.Extract(FSavedRegions.Get(FSavedRegions.GetCount() - 1)));
  SetClipRegion(region, rcmCopy, true, true);
}

void TuiCanvas::ClipToRect(const TRect& R) { IntersectClipRect(GetDeviceContext(), R.Left, R.Top, R.Right, R.Bottom); }
void TuiCanvas::ClipOutRect(const TRect& R) { ExcludeClipRect(GetDeviceContext(), R.Left, R.Top, R.Right, R.Bottom); }

std::unique_ptr<TuiRegion> TuiCanvas::CopyClipRegion(bool ConsiderOrigin) {
  auto region = std::make_unique<TuiRegion>();
  HDC dc = GetDeviceContext();
  // GetClipRgn returns 0 when the DC has no clip region, and a large rectangle stands in for it.
  // It is set in device coordinates and is then shifted like a real region.
  if (GetClipRgn(dc, region->GetHandle()) == 0) SetRectRgn(region->GetHandle(), 0, 0, 30000, 30000);
  if (ConsiderOrigin) {
    TPoint origin;
    ReadDCOrigin(origin);
    region->MoveBy(-origin.X, -origin.Y);
  }
  return region;
}

// Windows takes clip regions in device coordinates, so with ConsiderOrigin the region is shifted
// by the DC origin before it is selected. SelectClipRgn works on a copy, which is why the region
// can be deleted or shifted back right after.
void TuiCanvas::SetClipRegion(TuiRegion* Region, TuiRegionCombineMode Mode, bool FreeRegion, bool ConsiderOrigin) {
  // Other modes combine with a copy of the current clip, in the same coordinates as Region, and
  // then come back here as a plain copy. FreeRegion is spent in CombineWith; the temporary clip is
  // freed by the second call.
  if (Mode != rcmCopy) {
    std::unique_ptr<TuiRegion> clip = CopyClipRegion(ConsiderOrigin);
    clip->CombineWith(Region, Mode, FreeRegion);
    SetClipRegion(clip.release(), rcmCopy, true, ConsiderOrigin);
    return;
  }
  TPoint origin;
  if (ConsiderOrigin) {
    ReadDCOrigin(origin);
    Region->MoveBy(origin.X, origin.Y);
  }
  SelectClipRgn(GetDeviceContext(), Region->GetHandle());
  if (FreeRegion)
    delete Region;
  else if (ConsiderOrigin)
    Region->MoveBy(-origin.X, -origin.Y);
}

void TuiCanvas::ChangeBrushColor(TColor Color) {
  if (GetBrush()->GetColor() != Color) GetBrush()->SetColor(Color);
}

// clNone paints nothing, while clDefault fills with whatever brush is already set.
void TuiCanvas::FillRectColor(const TRect& R, TColor Color) {
  if (Color == clNone) return;
  if (Color != clDefault) ChangeBrushColor(Color);
  FCanvas->FillRect(R);
}

// Tiles are anchored at the canvas origin, not at R, so neighbouring fills with the same bitmap
// join without a seam. Without a usable bitmap the current brush fills R.
void TuiCanvas::FillRectWithBitmap(const TRect& R, TBitmap* Bitmap, bool ExcludeRect) {
  if (IsRectEmpty(AsRECT(&R))) return;
  if (IsBitmapNonEmpty(Bitmap)) {
    const Integer w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
    // A right or bottom edge lying exactly on a tile border must not start another tile. With w
    // 20, Left 25 and Right 60, the columns are 1 and 2; column 1 spans 20 to 40, is cut to 25 to
    // 40, and is read from bitmap columns 5 to 20.
    Integer firstColumn = R.Left / w, lastColumn = R.Right / w - (R.Right % w == 0 ? 1 : 0);
    Integer firstRow = R.Top / h, lastRow = R.Bottom / h - (R.Bottom % h == 0 ? 1 : 0);
    for (Integer row = firstRow; row <= lastRow; ++row)
      for (Integer column = firstColumn; column <= lastColumn; ++column) {
        TRect tile = Bounds(column * w, row * h, w, h);
        TRect target;
        if (!IntersectRect(AsRECT(&target), AsRECT(&tile), AsRECT(&R))) continue;
        TRect source = target;
        OffsetRect(AsRECT(&source), -tile.Left, -tile.Top);
        CopyArea(target, Bitmap->GetCanvas(), source);
      }
  } else {
    FCanvas->FillRect(R);
  }
  // Taking R out of the clip keeps later painting from covering it, so a caller can paint front to
  // back.
  if (ExcludeRect) SetClipRegion(new TuiRegion(R), rcmSubtract, true, true);
}

// Each side is a brush fill clamped to R, so a line wider than the rectangle stays inside it. With
// ExcludeFrame each side leaves the clip once drawn; a later side then skips the shared corner,
// which already has the same colour.
void TuiCanvas::FrameRect(const TRect& R, TColor Color, Integer LineWidth, TuiBorders Borders, bool ExcludeFrame) {
  if (IsRectEmpty(AsRECT(&R))) return;
  if (Color != clDefault) ChangeBrushColor(Color);
  if (Borders.Contains(bLeft))
    FillRectWithBitmap(TRect{R.Left, R.Top, std::min(R.Left + LineWidth, R.Right), R.Bottom}, nullptr, ExcludeFrame);
  if (Borders.Contains(bRight))
    FillRectWithBitmap(TRect{std::max(R.Right - LineWidth, R.Left), R.Top, R.Right, R.Bottom}, nullptr, ExcludeFrame);
  if (Borders.Contains(bTop))
    FillRectWithBitmap(TRect{R.Left, R.Top, R.Right, std::min(R.Top + LineWidth, R.Bottom)}, nullptr, ExcludeFrame);
  if (Borders.Contains(bBottom))
    FillRectWithBitmap(TRect{R.Left, std::max(R.Bottom - LineWidth, R.Top), R.Right, R.Bottom}, nullptr,
                       ExcludeFrame);
}

// The frame comes first, with its own brush colour; then the brush changes for the interior, which
// is R less LineWidth on the sides that have a border.
void TuiCanvas::FillFramedBackground(const TRect& R, const TuiPaintParams& Params, TuiBorders Borders,
                                     TColor BorderColor, Integer LineWidth, bool ExcludeRect) {
  FrameRect(R, BorderColor, LineWidth, Borders, ExcludeRect);
  TRect inner = R;
  if (Borders.Contains(bLeft)) inner.Left += LineWidth;
  if (Borders.Contains(bTop)) inner.Top += LineWidth;
  if (Borders.Contains(bRight)) inner.Right -= LineWidth;
  if (Borders.Contains(bBottom)) inner.Bottom -= LineWidth;
  ChangeBrushColor(Params.Color);
  FillRectWithBitmap(inner, Params.Bitmap, ExcludeRect);
}

// Right and bottom are drawn last, so the top-right and bottom-left corners take BottomRightColor.
void TuiCanvas::DrawBorderSides(const TRect& R, TColor TopLeftColor, TColor BottomRightColor, TuiBorders Borders,
                                Integer Width) {
  if (Borders.Contains(bLeft)) FillRectColor(TRect{R.Left, R.Top, R.Left + Width, R.Bottom}, TopLeftColor);
  if (Borders.Contains(bTop)) FillRectColor(TRect{R.Left, R.Top, R.Right, R.Top + Width}, TopLeftColor);
  if (Borders.Contains(bRight)) FillRectColor(TRect{R.Right - Width, R.Top, R.Right, R.Bottom}, BottomRightColor);
  if (Borders.Contains(bBottom)) FillRectColor(TRect{R.Left, R.Bottom - Width, R.Right, R.Bottom}, BottomRightColor);
}

// Draws a single one-pixel ring. A two-pixel edge takes one call with Outer and another without it
// on a rectangle one pixel smaller.
void TuiCanvas::DrawEdge3D(const TRect& R, bool Sunken, bool Outer, TuiBorders Borders) {
  TColor topLeft, bottomRight;
  if (Sunken) {
    topLeft = Outer ? clBtnShadow : cl3DDkShadow;
    bottomRight = Outer ? clBtnHighlight : cl3DLight;
  } else {
    topLeft = Outer ? cl3DLight : clBtnHighlight;
    bottomRight = Outer ? cl3DDkShadow : clBtnShadow;
  }
  DrawBorderSides(R, topLeft, bottomRight, Borders, 1);
}

void TuiCanvas::DrawFocusRectBW(const TRect& R) {
  ChangeBrushColor(clWhite);
  GetFont()->SetColor(clBlack);
  GetDeviceContext();
  FCanvas->DrawFocusRect(R);
}

// The inversion uses only destination pixels, so the canvas can serve as its own source. The copy
// mode is cmSrcCopy afterwards.
void TuiCanvas::InvertArea(const TRect& R) {
  SetCopyMode(cmDstInvert);
  CopyArea(R, FCanvas, R);
  SetCopyMode(cmSrcCopy);
}

// Measures the text as one line, without wrapping or line breaks. Size is cleared first, so a
// failed call yields 0 by 0.
bool TuiCanvas::GetTextSize(const String& Text, TSize& Size) {
  HDC dc = GetDeviceContext();
  Size = TSize{};
  return GetTextExtentPoint32A(dc, Text.data(), textLength(Text), AsSIZE(&Size)) != FALSE;
}

Integer TuiCanvas::MeasureTextWidth(const String& Text) {
  TSize size;
  GetTextSize(Text, size);
  return size.cx;
}

Integer TuiCanvas::MeasureTextHeight(const String& Text) {
  TSize size;
  GetTextSize(Text, size);
  return size.cy;
}

// Font is assigned to the canvas and stays there after the measurement.
Integer TuiCanvas::GetFontHeight(TFont* Font) {
  SetFont(Font);
  return MeasureTextHeight("Qq");
}

// Measures with DT_CALCRECT, then aligns the result inside the original rectangle using the width
// and height taken at entry. For example, centred text 40 wide in a rectangle 100 wide moves right
// by 30.
void TuiCanvas::CalcTextRect(const String& Text, TRect& R, Integer Flags) {
  const Integer w0 = R.Width(), h0 = R.Height();
  const UINT flags = textFlagsToDrawTextFlags(Flags);
  if (w0 <= 0 && !Text.empty()) R.Right = R.Left + 1;
  HDC dc = GetDeviceContext();
  int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  int result = DrawTextA(dc, Text.data(), textLength(Text), AsRECT(&R), (flags & ~DT_VCENTER) | DT_CALCRECT);
  RestoreDC(dc, saved);
  // A zero result from DrawText means failure, so the rectangle collapses to its top-left corner
  // before alignment.
  if (result == 0) R = TRect{R.Left, R.Top, R.Left, R.Top};
  const Integer w1 = R.Width(), h1 = R.Height();
  if (flags & DT_CENTER)
    OffsetRect(AsRECT(&R), (w0 - w1) / 2, 0);
  else if (flags & DT_RIGHT)
    OffsetRect(AsRECT(&R), w0 - w1, 0);
  if (flags & DT_VCENTER)
    OffsetRect(AsRECT(&R), 0, (h0 - h1) / 2);
  else if (flags & DT_BOTTOM)
    OffsetRect(AsRECT(&R), 0, h0 - h1);
}

// Multi-line text, prefixes and ellipses need DrawText; plain single-line text is positioned here
// and goes to ExtTextOut. Disabled text is embossed, and extra reserves the pixel its highlight
// needs at the right or bottom.
void TuiCanvas::DrawTextState(const String& Text, TRect R, Integer Flags, bool Enabled) {
  if (Text.empty()) return;
  const bool general =
      !(Flags & ctfSingleLine) || (Flags & (ctfShowPrefix | ctfEndEllipsis | ctfPathEllipsis)) != 0;
  TSize size;
  GetTextSize(Text, size);
  if (R.Width() >= size.cx && R.Height() >= size.cy) Flags |= ctfNoClip;
  const Integer extra = Enabled ? 0 : 1;
  UINT drawFlags = 0, options = 0;
  if (general) {
    // DrawText honours bottom and centre alignment only for single lines, so multi-line text is
    // placed by moving the top of the rectangle beforehand.
    if (!(Flags & ctfSingleLine) && (Flags & (ctfBottom | ctfVertCenter)))
      PlaceMultiLineTextVertically(R, Text,
                                   {.EndEllipsis = (Flags & ctfEndEllipsis) != 0,
                                    .NoCharBreak = (Flags & ctfNoCharBreak) != 0,
                                    .Enabled = Enabled,
                                    .ShowPrefix = (Flags & ctfShowPrefix) != 0,
                                    .WordBreak = (Flags & ctfWordBreak) != 0,
                                    .VertPlacement = (Flags & ctfBottom) ? 1 : 2});
    drawFlags = textFlagsToDrawTextFlags(Flags);
  } else {
    if (R.Width() > size.cx) {
      // Mask 7 covers the left, right and horizontal centre flags (1, 2, 4); mask 56 below covers
      // top, bottom and vertical centre (8, 16, 32). Text larger than the rectangle keeps its left
      // or top edge.
      if ((Flags & 7) == ctfRight)
        R.Left = R.Right - size.cx - extra;
      else if ((Flags & 7) == ctfHorzCenter)
        R.Left = (R.Left + R.Right - size.cx) / 2;
    }
    if (R.Height() > size.cy) {
      if ((Flags & 56) == ctfBottom)
        R.Top = R.Bottom - size.cy - extra;
      else if ((Flags & 56) == ctfVertCenter)
        R.Top = (R.Top + R.Bottom - size.cy) / 2;
    }
    options = (Flags & ctfNoClip) ? 0 : ETO_CLIPPED;
  }
  const TBrushStyle brushStyle = GetBrush()->GetStyle();
  const TColor fontColor = GetFont()->GetColor();
  // Takes its rectangle by value and asks for the DC on each call, after the font and brush
  // changes made between the two passes.
  auto draw = [&](TRect r) {
    HDC dc = GetDeviceContext();
    if (general) {
      int saved = SaveDC(dc);
      SetBkMode(dc, TRANSPARENT);
      DrawTextA(dc, Text.data(), textLength(Text), AsRECT(&r), drawFlags);
      RestoreDC(dc, saved);
    } else {
      ExtTextOutA(dc, r.Left, r.Top, options, AsRECT(&r), Text.data(), static_cast<UINT>(Text.size()), nullptr);
    }
  };
  // The highlight goes one pixel down and right first, so the shadow-coloured text drawn at R
  // afterwards lies on top of it.
  if (!Enabled) {
    GetBrush()->SetStyle(bsClear);
    GetFont()->SetColor(clBtnHighlight);
    draw(TRect{R.Left + 1, R.Top + 1, R.Right + 1, R.Bottom + 1});
    GetFont()->SetColor(clBtnShadow);
  }
  draw(R);
  if (GetBrush()->GetStyle() != brushStyle) GetBrush()->SetStyle(brushStyle);
  GetFont()->SetColor(fontColor);
}

void TuiCanvas::PlaceMultiLineTextVertically(TRect& R, const String& Text, const TuiTextPlacement& Placement) {
  if (Placement.VertPlacement == 0) return;
  const Integer extra = Placement.Enabled ? 0 : 1;
  Integer height;
  // With a word-wrapped end ellipsis the text is taken to fill the rectangle, so its height is the
  // number of whole lines that fit, at least one. Height 50 with lines of 16 gives 3 lines, or 48.
  if (Placement.EndEllipsis && Placement.WordBreak) {
    Integer line = std::max(MeasureTextHeight("Wg"), 1);
    height = std::max((R.Height() - extra) / line, 1) * line;
  } else {
    TRect measure{0, 0, R.Width() - extra, 0};
    Integer flags = ctfLeft | ctfTop;
    if (Placement.WordBreak) flags |= ctfWordBreak;
    if (Placement.ShowPrefix) flags |= ctfShowPrefix;
    if (Placement.NoCharBreak) flags |= ctfNoCharBreak;
    CalcTextRect(Text, measure, flags);
    height = measure.Height();
  }
  if (Placement.VertPlacement == 1)
    R.Top = R.Bottom - (height + extra);
  else
    R.Top = (R.Top + R.Bottom - height) / 2;
}

// lfEscapement counts tenths of a degree, so 90 becomes 900. A tilted font asks for TrueType only,
// because raster fonts cannot be turned freely.
void TuiCanvas::TiltFont(Integer Angle) {
  LOGFONTA lf{};
  if (GetObjectA(GetFont()->GetHandle(), sizeof lf, &lf) == 0) return;
  lf.lfEscapement = Angle * 10;
  if (Angle != 0) lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  GetFont()->SetHandle(CreateFontIndirectA(&lf));
}

// A missing list or an index out of range draws nothing. The DC state is saved around the call so
// that the list's drawing leaves no changes behind.
void TuiCanvas::DrawImage(TCustomImageList* ImageList, Integer X, Integer Y, Integer Index, bool Enabled) {
  if (!ImageList || Index < 0 || Index >= ImageList->GetCount()) return;
  PushDCState();
  ImageList->Draw(FCanvas, X, Y, Index, Enabled);
  PopDCState();
}

// Copies each pixel to its turned position in a second array, then resizes the bitmap and writes
// the array back. If the pixels cannot be read, the bitmap stays as it was.
void TuiCanvas::TurnBitmap(TBitmap* Bitmap, TuiTurnAngle Angle, bool FlipVertically) {
  if (Angle == taNone && !FlipVertically) return;
  TRGBColors source;
  if (!GetBitmapColors(Bitmap, true, source)) return;
  const size_t w = static_cast<size_t>(Bitmap->GetWidth()), h = static_cast<size_t>(Bitmap->GetHeight());
  TRGBColors target(source.size());
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      size_t to;
      // For quarter turns the result is h wide and w high, hence the factor h. With w 3 and h 2,
      // clockwise sends pixel (0, 0) to index 1, the end of the first row. FlipVertically reverses
      // the rows of the turned result, not of the source.
      switch (Angle) {
        case taCounterClockwise90: to = FlipVertically ? x * h + y : (w - 1 - x) * h + y; break;
        case taClockwise90: to = FlipVertically ? (w - 1 - x) * h + h - 1 - y : x * h + h - 1 - y; break;
        case ta180: to = FlipVertically ? y * w + w - 1 - x : (h - 1 - y) * w + w - 1 - x; break;
        default: to = (h - 1 - y) * w + x; break;
      }
      target[to] = source[y * w + x];
    }
  // Frees the source pixels before the bitmap is resized, since they are no longer needed.
  TRGBColors().swap(source);
  if (Angle == taCounterClockwise90 || Angle == taClockwise90) {
    // Height 0 first keeps the bitmap empty while the width changes, so no h by h image exists in
    // between.
    Bitmap->SetHeight(0);
    Bitmap->SetWidth(static_cast<Integer>(h));
    Bitmap->SetHeight(static_cast<Integer>(w));
  }
  PutBitmapColorsAndFree(Bitmap, target, true);
}

// ---------------------------------------------------------------- shared canvases

TScreenCanvas::~TScreenCanvas() { FreeScreenDC(); }

void TScreenCanvas::CreateHandle() {
  FWindow = GetDesktopWindow();
  // DCX_LOCKWINDOWUPDATE allows drawing even while a LockWindowUpdate call is in effect. The
  // window is remembered because the DC has to be released against it.
  FDC = GetDCEx(FWindow, nullptr, DCX_CACHE | DCX_LOCKWINDOWUPDATE);
  SetHandle(FDC);
}

void TScreenCanvas::FreeScreenDC() {
  if (!FDC) return;
  // The canvas lets go of the handle before it is released, and the cleared FDC makes a repeated
  // call do nothing.
  SetHandle(nullptr);
  ::ReleaseDC(FWindow, FDC);
  FDC = nullptr;
  FWindow = nullptr;
}

// The base is constructed before the member canvas exists, so it starts with nullptr and gets the
// pointer in the body. The destructor detaches it again before the member is destroyed.
TuiScreenCanvas::TuiScreenCanvas() : TuiCanvas(nullptr), FScreenCanvas(std::make_unique<TScreenCanvas>()) {
  SetCanvas(FScreenCanvas.get());
}

TuiScreenCanvas::~TuiScreenCanvas() { SetCanvas(nullptr); }

void TuiScreenCanvas::ReleaseDC() { FScreenCanvas->FreeScreenDC(); }

TuiPaintCanvas::TuiPaintCanvas() : TuiCanvas(nullptr), FOwnCanvas(std::make_unique<TCanvas>()) {
  SetCanvas(FOwnCanvas.get());
}

TuiPaintCanvas::~TuiPaintCanvas() { SetCanvas(nullptr); }

// If the canvas already has a handle, this call is nested: its objects and DC are saved first so
// that EndPaint can return to them. The new DC is saved before anything is selected into it.
void TuiPaintCanvas::BeginPaintDC(HDC DC) {
  TuiPaintCanvasState state{nullptr, nullptr, DC, 0};
  if (GetCanvas()->HandleAllocated()) {
    PushObjectsState();
    state.PreviousDC = GetDeviceContext();
  }
  state.SavedIndex = SaveDC(DC);
  FStates.push_back(state);
  TakeObjectsFromDC(DC);
  GetCanvas()->SetHandle(DC);
  ++FCount;
}

// The objects are pushed after the switch, so they belong to ACanvas; EndPaint therefore pops them
// before it switches back.
void TuiPaintCanvas::BeginPaintCanvas(TCanvas* ACanvas) {
  FStates.push_back(TuiPaintCanvasState{GetCanvas(), nullptr, nullptr, 0});
  SetCanvas(ACanvas);
  PushObjectsState();
  ++FCount;
}

// A non-null PreviousCanvas marks an entry from BeginPaintCanvas; otherwise it came from
// BeginPaintDC. In that case the DC is detached before its state is restored, and objects are
// popped only if an earlier DC is back, matching the conditional push.
void TuiPaintCanvas::EndPaint() {
  if (FCount == 0) return;
  --FCount;
  TuiPaintCanvasState state = FStates.back();
  if (state.PreviousCanvas) {
    PopObjectsState();
    SetCanvas(state.PreviousCanvas);
  } else {
    GetCanvas()->SetHandle(state.PreviousDC);
    RestoreDC(state.DC, state.SavedIndex);
    if (HasHandle()) PopObjectsState();
  }
  FStates.resize(FCount);
}

// Callers have to expect nullptr once finalizing has begun.
TuiScreenCanvas* GetScreenCanvas() {
  if (gFinalizing) return nullptr;
  if (!gScreenCanvas) gScreenCanvas = new TuiScreenCanvas();
  return gScreenCanvas;
}

TuiPaintCanvas* GetPaintCanvas() {
  if (gFinalizing) return nullptr;
  if (!gPaintCanvas) gPaintCanvas = new TuiPaintCanvas();
  return gPaintCanvas;
}

bool IsGraphicsFinalizing() { return gFinalizing; }
void SetGraphicsFinalizing(bool Value) { gFinalizing = Value; }

// Set the finalizing flag before this call; otherwise a later request would create the canvases
// again.
void FreeSharedCanvases() {
  delete gScreenCanvas;
  gScreenCanvas = nullptr;
  delete gPaintCanvas;
  gPaintCanvas = nullptr;
}
