#pragma once
// Drag and drop between controls: the drag object that travels with the
// mouse, and the machinery that moves it (driven from the message loop).
#include <windows.h>

#include "Control.h"

class TDragObject : public TObject {
 public:
  ~TDragObject() override = default;
  // The cursor over a target that does or does not accept the drop.
  virtual TCursor GetDragCursor(bool Accepted, Integer X, Integer Y) { return Accepted ? crDrag : crNoDrop; }
  // The drag has ended, on Target (nil when cancelled) at (X, Y).
  virtual void Finished(TObject* Target, Integer X, Integer Y, bool Accepted) {}
  virtual TDragImageList* GetDragImages() { return nullptr; }
  virtual void HideDragImage() {}
  virtual void ShowDragImage() {}
  // Whether the drag machinery frees the object when the drag ends.
  virtual bool AutoFree() const { return false; }

  TPoint DragPos;
  TControl* DragTarget = nullptr;
  TPoint DragTargetPos;
  bool Cancelling = false;
  bool Dropped = false;
};

// A drag object made by the drag machinery itself.
class TDragObjectEx : public TDragObject {
 public:
  bool AutoFree() const override { return true; }
};

class TBaseDragControlObject : public TDragObject {
 public:
  explicit TBaseDragControlObject(TControl* AControl) : FControl(AControl) {}
  TControl* GetControl() const { return FControl; }
  void Finished(TObject* Target, Integer X, Integer Y, bool Accepted) override;

 private:
  TControl* FControl;
};

class TDragControlObject : public TBaseDragControlObject {
 public:
  using TBaseDragControlObject::TBaseDragControlObject;
  TCursor GetDragCursor(bool Accepted, Integer X, Integer Y) override;
  TDragImageList* GetDragImages() override { return GetControl()->GetDragImages(); }
};

class TDragControlObjectEx : public TDragControlObject {
 public:
  using TDragControlObject::TDragControlObject;
  bool AutoFree() const override { return true; }
};

// Drag machinery. DragInitControl starts (or arms) a drag of Control;
// the message loop hands each message to DragHandleMessage first.
void DragInitControl(TControl* Control, bool Immediate, Integer Threshold);
TControl* DragControl();
TDragObject* DragObject();
void DragDone(bool Drop);
void CancelDrag();
// True when the message was consumed by a running or armed drag.
bool DragHandleMessage(const MSG& Msg);
