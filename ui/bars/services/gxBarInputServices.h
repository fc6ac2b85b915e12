#pragma once
// What a manager's bar windows ask of the rooms above them while they handle
// the mouse and keyboard: the hint display, the customization drag of items,
// the designer's selection and the customizing popups. The manager owns one
// (made by the services in force when it is created); a test puts a stand-in
// in front of it for a while.
#include "platform/rtl/Types.h"

class TObject;
class TCustomgxBarControl;
class TgxBarHintWindow;
class TgxBarItem;
class TgxBarItemControl;
class TgxBarItemLink;
struct IgxBarPainter;

class TgxBarInputServices {
 public:
  virtual ~TgxBarInputServices() = default;

  virtual void HideHint() = 0;
  // The hint of Control in Bar (nil: the bar's own, which hides the shown one).
  virtual void ShowHintFor(TCustomgxBarControl* Bar, TgxBarItemControl* Control) = 0;
  // A hint of the bar's own text (a menu's expand button, its tear-off strip).
  virtual void ShowHintText(const String& Text) = 0;
  // The shared hint window; nil without one.
  virtual TgxBarHintWindow* HintWindow() = 0;
  // The mouse left the drag rectangle of a design-selected item.
  virtual void BeginDragItem(TgxBarItem* Item, TgxBarItemLink* Link) = 0;
  // The designer's selection of a bar or item link (0 select, 1 toggle, 2 add).
  virtual void SelectDesignObject(TObject* Selectable, Integer Operation) = 0;
  // A customized bar's popup for one of its links (nil: for the bar).
  virtual void ShowCustomizingPopup(TCustomgxBarControl* Bar, TgxBarItemLink* Link) = 0;
  // A menu's popup at run time for one of its links, or for its parent's
  // selection while it has no links.
  virtual void ShowMenuLinkPopup(TCustomgxBarControl* Menu, TgxBarItemLink* Link) = 0;
  // The popup listing the manager's toolbars, from a toolbar at run time.
  virtual void ShowToolbarsPopup(TCustomgxBarControl* Bar, IgxBarPainter* Painter) = 0;
  // A bar became active with none active before: the menus opened from here
  // on show all their links only when this began while customizing.
  virtual void MenusActivated(bool Customizing) = 0;
};

// Services that do nothing: what a manager answers with while it goes.
TgxBarInputServices& InertInputServices();
