#pragma once
// One customization drag of an item link (or of an item from the command
// list) between bars: a modal loop with the mouse captured, the drop place
// under the cursor with its insertion line, and what the drop does.
#include <windows.h>

#include "Control.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Types.h"

class TCustomgxBarControl;
class TgxBarItem;
class TgxBarItemLink;
class TgxBarManager;
class TuiObjectLink;

// Drag states.
enum : Byte {
  dsgNone = 0,
  dsgNoDrop = 1,
  dsgSamePlace = 2,
  dsgCategory = 3,
  dsgCopy = 4,
  dsgMove = 5,
};

class TgxBarDragInfo : public TObject {
 public:
  explicit TgxBarDragInfo(TgxBarManager* AManager);
  ~TgxBarDragInfo() override;

  // Begin, loop and end (the end runs also when the loop raises).
  void Run(TgxBarItem* AItem, TgxBarItemLink* ALink);
  void BeginDrag(TgxBarItem* AItem, TgxBarItemLink* ALink);
  void DragLoop();
  void EndDrag();
  void Finish();

  bool CanDropHere();
  bool IsCopy();
  bool DropChangesNothing();

  // The cursor moved to P (screen coordinates): the drop place and state
  // follow.
  void MouseMovedTo(const TPoint& P);
  void SetCtrlDown(bool Value);

  Byte GetState() const { return FState; }
  void SetState(Byte Value);
  TgxBarItem* GetDraggedItem() const { return FDraggedItem; }
  TgxBarItemLink* GetDraggedLink() const { return FDraggedLink; }
  TgxBarItemLink* GetOverLink() const { return FOverLink; }
  TCustomgxBarControl* GetOverBarControl() const;
  bool GetOverFirstPart() const { return FOverFirstPart; }
  bool GetOverGroupSpace() const { return FOverGroupSpace; }
  // The cursor the state shows (crDefault without a drag).
  TCursor GetStateCursor() const;
  bool IsLineVisible() const { return FLineVisible; }
  const TRect& GetLineRect() const { return FLineRect; }
  bool GetLineFirstPart() const { return FLineFirstPart; }
  bool GetLineVertical() const { return FLineVertical; }

  // A sub-menu window that closes while it holds the dragged link stays
  // (hidden) until the drag ends; one at a time.
  void KeepWindow(HWND Wnd);
  HWND GetKeptWindow() const { return FKeptWindow; }

 private:
  // The customization form's category list while an item is dragged at
  // design time; true when the cursor is over it.
  bool DragOverCategories(const TPoint& P);
  void SetOverLink(TgxBarItemLink* Link);
  void UpdateDragOver(const TPoint& P);
  void UpdateCursorAndLine();
  void ShowLine();
  void HideLine();
  void DrawLine();
  void Drop();
  void DeleteDraggedLink();

  TgxBarManager* FManager;
  Integer FLockCount = 0;
  bool FUpdatePending = false;
  HWND FCaptureWindow = nullptr;
  TCursor FDefaultCursor = 0;
  TPoint FDownPoint{};
  bool FLineVisible = false;
  TuiObjectLink* FLineBarControl = nullptr;
  bool FLineFirstPart = false;
  TRect FLineRect{};
  bool FLineVertical = false;
  TgxBarItem* FDraggedItem = nullptr;
  TgxBarItemLink* FDraggedLink = nullptr;
  HWND FKeptWindow = nullptr;
  Byte FState = dsgNone;
  bool FOverFirstPart = false;
  bool FOverGroupSpace = false;
  bool FOverVertical = false;
  TuiObjectLink* FOverBarControl = nullptr;
  TgxBarItemLink* FOverLink = nullptr;
  bool FCtrlDown = false;
};

// The six strokes of the insertion line, drawn by inverting pixels: a
// second drawing restores them.
void DrawDragInsertionLine(HDC DC, const TRect& R, bool Vertical, bool FirstPart);
// The item a customization drag of any manager carries now; nil without one.
TgxBarItem* DraggedCustomizationItem();
// Whether a bar window takes drops of a customization drag.
bool AcceptsCustomizationDrop(TCustomgxBarControl* AControl);
// The drag state object of a manager (created on first use, freed with it).
TgxBarDragInfo* DragInfoOf(TgxBarManager* AManager);
// When a drag of AControl's manager carries one of AControl's links, its
// window is hidden, handed to the drag and kept until the drag ends.
bool KeepWindowForDrag(TCustomgxBarControl* AControl);
