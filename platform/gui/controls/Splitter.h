#pragma once
// A bar between aligned controls that the user drags to resize the control
// beside it (the one it is aligned against), keeping that control at least
// MinSize and leaving at least MinSize to the parent's client-aligned control.
#include <functional>

#include "Controls.h"

using TCanResizeEvent = std::function<void(TObject* Sender, Integer& NewSize, bool& Accept)>;

class TSplitter : public TGraphicControl {
 public:
  explicit TSplitter(TComponent* AOwner);

  Integer GetMinSize() const { return FMinSize; }
  void SetMinSize(Integer Value);
  // The control the splitter resizes now: the visible one aligned as the
  // splitter whose edge touches it on its aligned side.
  TControl* FindControl();
  // Resizes that control as a drag would, within the limits; answers whether it changed.
  bool MoveTo(Integer NewSize);

  TCanResizeEvent OnCanResize;
  TNotifyEvent OnMoved;

 protected:
  void Paint() override;
  // The cursor follows the alignment (a realignment resizes the splitter).
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

 private:
  bool Vertical() const { return FAlign == alTop || FAlign == alBottom; }
  Integer SizeOf(TControl* Control) const { return Vertical() ? Control->GetHeight() : Control->GetWidth(); }
  Integer MaxSize(TControl* Control);
  Integer NewSizeAt(Integer X, Integer Y);

  Integer FMinSize = 30;
  TControl* FControl = nullptr;
  TPoint FDownPos;
  Integer FDownSize = 0;
};
