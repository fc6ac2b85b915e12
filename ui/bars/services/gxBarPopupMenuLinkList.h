#pragma once
// The popup-menu links of a manager as the manager keeps them: they attach
// the menus to the controls of its form, and the menus live above it. The
// services make them for a new manager.
#include "platform/rtl/Types.h"

class TComponent;
class TWinControl;
class TgxBarPopupMenuLink;

struct IgxBarPopupMenuLinkList {
  virtual ~IgxBarPopupMenuLinkList() = default;

  virtual TgxBarPopupMenuLink* Add() = 0;
  virtual TgxBarPopupMenuLink* GetLink(Integer Index) const = 0;
  // The links of exactly Control, then those with ProcessChildren around
  // it, then the parent manager's links; the first that handles it wins.
  virtual bool IsShortCut(TWinControl* Control, Word ShortCut) = 0;
  // The manager's notice: a freed control or popup menu leaves the links.
  virtual void ComponentRemoved(TComponent* AComponent) = 0;
};
