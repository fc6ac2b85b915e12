/*
 * Draws three plain controls: a panel with up to two bevels and a caption, an image that shows a
 * picture, and a bevel line or box. Their setters skip an equal value, store a new one and
 * invalidate, and Paint then draws from the fields. Panel bevels also realign the children, since
 * AdjustClientRect takes the bevels' room off the client area. The image listens to its picture,
 * so a change comes through PictureChanged, which hands the graphic the transparency setting
 * before the repaint.
 */
#include "ExtCtrls.h"

#include "Graphic.h"

namespace {

// Draws one bevel of the given cut around Rect and moves Rect inside it.
void Frame3D(HDC DC, TRect& Rect, TBevelCut Cut, Integer Width) {
  if (Cut == bvNone) return;
  // Each round draws a one-pixel edge and steps in by one, so a width of 2 turns 0,0,185,41 into
  // 2,2,183,39. A cut that is neither lowered nor raised draws nothing here but still takes its
  // room.
  for (Integer i = 0; i < Width; ++i) {
    RECT r{Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
    if (Cut == bvLowered)
      DrawEdge(DC, &r, BDR_SUNKENINNER, BF_RECT);
    else if (Cut == bvRaised)
      DrawEdge(DC, &r, BDR_RAISEDINNER, BF_RECT);
    Rect = {Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 1};
  }
}

}  // namespace

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks,
                   csReplicatable};
  FWidth = 185;
  FHeight = 41;
  FColor = clBtnFace;
  FParentColor = false;
}

void TCustomPanel::BevelsChanged() {
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut Value) {
  if (FBevelInner == Value) return;
  FBevelInner = Value;
  BevelsChanged();
}

void TCustomPanel::SetBevelOuter(TBevelCut Value) {
  if (FBevelOuter == Value) return;
  FBevelOuter = Value;
  BevelsChanged();
}

void TCustomPanel::SetBevelWidth(Integer Value) {
  if (FBevelWidth == Value) return;
  FBevelWidth = Value;
  BevelsChanged();
}

void TCustomPanel::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomPanel::AdjustClientRect(TRect& Rect) {
  // Only bevels in use count: both at width 2 take 4 pixels off each side, one alone takes 2.
  Integer bevels = (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
  Rect = {Rect.Left + bevels, Rect.Top + bevels, Rect.Right - bevels, Rect.Bottom - bevels};
}

// Works inwards: face, outer bevel, border, inner bevel, then the caption in what is left. Each
// step shrinks r, so the order decides where the next part lands.
void TCustomPanel::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  canvas->GetBrush()->SetColor(GetColor());
  canvas->FillRect(r);
  HDC dc = canvas->GetHandle();
  Frame3D(dc, r, FBevelOuter, FBevelWidth);
  r = {r.Left + FBorderWidth, r.Top + FBorderWidth, r.Right - FBorderWidth, r.Bottom - FBorderWidth};
  Frame3D(dc, r, FBevelInner, FBevelWidth);
  if (!FText.empty()) {
    canvas->SetFont(GetFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(GetFont()->GetColor()));
    RECT tr{r.Left, r.Top, r.Right, r.Bottom};
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
    if (FAlignment == taCenter) flags |= DT_CENTER;
    if (FAlignment == taRightJustify) flags |= DT_RIGHT;
    DrawTextA(dc, FText.c_str(), static_cast<int>(FText.size()), &tr, flags);
  }
  // Comes last, so that a handler draws over the finished panel.
  if (OnPaint) OnPaint(this);
}

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()) {
  FControlStyle.Include(csReplicatable);
  FWidth = 105;
  FHeight = 105;
  FPicture->OnChange = [this](TObject* Sender) { PictureChanged(Sender); };
}

// Keeps the picture from calling back into an image that is being destroyed.
TImage::~TImage() { FPicture->OnChange = nullptr; }

void TImage::PictureChanged(TObject*) {
  // If setting the flag raises the picture's change event, the nested call finds both equal and
  // goes no further than Invalidate.
  if (TGraphic* g = FPicture->GetGraphic(); g && g->GetTransparent() != FTransparent) g->SetTransparent(FTransparent);
  Invalidate();
}

void TImage::SetStretch(bool Value) {
  if (FStretch == Value) return;
  FStretch = Value;
  Invalidate();
}

void TImage::SetCenter(bool Value) {
  if (FCenter == Value) return;
  FCenter = Value;
  Invalidate();
}

void TImage::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  // An image with see-through parts must not count as opaque, as what lies behind it still has to
  // be drawn.
  if (Value)
    FControlStyle.Exclude(csOpaque);
  else
    FControlStyle.Include(csOpaque);
  PictureChanged(this);
}

void TImage::Paint() {
  TGraphic* g = FPicture->GetGraphic();
  if (g && !g->GetEmpty()) {
    if (FStretch) {
      GetCanvas()->StretchDraw(GetClientRect(), g);
    } else {
      // A 45-pixel picture in a width of 105 starts at 30; one of 205 starts at -50 and loses the
      // same amount on both sides.
      Integer x = FCenter ? (FWidth - g->GetWidth()) / 2 : 0;
      Integer y = FCenter ? (FHeight - g->GetHeight()) / 2 : 0;
      GetCanvas()->Draw(x, y, g);
    }
  }
  if (OnPaint) OnPaint(this);
}

// ---------------------------------------------------------------- bevel

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 50, 50); }

void TBevel::SetShape(TBevelShape Value) {
  if (FShape == Value) return;
  FShape = Value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Invalidate();
}

void TBevel::Paint() {
  if (FShape == bsSpacer) return;
  HDC dc = GetCanvas()->GetHandle();
  RECT r{0, 0, GetWidth(), GetHeight()};
  const UINT edge = FStyle == bsLowered ? EDGE_ETCHED : EDGE_BUMP;
  UINT sides = BF_RECT;
  switch (FShape) {
    case bsTopLine: sides = BF_TOP; break;
    case bsBottomLine: sides = BF_BOTTOM; break;
    case bsLeftLine: sides = BF_LEFT; break;
    case bsRightLine: sides = BF_RIGHT; break;
    // A box gets full sunken or raised edges and is done here; the other shapes use the etched or
    // bump edge, on one side or by default on all four.
    case bsBox: DrawEdge(dc, &r, FStyle == bsLowered ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT); return;
    default: break;
  }
  DrawEdge(dc, &r, edge, sides);
}
