#pragma once
// The bar popup menu as the links and the popup-menu links see it: a
// component with a link collection that refuses recursive menus and opens
// at a screen point. Its menu window comes with the sub-menu windows.
#include <functional>
#include <memory>

#include "platform/rtl/ClassRef.h"
#include "ui/bars/gxBarComponents.h"
#include "ui/bars/gxBarItemLinks.h"

class TgxBarPopupMenu : public TgxBarComponent, public IgxBarLinksOwner {
  RTL_CLASS(TgxBarPopupMenu, TgxBarComponent)

 public:
  // The manager is the one of the owner (FindBarManagerFor).
  explicit TgxBarPopupMenu(TComponent* AOwner);
  ~TgxBarPopupMenu() override;

  void SetEnabled(bool Value) override { FEnabled = Value; }
  void SetVisible(TgxBarItemVisible Value) override { FVisible = Value; }

  // An item the menu may not show, or whose own links lead back to this
  // menu ("You cannot create recursive menus").
  bool CanContainItem(TgxBarItem* Item, String& Message) override;
  TComponent* GetOwnerComponent() override { return this; }
  TgxBarItemLinks* GetItemLinks() override { return FItemLinks.get(); }

  // Opens at the screen point.
  virtual void Popup(Integer X, Integer Y);
  // Where the menu window is asked to open (the sub-menu window joins it).
  std::function<void(TgxBarPopupMenu* Sender, Integer X, Integer Y)> OnOpen;

 private:
  std::unique_ptr<TgxBarItemLinks> FItemLinks;
};
