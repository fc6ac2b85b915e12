#pragma once
// The input side that a bar manager keeps for its bar windows: the focused
// bar, the bar that tracks the mouse, the item a customization drag is
// about to carry, and the seams through which the hint display and the
// drag-and-drop of items join the mouse and keyboard handling.
#include <windows.h>

#include <functional>

#include "platform/rtl/Types.h"

class TObject;
class TCustomgxBarControl;
class TgxBarItem;
class TgxBarItemControl;
class TgxBarItemLink;
class TgxBarManager;

struct TgxBarInputState {
  // The bar entered by the keyboard or a click (menu mode).
  TCustomgxBarControl* FocusedBarControl = nullptr;
  // The bar the mouse is over.
  TCustomgxBarControl* MouseTrackingBarControl = nullptr;
  // What a customization drag carries once the mouse leaves the drag
  // rectangle.
  TgxBarItem* DragItem = nullptr;
  TgxBarItemLink* DragLink = nullptr;
  // Raised while a selection moves from one control to another.
  Integer FocusedItemChangeLock = 0;
  // A drag of items is running (the drop targets open their menus).
  bool Dragging = false;

  // Seams: the hint display and the item drag join them when they come.
  std::function<void()> HideHint;
  std::function<void(TCustomgxBarControl* Bar, TgxBarItemControl* Control)> ShowHintFor;
  std::function<void(TgxBarItem* Item, TgxBarItemLink* Link)> BeginDragItem;
  // The designer's selection of an item link (0 select, 1 toggle, 2 add)
  // and its customizing popup for a bar.
  std::function<void(TObject* Selectable, Integer Operation)> SelectDesignObject;
  std::function<void(TCustomgxBarControl* Bar, TgxBarItemLink* Link)> ShowCustomizingPopup;
  // The toolbars popup of a bar at run time.
  std::function<void(TCustomgxBarControl* Bar)> ShowToolbarsPopup;
};

// Whether the manager was customizing when the first bar of the active
// chain became active.
bool ActivatedWhileCustomizing();

// The bar that keyboard navigation drives (the navigation controller sets
// it): with behaviour bit 0x40 the mouse does not move its selection.
TCustomgxBarControl* NavigationBarControl();
void SetNavigationBarControl(TCustomgxBarControl* Value);

// The arrow keys of a bar that runs top to bottom: Left and Up, Right and
// Down trade places.
Word TurnArrowKey(Word Key);
