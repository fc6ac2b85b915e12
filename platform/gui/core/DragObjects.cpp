/*
 * Runs one drag at a time from file-level state: the control, its drag object, the current target
 * and that target's last answer. DragInitControl arms the drag and takes the mouse capture.
 * DragHandleMessage then starts it once the mouse has moved far enough, follows the mouse through
 * DragTo, and ends it through DragDone on a button release, Escape or a cancel.
 */
#include "DragObjects.h"

#include <cstdlib>

#include "ControlHost.h"
#include "WinControl.h"

namespace {

TControl* gDragControl = nullptr;
TDragObject* gDragObject = nullptr;
bool gDragActive = false;
TPoint gDragStartPos;
Integer gDragThreshold = 5;
TControl* gDragTarget = nullptr;
bool gDragAccepted = false;

TPoint CursorNow() {
  POINT p{0, 0};
  GetCursorPos(&p);
  return {p.x, p.y};
}

// What targets are told the source is: the dragged control for drags the
// machinery made itself, the caller's object otherwise.
TObject* DragSource() {
  if (auto* c = dynamic_cast<TBaseDragControlObject*>(gDragObject); c && c->AutoFree()) return c->GetControl();
  return gDragObject;
}

bool SendDragOver(TControl* Target, const TPoint& Pos, TDragState State) {
  TPoint cp = Target->ScreenToClient(Pos);
  bool accept = false;
  Target->DragOver(DragSource(), cp.X, cp.Y, State, accept);
  return accept;
}

void DragTo(const TPoint& Pos) {
  TControl* target = FindDragTarget(Pos, false);
  gDragObject->DragPos = Pos;
  // The old target hears leave before the new one hears enter; over no target, acceptance falls to
  // false.
  if (target != gDragTarget) {
    if (gDragTarget) SendDragOver(gDragTarget, Pos, dsDragLeave);
    gDragTarget = target;
    gDragAccepted = target && SendDragOver(target, Pos, dsDragEnter);
  } else if (target) {
    gDragAccepted = SendDragOver(target, Pos, dsDragMove);
  }
  gDragObject->DragTarget = gDragTarget;
  if (gDragTarget) gDragObject->DragTargetPos = gDragTarget->ScreenToClient(Pos);
  TCursor cursor = gDragObject->GetDragCursor(gDragAccepted, Pos.X, Pos.Y);
  if (IControlHost* host = ControlHost()) ::SetCursor(host->CursorHandle(cursor));
}

void DragStart() {
  gDragActive = true;
  gDragTarget = nullptr;
  DragTo(CursorNow());
}

}  // namespace

void TBaseDragControlObject::Finished(TObject* Target, Integer X, Integer Y, bool Accepted) {
  FControl->DoEndDrag(Target, X, Y);
}

TCursor TDragControlObject::GetDragCursor(bool Accepted, Integer X, Integer Y) {
  return Accepted ? GetControl()->GetDragCursor() : crNoDrop;
}

void DragInitControl(TControl* Control, bool Immediate, Integer Threshold) {
  // A second drag is refused while one is armed or running. The control is recorded before
  // DoStartDrag, so a handler that begins another drag gets no further than this check.
  if (gDragControl || !Control) return;
  TDragObject* obj = nullptr;
  gDragControl = Control;
  Control->DoStartDrag(obj);
  if (!obj) obj = new TDragControlObjectEx(Control);
  gDragObject = obj;
  gDragStartPos = CursorNow();
  obj->DragPos = gDragStartPos;
  IControlHost* host = ControlHost();
  // A negative threshold takes the host's value, or 5 without a host.
  gDragThreshold = Threshold < 0 ? (host ? host->DragThreshold() : 5) : Threshold;
  gDragActive = false;
  gDragTarget = nullptr;
  gDragAccepted = false;
  SetCaptureControl(Control);
  if (Immediate) DragStart();
}

TControl* DragControl() { return gDragControl; }
TDragObject* DragObject() { return gDragObject; }

void DragDone(bool Drop) {
  if (!gDragControl) return;
  TDragObject* obj = gDragObject;
  TControl* control = gDragControl;
  // A drag that was armed but never started has no target, so a plain click ends without a drop.
  TControl* target = gDragActive ? gDragTarget : nullptr;
  bool accepted = Drop && gDragAccepted && target;
  // Must be read before the globals are cleared, since DragSource looks at gDragObject.
  TObject* source = DragSource();
  // Cleared before any handler runs, so a DragDone called from DragDrop or Finished returns at
  // once; the rest works on the local copies.
  gDragControl = nullptr;
  gDragObject = nullptr;
  gDragActive = false;
  gDragTarget = nullptr;
  if (GetCaptureControl() == control) SetCaptureControl(nullptr);
  TPoint pos = CursorNow();
  TPoint tp = target ? target->ScreenToClient(pos) : pos;
  // A target that was entered but gets no drop is told the drag has left.
  if (target && !accepted) {
    bool ignored = false;
    target->DragOver(source, tp.X, tp.Y, dsDragLeave, ignored);
  }
  obj->Cancelling = !Drop;
  obj->Dropped = accepted;
  if (accepted) target->DragDrop(source, tp.X, tp.Y);
  obj->Finished(accepted ? target : nullptr, tp.X, tp.Y, accepted);
  // Freed last, because the target and Finished still use the object.
  if (obj->AutoFree()) delete obj;
  if (IControlHost* host = ControlHost())
    ::SetCursor(host->CursorHandle(host->ScreenCursor() == crDefault ? crArrow : host->ScreenCursor()));
}

void CancelDrag() {
  if (gDragControl) DragDone(false);
}

bool DragHandleMessage(const MSG& Msg) {
  if (!gDragControl) return false;
  switch (Msg.message) {
    case WM_MOUSEMOVE: {
      TPoint p = CursorNow();
      if (!gDragActive) {
        // Either axis is enough: with threshold 5 and a start at (100, 100), (103, 105) starts the
        // drag and (104, 104) does not.
        if (std::abs(p.X - gDragStartPos.X) >= gDragThreshold || std::abs(p.Y - gDragStartPos.Y) >= gDragThreshold)
          DragStart();
      } else {
        DragTo(p);
      }
      return true;
    }
    case WM_LBUTTONUP:
      DragDone(true);
      return true;
    case WM_RBUTTONDOWN:
      DragDone(false);
      return true;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (Msg.wParam == VK_ESCAPE) {
        DragDone(false);
        return true;
      }
      // Asks the target again without a mouse move, as its answer may depend on these keys; the
      // key message still goes on to the program.
      if (gDragActive && (Msg.wParam == VK_CONTROL || Msg.wParam == VK_SHIFT)) DragTo(CursorNow());
      return false;
    case WM_CANCELMODE:
      DragDone(false);
      return false;
  }
  return false;
}
