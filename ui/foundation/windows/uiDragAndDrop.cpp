/*
 * Runs two kinds of dragging for a control. Its own operation goes through BeginDragAndDrop,
 * DragAndDrop and FinishDragAndDropAs, which forward to a drag object made on demand and freed at
 * the finish, while the control keeps the phase, the mouse capture and the cursor to restore. The
 * class library's drag goes through BeginDrag, DoStartDrag, DragOver and DoEndDrag, with drag
 * images cached for its duration. All controls share two statics: the object last seen dragging
 * over one of them, and a finished object parked until it can be freed.
 */
#include "uiDragAndDrop.h"

#include <memory>

#include "Application.h"
#include "platform/rtl/ScopeExit.h"
#include "uiBitmaps.h"
#include "uiControls.h"

namespace {

// Not owned and possibly stale, so it is compared as a pointer with the running drag before it is
// handed out.
TDragObject* gLastDragOverObject = nullptr;
// A finished library drag object; the machinery reads it once more after
// Finished returns.
std::unique_ptr<TDragObject>& finishedDragObject() {
  static std::unique_ptr<TDragObject> object;
  return object;
}

}  // namespace

TDragObject* GetLastDragOverObject() {
  // Only the drag still running: a finished one may be gone already.
  return gLastDragOverObject != nullptr && gLastDragOverObject == DragObject() ? gLastDragOverObject : nullptr;
}

void SetLastDragOverObject(TDragObject* Value) { gLastDragOverObject = Value; }

void FreeFinishedDragObject() { finishedDragObject().reset(); }

// ---------------------------------------------------------------- own drag-and-drop object

TuiDragAndDropObject::TuiDragAndDropObject(TuiControl* AControl)
    : FCanvas(AControl ? AControl->GetUICanvas() : nullptr), FControl(AControl) {}

void TuiDragAndDropObject::SetDirty(bool Value) {
  if (FDirty == Value) return;
  FDirty = Value;
  DirtyChanged();
}

// FControl must not be null here. Both positions start equal, so the first DoDragAndDrop sees the
// start point as the previous position.
void TuiDragAndDropObject::Init() {
  const TPoint p = FControl->ScreenToClient(GetSafeCursorPos());
  FCurMousePos = p;
  FPrevMousePos = p;
  BeginDragAndDrop();
}

void TuiDragAndDropObject::DoDragAndDrop(const TPoint& P, bool& Accepted) {
  FPrevMousePos = FCurMousePos;
  FCurMousePos = P;
  DragAndDrop(P, Accepted);
}

void TuiDragAndDropObject::DoEndDragAndDrop(bool Accepted) {
  EndDragAndDrop(Accepted);
  AfterDragAndDrop(Accepted);
}

// Accepted is only read here, to pick the cursor, so an override has to set it before calling this
// one.
void TuiDragAndDropObject::DragAndDrop(const TPoint& P, bool& Accepted) {
  SetDirty(false);
  if (Screen) Screen->SetCursor(GetDragAndDropCursor(Accepted));
}

// ---------------------------------------------------------------- class-library drag object

void TuiDragControlObject::Finished(TObject* Target, Integer X, Integer Y, bool Accepted) {
  TDragControlObject::Finished(Target, X, Y, Accepted);
  if (gLastDragOverObject == this) gLastDragOverObject = nullptr;
  // Takes ownership of this object and destroys the one parked before it, so it has to stay the
  // last step.
  finishedDragObject().reset(this);
}

TCursor TuiDragControlObject::GetDragCursor(bool Accepted, Integer X, Integer Y) {
  auto* control = dynamic_cast<TuiControl*>(GetControl());
  if (Accepted && control && control->IsDragCopy()) return crDragCopy;
  return TDragControlObject::GetDragCursor(Accepted, X, Y);
}

// ---------------------------------------------------------------- the control's own drag-and-drop

TuiDragAndDropObject* TuiControl::GetDragAndDropObject() {
  if (!FDragAndDropObject) FDragAndDropObject.reset(GetDragAndDropObjectClass()(this));
  return FDragAndDropObject.get();
}

TuiDragAndDropObjectClass TuiControl::GetDragAndDropObjectClass() {
  return FCustomDragAndDropClass ? FCustomDragAndDropClass : &CreateDragAndDropObjectOf<TuiDragAndDropObject>;
}

void TuiControl::SetDragAndDropPhase(TuiDragAndDropPhase Value) {
  if (FDragAndDropPhase == Value) return;
  FDragAndDropPhase = Value;
  // Falling back to dpNone outside a finish counts as a cancel; the flag keeps FinishDragAndDropAs
  // from cancelling what it is already ending.
  if (Value == dpNone && !FFinishingDragAndDrop) CancelMouseOperations();
}

void TuiControl::SetMouseCaptureObject(TObject* Value) {
  if (FMouseCaptureObject == Value) return;
  if (auto* owner = dynamic_cast<IuiMouseCaptureOwner*>(FMouseCaptureObject)) owner->CaptureLost();
  FMouseCaptureObject = Value;
  const bool hadCapture = GetMouseCapture();
  SetMouseCapture(Value != nullptr);
  // Losing the capture before the operation has really started cancels it; the running phase is
  // not touched here.
  if (hadCapture && !GetMouseCapture() && FDragAndDropPhase == dpPending) Perform(WM_CANCELMODE, 0, 0);
}

void TuiControl::BeginDragAndDrop() {
  GetDragAndDropObject()->Init();
  SetMouseCapture(true);
  if (Screen) FDragAndDropPrevCursor = Screen->GetCursor();
  SetDragAndDropPhase(dpRunning);
}

void TuiControl::DragAndDrop(const TPoint& P, bool& Accepted) { GetDragAndDropObject()->DoDragAndDrop(P, Accepted); }

void TuiControl::EndDragAndDrop(bool Accepted) {
  // The phase goes first, so the capture changes below no longer find a pending or running
  // operation. The drag object is told last, with cursor and capture already restored.
  SetDragAndDropPhase(dpNone);
  if (Screen) Screen->SetCursor(FDragAndDropPrevCursor);
  SetMouseCapture(false);
  SetMouseCaptureObject(nullptr);
  GetDragAndDropObject()->DoEndDragAndDrop(Accepted);
}

void TuiControl::FinishDragAndDrop() {
  FinishDragAndDropAs(true);
  SetMouseCaptureObject(nullptr);
}

void TuiControl::FinishDragAndDropAs(bool Accepted) {
  // A nested call made while the operation is ending returns at once, so the drag object is not
  // freed under the outer call, which still uses it.
  if (FFinishingDragAndDrop) return;
  FFinishingDragAndDrop = true;
  TScopeExit finished([this] { FFinishingDragAndDrop = false; });
  if (FDragAndDropPhase == dpRunning)
    EndDragAndDrop(Accepted);
  else
    SetDragAndDropPhase(dpNone);
  FDragAndDropObject.reset();
}

// ---------------------------------------------------------------- the class library's drag

TuiDragControlObjectClass TuiControl::GetDragObjectClass() { return &CreateDragControlObjectOf<TuiDragControlObject>; }

TuiDragImagesClass TuiControl::GetDragImagesClass() { return &CreateDragImagesOf<TuiDragImageList>; }

void TuiControl::BeginDrag(bool Immediate, Integer Threshold) {
  FDragStartRefused = false;
  TCustomControl::BeginDrag(Immediate, Threshold);
  // The machinery cannot be cancelled from inside DoStartDrag; it is
  // cancelled as soon as it has armed itself.
  if (FDragStartRefused) {
    FDragStartRefused = false;
    if (Dragging()) CancelDrag();
  }
}

void TuiControl::DoStartDrag(TDragObject*& DragObject) {
  FreeFinishedDragObject();
  Update();
  TCustomControl::DoStartDrag(DragObject);
  // The default object is made only when the inherited call supplied none. A refused object is
  // deleted here, and the flag tells BeginDrag to cancel once the inherited BeginDrag has
  // returned.
  if (!DragObject)
    if (TuiDragControlObjectClass cls = GetDragObjectClass()) DragObject = cls(this);
  if (!CanStartDrag(DragObject)) {
    delete DragObject;
    DragObject = nullptr;
    FDragStartRefused = true;
  }
}

void TuiControl::DoEndDrag(TObject* Target, Integer X, Integer Y) {
  TCustomControl::DoEndDrag(Target, X, Y);
  FDragImages.reset();
}

void TuiControl::DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) {
  if (auto* drag = dynamic_cast<TDragObject*>(Source)) SetLastDragOverObject(State == dsDragLeave ? nullptr : drag);
  TCustomControl::DragOver(Source, X, Y, State, Accept);
}

TDragImageList* TuiControl::GetDragImages() {
  if (!HasDragImages()) return nullptr;
  if (!FDragImages) {
    FDragImages.reset(GetDragImagesClass()());
    InitDragImages(FDragImages.get());
  }
  // A zero width or height leaves the list empty, which is answered as no images. The empty list
  // stays cached until DoEndDrag, so it is not painted again on each request.
  return FDragImages->GetCount() > 0 ? FDragImages.get() : nullptr;
}

void TuiControl::InitDragImages(TDragImageList* AImages) {
  const TPoint size = GetDragImagesSize();
  AImages->SetSize(size.X, size.Y);
  if (size.X == 0 || size.Y == 0) return;
  TuiBitmap bitmap(size.X, size.Y);
  PaintDragImage(bitmap.GetuiCanvas(), TRect{0, 0, size.X, size.Y});
  AImages->AddMasked(&bitmap, bitmap.GetTransparentColor());
}
