/*
 * Forwards the input requests of one manager's bars to shared facilities: hints go to the hook
 * functions, drags and popups to the services returned by BarServicesOf, and selection to the
 * design controller. The object registers its manager when built and unregisters it when
 * destroyed, so the manager pointer must stay usable for the whole life of this object.
 */
#include "gxBarHookInputServices.h"

#include "gxBarDesignController.h"
#include "gxBarHooks.h"
#include "gxBarItemControl.h"
#include "gxBarLongMenus.h"
#include "gxBarManager.h"
#include "gxBarServices.h"

TgxBarHookInputServices::TgxBarHookInputServices(TgxBarManager* Manager) : FManager(Manager) {
  RegisterManager(Manager);
}

TgxBarHookInputServices::~TgxBarHookInputServices() { UnregisterManager(FManager); }

void TgxBarHookInputServices::HideHint() { BarManagerHideHint(FManager); }

void TgxBarHookInputServices::ShowHintFor(TCustomgxBarControl*, TgxBarItemControl* Control) {
  if (Control == nullptr) {
    BarManagerHideHint(FManager);
    return;
  }
  // The hint object is set before the hint is requested, because the hint window asks the manager
  // for that object when it chooses a view info and a position.
  FManager->SetHintObject(Control);
  BarManagerShowHint(FManager, true, String(), Control);
}

void TgxBarHookInputServices::ShowHintText(const String& Text) { BarManagerShowHint(FManager, true, Text, nullptr); }

TgxBarHintWindow* TgxBarHookInputServices::HintWindow() { return BarHintWindow(); }

void TgxBarHookInputServices::BeginDragItem(TgxBarItem* Item, TgxBarItemLink* Link) {
  BarServicesOf(FManager).StartItemDrag(FManager, Item, Link);
}

void TgxBarHookInputServices::SelectDesignObject(TObject* Selectable, Integer Operation) {
  // Without a design controller the selection request is dropped.
  if (TgxBarDesignController* controller = BarDesignController()) controller->SelectSelectable(Selectable, Operation);
}

void TgxBarHookInputServices::ShowCustomizingPopup(TCustomgxBarControl* Bar, TgxBarItemLink* Link) {
  BarServicesOf(FManager).ShowItemLinkPopup(Bar, Link);
}

void TgxBarHookInputServices::ShowMenuLinkPopup(TCustomgxBarControl* Menu, TgxBarItemLink* Link) {
  BarServicesOf(FManager).ShowMenuLinkPopup(Menu, Link);
}

void TgxBarHookInputServices::ShowToolbarsPopup(TCustomgxBarControl*, IgxBarPainter* Painter) {
  BarServicesOf(FManager).ShowToolbarsPopup(FManager, Painter);
}

void TgxBarHookInputServices::MenusActivated(bool Customizing) { MenuActivationBegun(Customizing); }
