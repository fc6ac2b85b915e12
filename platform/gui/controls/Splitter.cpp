#include "Splitter.h"

#include <algorithm>

#include "platform/rtl/Assert.h"

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
  FAlign = alLeft;
  FWidth = 3;
  FHeight = 100;
  SetCursor(crHSplit);
}

void TSplitter::SetMinSize(Integer Value) {
  ZDB_ASSERT(Value >= 0);
  FMinSize = Value;
}

TControl* TSplitter::FindControl() {
  if (!FParent) return nullptr;
  const TRect me = GetBoundsRect();
  for (Integer i = 0; i < FParent->GetControlCount(); ++i) {
    TControl* c = FParent->GetControl(i);
    if (c == this || !c->GetVisible() || c->GetAlign() != FAlign) continue;
    const TRect r = c->GetBoundsRect();
    const bool touches = (FAlign == alTop && r.Bottom == me.Top) || (FAlign == alBottom && r.Top == me.Bottom) ||
                         (FAlign == alLeft && r.Right == me.Left) || (FAlign == alRight && r.Left == me.Right);
    if (touches) return c;
  }
  return nullptr;
}

// The room the resized control may take: the parent's extent less every
// other control aligned across it, less the minimum left to the rest.
Integer TSplitter::MaxSize(TControl* Control) {
  Integer room = (Vertical() ? FParent->GetClientHeight() : FParent->GetClientWidth()) - FMinSize;
  for (Integer i = 0; i < FParent->GetControlCount(); ++i) {
    TControl* c = FParent->GetControl(i);
    if (!c->GetVisible()) continue;
    const TAlign a = c->GetAlign();
    if (Vertical() ? (a == alTop || a == alBottom) : (a == alLeft || a == alRight)) room -= SizeOf(c);
  }
  return room + SizeOf(Control);
}

bool TSplitter::MoveTo(Integer NewSize) {
  TControl* control = FindControl();
  if (!control) return false;
  NewSize = std::min(NewSize, MaxSize(control));
  NewSize = std::max(NewSize, FMinSize);
  bool accept = true;
  if (OnCanResize) OnCanResize(this, NewSize, accept);
  if (!accept || NewSize == SizeOf(control)) return false;
  if (Vertical())
    control->SetHeight(NewSize);
  else
    control->SetWidth(NewSize);
  // The splitter follows the control it sits against.
  if (FAlign == alTop) SetTop(control->GetTop() + control->GetHeight());
  if (FAlign == alBottom) SetTop(control->GetTop() - GetHeight());
  if (FAlign == alLeft) SetLeft(control->GetLeft() + control->GetWidth());
  if (FAlign == alRight) SetLeft(control->GetLeft() - GetWidth());
  if (FParent) FParent->Realign();
  if (OnMoved) OnMoved(this);
  return true;
}

// Positions in the parent's coordinates: the splitter itself moves during the drag.
Integer TSplitter::NewSizeAt(Integer X, Integer Y) {
  const Integer delta = Vertical() ? Y + FTop - FDownPos.Y : X + FLeft - FDownPos.X;
  // Dragging away from the control makes it larger.
  return (FAlign == alTop || FAlign == alLeft) ? FDownSize + delta : FDownSize - delta;
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FControl = FindControl();
  if (!FControl) return;
  FDownPos = TPoint{X + FLeft, Y + FTop};
  FDownSize = SizeOf(FControl);
}

void TSplitter::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (FControl && Shift.Contains(ssLeft)) MoveTo(NewSizeAt(X, Y));
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  FControl = nullptr;
}

void TSplitter::Resize() {
  SetCursor(Vertical() ? crVSplit : crHSplit);
  TGraphicControl::Resize();
}

void TSplitter::Paint() {
  TCanvas* c = GetCanvas();
  c->GetBrush()->SetColor(GetColor());
  c->FillRect(GetClientRect());
}
