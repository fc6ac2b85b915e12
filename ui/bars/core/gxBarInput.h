#pragma once
// The input side that a bar manager keeps for its bar windows: the focused
// bar, the bar that tracks the mouse and the item a customization drag is
// about to carry. What the handling asks of the hint display, the drag and
// the popups goes through the manager's input services.
#include <windows.h>

#include "platform/rtl/Types.h"

class TCustomgxBarControl;
class TgxBarItem;
class TgxBarItemLink;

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
