#pragma once
// The two kinds of dragging a library control runs: its own mouse operation
// carried by a drag-and-drop object, and the class library's drag with the
// control's drag object and drag images.
#include <windows.h>

#include "DragObjects.h"
#include "ImageList.h"
#include "platform/rtl/GeometryTypes.h"

class TuiCanvas;
class TuiControl;

// One own drag-and-drop operation of a control; the control creates it on
// demand and frees it when the operation is finished.
class TuiDragAndDropObject : public TObject {
 public:
  explicit TuiDragAndDropObject(TuiControl* AControl);

  TuiCanvas* GetCanvas() const { return FCanvas; }
  TuiControl* GetControl() const { return FControl; }
  bool GetDirty() const { return FDirty; }
  void SetDirty(bool Value);
  // Client coordinates; (-1, -1) until the operation begins.
  TPoint GetCurMousePos() const { return FCurMousePos; }
  TPoint GetPrevMousePos() const { return FPrevMousePos; }

  // Both positions := the cursor in client coordinates, then BeginDragAndDrop.
  void Init();
  void DoDragAndDrop(const TPoint& P, bool& Accepted);
  void DoEndDragAndDrop(bool Accepted);

  // In slot order.
  virtual void DirtyChanged() {}
  virtual TCursor GetDragAndDropCursor(bool Accepted) { return Accepted ? crDrag : crNoDrop; }
  // False: the operation waits until the mouse leaves the drag threshold.
  virtual bool GetImmediateStart() { return false; }
  virtual void AfterDragAndDrop(bool Accepted) {}
  virtual void BeginDragAndDrop() { DirtyChanged(); }
  virtual void DragAndDrop(const TPoint& P, bool& Accepted);
  virtual void EndDragAndDrop(bool Accepted) { SetDirty(true); }

 private:
  TuiCanvas* FCanvas;
  TuiControl* FControl;
  bool FDirty = false;
  TPoint FCurMousePos{-1, -1};
  TPoint FPrevMousePos{-1, -1};
};

// Creates the drag-and-drop object of a control (a class reference).
using TuiDragAndDropObjectClass = TuiDragAndDropObject* (*)(TuiControl* AControl);
template <typename T>
TuiDragAndDropObject* CreateDragAndDropObjectOf(TuiControl* AControl) {
  return new T(AControl);
}

// The class-library drag object of a library control. The drag machinery
// still reads the object after Finished, so it is freed at the next drag
// start or finish instead of at once.
class TuiDragControlObject : public TDragControlObject {
 public:
  using TDragControlObject::TDragControlObject;
  void Finished(TObject* Target, Integer X, Integer Y, bool Accepted) override;
  // UI_DRAGCOPYCURSOR while the dragged control asks for a copy.
  TCursor GetDragCursor(bool Accepted, Integer X, Integer Y) override;
};

using TuiDragControlObjectClass = TDragObject* (*)(TControl* AControl);
template <typename T>
TDragObject* CreateDragControlObjectOf(TControl* AControl) {
  return new T(AControl);
}

class TuiDragImageList : public TDragImageList {
 public:
  using TDragImageList::TDragImageList;
};

using TuiDragImagesClass = TDragImageList* (*)();
template <typename T>
TDragImageList* CreateDragImagesOf() {
  return new T(nullptr);
}

// The class-library drag object last seen dragging over any library control;
// nullptr after it left.
TDragObject* GetLastDragOverObject();
void SetLastDragOverObject(TDragObject* Value);
// Frees a finished drag object that is still waiting (the next drag or the
// unit's end does it too).
void FreeFinishedDragObject();
