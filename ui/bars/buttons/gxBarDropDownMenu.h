#pragma once
// A button's drop-down menu as the button sees it: the popup menus live in a
// room above the buttons and answer for themselves here.
#include "gxBarItemLinks.h"

class TgxBarItemControl;

struct IgxBarDropDownMenu : IgxBarLinksOwner {
  // Opens the menu for Control at the screen point (below it, or beside it
  // in menus and vertical bars); Opening false: opened by the keyboard.
  virtual void DropDownFrom(TgxBarItemControl* Control, Integer X, Integer Y, bool Opening) = 0;
};
