/*
 * Ties a popup menu to its owner's manager and to its own link collection. Opening is left to the
 * OnOpen handler; without one, Popup does nothing.
 */
#include "ui/bars/gxBarPopupMenu.h"

#include "ui/bars/gxBarManager.h"
#include "ui/bars/gxBarStrs.h"

TgxBarPopupMenu::TgxBarPopupMenu(TComponent* AOwner) : TgxBarComponent(AOwner) {
  FBarManager = FindBarManagerFor(AOwner);
  FItemLinks = std::make_unique<TgxBarItemLinks>(FBarManager, this);
}

TgxBarPopupMenu::~TgxBarPopupMenu() {
  // Set before the links are freed, so code that runs meanwhile can see the menu is going.
  IncludeState(csDestroying);
  FItemLinks.reset();
}

bool TgxBarPopupMenu::CanContainItem(TgxBarItem* Item, String& Message) {
  if (!Item->CanPlaceOnBar(pkMenu, nullptr, Message)) return false;
  TgxBarItemLinks* own = Item->GetItemLinks();
  if (own != nullptr && own->ContainsOwner(this)) {
    Message = GetResourceStringText(&gxSBAR_RECURSIVEMENUS);
    return false;
  }
  return true;
}

void TgxBarPopupMenu::Popup(Integer X, Integer Y) {
  if (OnOpen) OnOpen(this, X, Y);
}
